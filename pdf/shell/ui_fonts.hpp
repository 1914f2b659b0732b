#pragma once

// The interface's fonts: Liberation Sans, built into the program, as the families "pdf",
// "pdf-b", "pdf-i" and "pdf-bi", with Arial in front of the proportional family when the
// system has it.

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.hpp"

namespace pdf::shell {

// Names a family lists that stand for the toolkit's own default font.
inline constexpr std::string_view TOOLKIT_DEFAULT_FONT = "default";

struct FontData {
  std::string name;
  base::SharedBytes bytes;
};

// Font data by name and, for each family, the names of its fonts in order of preference: a
// glyph comes from the first that has it.
struct FontDefinitions {
  std::vector<FontData> data;
  std::vector<std::string> proportional{std::string(TOOLKIT_DEFAULT_FONT)};
  std::vector<std::string> monospace{std::string(TOOLKIT_DEFAULT_FONT)};
  std::map<std::string, std::vector<std::string>> families;

  const FontData* find(std::string_view name) const;
};

// Where Arial is looked for, in order.
std::span<const std::filesystem::path> arial_paths();

// The toolkit's default definitions, with the first Arial of `candidates` that can be read
// added as "arial" at the front of the proportional family.
FontDefinitions load_ui_fonts(std::span<const std::filesystem::path> candidates = arial_paths());

// Adds the four Liberation Sans faces and their families to `definitions`; "pdf" goes into the
// proportional family right after "arial", or at its front.
void add_liberation_families(FontDefinitions& definitions);

// The built-in Liberation Sans faces: Regular, Bold, Italic, Bold Italic.
std::span<const std::uint8_t> liberation_sans(int style);

struct UiFonts {
  ImFont* proportional = nullptr;
  ImFont* monospace = nullptr;
  std::map<std::string, ImFont*> families;
  bool operator==(const UiFonts&) const = default;
};

// Adds every family to the atlas at `size` pixels, the proportional one first so that it is
// the default. `definitions` must outlive the atlas's use of its data.
UiFonts add_ui_fonts(const FontDefinitions& definitions, ImFontAtlas& atlas, float size);

}  // namespace pdf::shell
