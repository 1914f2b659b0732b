/*
 * Exercises the writing and reading of comment files in two formats, XFDF (XML) and FDF (PDF
 * object syntax). Sample CommentRecord values go through build_xfdf_comments or build_fdf_comments
 * into a string, which is compared with fixed text or handed to read_xfdf_comments or
 * parse_fdf_comments to see what survives the trip. Other tests feed hand-written, damaged or very
 * large input to those readers and to the layers below them: object parsing, object scanning,
 * dates, entities and the flat note list of read_xfdf_notes. The tests share only the small
 * builder functions and no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "pdfedit/comments/fdf.hpp"
#include "pdfedit/comments/fdf_objects.hpp"
#include "pdfedit/comments/xfdf.hpp"
#include "pdfedit/own_items/fdf_notes.hpp"
#include "pdfedit/own_items/xfdf_notes.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::comments {
namespace {

using own_items::parse_fdf_comments;
using own_items::read_xfdf_comments;
using own_items::read_xfdf_notes;

// Leaves author, date and thread as CommentRecord's own defaults, so a test sets just what it is
// about. x and y are the lower left corner of the note: the writers add 20 to each for the other
// corner, so 100, 700.5 is written as the rectangle 100, 700.5, 120, 720.5.
CommentRecord record(std::string text, std::string name, float x, float y,
                     std::uint64_t page = 0) {
  CommentRecord r;
  r.text = std::move(text);
  r.name = std::move(name);
  r.x = x;
  r.y = y;
  r.page = page;
  return r;
}

// Two comments: the first by Ann & Bob with a reply, a blank reply and Sam's Accepted status.
std::vector<CommentRecord> two_comments() {
  CommentRecord first = record("a < b", "kq-7", 100, 700.5f);
  first.author = "Ann & Bob";
  first.date = "2024-03-01T14:30:05.250Z";
  // The second reply holds only spaces. Neither writer gives it an element, an object or a number,
  // which the expected texts below rely on.
  first.thread.replies = {{"kq-r1", "It's \"fine\"", std::string("Cy"), "D:20240302101500"},
                          {"kq-r2", "   ", std::nullopt, std::nullopt}};
  first.thread.status = ReviewState::Accepted;
  first.thread.status_by = "Sam";
  CommentRecord second = record("Two\nlines", "kq-9", 10, 20, 1);
  // An empty author and a date in no known form must both vanish from the output: the expected
  // files hold no title or /T and no date or /M for this comment.
  second.author = "";
  second.date = "yesterday";
  return {first, second};
}

// A reply and a status each become a text element of their own, tied to the comment by inreplyto
// and repeating its page and rectangle. The status has no name in the record, so the writer
// derives one, kq-7-status, and a sentence for its contents. Fractions of a second are cut from
// the date, and an apostrophe stays as it is while a double quote is escaped.
TEST(XfdfFile, is_written_byte_for_byte) {
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
      "<annots>\n"
      "<text page=\"0\" rect=\"100,700.5,120,720.5\" name=\"kq-7\" title=\"Ann &amp; Bob\" "
      "date=\"D:20240301143005Z\" icon=\"Comment\"><contents>a &lt; b</contents></text>\n"
      "<text page=\"0\" rect=\"100,700.5,120,720.5\" name=\"kq-r1\" inreplyto=\"kq-7\" "
      "title=\"Cy\" date=\"D:20240302101500\" icon=\"Comment\"><contents>It's &quot;fine&quot;"
      "</contents></text>\n"
      "<text page=\"0\" rect=\"100,700.5,120,720.5\" name=\"kq-7-status\" inreplyto=\"kq-7\" "
      "title=\"Sam\" state=\"Accepted\" statemodel=\"Review\" icon=\"Comment\"><contents>"
      "Accepted set by Sam</contents></text>\n"
      "<text page=\"1\" rect=\"10,20,30,40\" name=\"kq-9\" icon=\"Comment\"><contents>Two\nlines"
      "</contents></text>\n"
      "</annots>\n"
      "\t<f href=\"Lease &amp; Co.pdf\"/>\n"
      "</xfdf>\n";
  EXPECT_EQ(build_xfdf_comments(two_comments(), "Lease & Co.pdf"), expected);
}

// A comment whose text is only white space takes its whole thread with it: the reply and the
// Rejected status have text or meaning of their own, but no parent left to point to. An empty file
// name drops the f element, yet the empty annots element is still written.
TEST(XfdfFile, blank_comments_and_an_empty_name_leave_their_lines_out) {
  CommentRecord blank = record(" \t", "kq-1", 0, 0);
  blank.thread.replies = {{"kq-r1", "A reply", std::nullopt, std::nullopt}};
  blank.thread.status = ReviewState::Rejected;
  EXPECT_EQ(build_xfdf_comments({blank}, ""),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" xml:space=\"preserve\">\n"
            "<annots>\n</annots>\n</xfdf>\n");
}

TEST(XfdfFile, escaping_drops_what_xml_cannot_hold) {
  // The string with a NUL is built with an explicit length of 14, since a plain literal would end
  // at the NUL and never test the characters after it. Tab, line feed and carriage return are the
  // control characters XML 1.0 allows, so they stay while NUL, 0x07 and 0x1B go.
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"tab\tLF\nCR\r", "tab\tLF\nCR\r"},
      {std::string("nul\0bell\x07 esc\x1b", 14), "nulbell esc"},
      {"\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFE, U+FFFF go; U+FFFD stays
      {"é😀", "é😀"},
  };
  for (const auto& c : cases) EXPECT_EQ(xml_escape(c.text), c.escaped) << c.text;
}

// Each input goes through both functions. to_pdf_date hands on a string that starts with D: and a
// year unchanged, even with month 13 or trailing junk, and converts ISO dates, whereas
// pdf_date_to_iso takes PDF dates only. Offsets are taken off to reach UTC: 14:30 at +01'00' is
// 13:30, and 00:30 at -02'30 is 03:00. Missing parts default to the first month, first day and
// midnight. Day 30 of February 2024 rolls over to 1 March, but month 13 gives nothing.
TEST(CommentDates, convert_both_ways) {
  const struct {
    std::string in;
    std::optional<std::string> pdf;
    std::optional<std::string> iso;
  } cases[] = {
      {"D:20240305143000+01'00'", "D:20240305143000+01'00'", "2024-03-05T13:30:00Z"},
      {"D:20240305003000-02'30", "D:20240305003000-02'30", "2024-03-05T03:00:00Z"},
      {"D:2024", "D:2024", "2024-01-01T00:00:00Z"},
      {"D:20240230", "D:20240230", "2024-03-01T00:00:00Z"},
      {"D:20241301", "D:20241301", std::nullopt},
      {"D:19700101000000+01", "D:19700101000000+01", "1969-12-31T23:00:00Z"},
      {"D:20240301143005Zjunk", "D:20240301143005Zjunk", "2024-03-01T14:30:05Z"},
      {"2024-03-05T13:30:00Z", "D:20240305133000Z", std::nullopt},
      {"2024-03-01T14:30:05.250Z", "D:20240301143005Z", std::nullopt},
      {"2024-03-01T14:30:05Z\n", std::nullopt, std::nullopt},
      {"D", std::nullopt, std::nullopt},
      {"yesterday", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_pdf_date(c.in), c.pdf) << c.in;
    EXPECT_EQ(pdf_date_to_iso(c.in), c.iso) << c.in;
  }
}

// Simple text is written in parentheses, with backslashes before parentheses and backslashes, and
// a line feed as \n. A tab or a character outside ASCII switches the whole string to hexadecimal
// UTF-16, high byte first, after the mark FEFF. U+1F600 needs a surrogate pair: 0x1F600 - 0x10000
// = 0xF600, whose upper ten bits give D83D and lower ten DE00.
TEST(FdfFile, strings_take_the_literal_or_the_hexadecimal_form) {
  const struct {
    std::string text;
    std::string token;
  } cases[] = {
      {"Paid (in full) \\ done", "(Paid \\(in full\\) \\\\ done)"},
      {"Two\nlines", "(Two\\nlines)"},
      {"é", "<FEFF00E9>"},
      {"a\tb", "<FEFF006100090062>"},
      {"😀", "<FEFFD83DDE00>"},
      {"", "()"},
  };
  for (const auto& c : cases) EXPECT_EQ(fdf_string(c.text), c.token) << c.text;
}

// Object 1 is the catalog, and the annotations count up from 2 in the order they are written:
// comment, its replies, its status, next comment. The skipped blank reply uses no number, so the
// status is object 4. /IRT names the parent by object number, here 2 0 R, not by its /NM, and the
// status carries no /NM at all, unlike its XFDF counterpart.
TEST(FdfFile, is_written_with_its_numbering_and_string_forms) {
  const std::string expected =
      "%FDF-1.2\n"
      "1 0 obj\n<< /FDF << /Annots [2 0 R 3 0 R 4 0 R 5 0 R] /F (Lease.pdf) >> >>\nendobj\n"
      "2 0 obj\n<< /Type /Annot /Subtype /Text /Page 0 /Rect [100 700.5 120 720.5] "
      "/Contents (a < b) /T (Ann & Bob) /M (D:20240301143005Z) /NM (kq-7) /Name /Comment >>\n"
      "endobj\n"
      "3 0 obj\n<< /Type /Annot /Subtype /Text /Page 0 /Rect [100 700.5 120 720.5] "
      "/Contents (It's \"fine\") /T (Cy) /M (D:20240302101500) /NM (kq-r1) /IRT 2 0 R "
      "/Name /Comment >>\nendobj\n"
      "4 0 obj\n<< /Type /Annot /Subtype /Text /Page 0 /Rect [100 700.5 120 720.5] "
      "/Contents (Accepted set by Sam) /T (Sam) /IRT 2 0 R /State (Accepted) "
      "/StateModel (Review) /Name /Comment >>\nendobj\n"
      "5 0 obj\n<< /Type /Annot /Subtype /Text /Page 1 /Rect [10 20 30 40] "
      "/Contents (Two\\nlines) /NM (kq-9) /Name /Comment >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  EXPECT_EQ(build_fdf_comments(two_comments(), "Lease.pdf"), expected);
  // The first 52 characters are exactly the header and the catalog: 9 for the header line, 36 for
  // the object's opening and dictionary lines, 7 for endobj. With no file name the /F entry is
  // gone, while /Annots stays as an empty array.
  EXPECT_EQ(build_fdf_comments({}, "").substr(0, 52),
            "%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [] >> >>\nendobj\n");
}

// The comments as a fresh copy would hold them after a round trip.
std::vector<CommentRecord> every_kind() {
  // This text holds the characters XML must escape, plus a tab, a line feed and characters outside
  // ASCII, so it also forces the hexadecimal form in FDF.
  CommentRecord plain = record("& < > \" ' é 😀\tand\na line", "kq-1", 100, 700.5f);
  CommentRecord anonymous = record("No author", "kq-2", 5, 6, 1);
  anonymous.author = "";
  anonymous.date = "D:20240305143000+01'00'";
  anonymous.thread.replies = {{"kq-r1", "Reply by Ann", std::string("Ann"), "D:20240306"},
                              {"kq-r2", "Nobody's reply", std::nullopt, std::nullopt}};
  // No status_by is set here, unlike in the judged comment, so the trip must bring back a status
  // without inventing a name for who set it.
  anonymous.thread.status = ReviewState::Completed;
  CommentRecord judged = record("Judged", "kq-3", 1, 2, 2);
  judged.author = "Bo";
  judged.date = "2024-03-01T14:30:05Z";
  judged.thread.status = ReviewState::Cancelled;
  judged.thread.status_by = "Sam";
  return {plain, anonymous, judged};
}

// What import gives back for every_kind(): no names, empty authors gone, dates in UTC.
std::vector<CommentRecord> every_kind_back() {
  // Starting from the input keeps the two lists in step: whatever is not changed below is expected
  // back as it was, including the replies' order and the status without a name.
  std::vector<CommentRecord> back = every_kind();
  for (CommentRecord& r : back) r.name.reset();
  back[1].author.reset();
  back[1].date = "2024-03-05T13:30:00Z";
  back[1].thread.replies[0].at = "2024-03-06T00:00:00Z";
  // The value equals the input, although the file held it as D:20240301143005Z: an ISO date in
  // whole seconds and UTC survives both conversions.
  back[2].date = "2024-03-01T14:30:05Z";
  return back;
}

TEST(CommentFiles, give_back_what_was_written) {
  // One lambda judges both formats, so XFDF and FDF must bring back the same result from the same
  // records. The sizes are asserted before the loops because the indexing below would otherwise
  // run past the end of a shorter list.
  const auto check = [](const own_items::FileComments& read) {
    ASSERT_EQ(read.comments.size(), 3u);
    EXPECT_EQ(read.left_out, 0u);
    const auto expected = every_kind_back();
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(read.comments[i].text, expected[i].text) << i;
      EXPECT_EQ(read.comments[i].author, expected[i].author) << i;
      EXPECT_EQ(read.comments[i].date, expected[i].date) << i;
      EXPECT_EQ(read.comments[i].page, expected[i].page) << i;
      // Exact comparison of floats works because the sample coordinates, such as 700.5, have exact
      // binary values and short decimal forms, so printing and parsing loses nothing. A sample
      // like 0.1 would depend on how many digits the writer prints.
      EXPECT_EQ(read.comments[i].x, expected[i].x) << i;
      EXPECT_EQ(read.comments[i].y, expected[i].y) << i;
      EXPECT_EQ(read.comments[i].thread.status, expected[i].thread.status) << i;
      EXPECT_EQ(read.comments[i].thread.status_by, expected[i].thread.status_by) << i;
      ASSERT_EQ(read.comments[i].thread.replies.size(), expected[i].thread.replies.size()) << i;
      for (std::size_t k = 0; k < expected[i].thread.replies.size(); ++k) {
        const Reply& got = read.comments[i].thread.replies[k];
        const Reply& want = expected[i].thread.replies[k];
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.author, want.author);
        EXPECT_EQ(got.at, want.at);
      }
    }
  };
  check(read_xfdf_comments(build_xfdf_comments(every_kind(), "Brief.pdf")));
  check(parse_fdf_comments(build_fdf_comments(every_kind(), "Brief.pdf")));
}

// Compares with an independent parser, since a mistake made alike in our writer and our reader
// would pass the round trip above. The characters added to the text are ones XML forbids even in
// escaped form, and the file name brings & and < into an attribute. xmllint exits with 0 only if
// the document is well formed.
TEST(CommentFiles, xfdf_passes_an_xml_checker) {
  std::vector<CommentRecord> records = every_kind();
  ASSERT_GE(records.size(), 1u);
  records[0].text += std::string("\x01\x1f", 2) + "\xEF\xBF\xBE";  // dropped, not written
  const std::string xfdf = build_xfdf_comments(records, "Brief & <Co>.pdf");
  const auto checked = testing::run_tool_on(base::Bytes(xfdf.begin(), xfdf.end()),
                                            {"xmllint", "--noout", "{}"});
  EXPECT_EQ(checked.exit_code, 0) << checked.output;
}

// Parsing yields the first object at the cursor. Inner parentheses balance, octal and backslash
// escapes are resolved, a backslash before a line break joins the lines, and a lone hexadecimal
// digit is padded with zero, so <4> is 0x40. Names keep #20 undecoded. A reference is kept as the
// text of its two numbers, so 007 0 and 7 0 are different keys. Without a separate R, as in 12 0
// Rx, just the number 12 is read.
TEST(FdfReader, reads_the_object_syntax) {
  const struct {
    std::string source;
    FdfObject object;
  } cases[] = {
      {"(a (b) c)", {FdfString{"a (b) c"}}},
      {"(\\101\\0\\n\\\\\\)x\\\ny)", {FdfString{std::string("A\0\n\\)xy", 7)}}},
      {"<FE FF 00 41>", {FdfString{std::string("\xFE\xFF\x00\x41", 4)}}},
      {"<4>", {FdfString{"\x40"}}},
      {"/Name#20x", {FdfName{"Name#20x"}}},
      {"12 0 R", {FdfReference{"12 0"}}},
      {"007 0 R", {FdfReference{"007 0"}}},
      {"12 0 Rx", {12.0f}},
      {"-1.5", {-1.5f}},
      {"true", {true}},
      {"null", {FdfNull{}}},
      {"[1 % note\n 2]", {FdfArray{{1.0f}, {2.0f}}}},
      {"<< /A 1 /A 2 /B [] >>", {FdfDictionary{{"A", {2.0f}}, {"B", {FdfArray{}}}}}},
  };
  for (const auto& c : cases) {
    FdfCursor cursor{c.source};
    EXPECT_EQ(parse_fdf_object(cursor), c.object) << c.source;
  }
  // Each of these must give no object at all rather than a partial one: a key without a value or
  // an array that never closes makes the whole container fail.
  for (const char* unreadable : {"", ")", "word", "<< /A >>", "<< /A 1 > >>", "[1 2", "% only"}) {
    FdfCursor cursor{unreadable};
    EXPECT_EQ(parse_fdf_object(cursor), std::nullopt) << unreadable;
  }
  // After the mark FE FF the bytes are read in pairs as UTF-16, and the odd last byte is dropped.
  // Without the mark each byte is a character of its own, so E9 alone is é.
  EXPECT_EQ(decode_fdf_text(std::string("\xFE\xFF\x00\x41\x00", 5)), "A");
  EXPECT_EQ(decode_fdf_text("\xE9"), "é");
}

// PDF files are updated by appending, so a repeated object number replaces the earlier definition
// and the last trailer's /Root is the one that counts. Objects are stored under number and
// generation, as in "5 0".
TEST(FdfReader, later_definitions_and_trailers_win) {
  const FdfFile file = scan_fdf_objects(
      "5 0 obj (old) endobj 5 0 obj (new) endobj trailer << /Root 1 >> trailer << /Root 2 >>");
  EXPECT_EQ(file.objects.at("5 0"), FdfObject{FdfString{"new"}});
  ASSERT_TRUE(file.trailer);
  EXPECT_EQ(file.trailer->at("Root"), FdfObject{2.0f});
}

// An FDF file around these annotation objects, listed by reference.
std::string fdf_of(const std::vector<std::string>& annotations, const std::string& more = "") {
  std::string out = "%FDF-1.2\n";
  std::string annots;
  // Annotation i becomes object i + 2, because 1 is kept for the catalog; a test that uses /IRT or
  // adds its own object must follow this numbering. The text in more goes into the array unchanged
  // after the references.
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    out += std::to_string(i + 2) + " 0 obj\n" + annotations[i] + "\nendobj\n";
    annots += std::to_string(i + 2) + " 0 R ";
  }
  // The trailer closes the file with nothing after it, so any shorter piece of the result has no
  // complete trailer. The damage test below depends on that.
  return out + "1 0 obj << /FDF << /Annots [" + annots + more +
         "] >> >> endobj\ntrailer << /Root 1 0 R >>";
}

// An annotation that was found but can't become a comment adds one to left_out: another subtype, a
// page that is negative or not whole, fewer than four rectangle numbers, blank contents, or an
// /IRT that leads to no known note. /Subtype may be a string instead of a name. Annotations
// written directly in the array are read too, but have no number a reply could name. Without a
// trailer nothing is found, so nothing is counted.
TEST(FdfReader, counts_what_it_leaves_out) {
  const std::string text = "/Subtype /Text /Page 0 /Rect [0 0 20 20]";
  const struct {
    std::string file;
    std::size_t comments;
    std::size_t left_out;
  } cases[] = {
      {fdf_of({"<< " + text + " /Contents (Hi) >>"}), 1, 0},
      {fdf_of({"<< /Subtype (Text) /Page 0 /Rect [0 0 20 20] /Contents (Hi) >>"}), 1, 0},
      {fdf_of({"<< /Subtype /Highlight /Page 0 /Rect [0 0 1 1] /Contents (Hi) >>",
               "<< /Subtype /Popup >>"}),
       0, 2},
      {fdf_of({"<< /Subtype /Text /Page 1.5 /Rect [0 0 20 20] /Contents (Hi) >>"}), 0, 1},
      {fdf_of({"<< /Subtype /Text /Page -1 /Rect [0 0 20 20] /Contents (Hi) >>"}), 0, 1},
      {fdf_of({"<< /Subtype /Text /Page 0 /Rect [0 0 20] /Contents (Hi) >>"}), 0, 1},
      {fdf_of({"<< " + text + " /Contents (  ) >>"}), 0, 1},
      {fdf_of({"<< " + text + " /State /Accepted >>"}), 0, 1},  // a state alone, at the top
      {fdf_of({"<< " + text + " /Contents (Hi) >>", "<< " + text + " /IRT 9 0 R /Contents (R) >>"}),
       1, 1},
      {fdf_of({}, "99 0 R 7"), 0, 0},  // a missing object and a number: skipped, not counted
      {"%FDF-1.2\n1 0 obj << /FDF << /Annots [<< " + text + " /Contents (A) >> << " + text +
           " /Contents (B) /IRT 0 0 R >>] >> >> endobj trailer << /Root 1 0 R >>",
       1, 1},
      {"%FDF-1.2\n1 0 obj << /FDF << /Annots [] >> >> endobj", 0, 0},  // no trailer
      {"not an fdf file at all", 0, 0},
  };
  for (const auto& c : cases) {
    const auto read = parse_fdf_comments(c.file);
    EXPECT_EQ(read.comments.size(), c.comments) << c.file;
    EXPECT_EQ(read.left_out, c.left_out) << c.file;
  }
}

// The corners may come in either order, so each coordinate is the smaller of its two: 180 from 200
// and 180, 700 from 700 and 720. The fifth number is ignored. An empty /T means no author, and /NM
// is not handed on as the comment's name.
TEST(FdfReader, places_a_note_at_the_rectangle_s_lower_corner) {
  const auto read = parse_fdf_comments(
      fdf_of({"<< /Subtype /Text /Page 3 /Rect [200 700 180 720 9] /Contents (Hi) "
              "/T () /NM (mine) /M (D:2024) >>"}));
  ASSERT_EQ(read.comments.size(), 1u);
  EXPECT_EQ(read.comments[0].x, 180);
  EXPECT_EQ(read.comments[0].y, 700);
  EXPECT_EQ(read.comments[0].page, 3u);
  EXPECT_EQ(read.comments[0].author, std::nullopt);
  EXPECT_EQ(read.comments[0].name, std::nullopt);
  EXPECT_EQ(read.comments[0].date, "2024-01-01T00:00:00Z");
}

TEST(FdfReader, survives_damaged_files_within_its_bounds) {
  const std::string note = "<< /Subtype /Text /Page 0 /Rect [0 0 20 20] /Contents (Hi) >>";
  const std::string whole = fdf_of({note});
  // The loop stops short of the full length, since the whole file does hold one comment.
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const auto read = parse_fdf_comments(whole.substr(0, cut));
    EXPECT_TRUE(read.comments.empty()) << cut;  // the trailer comes last
  }

  // Deep nesting is refused without a stack overflow; 64 levels still read.
  const std::string brackets(100'000, '[');
  FdfCursor deep{brackets};
  EXPECT_EQ(parse_fdf_object(deep), std::nullopt);
  // 64 opening brackets are the deepest nesting accepted; the extra pair below makes 65 and must
  // fail. Changing the parser's depth limit means changing this number as well.
  const std::string nested = std::string(64, '[') + std::string(64, ']');
  FdfCursor at_limit{nested};
  EXPECT_NE(parse_fdf_object(at_limit), std::nullopt);
  const std::string too_deep = "[" + nested + "]";
  FdfCursor past_limit{too_deep};
  EXPECT_EQ(parse_fdf_object(past_limit), std::nullopt);
  EXPECT_TRUE(parse_fdf_comments("1 0 obj " + std::string(100'000, '[')).comments.empty());

  // An unclosed string over megabytes, and many bare "obj" keywords, stay linear.
  EXPECT_TRUE(parse_fdf_comments("1 0 obj (" + std::string(10'000'000, 'a')).comments.empty());
  std::string headers;
  for (int i = 0; i < 200'000; ++i) headers += " obj";
  EXPECT_TRUE(parse_fdf_comments(headers).comments.empty());

  // A rectangle named by reference, a million elements long, is read in place.
  std::string big = "%FDF-1.2\n9 0 obj [";
  for (int i = 0; i < 300'000; ++i) big += "0 ";
  big += "]\nendobj\n";
  // fdf_of starts with the nine characters of its header line, which are cut off here because the
  // text already has one. Number 9 is free, since a single annotation uses just 1 and 2.
  big += fdf_of({"<< /Subtype /Text /Page 0 /Rect 9 0 R /Contents (Hi) >>"}).substr(9);
  EXPECT_EQ(parse_fdf_comments(big).comments.size(), 1u);
}

// The limit covers the whole file, not one array. The note counts 9: its dictionary, /Text, the
// page, the rectangle with its four numbers, and the contents. The catalog counts 4 and the
// trailer 2, while dictionary keys don't count. With 999,984 numbers the sum is 999,984 + 1 + 15 =
// 1,000,000, which is still read. One more number uses up the limit before the trailer is
// complete, and without it no comment is reachable.
TEST(FdfReader, stops_after_a_million_objects) {
  std::string many = fdf_of({"<< /Subtype /Text /Page 0 /Rect [0 0 20 20] /Contents (Hi) >>"});
  EXPECT_EQ(parse_fdf_comments(many).comments.size(), 1u);
  // The note, the catalog and the trailer are 15 objects, nested ones counted; the array before
  // them is one more than its numbers.
  struct Case {
    std::size_t numbers;
    bool read;
  };
  for (const Case c : {Case{999'984, true}, Case{999'985, false}, Case{1'000'000, false}}) {
    SCOPED_TRACE(c.numbers);
    std::string crowded = "%FDF-1.2\n8 0 obj [";
    for (std::size_t i = 0; i < c.numbers; ++i) crowded += "0 ";
    crowded += "] endobj\n" + many.substr(9);
    EXPECT_EQ(parse_fdf_comments(crowded).comments.size(), c.read ? 1u : 0u);
  }
}

TEST(FdfReader, hands_on_numbers_too_large_for_a_float_as_infinity) {
  const auto read = parse_fdf_comments(
      fdf_of({"<< /Subtype /Text /Page 0 /Rect [1e999 0 20 20] /Contents (Hi) >>"}));
  ASSERT_EQ(read.comments.size(), 1u);
  EXPECT_EQ(read.comments[0].x, 20);  // the smaller of infinity and 20
  const auto far = parse_fdf_comments(
      fdf_of({"<< /Subtype /Text /Page 0 /Rect [1e999 0 1e999 20] /Contents (Hi) >>"}));
  ASSERT_EQ(far.comments.size(), 1u);
  EXPECT_TRUE(std::isinf(far.comments[0].x));  // the import leaves such a note out
  // A number too small for a float becomes 0 instead of failing. One leading sign is accepted, and
  // the whole text must be a number, so 2x is refused rather than read as 2.
  EXPECT_EQ(read_file_number("1e-999"), 0.0f);
  EXPECT_EQ(read_file_number("+2.5"), 2.5f);
  EXPECT_EQ(read_file_number("++2"), std::nullopt);
  EXPECT_EQ(read_file_number("2x"), std::nullopt);
}

TEST(XfdfReader, reads_a_file_written_from_the_format_s_description) {
  const std::string file = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment: <text page="0" rect="1,1,2,2"><contents>not me</contents></text> -->
<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve">
  <annots>
    <text page="0" rect="72,700,92,720" name="n1" title="Ann" date="D:20240305143000+01'00'"
          color="#FFFF00" flags="print" icon="Comment">
      <contents-richtext><body xmlns="http://www.w3.org/1999/xhtml"><p>One</p>
        <p><span>Two</span> &amp; more</p></body></contents-richtext>
      <popup page="0" rect="100,600,300,700" open="yes"/>
    </text>
    <text page='0' rect='72,700,92,720' name='r1' inreplyto='n1' title='Bo'><contents><![CDATA[a <b> & c]]></contents></text>
    <!-- <text page="0" rect="0,0,1,1"><contents>hidden</contents></text> -->
    <text page="0" rect="72,700,92,720" name="s1" inreplyto="n1" state="Accepted" statemodel="Review" title="Sam"><contents>Accepted set by Sam</contents></text>
    <highlight page="0" rect="10,10,50,20" coords="10,20,50,20,10,10,50,10"><contents>hl</contents></highlight>
    <text page="7" rect="1,2,3,4"><contents>Past the end</contents></text>
  </annots>
  <f href="Lease.pdf"/>
</xfdf>
)";
  // Of the text elements outside XML comments, n1 and the one on page 7 are comments of their own,
  // while r1 and s1 join n1's thread as reply and status. The highlight alone is counted as left
  // out; the popup inside n1 is not. Rich text gives one line per paragraph with its inner tags
  // removed, and CDATA is taken literally.
  const auto read = read_xfdf_comments(file);
  ASSERT_EQ(read.comments.size(), 2u);
  EXPECT_EQ(read.left_out, 1u);
  const CommentRecord& first = read.comments[0];
  EXPECT_EQ(first.text, "One\nTwo & more");
  EXPECT_EQ(first.author, "Ann");
  EXPECT_EQ(first.date, "2024-03-05T13:30:00Z");
  EXPECT_EQ(first.x, 72);
  EXPECT_EQ(first.y, 700);
  ASSERT_EQ(first.thread.replies.size(), 1u);
  EXPECT_EQ(first.thread.replies[0].text, "a <b> & c");
  EXPECT_EQ(first.thread.status, ReviewState::Accepted);
  EXPECT_EQ(first.thread.status_by, "Sam");
  EXPECT_EQ(read.comments[1].page, 7u);  // the import tells the user it is past the end
}

// The rectangle is read leniently: parts that are not numbers are passed over and two numbers
// suffice, so " a, 10 ,b,20" gives 10 and 20. The page is strict but may have a plus sign. An
// empty contents element is final, with no falling back to the rich text beside it. A state
// without contents does count as a note at this level.
TEST(XfdfReader, accepts_and_rejects_text_elements_by_their_attributes) {
  const struct {
    std::string element;
    std::size_t notes;
  } cases[] = {
      {R"(<text page="0" rect="10,20,30,40"><contents>Hi</contents></text>)", 1},
      {R"(<text page="+2" rect=" a, 10 ,b,20"><contents>Hi</contents></text>)", 1},
      {R"(<text page="-1" rect="10,20,30,40"><contents>Hi</contents></text>)", 0},
      {R"(<text page="one" rect="10,20,30,40"><contents>Hi</contents></text>)", 0},
      {R"(<text page="" rect="10,20,30,40"><contents>Hi</contents></text>)", 0},
      {R"(<text rect="10,20,30,40"><contents>Hi</contents></text>)", 0},
      {R"(<text page="0" rect="10"><contents>Hi</contents></text>)", 0},
      {R"(<text page="0" rect="10,20"><contents></contents><contents-richtext>R</contents-richtext></text>)", 0},
      {R"(<text page="0" rect="10,20" state="Accepted"/>)", 1},
      {R"(<text page="0" rect="nan,inf"><contents>Hi</contents></text>)", 1},
  };
  for (const auto& c : cases) {
    const auto read = read_xfdf_notes("<xfdf><annots>" + c.element + "</annots></xfdf>");
    EXPECT_EQ(read.notes.size(), c.notes) << c.element;
    // Each case holds one element, which is either a note or skipped, so the two counts must add
    // up to 1.
    EXPECT_EQ(read.skipped, 1 - c.notes) << c.element;
  }
  // Notes without a usable name get a key from their position, x0 and x1, and an empty name
  // attribute counts as none. Contents are trimmed, an unreadable date is dropped without losing
  // the note, and annots may be the outermost element.
  const auto spaced = read_xfdf_notes(
      R"(<annots><text page="0" rect="a,10,b,20" date="soon"><contents> x </contents></text>)"
      R"(<text page="0" rect="1,2" name=""><contents>y</contents></text></annots>)");
  ASSERT_EQ(spaced.notes.size(), 2u);
  EXPECT_EQ(spaced.notes[0].x, 10);
  EXPECT_EQ(spaced.notes[0].y, 20);
  EXPECT_EQ(spaced.notes[0].contents, "x");
  EXPECT_EQ(spaced.notes[0].key, "x0");
  EXPECT_EQ(spaced.notes[0].date, std::nullopt);
  EXPECT_EQ(spaced.notes[1].key, "x1");
  EXPECT_EQ(spaced.notes[1].name, std::nullopt);
}

// One pass means a result is never decoded again: &amp;lt; becomes &lt; and not <. Numbers that
// are no valid character, such as the surrogate D800, are dropped; 4294967296 is 2 to the power of
// 32 and must not wrap round to 0. Unknown or empty references stay as written.
TEST(XfdfReader, decodes_entities_in_one_pass) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"&#x1F600;", "😀"},     {"&#xD800;x", "x"},   {"&#4294967296;y", "y"},
      {"&amp;lt;", "&lt;"},     {"&#65;&#x42;", "AB"}, {"&unknown; & &#;", "&unknown; & &#;"},
      {"&apos;&quot;", "'\""},
  };
  for (const auto& c : cases) EXPECT_EQ(own_items::decode_xml_entities(c.in), c.out) << c.in;
}

TEST(XfdfReader, reads_utf16_and_repairs_invalid_utf8) {
  const std::string utf8 =
      "<annots><text page=\"0\" rect=\"1,2\"><contents>\xC3\xA9 \xFF</contents></text></annots>";
  const auto repaired = read_xfdf_notes(utf8);
  ASSERT_EQ(repaired.notes.size(), 1u);
  EXPECT_EQ(repaired.notes[0].contents, "é \xEF\xBF\xBD");

  std::string utf16 = "\xFF\xFE";
  // Builds UTF-16 with the low byte first, as the mark FF FE announces. Writing two bytes per
  // character is enough because all of them lie below U+10000; an emoji here would need a
  // surrogate pair.
  for (char32_t c : std::u32string(U"<annots><text page=\"0\" rect=\"1,2\"><contents>é</contents>"
                                   U"</text></annots>")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  const auto wide = read_xfdf_notes(utf16);
  ASSERT_EQ(wide.notes.size(), 1u);
  EXPECT_EQ(wide.notes[0].contents, "é");
}

// An element counts, as a note or as skipped, only once it has ended. The unclosed square
// therefore adds nothing to skipped, and the text inside it is no note, while the closed circle
// adds one. A wrong closing tag ends the reading, and the note it cuts into is lost.
TEST(XfdfReader, keeps_the_notes_that_ended_before_the_damage) {
  const std::string first = R"(<text page="0" rect="1,2"><contents>First</contents></text>)";
  const struct {
    std::string body;
    std::size_t notes;
    std::size_t skipped;
  } cases[] = {
      {first + R"(<square page="0" rect="1,2"><text page="0" rect="1,2"><contents>B</contents></text>)", 1, 0},
      {first + R"(<text page="0" rect="1,2"><contents>Cut)", 1, 0},
      {first + R"(<text page="0" rect=)", 1, 0},
      {first + R"(<text page="0" rect="1,2"><contents>X</contents></wrong>)", 1, 0},
      {first, 1, 0},
      {first + "<circle page=\"0\"/>", 1, 1},
      {first + "<!-- unfinished", 1, 0},
  };
  for (const auto& c : cases) {
    const auto read = read_xfdf_notes("<xfdf><annots>" + c.body);
    EXPECT_EQ(read.notes.size(), c.notes) << c.body;
    EXPECT_EQ(read.skipped, c.skipped) << c.body;
  }
  // Cut anywhere, our own file gives the notes whose elements ended before the cut.
  const std::string whole = build_xfdf_comments(every_kind(), "x.pdf");
  // The three comments bring two replies and two statuses, each an element of its own, so the flat
  // list has 3 + 2 + 2 = 7 notes.
  ASSERT_EQ(read_xfdf_notes(whole).notes.size(), 7u);
  for (std::size_t cut = 0; cut < whole.size(); ++cut) {
    const std::string part = whole.substr(0, cut);
    std::size_t ended = 0;
    // Counting closing tags is a fair measure because the writer escapes < in contents, so </text>
    // can't appear there as text. Cuts also fall inside tags, entities and multi-byte characters,
    // and none of these may cost an earlier note.
    for (std::size_t at = part.find("</text>"); at != std::string::npos;
         at = part.find("</text>", at + 1)) {
      ++ended;
    }
    EXPECT_EQ(read_xfdf_notes(part).notes.size(), ended) << cut;
  }
  // Input that is not XML, tags that never close and 100,000 nested elements must all return an
  // empty list, without exhausting the stack or the time a test run can spare.
  EXPECT_TRUE(read_xfdf_notes("%FDF\n1 0 obj").notes.empty());
  std::string unclosed;
  for (int i = 0; i < 100'000; ++i) unclosed += "<annots ";
  EXPECT_TRUE(read_xfdf_notes(unclosed).notes.empty());
  EXPECT_TRUE(read_xfdf_notes(std::string(200'000, '<')).notes.empty());
  std::string deep = "<annots>";
  for (int i = 0; i < 100'000; ++i) deep += "<a>";
  EXPECT_TRUE(read_xfdf_notes(deep).notes.empty());
}

// Both references come back as plain text, so neither the declared word nor the contents of the
// named file enters a comment. The declarations contain > themselves, so the reader has to pass
// over the whole bracketed part to reach the annotations after it.
TEST(XfdfReader, expands_no_entity_a_doctype_declares) {
  const auto read = read_xfdf_notes(
      "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\"><!ENTITY f \"boom\">]>"
      "<annots><text page=\"0\" rect=\"1,2\"><contents>&e;&f;</contents></text></annots>");
  ASSERT_EQ(read.notes.size(), 1u);
  EXPECT_EQ(read.notes[0].contents, "&e;&f;");
}

}  // namespace
}  // namespace pdfedit::comments
