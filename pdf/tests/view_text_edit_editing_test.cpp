/*
 * Edits words that are already part of a PDF page: a click with the Select tool turns a line into
 * a TextEdit mark, keys and the format bar change it, and the tests read the mark, the undo list,
 * the field's place on screen and the saved file. The fixture loads a built document and draws the
 * view through a frame harness; a test can load another one through the same helper, after ending
 * any edit in progress. Before the fixture goes away it waits for page previews still being built.
 * The last test also makes a font that the system does not have, saves words in it, and edits them
 * again using the copy inside the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/testing/temp_dir.hpp"
#include "pdf/ribbon/format_bar.hpp"
#include "pdf/shell/font_fallback.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/tool.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdf/view/text_edit_editing.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/system_fonts.hpp"
#include "ui/testing/frame_harness.hpp"

namespace {

using pdf::state::Tool;
using pdfedit::TextEdit;
using ui::testing::key_code;

const ImVec2 text_edit_display{1000, 800};

struct TextEditTest : ::testing::Test {
  pdf::state::App app;
  view_testing::FakeShell shell;
  ui::testing::FrameHarness harness{[this] { frame(); }, view_testing::sized(text_edit_display)};

  // Loading is left to open(), because its ASSERT macros return from the function and may not
  // stand in a constructor. A failed load ends open() alone, and the test body still runs.
  TextEditTest() {
    pdfedit::testing::TestPage page;
    page.text = "Dear Sir\nSecond line\nThird";
    open(pdfedit::testing::build_pdf({page}));
  }

  // A page rebuild still running on its worker when the process ends would use what the exit
  // has already freed.
  ~TextEditTest() override {
    auto running = [this] {
      return std::any_of(app.per_document.edit_previews.begin(),
                         app.per_document.edit_previews.end(),
                         [](const auto& entry) { return entry.second.running; });
    };
    // Waits at most about 10 seconds, 1000 rounds of 10 milliseconds, so a worker that never
    // finishes cannot hang the test run. Drawing goes on during the wait.
    for (int i = 0; i < 1000 && running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      harness.run_frames(1);
    }
  }

  // Replaces the document but leaves per_document as it is. A test that calls this again must
  // first end its edit, or the editing mark would name a mark of the old document.
  void open(base::Bytes bytes) {
    auto loaded = pdf::state::load_document(std::move(bytes), std::nullopt, "words");
    ASSERT_TRUE(loaded) << loaded.error();
    app.document.emplace(std::move(loaded).value());
    app.editing.format_bar = pdf::ribbon::format_bar;
    // Installed nowhere: the words' fonts are the file's own or the standard ones.
    app.editing.system_fonts = pdf::shell::list_system_families(
        std::make_unique<platform::FixedFonts>(std::vector<platform::SystemFontFace>{}));
    pdf::state::set_tool(app, Tool::Select);
    harness.run_frames(2);
  }

  void frame() {
    view_testing::central_window(text_edit_display,
                                 [this] { pdf::view::document_view(app, app.view, shell, false); });
  }

  ImVec2 screen_of(float x, float y) {
    const auto point = view_testing::page_point_on_screen(app, 0, x, y);
    EXPECT_TRUE(point) << "the first page is not shown";
    return point.value_or(ImVec2{});
  }

  // Null when the mark is gone and also when it is of another kind.
  const TextEdit* edit(std::uint64_t id) {
    for (const pdfedit::Mark& m : app.document->marks)
      if (m.id == id) return std::get_if<TextEdit>(&m.kind);
    return nullptr;
  }

  // Clicks the first line's words ("Dear Sir", 12 points, baseline 744) and waits for the field
  // to take the keyboard.
  std::uint64_t click_words(float x = 40, float y = 748) {
    // The default point lies 4 points above the baseline and 4 to the right of the line's start at
    // 36, which is inside the first letters.
    harness.click_at(screen_of(x, y));
    harness.run_frames(2);
    EXPECT_TRUE(app.per_document.editing_mark);
    // Falls back to 0 when no edit has started, so the caller can go on to its own check of
    // edit(id) without reading an empty optional.
    return app.per_document.editing_mark.value_or(0);
  }

  void press(ImGuiKey key, ui::testing::Modifiers m = {}) { harness.press_key(key_code(key), m); }
};

TEST_F(TextEditTest, an_edit_that_ends_unchanged_leaves_neither_mark_nor_undo_step) {
  struct Case {
    const char* what;
    std::function<void(TextEditTest&)> keys;
  };
  const std::vector<Case> cases = {
      {"Escape at once", [](TextEditTest& t) { t.press(ImGuiKey_Escape); }},
      {"a letter typed and deleted, then Enter",
       [](TextEditTest& t) {
         t.harness.type_text("x");
         t.harness.run_frames(1);
         t.press(ImGuiKey_Backspace);
         t.press(ImGuiKey_Enter);
       }},
  };
  for (const Case& c : cases) {
    const std::size_t steps = app.document->undo.size();
    const std::uint64_t id = click_words();
    ASSERT_TRUE(edit(id)) << c.what;
    EXPECT_EQ(edit(id)->text, "Dear Sir");
    // Opening the words already creates the mark and records a step. Ending without a change has
    // to take both back, as the checks after the keys show.
    EXPECT_EQ(app.document->undo.size(), steps + 1);
    // The second case does alter the text for a while, so what counts is whether the words differ
    // at the end, not whether a key was pressed.
    c.keys(*this);
    harness.run_frames(1);
    EXPECT_FALSE(app.per_document.editing_mark) << c.what;
    EXPECT_TRUE(app.document->marks.empty()) << c.what;
    EXPECT_EQ(app.document->undo.size(), steps) << c.what;
  }
}

TEST_F(TextEditTest, words_deleted_to_nothing_stay_as_an_empty_edit) {
  const std::uint64_t id = click_words();
  harness.press_key('A', {.ctrl = true});
  press(ImGuiKey_Delete);
  press(ImGuiKey_Enter);
  harness.run_frames(1);
  // An emptied text box is dropped, but this mark must stay: it stands for words that are on the
  // page, and without it the deletion would be lost.
  ASSERT_TRUE(edit(id));
  EXPECT_EQ(edit(id)->text, "");
  EXPECT_EQ(app.document->undo.size(), 1u);
}

TEST_F(TextEditTest, ctrl_b_does_nothing_and_the_bars_bold_makes_the_line_bold) {
  const std::uint64_t id = click_words();
  harness.press_key('B', {.ctrl = true});
  harness.run_frames(1);
  // Bold belongs to the whole edit here, not to a run of it, so there is no selection to style
  // from the keyboard. The button in the bar sets the flag for the line.
  EXPECT_FALSE(edit(id)->bold);
  ASSERT_TRUE(harness.click_widget("Bold"));
  harness.run_frames(2);
  EXPECT_TRUE(edit(id)->bold);
  // The keyboard is the field's again.
  press(ImGuiKey_End);
  harness.type_text("!");
  harness.run_frames(1);
  EXPECT_EQ(edit(id)->text, "Dear Sir!");
}

TEST_F(TextEditTest, the_field_is_as_high_as_its_lines) {
  const std::uint64_t id = click_words();
  // The font size in screen pixels. One line takes 1.15 times that, so at 12 points and zoom 1 the
  // field is 13.8 pixels high for one line and 41.4 for three.
  const float s = app.view.zoom * edit(id)->font_size;
  for (const auto& [text, lines] : {std::pair{"one", 1}, std::pair{"one\ntwo\nthree", 3}}) {
    // The text is set in the mark directly, so the height is tested without typing. The frame that
    // follows draws the field from the new text.
    for (pdfedit::Mark& m : app.document->marks)
      if (m.id == id) std::get<TextEdit>(m.kind).text = text;
    harness.run_frames(1);
    ASSERT_GE(app.document->pages.size(), 1u);
    const auto field = pdf::view::text_edit_field(app, app.document->pages[0].page_key);
    ASSERT_TRUE(field);
    EXPECT_NEAR(field->GetHeight(), lines * 1.15f * s, 0.01f) << text;
  }
}

// The line's box on screen, as the saved words will take it, from its page corners.
ImRect line_box_on_screen(const pdf::state::App& app, const pdfedit::Mark& mark) {
  const pdfedit::Bounds b = pdfedit::geometry::mark_bounds(mark);
  // Starts inside out, so that the first corner added sets all four sides. If the page is not
  // shown, nothing is added and the box stays that way.
  ImRect box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  // Two opposite corners are enough because pages turn by quarter turns, which keep the sides
  // level. Add sorts out which corner ends up as the minimum after a turn.
  for (const auto& [x, y] : {std::pair{b.min_x, b.min_y}, std::pair{b.max_x, b.max_y}}) {
    const auto corner = view_testing::page_point_on_screen(app, 0, x, y);
    if (corner) box.Add(*corner);
  }
  return box;
}

TEST_F(TextEditTest, the_field_covers_its_whole_line_and_lies_along_it_on_a_turned_page) {
  for (const int rotate : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotate);
    pdfedit::testing::TestPage page;
    page.rotate = rotate;
    page.text = "Dear Sir\nSecond line\nThird";
    open(pdfedit::testing::build_pdf({page}));
    // The whole first line in view, turned or not.
    app.view.zoom = 1;
    harness.run_frames(2);
    const std::uint64_t id = click_words();
    // The empty string checks the line as it was found, and the long one checks that the field has
    // grown with the words.
    for (const char* typed : {"", " and Madam, with every word of a much longer line"}) {
      harness.type_text(typed);
      harness.run_frames(2);
      const pdfedit::Mark* mark = nullptr;
      for (const pdfedit::Mark& m : app.document->marks)
        if (m.id == id) mark = &m;
      ASSERT_TRUE(mark);
      const ImRect box = line_box_on_screen(app, *mark);
      ASSERT_GE(app.document->pages.size(), 1u);
      const auto field = pdf::view::text_edit_field(app, app.document->pages[0].page_key);
      ASSERT_TRUE(field);
      const auto page_key = app.document->pages[0].page_key;
      // The four corners and the centre of the line must all belong to the field. A field laid
      // across the line instead of along it would miss some of the corners.
      for (const ImVec2 corner : {box.Min, box.Max, ImVec2{box.Min.x, box.Max.y},
                                  ImVec2{box.Max.x, box.Min.y}, box.GetCenter()}) {
        // Moves each point half a pixel inwards, so the result does not hang on whether the very
        // edge counts as inside.
        const ImVec2 inside{std::clamp(corner.x, box.Min.x + 0.5f, box.Max.x - 0.5f),
                            std::clamp(corner.y, box.Min.y + 0.5f, box.Max.y - 0.5f)};
        EXPECT_TRUE(pdf::view::over_text_edit_field(app, page_key, inside))
            << typed << ": the line is not covered at " << inside.x << ", " << inside.y;
      }
      // Along the line the words have room to its end; across it, this line only.
      const bool upright = rotate % 180 == 0;
      const float along = upright ? field->GetWidth() : field->GetHeight();
      const float line_along = upright ? box.GetWidth() : box.GetHeight();
      // The field may fall short of the line's end by 1.5 points at most.
      EXPECT_GE(along, line_along - 1.5f * app.view.zoom) << typed;
      const float across = upright ? field->GetHeight() : field->GetWidth();
      const float line_across = upright ? box.GetHeight() : box.GetWidth();
      // A second row would make the field about twice as thick as the line, so the limit of one
      // and a half separates the two.
      EXPECT_LE(across, line_across * 1.5f) << typed;
    }
    // Ends the edit before the next round opens a new document, since open() does not clear the
    // editing mark.
    press(ImGuiKey_Escape);
    harness.run_frames(1);
  }
}

TEST_F(TextEditTest, the_font_search_keeps_what_is_typed_into_it) {
  // Words halfway down the page, so that the bar above them is on screen.
  pdfedit::testing::TestPage page;
  // Twenty line breaks move the words 20 lines down. The click below is at 468 instead of 748,
  // which is 280 points lower, or 14 for each line.
  page.text = std::string(20, '\n') + "Dear Sir";
  open(pdfedit::testing::build_pdf({page}));
  const std::uint64_t id = click_words(40, 468);
  ASSERT_TRUE(harness.click_widget("Helvetica"));
  harness.run_frames(2);
  ASSERT_TRUE(ui::find_widget("Search fonts"));
  harness.type_text("cour");
  harness.run_frames(2);
  EXPECT_EQ(app.per_document.font_search[id], "cour");
  // The search has taken the keyboard from the words, so the letters must reach the search and
  // nothing else.
  EXPECT_EQ(edit(id)->text, "Dear Sir");
}

TEST_F(TextEditTest, editing_an_earlier_edit_again_takes_one_undo_step_and_keeps_its_size) {
  const std::uint64_t id = ++app.document->last_mark_id;
  const TextEdit earlier{"Dear Madam", 60,    10.4f,     10.4f,       pdfedit::Helvetica{},
                         false,        false, {0, 0, 0}, std::nullopt};
  ASSERT_GE(app.document->pages.size(), 1u);
  // Added without an undo step, as if it came from earlier work. The steps counted next are
  // therefore the state before this edit begins.
  app.document->marks.push_back({id, app.document->pages[0].page_key, 36, 744, earlier});
  const std::size_t steps = app.document->undo.size();
  harness.click_at(screen_of(40, 747));
  // Two clicks at the same point open an existing edit, whereas words not yet edited open with
  // one.
  harness.click_at(screen_of(40, 747));
  harness.run_frames(3);
  ASSERT_EQ(app.per_document.editing_mark, id);
  EXPECT_EQ(*edit(id), earlier) << "opening it changes nothing";
  EXPECT_EQ(app.document->undo.size(), steps);
  // A second click does not take the keyboard by itself.
  const auto field = pdf::view::text_edit_field(app, app.document->pages[0].page_key);
  ASSERT_TRUE(field);
  harness.click_at({field->Max.x - 2, field->GetCenter().y});
  harness.run_frames(1);
  press(ImGuiKey_End);
  harness.type_text("e");
  harness.run_frames(1);
  // A frame runs between the two letters, so they arrive as separate changes, and still one undo
  // step must cover both.
  harness.type_text("s");
  harness.run_frames(1);
  EXPECT_EQ(edit(id)->text, "Dear Madames");
  // The fractional size has to survive: a bar or field that rounded it would store 10.
  EXPECT_EQ(edit(id)->font_size, 10.4f);
  EXPECT_EQ(app.document->undo.size(), steps + 1);
  press(ImGuiKey_Enter);
  pdf::state::undo_or_redo(app, false);
  ASSERT_TRUE(edit(id));
  // The undo brings back the earlier words and keeps the mark, because the mark was there before
  // this edit.
  EXPECT_EQ(edit(id)->text, "Dear Madam");
}

}  // namespace

namespace {

// DejaVu Sans under another name, installed nowhere: its words in a saved file can only be
// edited in the file's own copy of it.
base::Bytes font_installed_nowhere() {
  // The directory and its files last as long as this object, so the font has to be read into
  // memory before the function returns.
  const base::testing::TempDir dir("corvel-own-words");
  const auto font = dir / "quillmark.ttf";
  const auto script = dir / "make.py";
  // The stream is a temporary that closes at the end of the statement, so the script is completely
  // written before Python runs it. Name records 1, 4 and 16 hold the family and full names, and 6
  // holds the PostScript name, which has no space and is the one looked for in the saved PDF.
  std::ofstream(script) << "import sys\n"
                           "from fontTools.ttLib import TTFont\n"
                           "f = TTFont('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')\n"
                           "for n in f['name'].names:\n"
                           "    if n.nameID in (1, 4, 16): n.string = 'Quillmark Sans'\n"
                           "    if n.nameID == 6: n.string = 'QuillmarkSans'\n"
                           "f.save(sys.argv[1])\n";
  // Needs python3 with fontTools and the DejaVu Sans file at the path in the script. If the run
  // fails there is no font to open, and the function returns no bytes.
  pdfedit::testing::program_output({"/usr/bin/python3", script.string(), font.string()});
  std::ifstream in(font, std::ios::binary);
  return base::Bytes{std::istreambuf_iterator<char>(in), {}};
}

struct WordBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Each word pdftotext finds, with its box (y down from the top of the page).
std::vector<std::pair<std::string, WordBox>> words_of(const base::Bytes& pdf) {
  const std::string html = pdfedit::testing::read_with(pdf, {"pdftotext", "-bbox", "{}", "-"});
  std::vector<std::pair<std::string, WordBox>> words;
  // Starting the next search one character further on keeps it from finding the same tag again.
  for (auto at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    WordBox b;
    char text[256] = {};
    // A tag counts only if all four numbers and the word were read. The limit of 255 leaves room
    // for the closing zero in the buffer, so a longer word is cut short.
    if (std::sscanf(html.c_str() + at,
                    "<word xMin=\"%f\" yMin=\"%f\" xMax=\"%f\" yMax=\"%f\">%255[^<]", &b.x0, &b.y0,
                    &b.x1, &b.y1, text) == 5)
      words.emplace_back(text, b);
  }
  return words;
}

std::optional<WordBox> word_box(const std::vector<std::pair<std::string, WordBox>>& words,
                                const std::string& word) {
  // If a word occurs more than once, the first box in the order of pdftotext is returned.
  for (const auto& [text, box] : words)
    if (text == word) return box;
  return std::nullopt;
}

pdfedit::TextBox flat_box(std::string text, pdfedit::FontChoice family) {
  pdfedit::TextRun run;
  run.text = std::move(text);
  // The last value makes the box flat: it is saved as ordinary page content. The test below relies
  // on this, as the reopened file must hold no marks.
  return pdfedit::TextBox{{run}, 12, family, {0, 0, 0}, pdfedit::TextAlign::Left, 0, true};
}

TEST_F(TextEditTest, a_word_of_a_flattened_box_in_its_own_font_is_changed_in_the_saved_file) {
  // The regular face is the only one given, and the bold and italic places stay empty.
  const auto family = pdfedit::fonts::register_font_family(
      "Quillmark Sans", {pdfedit::fonts::FaceSource{font_installed_nowhere(), 0}, {}, {}, {}});
  ASSERT_TRUE(family);
  open(pdfedit::testing::build_pdf({pdfedit::testing::TestPage{}}));
  ASSERT_GE(app.document->pages.size(), 1u);
  const std::uint64_t page = app.document->pages[0].page_key;
  app.document->marks.push_back(
      {1, page, 100, 600, flat_box("Pay the sum of ten pounds", pdfedit::Embedded{*family})});
  app.document->marks.push_back(
      {2, page, 100, 560, flat_box("Signed at noon", pdfedit::Embedded{*family})});
  // Refers into app.document, which the second open() replaces, so it must not be used after that
  // call.
  const pdf::state::Document& first = *app.document;
  auto flattened = pdfedit::save_edited_pdf(first.bytes, first.pages, first.marks, first.edits);
  ASSERT_TRUE(flattened) << flattened.error();
  const auto before = word_box(words_of(*flattened), "ten");
  ASSERT_TRUE(before);

  open(*flattened);
  // With no marks left, the words can be reached only as page text, which is what the click has to
  // edit.
  ASSERT_TRUE(app.document->marks.empty());
  // The first glyph of "ten" on the page.
  std::optional<pdfedit::Point> ten;
  for (const auto& line : pdf::state::page_text(*app.document, 0)) {
    std::string so_far;
    for (const auto& span : line) {
      // The text before this span is compared first and the span is added afterwards, so the match
      // falls on the span that starts with the "t". The small offset moves the point from the
      // glyph's origin to its inside.
      if (so_far == "Pay the sum of ") ten = pdfedit::Point{span.x + 1, span.y + 2};
      so_far += span.text;
    }
  }
  ASSERT_TRUE(ten);
  const std::uint64_t id = click_words(ten->x, ten->y);
  ASSERT_TRUE(edit(id));
  EXPECT_EQ(edit(id)->text, "Pay the sum of ten pounds");
  const auto* own = std::get_if<pdfedit::Embedded>(&edit(id)->family);
  ASSERT_TRUE(own);
  // Searching backwards from position 0 tests whether the name starts with this text. The spelling
  // without a space is the font's PostScript name, which tells the file's own copy from the family
  // registered above as "Quillmark Sans".
  EXPECT_EQ(pdfedit::fonts::family_name(own->index).rfind("QuillmarkSans (in this file, ", 0), 0u)
      << pdfedit::fonts::family_name(own->index);
  press(ImGuiKey_Home);
  // "Pay the sum of " has 15 characters, so the caret stands before "ten", and three shifted steps
  // select it.
  for (int i = 0; i < 15; ++i) press(ImGuiKey_RightArrow);
  for (int i = 0; i < 3; ++i) press(ImGuiKey_RightArrow, {.shift = true});
  // "net" has the same letters as "ten", so a font subset holding the old words has every glyph
  // that the new word needs.
  harness.type_text("net");
  harness.run_frames(1);
  press(ImGuiKey_Enter);
  harness.run_frames(1);
  ASSERT_TRUE(edit(id));
  EXPECT_EQ(edit(id)->text, "Pay the sum of net pounds");

  const pdf::state::Document& second = *app.document;
  auto saved = pdfedit::save_edited_pdf(second.bytes, second.pages, second.marks, second.edits);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(pdfedit::testing::qpdf_check(*saved).exit_code, 0);
  const auto words = words_of(*saved);
  const auto after = word_box(words, "net");
  ASSERT_TRUE(after);
  // The new word must start where the old one did and rest on the same line, within one point.
  EXPECT_NEAR(after->x0, before->x0, 1.0f);
  EXPECT_NEAR(after->y1, before->y1, 1.0f);
  // The old word must be gone from the page content, not merely covered by the new one. The loop
  // after this checks that the rest of the line and the second box are still there.
  EXPECT_FALSE(word_box(words, "ten"));
  for (const char* word : {"Pay", "the", "sum", "of", "pounds", "Signed", "at", "noon"})
    EXPECT_TRUE(word_box(words, word)) << word;
  const std::string fonts = pdfedit::testing::read_with(*saved, {"pdffonts", "{}"});
  EXPECT_NE(fonts.find("+QuillmarkSans"), std::string::npos) << fonts;
  // Goes through the subset fonts in the list by their plus sign and takes each line from there to
  // its end. Two "yes" columns side by side are expected, in the part of the table that tells
  // whether a font is embedded and a subset.
  for (std::size_t at = fonts.find('+'); at != std::string::npos; at = fonts.find('+', at + 1)) {
    const std::string line = fonts.substr(at, fonts.find('\n', at) - at);
    EXPECT_NE(line.find("yes yes"), std::string::npos) << line;
  }
  // MuPDF reads no old word either.
  const std::string drawn_text = pdfedit::testing::read_with(
      *saved, {"mutool", "draw", "-q", "-F", "txt", "-o", "-", "{}", "1"});
  EXPECT_EQ(drawn_text.find("ten"), std::string::npos) << drawn_text;
  EXPECT_NE(drawn_text.find("net"), std::string::npos) << drawn_text;
}

}  // namespace
