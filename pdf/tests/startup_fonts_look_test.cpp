// The interface's font families, the look on the toolkit's style and the window icon.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/frame/startup.hpp"
#include "pdf/shell/look.hpp"
#include "pdf/shell/ui_fonts.hpp"
#include "platform/system_fonts.hpp"
#include "platform/tests/helpers.hpp"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using platform::tests::TempDir;

// Arial is optional: when a candidate can be read it goes ahead of pdf in the proportional list,
// and right after the family's own face in the four pdf families. Without it those lists simply
// lack that entry.
TEST(StartupFonts, liberation_families_with_and_without_arial) {
  TempDir dir;
  const fs::path arial = dir / "Arial.ttf";
  const auto liberation = pdf::shell::liberation_sans(0);
  // Real font bytes under Arial's file name, so the test does not depend on Arial being installed.
  // The temporary stream closes the file at the end of the statement, before any case reads it.
  std::ofstream(arial, std::ios::binary)
      .write(reinterpret_cast<const char*>(liberation.data()),
             static_cast<std::streamsize>(liberation.size()));

  struct Case {
    const char* name;
    std::vector<fs::path> candidates;
    Names proportional;
    // What follows the family's own name in its list. With Arial, pdf-b is expected as pdf-b,
    // arial, default; without it, as pdf-b, default.
    Names family_tail;
  };
  // The candidates are tried in order. A missing file and a path that is a folder are passed over
  // without an error, and later.ttf, which does not exist either, does no harm after a match.
  const Case cases[] = {
      {"no Arial anywhere", {dir / "none.ttf", dir.path()}, {"pdf", "default"}, {"default"}},
      {"the first readable Arial",
       {dir / "none.ttf", arial, dir / "later.ttf"},
       {"arial", "pdf", "default"},
       {"arial", "default"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loaded anew for each case, because add_liberation_families changes the definitions it is
    // given.
    pdf::shell::FontDefinitions definitions = pdf::shell::load_ui_fonts(c.candidates);
    pdf::shell::add_liberation_families(definitions);
    EXPECT_EQ(definitions.proportional, c.proportional);
    EXPECT_EQ(definitions.monospace, Names{"default"});
    for (const char* family : {"pdf", "pdf-b", "pdf-i", "pdf-bi"}) {
      Names expected{family};
      expected.insert(expected.end(), c.family_tail.begin(), c.family_tail.end());
      EXPECT_EQ(definitions.families[family], expected) << family;
      ASSERT_NE(definitions.find(family), nullptr);
    }
  }
}

TEST(StartupFonts, the_embedded_faces_are_the_four_liberation_sans_styles) {
  // The order is the meaning of the style number: 0 regular, 1 bold, 2 italic, 3 bold italic.
  // Swapping two embedded faces would fail here.
  const char* files[] = {"Regular", "Bold", "Italic", "BoldItalic"};
  for (int style = 0; style < 4; ++style) {
    const auto bytes = pdf::shell::liberation_sans(style);
    const base::Bytes file = platform::tests::read_bytes(
        std::string("/usr/share/fonts/truetype/liberation/LiberationSans-") + files[style] +
        ".ttf");
    // Has to stop the test on a mismatch: std::equal below takes no end for the second range and
    // would read past a shorter file.
    ASSERT_EQ(bytes.size(), file.size()) << files[style];
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.begin())) << files[style];
  }
}

TEST(StartupFonts, every_family_builds_into_the_atlas_with_the_proportional_one_first) {
  pdf::shell::FontDefinitions definitions = pdf::shell::load_ui_fonts({});
  pdf::shell::add_liberation_families(definitions);
  ImFontAtlas atlas;
  const pdf::shell::UiFonts fonts = pdf::shell::add_ui_fonts(definitions, atlas, 16);
  ASSERT_TRUE(atlas.Build());
  // The proportional list, the monospace list and the four pdf families each become one font.
  // ImGui uses the first font in the atlas by default, so the proportional one must be added
  // before the others.
  ASSERT_EQ(atlas.Fonts.Size, 6);
  ASSERT_GE(atlas.Fonts.size(), 1u);
  EXPECT_EQ(atlas.Fonts[0], fonts.proportional);
  for (const char* family : {"pdf", "pdf-b", "pdf-i", "pdf-bi"}) {
    ImFont* font = fonts.families.at(family);
    ASSERT_NE(font, nullptr) << family;
    // The lookup without fallback returns null for a missing glyph, where the ordinary one would
    // hand back a substitute and hide the gap. The dash and the Cyrillic letter lie outside
    // ImGui's default Latin range, so they are there only if more ranges were asked for.
    EXPECT_NE(font->FindGlyphNoFallback(0x00E9), nullptr) << family << ": é";
    EXPECT_NE(font->FindGlyphNoFallback(0x2014), nullptr) << family << ": em dash";
    EXPECT_NE(font->FindGlyphNoFallback(0x0416), nullptr) << family << ": Cyrillic";
  }
  // Bold text is wider than regular text.
  EXPECT_GT(fonts.families.at("pdf-b")->CalcTextSizeA(16, 1e9f, 0, "Corvel PDF").x,
            fonts.families.at("pdf")->CalcTextSizeA(16, 1e9f, 0, "Corvel PDF").x);
}

// Words typed in a script the built-in faces lack (Arabic in the find field) are drawn in the face
// the system falls back on for it, in every family, rather than as "?".
TEST(StartupFonts, the_systems_fallback_face_draws_the_scripts_the_built_in_faces_lack) {
  platform::SystemFontFace dejavu;
  dejavu.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  dejavu.families = {"DejaVu Sans"};
  dejavu.scalable = true;
  // Shares the family name with the regular face and differs in file and weight, so the name alone
  // does not single out one face.
  platform::SystemFontFace bold = dejavu;
  bold.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  bold.weight = 700;
  struct Case {
    const char* name;
    std::map<std::string, std::vector<std::string>> fallbacks;
    bool arabic;
  };
  const Case cases[] = {
      {"a family for Arabic", {{"Arab", {"Not Installed", "DejaVu Sans"}}}, true},
      {"none", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdf::shell::FontDefinitions definitions = pdf::shell::load_ui_fonts({});
    pdf::shell::add_liberation_families(definitions);
    platform::FixedFonts installed({bold, dejavu}, c.fallbacks);
    // Called after the Liberation families are in place, since pdf and pdf-b must gain the Arabic
    // letters too.
    pdf::shell::add_script_fallbacks(definitions, installed);
    const pdf::shell::FontData* added = definitions.find("fallback-Arab");
    ASSERT_EQ(added != nullptr, c.arabic);
    // When ImGui merges fonts, the first one that has a glyph supplies it. At the end of the list
    // the fallback fills gaps without changing how Latin or Cyrillic text looks.
    if (added) EXPECT_EQ(definitions.proportional.back(), "fallback-Arab") << "after the others";
    ImFontAtlas atlas;
    const pdf::shell::UiFonts fonts = pdf::shell::add_ui_fonts(definitions, atlas, 16);
    ASSERT_TRUE(atlas.Build());
    for (ImFont* font :
         {fonts.proportional, fonts.families.at("pdf"), fonts.families.at("pdf-b")}) {
      // Checked both ways: with no fallback family the glyphs must be absent, which shows that the
      // built-in faces do not have them and that the first case got them from the added face.
      EXPECT_EQ(font->FindGlyphNoFallback(0x0627) != nullptr, c.arabic) << "alef";
      EXPECT_EQ(font->FindGlyphNoFallback(0x0644) != nullptr, c.arabic) << "lam";
      EXPECT_NE(font->FindGlyphNoFallback(0x0416), nullptr) << "Cyrillic still";
    }
  }
}

// Text is baked at screen resolution but measured in units. At scale 2 the 12 unit face is baked
// at 24 pixels and drawn with a factor of 0.5, so it takes up 12 units again and looks sharp.
TEST(StartupFonts, each_type_size_is_baked_on_its_own_at_the_screen_scale) {
  pdf::shell::FontDefinitions definitions = pdf::shell::load_ui_fonts({});
  pdf::shell::add_liberation_families(definitions);
  const float sizes[] = {12, 16, 24};
  std::map<float, float> widths_in_units;  // by screen scale
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    // A new atlas for each scale, because the baked sizes differ. The definitions are only read
    // and serve both rounds.
    ImFontAtlas atlas;
    const pdf::shell::UiFonts fonts = pdf::shell::add_ui_fonts(definitions, atlas, 16, scale);
    const std::vector<ui::SizedFaces> sized =
        pdf::shell::add_sized_ui_fonts(definitions, fonts, atlas, sizes, 16, scale);
    ASSERT_TRUE(atlas.Build());
    // Just the proportional and the bold family get separate sizes, in this order.
    ASSERT_EQ(sized.size(), 2u);
    EXPECT_EQ(sized[0].base, fonts.proportional);
    EXPECT_EQ(sized[1].base, fonts.families.at("pdf-b"));
    for (const ui::SizedFaces& family : sized) {
      ASSERT_EQ(family.by_size.size(), 3u);
      // Size 16 is the size the base fonts were made at, so the existing font is reused instead of
      // being baked twice.
      EXPECT_EQ(family.by_size.at(16), family.base);
      for (const auto& [size, face] : family.by_size) {
        EXPECT_EQ(face->FontSize, size * scale) << size << ": baked in screen pixels";
        EXPECT_EQ(face->Scale, 1.0f / scale) << size << ": laid out in units";
        EXPECT_NE(face->FindGlyphNoFallback(0x0416), nullptr) << size << ": Cyrillic";
      }
    }
    widths_in_units[scale] =
        sized[0].by_size.at(12)->CalcTextSizeA(12, FLT_MAX, 0, "Corvel PDF").x;
  }
  // Glyph widths may be rounded to whole pixels, which are half as large in units at scale 2, so
  // the two widths are allowed to differ by up to one unit.
  EXPECT_NEAR(widths_in_units[2], widths_in_units[1], 1.0f) << "the same width in units";
}

TEST(StartupLook, the_product_colours_and_radii_on_the_light_theme) {
  ImGuiStyle style;
  pdf::shell::apply_look(style);
  // ImGui stores colours as floats from 0 to 1. The cast cuts off the fraction, so 0.5 is added
  // first; otherwise a 15 that comes back as 14.999 would print as 0e. The buffer fits the hash
  // sign, six digits and the final zero. Alpha is not part of the text.
  auto hex = [](const ImVec4& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(c.x * 255 + 0.5f),
                  static_cast<int>(c.y * 255 + 0.5f), static_cast<int>(c.z * 255 + 0.5f));
    return std::string(text);
  };
  EXPECT_EQ(hex(style.Colors[ImGuiCol_Text]), "#0f172a");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_WindowBg]), "#f8fafc");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_PopupBg]), "#ffffff");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_Button]), "#e6e6e6");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_ButtonHovered]), "#dcdcdc");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_ButtonActive]), "#a5a5a5");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_TextSelectedBg]), "#c7d2fe");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_Border]), "#bebebe");
  // Without an outline at rest, check boxes and radio buttons show on a white card by their
  // rest colour.
  EXPECT_EQ(hex(style.Colors[ImGuiCol_FrameBg]), "#e6e6e6");
  // The three frame colours repeat the button colours for rest, hover and press, so the two kinds
  // of control react alike.
  EXPECT_EQ(hex(style.Colors[ImGuiCol_FrameBgHovered]), "#dcdcdc");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_FrameBgActive]), "#a5a5a5");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_CheckMark]), "#3c3c3c");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_TableHeaderBg]), "#f8f8f8");
  EXPECT_EQ(hex(style.Colors[ImGuiCol_TextDisabled]), "#505050");
  EXPECT_EQ(style.Colors[ImGuiCol_Text].w, 1.0f);
  EXPECT_EQ(style.WindowRounding, 8);
  EXPECT_EQ(style.PopupRounding, 8);
  EXPECT_EQ(style.FrameRounding, 8);
  EXPECT_EQ(style.FrameBorderSize, 0);
  // Spacing stays the toolkit's.
  const ImGuiStyle untouched;
  EXPECT_EQ(style.ItemSpacing.x, untouched.ItemSpacing.x);
  EXPECT_EQ(style.FramePadding.y, untouched.FramePadding.y);
}

TEST(StartupIcon, the_built_in_icon_is_256_pixels_square_with_alpha) {
  const pdf::shell::RgbaImage icon = pdf::frame::window_icon();
  EXPECT_EQ(icon.width, 256);
  EXPECT_EQ(icon.height, 256);
  // Stops the test if the buffer is too short for the pixel reads that follow.
  ASSERT_EQ(icon.pixels.size(), 256u * 256u * 4u);
  EXPECT_EQ(icon.pixels[3], 0) << "the corner is transparent";
  // The alpha byte of the pixel in row 128, column 20: rows are 256 pixels long and each pixel
  // takes four bytes. Halfway down the left side the icon is already opaque.
  EXPECT_EQ(icon.pixels[(128 * 256 + 20) * 4 + 3], 255);
  const std::uint8_t junk[] = {1, 2, 3};
  // Three bytes are too few even for the PNG signature. The failure shows as an empty image, so a
  // caller has to check for that before using the result.
  EXPECT_EQ(pdf::frame::decode_png(junk), pdf::shell::RgbaImage{});
}

}  // namespace
