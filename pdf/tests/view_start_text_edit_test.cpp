/*
 * Clicks on the text of a page and checks the text-edit mark that results: which words it takes,
 * where it sits, and which font family, weight and stroke it gets. The fixture holds an app with a
 * one-page document. Most tests overwrite that page's text with hand-built lines, click through a
 * helper and read back the newest mark. The helper then removes the mark and clears the selection,
 * so one test can click many times, but undo steps and registered font families stay behind.
 * Several tests read real font files from the system font folders.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "pdf/shell/font_fallback.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/view/start_text_edit.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/font_pages.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/system_fonts.hpp"

namespace {

using pdfedit::TextEdit;
using pdfedit::text::SpanFont;
using pdfedit::text::TextLine;
using pdfedit::text::TextSpan;

const std::string dejavu_folder = "/usr/share/fonts/truetype/dejavu/";

// Both halves of the record's key get the same number. The app's embedded_font_families map is
// looked up by this key, so records in one test need different numbers. Without a program the
// record offers little more than its name.
std::shared_ptr<SpanFont> span_font(std::string name, std::uint64_t key,
                                    std::optional<base::Bytes> program = std::nullopt,
                                    std::map<char32_t, std::uint16_t> glyphs = {}) {
  auto font = std::make_shared<SpanFont>();
  font->name = std::move(name);
  font->key = {key, key};
  if (program) font->program = base::share(std::move(*program));
  font->glyph_ids = std::move(glyphs);
  return font;
}

struct Style {
  std::shared_ptr<const SpanFont> font;
  bool bold = false;
  std::optional<float> stroke;
  pdfedit::FontChoice substitute = pdfedit::Helvetica{};
  float height = 10;
};

Style styled(std::shared_ptr<const SpanFont> font, bool bold = false,
             std::optional<float> stroke = std::nullopt,
             pdfedit::FontChoice substitute = pdfedit::Helvetica{}, float height = 10) {
  return Style{std::move(font), bold, stroke, substitute, height};
}

// One span per character, each 6 points wide, from x on the baseline y.
void add_word(TextLine& line, std::string_view text, float x, float y, const Style& style = {}) {
  // The next x is not handed back, so a caller that appends a second word works out its start: six
  // characters from 100 end at 136.
  for (char c : text) {
    TextSpan span;
    span.text = std::string(1, c);
    span.x = x;
    span.y = y;
    span.advance = 6;
    span.height = style.height;
    span.bold = style.bold ? 1 : 0;
    // Colour runs from 0 to 255 in a span but from 0 to 1 in the mark, so this blue is expected
    // back as {0, 0, 1}.
    span.color = {0, 0, 255};
    span.stroke_width = style.stroke;
    // The substitute and the file's own font record travel side by side. The record may be null,
    // and then only the substitute describes the type.
    span.font = style.substitute;
    span.source_font = style.font;
    line.push_back(span);
    x += 6;
  }
}

struct StartTextEditTest : ::testing::Test {
  pdf::state::App app;

  StartTextEditTest() {
    auto loaded = pdf::state::load_document(
        pdfedit::testing::build_pdf({pdfedit::testing::TestPage{}}), std::nullopt, "words");
    // A fatal assertion cannot be used in a constructor because it returns, so a failed load is
    // recorded here and the next line avoids taking a value that is not there.
    EXPECT_TRUE(loaded) << loaded.error();
    if (loaded) app.document.emplace(std::move(loaded).value());
    // Starts with no system fonts, so results do not depend on the machine. A test that needs some
    // calls this again, which replaces the whole list.
    installed({});
  }

  // Files of DejaVu Sans, or of the family given after a colon ("DejaVuSerif.ttf:DejaVu Serif").
  void installed(std::vector<std::string> files) {
    std::vector<platform::SystemFontFace> faces;
    for (const std::string& entry : files) {
      const std::size_t colon = entry.find(':');
      // Without a colon, find gives npos and substr then takes the whole entry as the file.
      const std::string file = entry.substr(0, colon);
      platform::SystemFontFace face;
      // A name with a slash is used as a full path; a plain name is looked for in the DejaVu
      // folder.
      face.file = (file.find('/') == std::string::npos ? dejavu_folder : "") + file;
      face.families = {colon == std::string::npos ? "DejaVu Sans" : entry.substr(colon + 1)};
      // The weight comes from the file name alone: "DejaVuSans-Bold.ttf" gives 700,
      // "DejaVuSans.ttf" gives 400.
      face.weight = file.find("Bold") != std::string::npos ? 700 : 400;
      face.scalable = true;
      faces.push_back(face);
    }
    app.editing.system_fonts =
        pdf::shell::list_system_families(std::make_unique<platform::FixedFonts>(faces));
  }

  std::uint64_t page_key() const { return app.document->pages[0].page_key; }

  // The text edit a click at (x, y) makes on these lines; the mark is taken away again.
  std::optional<pdfedit::Mark> click(std::vector<TextLine> lines, float x, float y) {
    // Index 0 here and page_key() must mean the same page, or the click would look at other text.
    app.document->page_texts[0] = std::move(lines);
    const std::size_t before = app.document->marks.size();
    pdf::view::start_text_edit(app, page_key(), {x, y});
    // An unchanged count is how a click that made no mark is recognised.
    if (app.document->marks.size() == before) return std::nullopt;
    // Copied, not referenced, because pop_back below destroys the element.
    pdfedit::Mark made = app.document->marks.back();
    EXPECT_EQ(app.per_document.editing_mark, made.id);
    EXPECT_EQ(app.per_document.selected_mark, made.id);
    app.document->marks.pop_back();
    app.per_document.editing_mark.reset();
    app.per_document.selected_mark.reset();
    return made;
  }
  std::optional<TextEdit> edit_at(std::vector<TextLine> lines, float x, float y) {
    auto made = click(std::move(lines), x, y);
    if (!made) return std::nullopt;
    // std::get throws if the mark is of another kind, so a wrong kind fails the test.
    return std::get<TextEdit>(made->kind);
  }
};

TEST_F(StartTextEditTest, a_click_just_beyond_either_end_hits_the_line_but_not_below_it) {
  TextLine line;
  add_word(line, "Total", 100, 500);  // ends at 130, 10 points high
  struct Case {
    float x, y;
    bool hits;
  };
  // The line reaches one point past each end: 99 and 131 hit, 98.5 and 131.5 miss. Vertically it
  // is uneven around the baseline at 500: the lower limit lies between 497 and 497.6, the upper
  // one between 509.4 and 509.6.
  for (const Case& c : {Case{99, 500, true}, Case{131, 500, true}, Case{98.5f, 500, false},
                        Case{131.5f, 500, false}, Case{110, 497, false}, Case{110, 497.6f, true},
                        Case{110, 509.4f, true}, Case{110, 509.6f, false}}) {
    const auto edit = edit_at({line}, c.x, c.y);
    EXPECT_EQ(edit.has_value(), c.hits) << c.x << ", " << c.y;
    if (edit) {
      EXPECT_EQ(edit->text, "Total");
    }
  }
}

TEST_F(StartTextEditTest, the_mark_takes_the_first_span_and_the_undo_step_and_origin) {
  TextLine line;
  add_word(line, "Total ", 100, 500, styled(nullptr, false, 0.3f, pdfedit::Helvetica{}, 10.4f));
  const std::size_t steps = app.document->undo.size();
  app.document->page_texts[0] = {line};
  // Calls the view directly, since the click helper would take away the mark and the ids examined
  // below.
  pdf::view::start_text_edit(app, page_key(), {103, 501});
  ASSERT_EQ(app.document->marks.size(), 1u);
  const pdfedit::Mark& made = app.document->marks[0];
  EXPECT_EQ(made.id, app.document->last_mark_id);
  EXPECT_EQ(made.page, page_key());
  EXPECT_EQ(made.x, 100);
  EXPECT_EQ(made.y, 500);
  const TextEdit expected{"Total", 30,    10.4f,     10.4f, pdfedit::Helvetica{},
                          false,   false, {0, 0, 1}, 0.3f};
  EXPECT_EQ(std::get<TextEdit>(made.kind), expected);
  EXPECT_EQ(app.document->undo.size(), steps + 1);
  // The text at the moment of opening is kept with the mark's id.
  ASSERT_TRUE(app.per_document.text_edit_original);
  EXPECT_EQ(app.per_document.text_edit_original->mark, made.id);
  EXPECT_EQ(app.per_document.text_edit_original->text, "Total");
}

TEST_F(StartTextEditTest, label_and_amount_in_regular_and_bold_give_separate_runs) {
  const auto regular = span_font("Body", 1);
  const auto bold = span_font("Body-Bold", 2);
  TextLine line;
  add_word(line, "Total:", 100, 500, styled(regular));
  add_word(line, " ", 136, 500, styled(regular));
  add_word(line, "$10,000", 142, 500, styled(bold, true));
  struct Case {
    float x;
    const char* text;
    float left, width;
    bool bold;
  };
  // The regular run covers 100 to 142 with its space, but the mark stops at 136, giving a width of
  // 36. The seven bold characters run from 142 to 184, so 184.5 still hits through the reach past
  // the end.
  for (const Case& c : {Case{110, "Total:", 100, 36, false}, Case{150, "$10,000", 142, 42, true},
                        Case{184.5f, "$10,000", 142, 42, true}}) {
    const auto made = click({line}, c.x, 500);
    ASSERT_TRUE(made) << c.x;
    const auto& edit = std::get<TextEdit>(made->kind);
    EXPECT_EQ(edit.text, c.text);
    EXPECT_EQ(made->x, c.left) << c.text;
    EXPECT_FLOAT_EQ(edit.width, c.width) << c.text;
    EXPECT_EQ(edit.bold, c.bold) << c.text;
  }
}

TEST_F(StartTextEditTest, stroke_widths_join_when_equal_to_a_hundredth) {
  const auto font = span_font("Body", 1);
  struct Case {
    float first, second;
    const char* text;
  };
  // 0.504 and 0.496 both round to 0.50 and join. 0.506 and 0.494 round to 0.51 and 0.49, so the
  // run ends after "ab".
  for (const Case& c : {Case{0.504f, 0.496f, "abcd"}, Case{0.506f, 0.494f, "ab"}}) {
    TextLine line;
    add_word(line, "ab", 100, 500, styled(font, false, c.first));
    // Starts at 112, exactly where "ab" ends, with the same font, so only the stroke width can
    // split the run.
    add_word(line, "cd", 112, 500, styled(font, false, c.second));
    const auto edit = edit_at({line}, 103, 500);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text, c.text) << c.first << " " << c.second;
  }
}

TEST_F(StartTextEditTest, a_font_is_an_installed_family_the_standard_one_or_the_files_own) {
  installed({"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"});
  const base::Bytes dejavu = pdfedit::testing::read_bytes(dejavu_folder + "DejaVuSans.ttf");
  base::Bytes cff = {1, 0, 4, 2};
  cff.resize(200, 0);
  // DejaVu Sans's own glyphs of "H" and "i".
  const std::map<char32_t, std::uint16_t> hi{{U'H', 43}, {U'i', 76}};
  // The family name expected below ends in c0ffee, the last six hex digits of this key.
  const auto subset = span_font("MyFont", 0xABCD00C0FFEEull, dejavu, hi);
  struct Case {
    const char* what;
    std::shared_ptr<const SpanFont> font;
    pdfedit::FontChoice substitute;
    std::string family;  // empty: the substitute
  };
  const std::vector<Case> cases = {
      {"installed by name", span_font("DejaVuSans-Bold", 10), pdfedit::Helvetica{}, "DejaVu Sans"},
      {"a standard name", span_font("TimesNewRomanPSMT", 11), pdfedit::Times{}, ""},
      {"no font record", nullptr, pdfedit::Courier{}, ""},
      {"a bare CFF program", span_font("Bare", 12, cff, hi), pdfedit::Times{}, ""},
      {"a subset installed nowhere", subset, pdfedit::Helvetica{}, "MyFont (in this file, c0ffee)"},
  };
  for (const Case& c : cases) {
    TextLine line;
    // Every case is bold, so a family made from the file's program is asked for in its bold style.
    add_word(line, "Hi", 100, 500, styled(c.font, true, std::nullopt, c.substitute));
    const auto edit = edit_at({line}, 101, 500);
    ASSERT_TRUE(edit) << c.what;
    if (c.family.empty()) {
      EXPECT_EQ(edit->family, c.substitute) << c.what;
      continue;
    }
    // Installed families and those made from the file both arrive as Embedded, so the family name
    // tells them apart.
    const auto* embedded = std::get_if<pdfedit::Embedded>(&edit->family);
    ASSERT_TRUE(embedded) << c.what;
    EXPECT_EQ(pdfedit::fonts::family_name(embedded->index), c.family) << c.what;
  }
  // The file's own program sits in the slot of the words' style, with the page's characters.
  const auto& entry = app.editing.embedded_font_families.at(subset->key);
  ASSERT_TRUE(entry.usable);
  EXPECT_EQ(pdfedit::fonts::family_face_for_style(entry.family, false, false),
            pdfedit::fonts::family_face_for_style(entry.family, true, false));
  const std::uint32_t face = pdfedit::fonts::family_face_for_style(entry.family, true, false);
  EXPECT_TRUE(pdfedit::fonts::face_covers_text(face, "Hi"));
  // DejaVu Sans itself has an "o", but the record maps only "H" and "i", and coverage follows the
  // record.
  EXPECT_FALSE(pdfedit::fonts::face_covers_text(face, "Ho"));
  // The entry exists although the program could not be used, or at() would throw. The new record
  // serves only to form the key.
  EXPECT_FALSE(app.editing.embedded_font_families.at(span_font("", 12)->key).usable);

  // Words the page never showed in that font are set in the substitute; the family stays.
  TextLine other;
  // The same record as before with one unmapped character, and Times as substitute so that the
  // fallback is easy to tell from the earlier Helvetica.
  add_word(other, "Ho", 100, 500, styled(subset, false, std::nullopt, pdfedit::Times{}));
  const auto edit = edit_at({other}, 101, 500);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->family, pdfedit::FontChoice{pdfedit::Times{}});
  EXPECT_EQ(app.editing.embedded_font_families.at(subset->key), entry);
}

// Words the page's font cannot set are set in an installed family of its kind where the standard
// stand-in would show them in another kind of type (it is drawn in the window's sans face).
TEST_F(StartTextEditTest, words_the_pages_font_cannot_set_take_the_nearest_installed_family) {
  const std::string liberation = "/usr/share/fonts/truetype/liberation/";
  installed({"DejaVuSans.ttf", "DejaVuSerif.ttf:DejaVu Serif", "DejaVuSerif-Bold.ttf:DejaVu Serif",
             liberation + "LiberationMono-Regular.ttf:Liberation Mono",
             liberation + "LiberationSansNarrow-Regular.ttf:Liberation Sans Narrow"});
  struct Case {
    const char* what;
    std::string font_name;  // empty: no font record
    pdfedit::FontChoice substitute;
    bool bold;
    std::string family;  // empty: the substitute itself
  };
  const std::vector<Case> cases = {
      {"a TeX roman", "CMR10", pdfedit::Times{}, false, "DejaVu Serif"},
      {"a serif in bold", "Garamond-Bold", pdfedit::Times{}, true, "DejaVu Serif"},
      {"fixed pitch without a font record", "", pdfedit::Courier{}, false, "Liberation Mono"},
      {"a narrow sans", "ArialNarrow", pdfedit::Helvetica{}, false, "Liberation Sans Narrow"},
      {"a condensed sans", "HelveticaNeue-CondensedBold", pdfedit::Helvetica{}, true,
       "Liberation Sans Narrow"},
      {"a sans of normal width", "Frutiger", pdfedit::Helvetica{}, false, ""},
      {"a standard name", "Times-Roman", pdfedit::Times{}, false, ""},
  };
  std::uint64_t key = 100;
  // The key rises for each named font because embedded_font_families lives on between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextLine line;
    add_word(line, "Hi", 100, 500,
             styled(c.font_name.empty() ? nullptr : span_font(c.font_name, ++key), c.bold,
                    std::nullopt, c.substitute));
    const auto edit = edit_at({line}, 101, 500);
    ASSERT_TRUE(edit);
    // Bold is kept even when the chosen family has no bold file, as with Liberation Sans Narrow
    // here.
    EXPECT_EQ(edit->bold, c.bold);
    if (c.family.empty()) {
      EXPECT_EQ(edit->family, c.substitute);
      continue;
    }
    const auto* embedded = std::get_if<pdfedit::Embedded>(&edit->family);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(pdfedit::fonts::family_name(embedded->index), c.family);
    // This family was installed with two files, so its regular and bold faces must differ, unlike
    // a family built from one program.
    if (c.family == "DejaVu Serif")
      EXPECT_NE(pdfedit::fonts::family_face_for_style(embedded->index, true, false),
                pdfedit::fonts::family_face_for_style(embedded->index, false, false))
          << "its own bold";
  }
}

TEST_F(StartTextEditTest, a_page_without_words_opens_read_the_words_and_a_blank_page_nothing) {
  TextLine spaces;
  add_word(spaces, "   ", 100, 500);
  // A line of spaces counts as no words: no mark and no undo step, only the request to read the
  // page.
  EXPECT_FALSE(click({spaces}, 100, 500));
  EXPECT_EQ(app.dialogs.read_words_page, 0u);
  EXPECT_TRUE(app.document->undo.empty());

  // Cleared so that the check after the next click can only see what that click sets.
  app.dialogs.read_words_page.reset();
  app.document->pages.push_back({pdfedit::Blank{612, 792}, 99, 0});
  // The click helper always uses the first page, so the blank page is addressed directly by its
  // key, 99.
  pdf::view::start_text_edit(app, 99, {100, 500});
  EXPECT_FALSE(app.dialogs.read_words_page);
  EXPECT_TRUE(app.document->marks.empty());
}

TEST_F(StartTextEditTest, fonts_of_one_name_and_object_with_other_programs_get_their_own_family) {
  std::vector<std::uint32_t> families;
  // Regular, bold, then regular again, all under the same font name, so only the program's
  // contents can separate them. No system fonts are installed, which leaves the file's own program
  // as the source of the family.
  for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans.ttf"}) {
    auto loaded = pdf::state::load_document(
        pdfedit::testing::page_in_truetype_font("ABCDEF+Body", dejavu_folder + file, "Body"),
        std::nullopt, "body");
    ASSERT_TRUE(loaded) << loaded.error();
    // The document is replaced while the app lives on, so families registered for earlier
    // documents are still there.
    app.document.emplace(std::move(loaded).value());
    // Uses the text read from the page itself instead of hand-built spans, so the font record
    // comes from the loaded file.
    const auto edit = edit_at(pdf::state::page_text(*app.document, 0), 75, 702);
    ASSERT_TRUE(edit) << file;
    EXPECT_EQ(edit->text, "Body");
    const auto* embedded = std::get_if<pdfedit::Embedded>(&edit->family);
    ASSERT_TRUE(embedded) << file;
    families.push_back(embedded->index);
  }
  ASSERT_GE(families.size(), 3u);
  EXPECT_NE(families[0], families[1]);
  // The same program in a newly loaded document gets the family it had before.
  EXPECT_EQ(families[0], families[2]);
  // The two families also need different names, or a list of them would show the same entry twice.
  EXPECT_NE(pdfedit::fonts::family_name(families[0]), pdfedit::fonts::family_name(families[1]));
}

}  // namespace
