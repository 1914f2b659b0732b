#include "pdf/shell/screen_fonts.hpp"

#include <imgui_freetype.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "base/utf8.hpp"
#include "pdf/shell/ui_fonts.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/freetype_face.hpp"

namespace pdf::shell {
namespace {

constexpr std::array<const char*, 4> kStandardFamilies = {"pdf", "pdf-b", "pdf-i", "pdf-bi"};
constexpr char kFacePrefix[] = "pdf-e";
// Each a half of the next: a bake drawn at down to half its size is sampled about one texel to
// a pixel, as the texture's filtering needs.
constexpr std::array<float, 3> kSmallerBakes = {8, 16, 32};

struct ScreenFonts {
  std::set<ImWchar> wanted;  // beyond printable ASCII, which is always baked
  std::set<ImWchar> baked;
  bool stale = false;
  const ImFontAtlas* atlas = nullptr;
  std::map<std::string, ImFont*, std::less<>> fonts;
  std::vector<ImWchar> ranges;  // the atlas reads them while it builds
  std::map<std::uint32_t, base::SharedBytes> faces;
  std::set<std::uint32_t> left_out;
  std::map<const ImFont*, float> line_per_em;  // of the fonts in the atlas
};

ScreenFonts& state() {
  static ScreenFonts fonts;
  return fonts;
}

std::mutex& given_lock() {
  static std::mutex lock;
  return lock;
}
std::vector<std::uint32_t>& given() {
  static std::vector<std::uint32_t> faces;
  return faces;
}

int style_of(bool bold, bool italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }

std::string face_family(std::uint32_t face) { return kFacePrefix + std::to_string(face); }

// A face is handed over at most once, whichever family or style first needs it.
void hand_over(std::uint32_t face) {
  {
    std::lock_guard lock(given_lock());
    if (std::find(given().begin(), given().end(), face) != given().end()) return;
    given().push_back(face);
  }
  std::shared_ptr<const pdfedit::fonts::LoadedFace> loaded = pdfedit::fonts::registered_face(face);
  if (!loaded || !loaded->data) return;
  ScreenFonts& s = state();
  if (s.left_out.contains(face)) return;
  s.faces.emplace(face, loaded->data);
  s.stale = true;
}

// By name too: an atlas built since at the same address may hold another font at this one's.
bool in_current_atlas(const ScreenFonts& s, const ImFont* font, std::string_view name) {
  const ImFontAtlas* atlas = ImGui::GetCurrentContext() ? ImGui::GetIO().Fonts : nullptr;
  if (!atlas || atlas != s.atlas) return false;
  return std::find(atlas->Fonts.begin(), atlas->Fonts.end(), font) != atlas->Fonts.end() &&
         font->ConfigData && name == font->ConfigData->Name;
}

// The font's line (what the toolkit's rasterizer sizes it by) in ems.
float line_per_em(std::span<const std::uint8_t> data) {
  const auto face = pdfedit::fonts::FreeTypeFace::open(data);
  if (!face || !FT_IS_SCALABLE(face->get()) || face->get()->units_per_EM == 0) return 1;
  const float line = static_cast<float>(face->get()->ascender - face->get()->descender) /
                     static_cast<float>(face->get()->units_per_EM);
  return line > 0.5f && line < 4 ? line : 1;
}

struct Added {
  ImFont* font = nullptr;
  std::span<const std::uint8_t> data;
  std::string name;
};

ImFont* add_font(ImFontAtlas& atlas, std::span<const std::uint8_t> data, const std::string& name,
                 const ImWchar* ranges, float pixels = screen_font_bake_size) {
  ImFontConfig config;
  config.SizePixels = pixels;
  // Hinting fits each glyph to the bake's pixels, which are not the screen's once the glyph is
  // drawn at another size: a full stop became a sliver. Unhinted, the glyphs keep their shapes,
  // as the page's own renderer draws them.
  config.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_NoHinting;
  std::snprintf(config.Name, sizeof config.Name, "%s", name.c_str());
  ImFont* font = add_borrowed_font(atlas, data, config, ranges);
  if (font) state().line_per_em[font] = line_per_em(data);
  return font;
}

std::string bake_name(std::string_view family, float pixels) {
  return std::string(family) + " " + std::to_string(static_cast<int>(pixels));
}

// The smaller bakes of each family, added after all the families so that the atlas's first
// fonts stay the families themselves.
void add_smaller_bakes(ImFontAtlas& atlas, const std::vector<Added>& added) {
  for (const Added& family : added) {
    if (!family.font) continue;
    for (float pixels : kSmallerBakes)
      add_font(atlas, family.data, bake_name(family.name, pixels), state().ranges.data(), pixels);
  }
}

}  // namespace

std::string screen_font_family(const pdfedit::FontChoice& font, bool bold, bool italic) {
  const std::string standard = kStandardFamilies[style_of(bold, italic)];
  const auto* embedded = std::get_if<pdfedit::Embedded>(&font);
  if (!embedded) return standard;
  const std::uint32_t face = pdfedit::fonts::family_face_for_style(embedded->index, bold, italic);
  std::string name = face_family(face);
  ScreenFonts& s = state();
  if (auto found = s.fonts.find(name);
      found != s.fonts.end() && in_current_atlas(s, found->second, found->first))
    return name;
  for (int style = 0; style < 4; ++style) {
    const std::uint32_t k =
        pdfedit::fonts::family_face_for_style(embedded->index, style & 1, style & 2);
    if (k != pdfedit::fonts::no_face) hand_over(k);
  }
  return standard;
}

ImFont* screen_font(std::string_view family, std::string_view text) {
  ScreenFonts& s = state();
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F) continue;
    for (char32_t cp : base::utf8_code_points(text)) {
      // 16-bit toolkit characters: nothing above the Basic Multilingual Plane can be shown.
      if (cp < 0x20 || (cp >= 0x20 && cp < 0x7F) || cp > 0xFFFF) continue;
      const auto ch = static_cast<ImWchar>(cp);
      if (!s.baked.contains(ch) && s.wanted.insert(ch).second) s.stale = true;
    }
    break;
  }
  auto found = s.fonts.find(family);
  if (found == s.fonts.end()) found = s.fonts.find(kStandardFamilies[0]);
  if (found == s.fonts.end() || !in_current_atlas(s, found->second, found->first)) return nullptr;
  return found->second;
}

ImFont* screen_font_at(ImFont* font, float size) {
  // Found by name in the atlas in use: an atlas built since, or without the screen fonts, may
  // hold other fonts at the addresses these had.
  const ImFontAtlas* atlas = ImGui::GetCurrentContext() ? ImGui::GetIO().Fonts : nullptr;
  if (!font || !atlas || !font->ConfigData) return font;
  const std::string_view family = font->ConfigData->Name;
  const bool screen_family =
      std::find(kStandardFamilies.begin(), kStandardFamilies.end(), family) !=
          kStandardFamilies.end() ||
      (family.starts_with(kFacePrefix) && family.find(' ') == std::string_view::npos);
  if (!screen_family) return font;
  float per_unit = ImGui::GetIO().DisplayFramebufferScale.y;
  if (!(per_unit > 0)) per_unit = 1;
  const float pixels = size * per_unit;
  for (float baked : kSmallerBakes) {
    if (baked < pixels) continue;
    const std::string name = bake_name(family, baked);
    for (ImFont* bake : atlas->Fonts)
      if (bake->ConfigData && name == bake->ConfigData->Name) return bake;
  }
  return font;
}

float toolkit_size_for_em(const ImFont* font, float em) {
  const auto& lines = state().line_per_em;
  const auto found = lines.find(font);
  return found == lines.end() ? em : em * found->second;
}

bool take_screen_fonts_stale() { return std::exchange(state().stale, false); }

void add_screen_fonts(ImFontAtlas& atlas) {
  ScreenFonts& s = state();
  s.atlas = &atlas;
  s.fonts.clear();
  s.line_per_em.clear();
  s.baked = s.wanted;
  s.ranges = {0x20, 0x7E};
  for (ImWchar c : s.baked) {
    if (s.ranges.back() + 1 == c) {
      s.ranges.back() = c;
    } else {
      s.ranges.push_back(c);
      s.ranges.push_back(c);
    }
  }
  s.ranges.push_back(0);
  std::vector<Added> added;
  for (int style = 0; style < 4; ++style) {
    const std::span<const std::uint8_t> bytes = liberation_sans(style);
    ImFont* font = add_font(atlas, bytes, kStandardFamilies[style], s.ranges.data());
    s.fonts[kStandardFamilies[style]] = font;
    added.push_back({font, bytes, kStandardFamilies[style]});
  }
  for (const auto& [face, data] : s.faces) {
    if (s.left_out.contains(face)) continue;
    // The atlas would fail as a whole over one face it cannot open.
    if (!pdfedit::fonts::FreeTypeFace::open(*data)) {
      s.left_out.insert(face);
      continue;
    }
    const std::string name = face_family(face);
    ImFont* font = add_font(atlas, *data, name, s.ranges.data());
    s.fonts[name] = font;
    added.push_back({font, *data, name});
  }
  add_smaller_bakes(atlas, added);
  s.stale = false;
}

void leave_out_screen_fonts(const std::set<std::string>& names) {
  ScreenFonts& s = state();
  const std::string_view prefix = kFacePrefix;
  for (const std::string& name : names) {
    if (!name.starts_with(prefix)) continue;
    try {
      s.left_out.insert(static_cast<std::uint32_t>(std::stoul(name.substr(prefix.size()))));
    } catch (const std::exception&) {
    }
  }
}

bool screen_face_left_out(std::uint32_t face) { return state().left_out.contains(face); }

std::vector<std::uint32_t> faces_given_to_toolkit() {
  std::lock_guard lock(given_lock());
  return given();
}

}  // namespace pdf::shell
