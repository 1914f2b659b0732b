#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "pdf/shell/run_loop.hpp"
#include "pdf/shell/screen_fonts.hpp"

namespace {

// The interface's mark fonts, and a face whose bytes FreeType cannot read.
struct AppWithBrokenFace : pdf::shell::FrameApp {
  static constexpr std::uint32_t broken = 4242;
  base::Bytes junk = base::Bytes(256, 0x5A);
  void update(pdf::shell::Shell&) override {}
  void prepare_fonts(ImFontAtlas& atlas, float) override {
    pdf::shell::add_screen_fonts(atlas);
    if (pdf::shell::screen_face_left_out(broken)) return;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    std::snprintf(config.Name, sizeof config.Name, "pdf-e%u", broken);
    atlas.AddFontFromMemoryTTF(junk.data(), static_cast<int>(junk.size()), 20, &config);
  }
};

TEST(FontAtlas, a_face_that_cannot_be_built_is_left_out_and_the_other_fonts_stay) {
  AppWithBrokenFace app;
  ImFontAtlas atlas;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  EXPECT_TRUE(pdf::shell::build_font_atlas(app, atlas));
  EXPECT_TRUE(pdf::shell::screen_face_left_out(AppWithBrokenFace::broken));
  std::vector<std::string> names;
  for (const ImFontConfig& config : atlas.ConfigData) names.push_back(config.Name);
  // Faces that earlier tests of the same program handed over follow the standard families.
  ASSERT_GE(names.size(), 4u) << "the standard families, not the toolkit's own font alone";
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"pdf", "pdf-b", "pdf-i", "pdf-bi"}));
  EXPECT_EQ(std::count(names.begin(), names.end(), "pdf-e4242"), 0);
}

// The toolkit sizes a font by its line, ascender to descender; the page sizes words by their em.
// Drawn at the size the screen fonts give for an em, a capital stands as tall as on the page.
TEST(FontAtlas, words_are_drawn_with_their_em_at_the_size_asked) {
  struct StandardFonts : pdf::shell::FrameApp {
    void update(pdf::shell::Shell&) override {}
    void prepare_fonts(ImFontAtlas& atlas, float) override { pdf::shell::add_screen_fonts(atlas); }
  };
  StandardFonts app;
  ImFontAtlas atlas;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  ASSERT_TRUE(pdf::shell::build_font_atlas(app, atlas));
  ASSERT_GT(atlas.Fonts.Size, 0);
  ASSERT_GE(atlas.Fonts.size(), 1u);
  const ImFont* font = atlas.Fonts[0];  // Liberation Sans, whose capitals are 1409/2048 em tall
  const ImFontGlyph* capital = font->FindGlyphNoFallback('H');
  ASSERT_NE(capital, nullptr);
  for (float em : {12.0f, 40.0f}) {
    const float drawn = pdf::shell::toolkit_size_for_em(font, em);
    EXPECT_NEAR((capital->Y1 - capital->Y0) * drawn / font->FontSize, em * 1409 / 2048, 0.8f) << em;
  }
}

}  // namespace
