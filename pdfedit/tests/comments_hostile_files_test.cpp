// Comment files made to hurt the readers: each input is big enough that a reader growing with
// the square of it, or copying per reference, would take minutes or gigabytes, while a linear
// one reads it at once. The checks are on what was read.

#include <gtest/gtest.h>

#include <string>

#include "pdfedit/own_items/fdf_notes.hpp"
#include "pdfedit/own_items/xfdf_notes.hpp"

namespace pdfedit::own_items {
namespace {

constexpr const char* kPlace = "/Subtype /Text /Page 0 /Rect [0 0 20 20]";

// An FDF file whose /Annots lists `annots` and which holds `objects` ("N 0 obj ... endobj").
std::string fdf_file(const std::string& objects, const std::string& annots) {
  return "%FDF-1.2\n" + objects + "1 0 obj << /FDF << /Annots [" + annots +
         "] >> >> endobj\ntrailer << /Root 1 0 R >>\n";
}

std::string xfdf_file(const std::string& elements) {
  return "<?xml version=\"1.0\"?><xfdf><annots>" + elements + "</annots></xfdf>";
}

std::size_t text_held(const FileComments& read) {
  std::size_t size = 0;
  for (const auto& comment : read.comments) {
    size += comment.text.size();
    for (const auto& reply : comment.thread.replies) size += reply.text.size();
  }
  return size;
}

TEST(HostileFdf, one_note_named_many_times_is_read_once) {
  const std::string words(4'000'000, 'w');
  std::string annots;
  for (int i = 0; i < 2'000; ++i) annots += "2 0 R ";
  const auto read = parse_fdf_comments(fdf_file(
      "2 0 obj << " + std::string(kPlace) + " /Contents (" + words + ") >> endobj\n", annots));
  ASSERT_EQ(read.comments.size(), 1u);
  EXPECT_EQ(read.comments[0].text, words);
  EXPECT_EQ(read.left_out, 0u);
  EXPECT_FALSE(read.text_capped);
}

TEST(HostileFdf, one_text_named_by_many_notes_stops_at_the_cap) {
  // 400 notes share an 8 MB text: 3.2 GB if each kept its own copy.
  constexpr std::size_t kNotes = 400;
  constexpr std::size_t kWords = 8'000'000;
  std::string objects = "2 0 obj (" + std::string(kWords, 'w') + ") endobj\n";
  std::string annots;
  for (std::size_t i = 0; i < kNotes; ++i) {
    const std::string number = std::to_string(i + 3);
    objects += number + " 0 obj << " + kPlace + " /Contents 2 0 R >> endobj\n";
    annots += number + " 0 R ";
  }
  const auto read = parse_fdf_comments(fdf_file(objects, annots));
  EXPECT_TRUE(read.text_capped);
  EXPECT_EQ(read.comments.size(), 8u) << "eight texts of 8 MB fit in 64 MiB";
  EXPECT_LE(text_held(read), std::size_t{67'108'864});

  // Within the cap nothing is said.
  const auto few = parse_fdf_comments(fdf_file(objects, "3 0 R 4 0 R"));
  EXPECT_EQ(few.comments.size(), 2u);
  EXPECT_FALSE(few.text_capped);
}

// 64 MiB of text in all, counted as read: the subtype's name "Text", the contents and the
// note's key "2 0".
TEST(HostileFdf, the_text_cap_holds_64_mib_and_not_a_byte_more) {
  struct Case {
    std::size_t contents;
    bool capped;
  };
  for (const Case c : {Case{67'108'857, false}, Case{67'108'858, true}}) {
    SCOPED_TRACE(c.contents);
    const auto read = parse_fdf_comments(fdf_file(
        "2 0 obj << /Subtype /Text /Page 0 /Rect [0 0 20 20] /Contents (" +
            std::string(c.contents, 'w') + ") >> endobj\n",
        "2 0 R"));
    EXPECT_EQ(read.text_capped, c.capped);
    EXPECT_EQ(read.comments.size(), c.capped ? 0u : 1u);
  }
}

TEST(HostileFdf, long_reply_chains_and_wide_fans_attach_to_their_comment) {
  constexpr int kNotes = 20'000;
  struct Case {
    const char* name;
    bool chain;  // each note answers the one before; else all answer the first
  };
  for (const Case c : {Case{"chain", true}, Case{"fan", false}}) {
    std::string objects;
    std::string annots;
    // Listed last first, so every reply stands before what it answers.
    for (int i = kNotes - 1; i >= 0; --i) {
      const int number = i + 2;
      std::string reply;
      if (i > 0) reply = " /IRT " + std::to_string(c.chain ? number - 1 : 2) + " 0 R";
      objects += std::to_string(number) + " 0 obj << " + kPlace + " /Contents (N" +
                 std::to_string(i) + ")" + reply + " >> endobj\n";
      annots += std::to_string(number) + " 0 R ";
    }
    const auto read = parse_fdf_comments(fdf_file(objects, annots));
    ASSERT_EQ(read.comments.size(), 1u) << c.name;
    EXPECT_EQ(read.comments[0].text, "N0") << c.name;
    ASSERT_EQ(read.comments[0].thread.replies.size(), kNotes - 1u) << c.name;
    EXPECT_EQ(read.comments[0].thread.replies.front().text, "N" + std::to_string(kNotes - 1));
    EXPECT_EQ(read.left_out, 0u) << c.name;
  }
}

TEST(HostileFdf, long_runs_of_one_character_read_as_text) {
  struct Case {
    const char* name;
    std::string contents;  // as written in the file
    std::size_t read;      // the length of the text read
  };
  const Case cases[] = {
      {"parentheses", "(" + std::string(500'000, '(') + std::string(500'000, ')') + ")", 1'000'000},
      {"backslashes", "(" + std::string(1'000'000, '\\') + ")", 500'000},
      {"hexadecimal digits", "<" + std::string(1'000'000, 'A') + ">", 500'000},
      {"open dictionaries", std::string(1'000'000, '<') + "(x)", 0},
  };
  for (const Case& c : cases) {
    const auto read = parse_fdf_comments(
        fdf_file("2 0 obj << " + std::string(kPlace) + " /Contents " + c.contents + " >> endobj\n",
                 "2 0 R"));
    if (c.read == 0) {
      EXPECT_TRUE(read.comments.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(read.comments.size(), 1u) << c.name;
    EXPECT_GE(read.comments[0].text.size(), c.read) << c.name;
  }
}

TEST(HostileXfdf, runs_of_ampersands_and_long_references_decode_in_one_pass) {
  const struct {
    const char* name;
    std::string text;
    std::string read;
  } cases[] = {
      {"ampersands", std::string(1'000'000, '&'), std::string(1'000'000, '&')},
      {"ampersands and a semicolon", std::string(1'000'000, '&') + "amp;",
       std::string(1'000'000, '&')},
      {"a reference with a long run of zeros", "&#x" + std::string(1'000'000, '0') + "41;", "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_xml_entities(c.text), c.read) << c.name;
  }
  const auto read =
      read_xfdf_comments(xfdf_file("<text page=\"0\" rect=\"1,2\"><contents>" +
                                   std::string(1'000'000, '&') + "amp;x" + "</contents></text>"));
  ASSERT_EQ(read.comments.size(), 1u);
  EXPECT_EQ(read.comments[0].text, std::string(999'999, '&') + "&x");
}

TEST(HostileXfdf, long_reply_chains_attach_to_their_comment) {
  constexpr int kNotes = 20'000;
  std::string elements;
  for (int i = kNotes - 1; i >= 0; --i) {  // every reply before what it answers
    std::string reply;
    if (i > 0) reply = " inreplyto=\"n" + std::to_string(i - 1) + "\"";
    elements += "<text page=\"0\" rect=\"1,2\" name=\"n" + std::to_string(i) + "\"" + reply +
                "><contents>N" + std::to_string(i) + "</contents></text>";
  }
  const auto read = read_xfdf_comments(xfdf_file(elements));
  ASSERT_EQ(read.comments.size(), 1u);
  EXPECT_EQ(read.comments[0].thread.replies.size(), kNotes - 1u);
  EXPECT_EQ(read.left_out, 0u);
}

TEST(HostileXfdf, deep_nesting_and_long_blank_runs_read_in_one_walk) {
  // Paragraphs apart by a long run of white space between comments the parser drops.
  std::string blanks;
  for (int i = 0; i < 500'000; ++i) blanks += " <!---->";
  const std::string rich = "<text page=\"0\" rect=\"1,2\"><contents-richtext><body><p>One</p>" +
                           blanks + "<p>Two</p></body></contents-richtext></text>";
  // A note's contents nested a hundred thousand elements deep.
  std::string deep;
  for (int i = 0; i < 100'000; ++i) deep += "<b>";
  deep += "Deep";
  for (int i = 0; i < 100'000; ++i) deep += "</b>";
  const std::string nested =
      "<text page=\"0\" rect=\"1,2\"><contents>" + deep + "</contents></text>";

  const auto read = read_xfdf_comments(xfdf_file(rich + nested));
  ASSERT_EQ(read.comments.size(), 2u);
  EXPECT_EQ(read.comments[0].text, "One\nTwo");
  EXPECT_EQ(read.comments[1].text, "Deep");
}

TEST(HostileXfdf, markup_past_the_cap_is_not_read_and_is_said) {
  const std::string note = "<text page=\"0\" rect=\"1,2\"><contents>A</contents></text>";
  std::string filler;
  for (std::size_t i = 0; i < 2'000'000; ++i) filler += "<x/>";
  const auto read = read_xfdf_comments(xfdf_file(note + filler + note));
  EXPECT_TRUE(read.text_capped);
  EXPECT_EQ(read.comments.size(), 1u);

  // Two million "<" and "=" are read, the file's last among them; one more is not.
  struct Case {
    std::size_t fillers;  // with 18 of the file and its two notes
    bool capped;
  };
  for (const Case c : {Case{1'999'982, false}, Case{1'999'983, true}}) {
    SCOPED_TRACE(c.fillers);
    filler.clear();
    for (std::size_t i = 0; i < c.fillers; ++i) filler += "<x/>";
    const auto at_cap = read_xfdf_comments(xfdf_file(note + filler + note));
    EXPECT_EQ(at_cap.text_capped, c.capped);
    EXPECT_EQ(at_cap.comments.size(), 2u) << "both notes end before the cut";
  }

  const auto small = read_xfdf_comments(xfdf_file(note + note));
  EXPECT_FALSE(small.text_capped);
  EXPECT_EQ(small.comments.size(), 2u);
}

}  // namespace
}  // namespace pdfedit::own_items
