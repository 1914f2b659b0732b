#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <regex>
#include <string>
#include <vector>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/save/read_back.hpp"
#include "pdfedit/testing/memory_sink.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

using namespace std::string_literals;

// A two-page file written by hand, so that its table and trailer can be damaged the way files
// arrive by e-mail. `shift` moves every table entry off its object; `catalog` and `kids` let a
// case break the catalog or the page tree.
struct HandMade {
  std::string trailer = "/Size 7 /Root 1 0 R";
  int shift = 0;
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string kids = "[3 0 R 4 0 R]";
};

base::SharedBytes hand_made(const HandMade& spec) {
  const std::string font =
      "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      ">> >> >>";
  auto page = [&](int contents) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources " + font +
           " /Contents " + std::to_string(contents) + " 0 R >>";
  };
  auto text = [](const std::string& words) {
    const std::string ops = "BT /F1 12 Tf 20 150 Td (" + words + ") Tj ET";
    return "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream";
  };
  const std::vector<std::string> objects = {
      spec.catalog,
      "<< /Type /Pages /Kids " + spec.kids + " /Count 2 >>",
      page(5),
      page(6),
      text("first leaf"),
      text("second leaf"),
  };
  return base::share(testing::file_of_objects(objects, spec.trailer, spec.shift));
}

std::vector<PageEntry> both_pages() { return testing::pages_in_order(2); }

TEST(SaveReadBack, damaged_inputs_save_to_files_other_readers_open) {
  struct Case {
    const char* name;
    HandMade input;
  };
  const Case cases[] = {
      {"trailer without /Size and a broken table", {.trailer = "/Root 1 0 R", .shift = 7}},
      {"stray bytes in the trailer's /Size", {.trailer = "/Si\0ze 7 /Root 1 0 R"s}},
      {"stray bytes in the trailer and a broken table",
       {.trailer = "/Size 7 \x9a\xff ]] /Root 1 0 R"s, .shift = 3}},
      {"intact file", {}},
  };
  const std::vector<std::vector<PageEntry>> orders = {both_pages(),
                                                      {{FilePage{1}, 1, 0}, {FilePage{0}, 2, 1}}};
  for (const auto& c : cases) {
    const base::SharedBytes source = hand_made(c.input);
    // Only a reader that repairs opens the damaged inputs; the test is void if qpdf cannot.
    ASSERT_NE(testing::qpdf_check(*source).exit_code, 2) << c.name;
    for (const auto& order : orders) {
      const std::vector<Mark> marks = {
          {1, order[0].page_key, 20, 20, Highlight{60, 12, {1, 1, 0}, 0.4f}}};
      auto saved = save_edited_pdf(source, order, marks, {});
      ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.error();
      const auto check = testing::qpdf_check(*saved);
      EXPECT_TRUE(check.exit_code == 0 || check.exit_code == 3) << c.name << "\n" << check.output;
      EXPECT_EQ(check.output.find("recovering"), std::string::npos) << c.name << check.output;
      const auto info = testing::pdfinfo(*saved);
      EXPECT_EQ(info.exit_code, 0) << c.name << "\n" << info.output;
      EXPECT_EQ(info.output.find("Error"), std::string::npos) << c.name << "\n" << info.output;
      EXPECT_EQ(testing::pdfinfo_field(info.output, "Pages"), "2") << c.name;
      const std::string text = testing::pdftotext(*saved);
      const bool turned = std::get<FilePage>(order[0].origin).index == 1;
      EXPECT_LT(text.find(turned ? "second leaf" : "first leaf"), text.find('\f')) << c.name;
    }
  }
}

TEST(SaveReadBack, a_redacted_damaged_file_still_reads) {
  const base::SharedBytes source = hand_made({.trailer = "/Root 1 0 R", .shift = 7});
  const std::vector<Mark> marks = {{1, 1, 10, 140, Redact{120, 30}}};
  auto saved = save_edited_pdf(source, both_pages(), marks, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0) << testing::qpdf_check(*saved).output;
  const std::string text = testing::pdftotext(*saved);
  EXPECT_EQ(text.find("first leaf"), std::string::npos);
  EXPECT_NE(text.find("second leaf"), std::string::npos);
}

TEST(SaveReadBack, qpdf_failures_become_sentences) {
  struct Case {
    const char* name;
    HandMade input;
    std::string sentence;
  };
  const Case cases[] = {
      {"page tree that leads back to itself",
       {.kids = "[3 0 R 2 0 R 4 0 R]"},
       "The list of pages in this PDF is damaged."},
      {"catalog that is a number",
       {.catalog = "42"},
       "This PDF is too damaged to read: its catalog is missing."},
  };
  for (const auto& c : cases) {
    auto saved = save_edited_pdf(hand_made(c.input), both_pages(), {}, {});
    ASSERT_FALSE(saved.ok()) << c.name;
    EXPECT_EQ(saved.error(), c.sentence) << c.name;
  }
}

// The refusal itself: every form is written and read back, and none reads.
TEST(SaveReadBack, no_form_that_reads_is_refused_with_a_sentence) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(2)));
  int forms = 0;
  auto unreadable = [&](base::Bytes bytes) -> base::Result<base::Bytes> {
    ++forms;
    const std::string_view text = base::as_text(bytes);
    const std::size_t at = text.rfind("startxref");
    // A table that points nowhere: only a repairing reader gets past it.
    bytes.resize(at);
    const std::string end = "startxref\n9\n%%EOF\n";
    bytes.insert(bytes.end(), end.begin(), end.end());
    return bytes;
  };
  auto written = save::write_readable(*pdf, unreadable);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(),
            "This PDF is too damaged to save in a form that other PDF readers can open.");
  EXPECT_EQ(forms, 3);

  auto refused = [&](base::Bytes) -> base::Result<base::Bytes> { return base::fail("No."); };
  auto finished = save::write_readable(*pdf, refused);
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error(), "No.");
}

// A save whose every written form fails to read back is refused, in memory or into a file,
// redacted or not, and nothing in memory is handed over as saved.
TEST(SaveReadBack, a_save_that_does_not_read_back_is_refused) {
  const base::SharedBytes source = testing::build_shared_pdf(testing::numbered_pages(2));
  const std::string refused =
      "This PDF is too damaged to save in a form that other PDF readers can open.";
  struct Case {
    const char* name;
    std::vector<Mark> marks;
  };
  const Case cases[] = {
      {"a highlight", {{1, 1, 20, 20, Highlight{60, 12, {1, 1, 0}, 0.4f}}}},
      {"a redaction", {{1, 1, 10, 140, Redact{120, 30}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same save reads back when nothing refuses it.
    ASSERT_TRUE(save_edited_pdf(source, both_pages(), c.marks, {}).ok());
    const save::RefuseReadBacks unreadable;
    auto in_memory = save_edited_pdf(source, both_pages(), c.marks, {});
    ASSERT_FALSE(in_memory.ok());
    EXPECT_EQ(in_memory.error(), refused);
    auto reported = save_edited_pdf_reported(source, both_pages(), c.marks, {});
    ASSERT_FALSE(reported.ok());
    EXPECT_EQ(reported.error(), refused);
    testing::MemorySink sink;
    auto into = save_edited_pdf_into(sink, source, both_pages(), c.marks, {});
    ASSERT_FALSE(into.ok());
    EXPECT_EQ(into.error(), refused);
    EXPECT_EQ(sink.starts, 3) << "each form written, and read back";
  }
}

// The bytes but for the file's /ID, which each write makes afresh.
std::string without_id(const base::Bytes& bytes) {
  return std::regex_replace(std::string(base::as_text(bytes)),
                            std::regex("/ID \\[<[0-9a-f]*><[0-9a-f]*>\\]"), "/ID");
}

// A redaction draws from the edited document written as a draft. Written into a draft file of
// the sink's and read back a piece at a time, it saves what it saves from memory. A draft that
// cannot be read back fails the save however far the reading got (qpdf's writer takes a stream
// it cannot read for an empty one and goes on); one that cannot be written is held in memory.
TEST(SaveReadBack, a_redaction_drawn_from_a_draft_file_saves_as_from_memory) {
  // Digits that do not compress well make a draft several times the window qpdf reads by.
  std::vector<testing::TestPage> pages = testing::numbered_pages(3);
  for (std::uint64_t i = 0; i < 40000; ++i)
    pages[2].text += std::to_string(i * 2654435761u % 4294967291u) + "\n";
  const base::SharedBytes source = testing::build_shared_pdf(pages);
  const std::vector<PageEntry> order = testing::pages_in_order(pages.size());
  const std::vector<Mark> marks{{1, 1, 10, 700, Redact{120, 40}}};
  testing::MemorySink in_memory;
  ASSERT_TRUE(save_edited_pdf_into(in_memory, source, order, marks, {}));
  testing::MemorySink drafted;
  drafted.drafts = true;
  auto saved = save_edited_pdf_into(drafted, source, order, marks, {});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(drafted.drafts_made, 1);
  EXPECT_GT(drafted.draft_reads, 2);
  EXPECT_TRUE(without_id(drafted.bytes()) == without_id(in_memory.bytes()));

  for (const int fail_from : {0, drafted.draft_reads / 2, drafted.draft_reads - 1}) {
    SCOPED_TRACE(fail_from);
    testing::MemorySink failing;
    failing.drafts = true;
    failing.drafts_fail_from = fail_from;
    auto refused = save_edited_pdf_into(failing, source, order, marks, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The saved PDF could not be read back to redact it.");
  }

  testing::MemorySink full;
  full.drafts = true;
  full.drafts_refuse_appends = true;
  ASSERT_TRUE(save_edited_pdf_into(full, source, order, marks, {}));
  EXPECT_EQ(full.draft_reads, 0);
  EXPECT_TRUE(without_id(full.bytes()) == without_id(in_memory.bytes()));
}

TEST(SaveReadBack, read_back_needs_every_page_and_no_repair) {
  const base::Bytes intact = testing::build_pdf(testing::numbered_pages(3));
  EXPECT_TRUE(save::check_reads_back(intact, 3).ok());
  EXPECT_FALSE(save::check_reads_back(intact, 2).ok());
  EXPECT_FALSE(save::check_reads_back({}, 0).ok());
  // The objects themselves are not read back: the table, the trailer and the tree must show
  // that each is where the file says.
  struct Case {
    const char* name;
    HandMade file;
    bool reads;
  };
  const Case cases[] = {
      {"intact", {}, true},
      {"table off its objects", {.shift = 7}, false},
      {"objects past the trailer's count", {.trailer = "/Size 5 /Root 1 0 R"}, false},
      {"catalog that is not stored", {.trailer = "/Size 7 /Root 9 0 R"}, false},
      {"a listed page that is not stored", {.kids = "[3 0 R 9 0 R]"}, false},
      {"fewer pages than counted", {.kids = "[3 0 R]"}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(save::check_reads_back(*hand_made(c.file), 2).ok(), c.reads) << c.name;
}

TEST(QpdfWrite, a_trailer_without_size_is_written_with_one) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(2)));
  pdf->getTrailer().removeKey("/Size");
  for (bool object_streams : {true, false}) {
    auto written = qpdf::write_pdf(*pdf, {.object_streams = object_streams});
    ASSERT_TRUE(written.ok()) << written.error();
    const auto strict = qpdf::check_strict_structure(*written);
    EXPECT_TRUE(strict.ok()) << strict.error();
    const auto read_back = save::check_reads_back(*written, 2);
    EXPECT_TRUE(read_back.ok()) << read_back.error();
  }
}

}  // namespace
}  // namespace pdfedit
