#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "base/utf8.hpp"
#include "pdf/panels/field_text.hpp"
#include "pdf/shell/font_fallback.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "ui/testing/frame_harness.hpp"

namespace {

using pdf::panels::reading_order;

// Right-to-left words are shown turned with their letters joined; what reads left to right,
// numbers among them, keeps its order.
TEST(ReadingOrder, turns_right_to_left_runs_and_joins_arabic_letters) {
  struct Case {
    const char* what;
    std::string typed;
    std::u32string shown;
  };
  const Case cases[] = {
      {"latin", "Particulars 12", U"Particulars 12"},
      // ain, reh, beh, yeh: initial ain, final reh, initial beh, final yeh, read from the right.
      {"one word", "\u0639\u0631\u0628\u064A", U"\uFEF2\uFE91\uFEAE\uFECB"},
      {"a number in it", "\u0639\u0631\u0628\u064A 12", U"12 \uFEF2\uFE91\uFEAE\uFECB"},
      {"hebrew", "\u05E9\u05DC\u05D5\u05DD", U"\u05DD\u05D5\u05DC\u05E9"},
      {"lam with alef is one letter", "\u0644\u0627", U"\uFEFB"},
      {"latin first", "Tab \u0639\u0631\u0628\u064A", U"Tab \uFEF2\uFE91\uFEAE\uFECB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pdf::panels::ReadingOrder order = reading_order(c.typed);
    EXPECT_EQ(order.shown, c.shown);
    // Every character typed has a place in what is shown.
    ASSERT_EQ(order.place.size(), order.right_to_left.size());
    for (std::size_t place : order.place) EXPECT_LT(place, order.shown.size());
    EXPECT_EQ(pdf::panels::has_right_to_left(c.typed), c.typed != "Particulars 12");
  }
}

// A query in a script the window's own font lacks is drawn in an installed face that has it,
// from the frame after the one that first needed it, as the mark text's faces are; an Arabic
// one in the joined forms it is drawn in, which the typed letters are not.
TEST(FieldText, a_query_of_another_script_is_drawn_in_an_installed_face_that_has_it) {
  pdf::shell::install_system_font_resolver();
  struct Case {
    const char* what;
    std::string query;
  };
  const Case cases[] = {{"Japanese", "\u5951\u7D04\u66F8"},             // a contract
                        {"Arabic", "\u062D\u0628\u064A\u0628\u064A"}};  // darling
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pdf::panels::ShownText used;
    ImFont* own = nullptr;
    float size = 0;
    std::string text = c.query;
    ui::testing::HarnessOptions options;
    options.add_fonts = [](ImFontAtlas& atlas) {
      atlas.AddFontDefault();
      pdf::shell::add_screen_fonts(atlas);
    };
    ui::testing::FrameHarness harness(
        [&] {
          ImGui::Begin("find");
          own = ImGui::GetFont();
          size = ImGui::GetFontSize();
          used = pdf::panels::shown_text(text, size);
          pdf::panels::reading_order_field("##query", "Find in this PDF", text);
          ImGui::End();
        },
        options);
    (void)pdf::shell::take_screen_fonts_stale();
    harness.run_frames(1);
    ASSERT_TRUE(own);
    const std::u32string shown = base::utf8_code_points(used.text);
    ASSERT_FALSE(shown.empty());
    EXPECT_FALSE(own->FindGlyphNoFallback(static_cast<ImWchar>(shown[0])))
        << "the window's font has no such letters";
    // What the window does between frames when the fonts are stale.
    for (int rebuilt = 0; rebuilt < 3 && pdf::shell::take_screen_fonts_stale(); ++rebuilt) {
      ImFontAtlas& atlas = *harness.io().Fonts;
      atlas.Clear();
      atlas.AddFontDefault();
      pdf::shell::add_screen_fonts(atlas);
      ASSERT_TRUE(atlas.Build());
      harness.run_frames(1);
    }
    ASSERT_TRUE(used.font);
    for (char32_t ch : shown)
      EXPECT_TRUE(used.font->FindGlyphNoFallback(static_cast<ImWchar>(ch)))
          << std::hex << static_cast<std::uint32_t>(ch);
    // Drawn from a bake many times the size, the words beside the query lost strokes.
    EXPECT_GE(used.font->FontSize, size);
    EXPECT_LT(used.font->FontSize, 2 * size) << "baked near the size it is drawn at";
    EXPECT_FALSE(pdf::panels::shown_text("Particulars", size).font) << "the window's font has it";
  }
}

}  // namespace
