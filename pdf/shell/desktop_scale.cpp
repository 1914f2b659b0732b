/*
 * Reads the Xft.dpi entry of the X server's resource string and divides it by 96, so 144 gives
 * 1.5.
 */
#include "pdf/shell/desktop_scale.hpp"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pdf::shell {

float desktop_font_scale() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 1.0f;
  float dpi = 96.0f;
  if (const char* resources = XResourceManagerString(display)) {
    // Xrm must be initialised before its other calls.
    XrmInitialize();
    if (XrmDatabase database = XrmGetStringDatabase(resources)) {
      char* type = nullptr;
      XrmValue value{};
      if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && type &&
          std::strcmp(type, "String") == 0 && value.addr)
        dpi = std::strtof(value.addr, nullptr);
      // The value points into the database, so it is parsed before this.
      XrmDestroyDatabase(database);
    }
  }
  XCloseDisplay(display);
  const float scale = dpi / 96.0f;
  // Text that is no number parses as 0 and so ends as 1.
  return scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
}

}  // namespace pdf::shell
