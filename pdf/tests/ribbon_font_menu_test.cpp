/*
 * These tests open the font menu of the format bar over a text box being edited, and check what it
 * lists, how it is sized and layered, and what choosing a family does. The fixture loads a built
 * one-page document and places the text box straight into the app state. A harness then draws
 * frames of the document view. Tests act through clicks, keys or state, run frames so that the
 * view reacts, and then read the recorded widgets or ImGui's own windows. The last test follows a
 * chosen family on into the saved PDF.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "pdf/ribbon/format_bar.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/search_text.hpp"
#include "pdf/state/tool.hpp"
#include "pdf/tests/test_fonts.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/textbox/description.hpp"

namespace {

const ImVec2 font_menu_display{1000, 800};

// The cast to unsigned char matters for family names with bytes above 127, because std::tolower is
// undefined for negative values.
std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A text box being edited near the foot of a one-page document, with the format bar over it,
// under the test fonts.
struct FontMenu : font_testing::TestFonts {
  pdf::state::App app;
  view_testing::FakeShell shell;
  // The callback draws from app and shell, so the harness is declared after them: it is built
  // later and destroyed first.
  ui::testing::FrameHarness harness{[this] { frame(); }, view_testing::sized(font_menu_display)};
  std::uint64_t id = 0;

  void SetUp() override {
    TestFonts::SetUp();
    auto loaded = pdf::state::load_document(
        pdfedit::testing::build_pdf({pdfedit::testing::TestPage{}}), std::nullopt, "menu");
    ASSERT_TRUE(loaded) << loaded.error();
    app.document.emplace(std::move(loaded).value());
    app.editing.format_bar = pdf::ribbon::format_bar;
    pdf::state::set_tool(app, pdf::state::Tool::Select);
    pdfedit::TextRun words;
    words.text = "Words";
    // Incrementing the document's own counter gives the mark its id and records that id as the
    // last one used.
    id = ++app.document->last_mark_id;
    app.document->marks.push_back(
        {id, app.document->pages[0].page_key, 100, 300,
         pdfedit::TextBox{
             {words}, 12, pdfedit::Helvetica{}, {0, 0, 0}, pdfedit::TextAlign::Left, 0, false}});
    // No click selects the box here, so selection and editing are both set by hand, to the same
    // mark.
    app.per_document.selected_mark = id;
    app.per_document.editing_mark = id;
    harness.run_frames(2);
  }

  void frame() {
    view_testing::central_window(font_menu_display,
                                 [this] { pdf::view::document_view(app, app.view, shell, false); });
  }

  // Writes the search text into the state under the text box's id instead of typing it, then
  // clicks the combo box. That box is found by the current font's name, so the helper works only
  // while the font is Helvetica.
  void open_menu_with(const std::string& search) {
    app.per_document.font_search[id] = search;
    ASSERT_TRUE(harness.click_widget("Helvetica", ui::WidgetRole::combo_box));
    harness.run_frames(2);
    ASSERT_TRUE(ui::find_widget("Search fonts"));
  }

  void close_menu() {
    ASSERT_TRUE(harness.click_widget("Helvetica", ui::WidgetRole::combo_box));
    harness.run_frames(1);
    ASSERT_FALSE(ui::find_widget("Search fonts"));
  }

  // The labels are copied, so the result stays usable after another frame has been drawn.
  std::vector<std::string> rows(ui::WidgetRole role) const {
    std::vector<std::string> out;
    for (const ui::WidgetRecord& w : ui::recorded_widgets())
      if (w.role == role) out.push_back(w.label);
    return out;
  }

  // Matches part of the name, since ImGui builds a child window's full name from its parent's name
  // and an id. ImGui also keeps windows from earlier frames, so inactive ones are passed over.
  // Returns null if none fits.
  static ImGuiWindow* window_named(std::string_view part) {
    for (ImGuiWindow* w : GImGui->Windows)
      if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    return nullptr;
  }
};

TEST_F(FontMenu, escape_closes_the_menu_and_leaves_the_text_box_being_edited) {
  open_menu_with("");
  harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  harness.run_frames(2);
  EXPECT_FALSE(ui::find_widget("Search fonts")) << "the menu closed";
  EXPECT_EQ(app.per_document.editing_mark, id) << "the edit goes on";
  EXPECT_TRUE(ui::find_widget("Helvetica", ui::WidgetRole::combo_box)) << "the format bar stays";
  // A second Escape, with the menu closed, ends the edit as before.
  harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  harness.run_frames(2);
  EXPECT_FALSE(app.per_document.editing_mark);
}

TEST_F(FontMenu, a_search_lists_matching_standard_fonts_then_families_or_says_nothing_matches) {
  const std::set<std::string> installed = fc_list_families();
  ASSERT_FALSE(installed.empty());
  struct Case {
    std::string search;
    std::vector<std::string> standard;
  };
  // The first search shows that spaces and case are ignored: it is trimmed and lowered to "times"
  // before matching. The standard fonts are fixed here, while the families expected depend on what
  // the machine has installed.
  const Case cases[] = {
      {"  TIMES ", {"Times"}},
      {"cour", {"Courier"}},
      {"mono", {}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    open_menu_with(c.search);
    const std::string query = lower_ascii(std::string(pdf::state::trimmed(c.search)));
    std::vector<std::string> expected = c.standard;
    std::vector<std::string> families;
    for (const std::string& name : installed)
      if (lower_ascii(name).find(query) != std::string::npos) families.push_back(name);
    // Names that differ only in case compare equal here and keep the set's byte order, so "Abc"
    // stays before "abc".
    std::stable_sort(families.begin(), families.end(),
                     [](const auto& a, const auto& b) { return lower_ascii(a) < lower_ascii(b); });
    expected.insert(expected.end(), families.begin(), families.end());
    EXPECT_EQ(rows(ui::WidgetRole::option), expected);
    EXPECT_EQ(ui::find_widget("Standard fonts", ui::WidgetRole::divider) != nullptr,
              !families.empty());
    const bool nothing = expected.empty();
    // The message quotes the search trimmed but with its case kept, unlike the lowered query used
    // for matching.
    EXPECT_EQ(ui::find_widget("Nothing matches " + std::string(pdf::state::trimmed(c.search)),
                              ui::WidgetRole::heading) != nullptr,
              nothing);
    // The next round clicks the same combo box, which would shut a menu still open.
    close_menu();
  }
}

TEST_F(FontMenu, the_list_is_as_tall_as_its_rows_up_to_its_limit_and_in_front_of_the_navigator) {
  struct Case {
    const char* search;
    bool at_limit;
  };
  // An empty search filters nothing out, so it is the case expected to overflow the list.
  for (const Case& c : {Case{"cour", false}, Case{"zzz", false}, Case{"", true}}) {
    SCOPED_TRACE(c.search);
    open_menu_with(c.search);
    const ImGuiWindow* list = window_named("font-list");
    ASSERT_TRUE(list);
    if (c.at_limit) {
      EXPECT_FLOAT_EQ(list->Size.y, 340);
      EXPECT_GT(list->ScrollMax.y, 0);
    } else {
      EXPECT_LT(list->Size.y, 340);
      EXPECT_FLOAT_EQ(list->ScrollMax.y, 0) << "every row shows without scrolling";
      EXPECT_NEAR(list->Size.y, list->ContentSize.y, 0.5f) << "no empty space under the rows";
    }
    // The menu is drawn after (over) the page navigator.
    const auto& order = GImGui->Windows;
    // ImGui keeps its windows in display order from back to front, so a later position means drawn
    // on top. The list is a child window, hence the comparison by its root.
    const auto at = [&](const ImGuiWindow* w) { return std::find(order.begin(), order.end(), w); };
    ASSERT_TRUE(window_named("##page-navigator"));
    EXPECT_GT(at(list->RootWindow), at(window_named("##page-navigator")));
    close_menu();
  }
}

TEST_F(FontMenu, a_family_without_a_regular_face_is_used_or_the_menu_says_none_can_be) {
  // As fontconfig lists them: each face in a Type 1 file, which cannot be embedded, before its
  // OpenType twin; and a family in Type 1 files only.
  auto face = [](const char* file, const char* family, int weight, bool italic) {
    platform::SystemFontFace f;
    f.file = file;
    f.families = {family};
    f.weight = weight;
    f.slant = italic ? platform::FontSlant::italic : platform::FontSlant::upright;
    f.scalable = true;
    return f;
  };
  const std::string t1 = "/usr/share/fonts/type1/urw-base35/";
  const std::string otf = "/usr/share/fonts/opentype/urw-base35/";
  std::vector<platform::SystemFontFace> faces;
  // Four faces in two formats give eight entries, the Type 1 file first in each pair. The weights
  // are 300 and 600, so there is no regular face at 400.
  for (const auto& [name, weight, italic] :
       {std::tuple{"URWBookman-Light", 300, false}, std::tuple{"URWBookman-LightItalic", 300, true},
        std::tuple{"URWBookman-Demi", 600, false},
        std::tuple{"URWBookman-DemiItalic", 600, true}}) {
    faces.push_back(face((t1 + name + ".t1").c_str(), "URW Bookman", weight, italic));
    faces.push_back(face((otf + name + ".otf").c_str(), "URW Bookman", weight, italic));
  }
  // This family is the reverse case: it has a face at the regular weight of 400, but only in a
  // format that cannot be embedded.
  faces.push_back(face((t1 + "URWGothic-Book.t1").c_str(), "Corvel Type One", 400, false));
  // A fixed list replaces the machine's own, so the order of the faces and the lone Type 1 family
  // are certain.
  app.editing.system_fonts =
      pdf::shell::list_system_families(std::make_unique<platform::FixedFonts>(faces));

  open_menu_with("");
  ASSERT_TRUE(harness.click_widget("Corvel Type One", ui::WidgetRole::option));
  harness.run_frames(2);
  EXPECT_TRUE(ui::find_widget("Search fonts")) << "the menu stays open";
  // The refusal is looked for as an option row, so it belongs to the list itself, and it must be
  // disabled.
  const ui::WidgetRecord* said =
      ui::find_widget("Corvel Type One: no face of it can be used", ui::WidgetRole::option);
  ASSERT_TRUE(said);
  EXPECT_FALSE(said->enabled);
  EXPECT_TRUE(ui::find_widget("Helvetica", ui::WidgetRole::combo_box)) << "the font is unchanged";

  ASSERT_TRUE(harness.click_widget("URW Bookman", ui::WidgetRole::option));
  harness.run_frames(2);
  EXPECT_FALSE(ui::find_widget("Search fonts"));
  EXPECT_TRUE(ui::find_widget("URW Bookman", ui::WidgetRole::combo_box));
  // The text box is the only mark the fixture adds, so it is the last one. Reading it shows that
  // the choice reached the document and not just the combo box's label.
  const auto& box = std::get<pdfedit::TextBox>(app.document->marks.back().kind);
  EXPECT_EQ(pdfedit::textbox::font_display_name(box.family), "URW Bookman");

  const pdf::state::Document& doc = *app.document;
  auto saved = pdfedit::save_edited_pdf(doc.bytes, doc.pages, doc.marks, doc.edits);
  ASSERT_TRUE(saved) << saved.error();
  const std::string fonts = pdfedit::testing::read_with(*saved, {"pdffonts", "{}"});
  // An embedded subset's name has a tag and a plus sign in front, so the "+" tells it from a font
  // merely referred to. The space at the end keeps "URWBookman-LightItalic" from matching.
  EXPECT_NE(fonts.find("+URWBookman-Light "), std::string::npos) << fonts;
}

}  // namespace
