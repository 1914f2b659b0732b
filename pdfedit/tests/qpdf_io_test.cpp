#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::qpdf {
namespace {

TEST(QpdfIo, built_pdf_passes_the_checkers_and_round_trips) {
  auto pages = testing::numbered_pages(2);
  ASSERT_GE(pages.size(), 2u);
  pages[1].rotate = 90;
  pages[1].annotations.push_back({.contents = "note"});
  auto bytes = testing::build_pdf(pages);
  auto check = testing::qpdf_check(bytes);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_NE(testing::pdftotext(bytes, 2, 2).find("Page 2"), std::string::npos);
  EXPECT_EQ(testing::pdftotext(bytes, 2, 2).find("Page 1"), std::string::npos);
  auto info = testing::pdfinfo(bytes, {"-f", "2", "-l", "2"});
  EXPECT_EQ(testing::pdfinfo_field(info.output, "Pages"), "2");
  EXPECT_EQ(testing::pdfinfo_field(info.output, "Page    2 rot"), "90");

  auto parsed = parse_pdf(base::share(bytes));
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ((*parsed)->getAllPages().size(), 2u);
  auto written = write_pdf(**parsed);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(testing::qpdf_check(*written).exit_code, 0);
  EXPECT_NE(base::as_text(*written).find("/ObjStm"), std::string::npos);
}

TEST(QpdfIo, unreadable_bytes_fail_as_values) {
  for (const auto& bytes : {base::share(std::string_view("garbage")), base::SharedBytes{}}) {
    auto parsed = parse_pdf(bytes);
    EXPECT_FALSE(parsed.ok());
    if (!parsed.ok()) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
}

TEST(QpdfIo, damaged_file_is_recovered_silently) {
  auto bytes = testing::build_pdf(testing::numbered_pages(3));
  // Breaking the cross-reference offsets makes qpdf rebuild the table from the objects.
  auto text = std::string(base::as_text(bytes));
  auto at = text.rfind("startxref");
  ASSERT_NE(at, std::string::npos);
  text = text.substr(0, at) + "startxref\n999999\n%%EOF\n";
  ::testing::internal::CaptureStderr();
  auto parsed = parse_pdf(base::share(std::string_view(text)));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ((*parsed)->getAllPages().size(), 3u);
}

// Offsets and lengths that a file gives are added to a reading position: at the ends of a
// 64-bit number the sum must be refused, not wrap (the sanitized build stops on the overflow).
TEST(QpdfIo, offsets_at_the_ends_of_the_number_range_are_refused_as_values) {
  const char* const cases[] = {
      "trailer<</Length 9223372036854775807>>stream",
      "trailer<</Length -9223372036854775808>>stream",
      "%PDF-1.4\n1 0 obj<</Length 9223372036854775807>>stream\nxx\nendstream endobj\n"
      "trailer<</Root 1 0 R>>\nstartxref\n9223372036854775807\n%%EOF\n",
      "%PDF-1.4\nxref\n0 1\n9223372036854775807 00000 n \ntrailer<</Size 1>>\n"
      "startxref\n9\n%%EOF\n",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const auto bytes = base::share(std::string_view(text));
    // qpdf may take such a file and refuse its pages only when asked for them.
    if (auto parsed = parse_pdf(bytes)) {
      try {
        EXPECT_TRUE((*parsed)->getAllPages().empty());
      } catch (const std::exception&) {
      }
    }
    auto context = mupdf::Context::create();
    ASSERT_TRUE(context.ok());
    if (auto opened = mupdf::Document::open(*context, bytes)) (void)opened->page_count();
  }
}

// qpdf reading a file through a window of it: objects, lines and streams that cross the
// window's edges, and a damaged table rebuilt by reading line after line, parse and write the
// same as from the bytes in place; a read that fails is the parse's failure.
TEST(QpdfIo, a_file_read_piece_by_piece_parses_as_in_place) {
  auto pages = testing::numbered_pages(400);
  for (int i = 0; i < 9000; ++i) pages[7].text += "Line " + std::to_string(i) + "\n";
  const base::Bytes intact = testing::build_pdf(pages);
  ASSERT_GT(intact.size(), std::size_t{2} << 16);
  std::string damaged(base::as_text(intact));
  damaged = damaged.substr(0, damaged.rfind("startxref")) + "startxref\n999999\n%%EOF\n";
  for (const base::SharedBytes& bytes : {base::share(intact), base::share(damaged)}) {
    int reads = 0;
    bool gone = false;
    const ReadAt read_at = [&](std::uint64_t offset, std::span<std::uint8_t> into) {
      if (gone) throw std::runtime_error("The disk is gone.");
      ++reads;
      const std::size_t count = std::min<std::size_t>(into.size(), bytes->size() - offset);
      std::copy_n(bytes->data() + offset, count, into.data());
      return count;
    };
    auto in_place = parse_pdf(bytes);
    auto in_pieces = parse_pdf_read(read_at, bytes->size(), nullptr);
    ASSERT_TRUE(in_place.ok() && in_pieces.ok());
    EXPECT_EQ((*in_pieces)->getAllPages().size(), 400u);
    const WriteOptions fixed{.deterministic_id = true};
    auto expected = write_pdf(**in_place, fixed);
    auto written = write_pdf(**in_pieces, fixed);
    ASSERT_TRUE(expected.ok() && written.ok());
    EXPECT_TRUE(*written == *expected);
    EXPECT_LT(reads, 1000) << "read a window at a time";

    gone = true;
    EXPECT_FALSE(parse_pdf_read(read_at, bytes->size(), nullptr).ok());
  }
}

}  // namespace
}  // namespace pdfedit::qpdf
