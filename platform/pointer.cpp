/*
 * Reads the desktop's double-click time from GSettings and, in a separate step, turns that value
 * or its absence into a pause the program can use.
 */
#include "platform/pointer.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <memory>

namespace platform {

std::optional<std::chrono::milliseconds> desktop_double_click_setting() {
  // GSettings aborts on a schema it does not know, so the schema is looked up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return std::nullopt;
  std::unique_ptr<GSettingsSchema, decltype(&g_settings_schema_unref)> schema(
      g_settings_schema_source_lookup(source, "org.gnome.desktop.peripherals.mouse", TRUE),
      g_settings_schema_unref);
  // Reading a key that the schema lacks aborts just as an unknown schema does, so both are checked
  // before any settings object is made.
  if (!schema || !g_settings_schema_has_key(schema.get(), "double-click")) return std::nullopt;
  std::unique_ptr<GSettings, decltype(&g_object_unref)> settings(
      g_settings_new_full(schema.get(), nullptr, nullptr), g_object_unref);
  if (!settings) return std::nullopt;
  return std::chrono::milliseconds(g_settings_get_int(settings.get(), "double-click"));
}

std::chrono::milliseconds double_click_time(std::optional<std::chrono::milliseconds> setting) {
  using std::chrono::milliseconds;
  if (!setting) return kDefaultDoubleClickTime;
  // A setting of 50 ms becomes 100 ms, and one of 5000 ms becomes 2000 ms.
  return std::clamp(*setting, milliseconds(100), milliseconds(2000));
}

}  // namespace platform
