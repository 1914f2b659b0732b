/*
 * Checks how installed font families are listed, loaded into the font registry and chosen for
 * text, using either the fonts of the test machine or a fixed set of faces built in memory. The
 * usual path is list, load by name, take the registry index out of the returned Embedded value,
 * then ask the registry which face serves each bold and italic pair. Two tests carry this through
 * a whole document: they start an edit by a click, change a word, save, and read the result back
 * with outside PDF tools. The last tests cover the resolver, which picks a family for characters
 * Helvetica lacks. The registry and the resolver's memory last for the whole process, so what one
 * test registers can still be there in the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "pdf/shell/font_fallback.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/tests/test_fonts.hpp"
#include "pdf/view/start_text_edit.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/textbox/description.hpp"

namespace pdf::shell {
namespace {

using font_testing::TestFonts;
using font_testing::TestFontsWithUrw;

// The parentheses pick the constructor that takes an iterator pair, with {} as the end-of-stream
// iterator. A file that cannot be opened gives empty bytes and no error here, so callers have to
// check what they load from them.
base::Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::Bytes(std::istreambuf_iterator<char>(in), {});
}

// The cast to unsigned char matters because tolower is undefined for negative values, which a
// plain char holds for the bytes of non-ASCII names.
std::string lower_ascii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(TestFonts, family_names_are_every_installed_family_sorted_without_case) {
  const std::set<std::string> expected = fc_list_families();
  ASSERT_FALSE(expected.empty());
  const SystemFontList list = list_system_families();
  // Comparing as sets ignores order and hides repeats, since both sides collapse duplicates. The
  // size check after it compares the raw list and so catches a repeated name.
  EXPECT_EQ(std::set<std::string>(list.family_names.begin(), list.family_names.end()), expected);
  EXPECT_EQ(list.family_names.size(), expected.size());  // no name twice
  // The comparison is strict, so two names that differ only in case count as equal and may stand
  // in either order.
  EXPECT_TRUE(std::is_sorted(
      list.family_names.begin(), list.family_names.end(),
      [](const std::string& a, const std::string& b) { return lower_ascii(a) < lower_ascii(b); }));
}

TEST_F(TestFonts, families_load_only_by_their_own_name) {
  SystemFontList list = list_system_families();
  // Fontconfig would offer Liberation Serif for this name; it must not be registered as it.
  EXPECT_FALSE(load_system_family(list, "Times New Roman"));
  EXPECT_FALSE(load_system_family(list, "zzz"));
  const auto serif = load_system_family(list, "DejaVu Serif");
  ASSERT_TRUE(serif);
  // The index is the family's number in the registry, and the calls below take it rather than the
  // name. std::get throws if the result holds another kind of family, which fails the test.
  const std::uint32_t family = std::get<pdfedit::Embedded>(*serif).index;
  EXPECT_EQ(pdfedit::fonts::family_name(family), "DejaVu Serif");
  // Regular, bold, italic and bold italic are four faces.
  std::set<std::uint32_t> faces;
  // The set drops repeats, so it reaches four entries only if every style pair has a face of its
  // own; a bold slot that fell back to the regular face would leave fewer.
  for (bool bold : {false, true})
    for (bool italic : {false, true})
      faces.insert(pdfedit::fonts::family_face_for_style(family, bold, italic));
  EXPECT_EQ(faces.size(), 4u);
  // Asking again must give an equal value, which means the same registry index and not a second
  // registration of the family.
  EXPECT_EQ(load_system_family(list, "DejaVu Serif"), serif);
}

TEST_F(TestFonts, an_installed_family_with_one_face_draws_bold_and_italic_with_it) {
  // Fontconfig's best bold match for this family is its regular face, which is not bold.
  SystemFontList list = list_system_families();
  const auto loaded = load_system_family(list, "WenQuanYi Micro Hei");
  ASSERT_TRUE(loaded);
  const std::uint32_t family = std::get<pdfedit::Embedded>(*loaded).index;
  // The regular face is the yardstick: all four style pairs must return this same face, so a
  // missing style falls back to it and is neither empty nor taken from another family.
  const std::uint32_t plain = pdfedit::fonts::family_face_for_style(family, false, false);
  for (bool bold : {false, true})
    for (bool italic : {false, true})
      EXPECT_EQ(pdfedit::fonts::family_face_for_style(family, bold, italic), plain)
          << bold << italic;
}

TEST_F(TestFonts, a_family_takes_its_own_width_before_a_condensed_face_of_the_same_name) {
  // DejaVu's condensed faces list "DejaVu Sans" as their family too, with the same slant and
  // weight as the normal ones.
  SystemFontList list = list_system_families();
  struct Case {
    const char* family;
    std::array<const char*, 4> faces;  // regular, bold, italic, bold italic
  };
  const Case cases[] = {
      {"DejaVu Sans",
       {"DejaVuSans", "DejaVuSans-Bold", "DejaVuSans-Oblique", "DejaVuSans-BoldOblique"}},
      {"DejaVu Serif",
       {"DejaVuSerif", "DejaVuSerif-Bold", "DejaVuSerif-Italic", "DejaVuSerif-BoldItalic"}},
      {"DejaVu Sans Condensed",
       {"DejaVuSansCondensed", "DejaVuSansCondensed-Bold", "DejaVuSansCondensed-Oblique",
        "DejaVuSansCondensed-BoldOblique"}},
  };
  for (const Case& c : cases) {
    const auto loaded = load_system_family(list, c.family);
    ASSERT_TRUE(loaded) << c.family;
    const std::uint32_t family = std::get<pdfedit::Embedded>(*loaded).index;
    // The slot number encodes the style: odd slots are bold, slots 2 and 3 are italic. Slot 2
    // gives bold false and italic true, so for DejaVu Sans it must be DejaVuSans-Oblique.
    for (std::size_t slot = 0; slot < 4; ++slot) {
      const auto face = pdfedit::fonts::registered_face(
          pdfedit::fonts::family_face_for_style(family, slot % 2 == 1, slot >= 2));
      // The lookup may come back empty, so it is asserted before the name is read through it. The
      // family and slot are printed because one loop covers twelve combinations.
      ASSERT_TRUE(face) << c.family << slot;
      EXPECT_EQ(face->postscript_name, c.faces[slot]) << c.family << slot;
    }
  }
}

TEST_F(TestFonts, words_edited_in_an_installed_family_keep_the_width_they_had) {
  auto loaded = pdf::state::load_document(
      read_bytes(pdfedit::testing::corpus_file(
          "trivial-libre-office-writer_002-trivial-libre-office-writer.pdf")),
      std::nullopt, "writer");
  ASSERT_TRUE(loaded) << loaded.error();
  pdf::state::App app;
  app.document.emplace(std::move(loaded).value());
  // The list has to be in place before the edit starts, since the edit is expected to end up in an
  // installed family and not in a standard font.
  app.editing.system_fonts = list_system_families();
  // The width is taken from the untouched file. This word is not the one replaced below, so its
  // width can change only through the face or size it is drawn with, not through new letters.
  const auto before = pdfedit::testing::find_pdf_word(
      pdfedit::testing::pdftotext_words(*app.document->bytes), "dolor");
  ASSERT_TRUE(before);
  // The first line's first letter, where a click starts an edit of its words.
  const auto& lines = pdf::state::page_text(*app.document, 0);
  ASSERT_FALSE(lines.empty());
  ASSERT_FALSE(lines[0].empty());
  const auto& first = lines[0][0];
  ASSERT_GE(app.document->pages.size(), 1u);
  // The click lands slightly inside the first letter, one unit along and a third of its height
  // from its y, so that it does not fall on the edge of the box.
  pdf::view::start_text_edit(app, app.document->pages[0].page_key,
                             {first.x + 1, first.y + first.height / 3});
  ASSERT_FALSE(app.document->marks.empty());
  // A reference into the document's marks, so the text replaced below is what gets saved. The
  // check above it keeps back() off an empty list.
  auto& edit = std::get<pdfedit::TextEdit>(app.document->marks.back().kind);
  const auto* family = std::get_if<pdfedit::Embedded>(&edit.family);
  ASSERT_TRUE(family);
  EXPECT_EQ(pdfedit::fonts::family_name(family->index), "DejaVu Sans");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // replacement below relies on it, because it overwrites the first five characters without
  // looking at them.
  ASSERT_EQ(edit.text.rfind("Lorem", 0), 0u) << edit.text;
  edit.text.replace(0, 5, "Lorum");

  const pdf::state::Document& doc = *app.document;
  auto saved = pdfedit::save_edited_pdf(doc.bytes, doc.pages, doc.marks, doc.edits);
  ASSERT_TRUE(saved) << saved.error();
  const std::string fonts = pdfedit::testing::read_with(*saved, {"pdffonts", "{}"});
  // The condensed faces carry the same family name, so the family check above cannot tell them
  // apart. The font names in the saved file can.
  EXPECT_EQ(fonts.find("Condensed"), std::string::npos) << fonts;
  const auto words = pdfedit::testing::pdftotext_words(*saved);
  ASSERT_TRUE(pdfedit::testing::find_pdf_word(words, "Lorum"));
  const auto after = pdfedit::testing::find_pdf_word(words, "dolor");
  ASSERT_TRUE(after);
  // DejaVu's condensed faces are about a tenth narrower than the normal ones. On a word 30 units
  // wide that is a change of 3, ten times the tolerance, while rounding in the saved positions
  // stays within it.
  EXPECT_NEAR(after->x1 - after->x0, before->x1 - before->x0, 0.3f);
}

// A line set in an embedded Computer Modern subset, which cannot set new words, is edited in
// a serif face, not in a sans one between serif lines.
TEST_F(TestFonts, words_edited_in_a_tex_face_stay_serif) {
  auto loaded = pdf::state::load_document(
      read_bytes(pdfedit::testing::corpus_file("pdflatex-4-pages_pdflatex-4-pages.pdf")),
      std::nullopt, "latex");
  ASSERT_TRUE(loaded) << loaded.error();
  pdf::state::App app;
  app.document.emplace(std::move(loaded).value());
  app.editing.system_fonts = list_system_families();
  const auto& lines = pdf::state::page_text(*app.document, 0);
  ASSERT_FALSE(lines.empty());
  ASSERT_FALSE(lines[0].empty());
  const auto& first = lines[0][0];
  ASSERT_GE(app.document->pages.size(), 1u);
  pdf::view::start_text_edit(app, app.document->pages[0].page_key,
                             {first.x + 1, first.y + first.height / 3});
  ASSERT_FALSE(app.document->marks.empty());
  auto& edit = std::get<pdfedit::TextEdit>(app.document->marks.back().kind);
  // The embedded Computer Modern cannot set new words, and the standard Times would be drawn
  // in the window's sans face: the installed serif family nearest to it sets them, and the
  // format bar names it.
  ASSERT_TRUE(std::holds_alternative<pdfedit::Embedded>(edit.family));
  EXPECT_EQ(pdfedit::textbox::font_display_name(edit.family), "Liberation Serif");
  EXPECT_FALSE(edit.bold);
  ASSERT_EQ(edit.text.rfind("Hello", 0), 0u) << edit.text;
  edit.text.replace(0, 5, "Howdy");

  const pdf::state::Document& doc = *app.document;
  auto saved = pdfedit::save_edited_pdf(doc.bytes, doc.pages, doc.marks, doc.edits);
  ASSERT_TRUE(saved) << saved.error();
  const std::string fonts = pdfedit::testing::run_tool_on(*saved, {"pdffonts", "{}"}).output;
  // An embedded subset is named with a tag and a plus sign before the font name. The plus shows
  // the face was embedded as a subset, and the trailing space ends the name there, so
  // LiberationSerif-Bold would not match.
  EXPECT_NE(fonts.find("+LiberationSerif "), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find("Helvetica"), std::string::npos) << fonts;
  EXPECT_NE(pdfedit::testing::pdftotext(*saved).find("Howdy"), std::string::npos);
}

TEST(SystemFamilies, a_family_without_a_real_bold_leaves_its_bold_slot_empty) {
  // The faces are described by hand, so family name, weight and instance number are whatever the
  // test says, while the paths point at real font files to be read on loading.
  platform::SystemFontFace regular;
  regular.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  regular.families = {"Corvel Only Regular"};
  regular.weight = 400;
  regular.scalable = true;
  platform::SystemFontFace light = regular;  // a second upright face, still not bold
  light.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";
  light.weight = 200;
  platform::SystemFontFace instance = regular;  // a variable font's named instance
  instance.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  instance.weight = 700;
  instance.named_instance = 2;
  // The light face is put before the regular one, so position in the list does not favour the
  // right answer. Only the instance has a bold weight, 700, and it must not count as a bold face:
  // if it did, the bold slot would get its own face and a second file would be read.
  SystemFontList list = list_system_families(
      std::make_unique<platform::FixedFonts>(std::vector{light, regular, instance}));
  const auto loaded = load_system_family(list, "Corvel Only Regular");
  ASSERT_TRUE(loaded);
  const std::uint32_t family = std::get<pdfedit::Embedded>(*loaded).index;
  const std::uint32_t plain = pdfedit::fonts::family_face_for_style(family, false, false);
  EXPECT_EQ(pdfedit::fonts::family_face_for_style(family, true, false), plain);
  EXPECT_EQ(pdfedit::fonts::family_face_for_style(family, false, true), plain);
  EXPECT_EQ(list.files.size(), 1u);  // only the regular file was read
}

TEST_F(TestFontsWithUrw, a_family_without_a_regular_face_uses_its_nearest_one) {
  // Each face is installed twice, as OpenType and as Type 1, which cannot be embedded.
  SystemFontList list = list_system_families();
  struct Case {
    const char* family;
    std::array<const char*, 4> faces;  // regular, bold, italic, bold italic
  };
  // Bookman and Gothic have no face called regular, so Light and Book must fill that slot and Demi
  // the bold one. Nimbus Roman has all four styles and shows that the ordinary case still holds.
  const Case cases[] = {
      {"URW Bookman",
       {"URWBookman-Light", "URWBookman-Demi", "URWBookman-LightItalic", "URWBookman-DemiItalic"}},
      {"URW Gothic",
       {"URWGothic-Book", "URWGothic-Demi", "URWGothic-BookOblique", "URWGothic-DemiOblique"}},
      {"Nimbus Roman",
       {"NimbusRoman-Regular", "NimbusRoman-Bold", "NimbusRoman-Italic", "NimbusRoman-BoldItalic"}},
  };
  for (const Case& c : cases) {
    const auto loaded = load_system_family(list, c.family);
    ASSERT_TRUE(loaded) << c.family;
    const std::uint32_t family = std::get<pdfedit::Embedded>(*loaded).index;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      const auto face = pdfedit::fonts::registered_face(
          pdfedit::fonts::family_face_for_style(family, slot % 2 == 1, slot >= 2));
      ASSERT_TRUE(face) << c.family << slot;
      EXPECT_EQ(face->postscript_name, c.faces[slot]) << c.family << slot;
      // Both installed formats can answer to the same PostScript name, so the name check alone
      // would accept the Type 1 copy. Having outlines is what tells the usable one.
      EXPECT_TRUE(face->has_outlines) << c.family << slot;
    }
  }
}

TEST(SystemFamilies, a_family_whose_files_hold_no_outlines_to_embed_is_not_loaded) {
  platform::SystemFontFace type1;
  type1.file = "/usr/share/fonts/type1/urw-base35/URWBookman-Light.t1";
  type1.families = {"Corvel Type One"};
  type1.weight = 300;
  type1.scalable = true;
  platform::SystemFontFace pfb = type1;
  pfb.file = "/usr/share/fonts/X11/Type1/URWBookman-Demi.pfb";
  pfb.weight = 600;
  SystemFontList list =
      list_system_families(std::make_unique<platform::FixedFonts>(std::vector{type1, pfb}));
  // The family is known to the list by name, yet loading must return nothing rather than a family
  // with no usable face.
  EXPECT_FALSE(load_system_family(list, "Corvel Type One"));
}

TEST(SystemFamilies, names_beginning_with_a_dot_are_not_listed_and_case_twins_both_are) {
  platform::SystemFontFace face;
  face.file = "/nowhere.ttf";
  // Copies the template face and gives it its own names. The path leads to no real font, which is
  // enough here because the names come from the descriptions and nothing is loaded.
  auto named = [&](std::vector<std::string> families) {
    platform::SystemFontFace f = face;
    f.families = std::move(families);
    return f;
  };
  SystemFontList list = list_system_families(std::make_unique<platform::FixedFonts>(
      std::vector{named({"Zeta"}), named({".Hidden"}), named({"arial"}), named({"Arial", "Zeta"}),
                  named({"Beta"})}));
  // Zeta comes from two faces but is listed once. A plain byte comparison would give Arial, Beta,
  // Zeta, arial; ignoring case keeps the twins together at the front.
  EXPECT_EQ(list.family_names, (std::vector<std::string>{"arial", "Arial", "Beta", "Zeta"}));
}

TEST(Scripts, are_the_distinct_codes_of_the_characters_in_byte_order) {
  struct Case {
    const char* text;
    std::vector<std::string> scripts;
  };
  // Digits, spaces and punctuation belong to no script, so the second case is empty. In the last
  // case the Chinese comes first in the text but Arab still precedes Hani, which shows the result
  // is sorted and not in order of appearance.
  const Case cases[] = {
      {"\xD0\x9F\xD1\x80\xD0\xB8 hello", {"Cyrl", "Latn"}},
      {"12, 3! ()", {}},
      {"\xCE\xB1\xCE\xB2\xCE\xB3", {"Grek"}},
      {"\xE4\xB8\xAD\xE6\x96\x87 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", {"Arab", "Hani"}},
  };
  for (const Case& c : cases) EXPECT_EQ(scripts_in_text(c.text), c.scripts) << c.text;
}

TEST_F(TestFonts, other_scripts_in_a_helvetica_box_find_a_family_that_shows_them) {
  const char* texts[] = {
      "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",  // Greek
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",                  // Cyrillic
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7",                          // Arabic
      "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C",                  // Chinese
  };
  for (const char* text : texts) {
    const auto family = resolve_system_font(pdfedit::Helvetica{}, false, false, text);
    ASSERT_TRUE(family) << text;
    const std::uint32_t face = pdfedit::fonts::family_face_for_style(*family, false, false);
    EXPECT_TRUE(pdfedit::fonts::face_covers_text(face, text)) << text;
    // The same key answers from memory with the same family.
    EXPECT_EQ(resolve_system_font(pdfedit::Helvetica{}, false, false, text), family) << text;
  }
  // Greek and Chinese together: one family must show both.
  const std::string mixed = std::string(texts[0]) + texts[3];
  // A machine may have no single family for both scripts, so an empty answer is accepted. A family
  // that is returned must cover the whole string, not just one of its scripts.
  if (const auto family = resolve_system_font(pdfedit::Helvetica{}, false, false, mixed)) {
    EXPECT_TRUE(pdfedit::fonts::face_covers_text(
        pdfedit::fonts::family_face_for_style(*family, false, false), mixed));
  }
}

TEST(SystemFontResolver, searches_again_when_the_remembered_family_lacks_a_character) {
  platform::SystemFontFace latin;
  latin.file = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
  latin.families = {"Liberation Sans"};
  latin.scalable = true;
  platform::SystemFontFace wide = latin;
  wide.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  wide.families = {"Corvel Wide Test"};
  // Replaces the font source the resolver uses for the whole process. The map names the family to
  // offer for a script, here the wide one for Cyrillic.
  use_system_fonts_for_resolver(std::make_unique<platform::FixedFonts>(
      std::vector{latin, wide},
      std::map<std::string, std::vector<std::string>>{{"Cyrl", {"Corvel Wide Test"}}}));
  // Liberation Sans has this Cyrillic letter, so it is expected to win over the family mapped to
  // the script. That sets up the next call, which adds a letter it lacks.
  const auto first = resolve_system_font(pdfedit::Helvetica{}, false, true, "\xD0\x9F");
  ASSERT_TRUE(first);
  EXPECT_EQ(pdfedit::fonts::family_name(*first), "Liberation Sans");
  // U+04FA is not in Liberation Sans: the same key must search again, not answer from memory.
  const auto second = resolve_system_font(pdfedit::Helvetica{}, false, true, "\xD0\x9F\xD3\xBA");
  ASSERT_TRUE(second);
  // A family registered earlier in the process (DejaVu Sans, by another test) may answer first.
  EXPECT_NE(*second, *first);
  EXPECT_TRUE(pdfedit::fonts::face_covers_text(
      pdfedit::fonts::family_face_for_style(*second, false, true), "\xD0\x9F\xD3\xBA"));
  // Takes the fixed faces away again, so that tests run later in the same process do not resolve
  // against these two.
  use_system_fonts_for_resolver(nullptr);
}

}  // namespace
}  // namespace pdf::shell
