#pragma once

// The interface's fonts: Liberation Sans, built into the program, as the families "pdf",
// "pdf-b", "pdf-i" and "pdf-bi", with Arial in front of the proportional family when the
// system has it.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "platform/system_fonts.hpp"
#include "ui/type_sizes.hpp"

namespace pdf::shell {

// Names a family lists that stand for the toolkit's own default font.
inline constexpr std::string_view TOOLKIT_DEFAULT_FONT = "default";

struct FontData {
  std::string name;
  base::SharedBytes bytes;
  int face_index = 0;           // within a collection
  std::vector<ImWchar> ranges;  // what is taken from it; empty: the Latin, Greek and Cyrillic set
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

// Adds a face from bytes the caller keeps for as long as the atlas may build from them. The
// toolkit would otherwise copy the file for every face added: the sizes of every family made
// a copy each, a hundred megabytes copied at each start.
ImFont* add_borrowed_font(ImFontAtlas& atlas, std::span<const std::uint8_t> data,
                          const ImFontConfig& config, const ImWchar* ranges);

// Where Arial is looked for, in order.
std::span<const std::filesystem::path> arial_paths();

// The toolkit's default definitions, with the first Arial of `candidates` that can be read
// added as "arial" at the front of the proportional family.
FontDefinitions load_ui_fonts(std::span<const std::filesystem::path> candidates = arial_paths());

// Adds the four Liberation Sans faces and their families to `definitions`; "pdf" goes into the
// proportional family right after "arial", or at its front.
void add_liberation_families(FontDefinitions& definitions);

// Adds, for each script the built-in faces cannot show (Arabic, Hebrew), the regular face of
// the first installed family the system falls back on for it, after every family's own faces,
// so that words of those scripts typed into a field are drawn rather than shown as "?".
void add_script_fallbacks(FontDefinitions& definitions, platform::SystemFonts& installed);

// The built-in Liberation Sans faces: Regular, Bold, Italic, Bold Italic.
std::span<const std::uint8_t> liberation_sans(int style);

struct UiFonts {
  ImFont* proportional = nullptr;
  ImFont* monospace = nullptr;
  std::map<std::string, ImFont*> families;
  bool operator==(const UiFonts&) const = default;
};

// Adds every family to the atlas at `size` units, the proportional one first so that it is
// the default. Each is baked at `screen_scale` pixels per unit and drawn scaled back to units.
// `definitions` must outlive the atlas's use of its data.
UiFonts add_ui_fonts(const FontDefinitions& definitions, ImFontAtlas& atlas, float size,
                     float screen_scale = 1.0f);

// The families whose text is set at many sizes: the proportional one and "pdf-b", the strong
// face of the shared widgets.
inline constexpr std::array<std::string_view, 2> SIZED_FAMILIES = {"proportional", "pdf-b"};

// Adds the sized families at each of `sizes` other than the size `fonts` were made at, baked
// like `add_ui_fonts`; the faces by size of each family, its face at `base_size` included.
std::vector<ui::SizedFaces> add_sized_ui_fonts(const FontDefinitions& definitions,
                                               const UiFonts& fonts, ImFontAtlas& atlas,
                                               std::span<const float> sizes, float base_size,
                                               float screen_scale = 1.0f);

}  // namespace pdf::shell
