#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "base/stop.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

namespace pdfedit {
namespace {

// Says stop from its `after`-th question on, and counts the questions asked.
struct StopAfter {
  long after;
  long asked = 0;
  bool operator()() { return ++asked > after; }
};

// A file whose cross-reference table is lost, so that both libraries read it through to
// rebuild it: far more than one piece of input.
base::SharedBytes damaged_large_pdf() {
  std::string text(base::as_text(testing::build_pdf(testing::numbered_pages(1500))));
  text = text.substr(0, text.rfind("startxref")) + "startxref\n999999\n%%EOF\n";
  return base::share(std::string_view(text));
}

enum class Reader { qpdf, mupdf };

// Reads `bytes` with the reader, asking `stop`; the failure's sentence, or none when it read.
std::optional<std::string> read_with(Reader reader, const base::SharedBytes& bytes,
                                     base::StopAsked stop) {
  const base::StopScope scope(std::move(stop));
  if (reader == Reader::qpdf) {
    auto parsed = qpdf::parse_pdf(bytes);
    if (!parsed) return parsed.error();
    return std::nullopt;
  }
  auto context = mupdf::Context::create();
  if (!context) return context.error();
  auto opened = mupdf::Document::open(*context, bytes);
  if (!opened) return opened.error();
  return std::nullopt;
}

TEST(StopReading, a_stop_ends_the_reading_at_its_next_piece_and_no_stop_changes_nothing) {
  struct Case {
    const char* name;
    Reader reader;
    long after;  // questions answered "go on" first; -1: never asked to stop
  };
  const Case cases[] = {
      {"qpdf stopped before it starts", Reader::qpdf, 0},
      {"qpdf stopped while it rebuilds the table", Reader::qpdf, 50},
      {"qpdf never stopped", Reader::qpdf, -1},
      {"MuPDF stopped before it starts", Reader::mupdf, 0},
      {"MuPDF stopped while it repairs", Reader::mupdf, 1},
      {"MuPDF never stopped", Reader::mupdf, -1},
  };
  const base::SharedBytes bytes = damaged_large_pdf();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto ask = std::make_shared<StopAfter>(StopAfter{c.after < 0 ? 1L << 40 : c.after});
    const std::optional<std::string> failure =
        read_with(c.reader, bytes, [ask] { return (*ask)(); });
    if (c.after < 0) {
      EXPECT_FALSE(failure) << *failure;
      EXPECT_GT(ask->asked, 1) << "the reader asks as it reads";
      continue;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, base::kStopped);
    // Each question after the first stop is a read the library tried and was refused.
    EXPECT_LT(ask->asked - c.after, 100);
  }
}

TEST(StopReading, qpdf_stops_rebuilding_a_file_it_would_take_seconds_to_refuse) {
  const std::filesystem::path slow =
      testing::source_dir() / ".." / "shared" / "slow" / "qpdf-fuzz-69977d.pdf";
  if (!std::filesystem::exists(slow)) GTEST_SKIP() << "no slow files beside the project";
  std::ifstream file(slow, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  auto ask = std::make_shared<StopAfter>(StopAfter{2000});
  const std::optional<std::string> failure =
      read_with(Reader::qpdf, base::share(std::string_view(text)), [ask] { return (*ask)(); });
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, base::kStopped) << "qpdf's own refusal came first";
  EXPECT_LT(ask->asked - 2000, 100);
}

TEST(StopReading, a_scope_holds_on_its_own_thread_only_and_ends_with_it) {
  EXPECT_FALSE(base::stop_asked());
  {
    const base::StopScope outer([] { return true; });
    EXPECT_TRUE(base::stop_asked());
    {
      const base::StopScope inner([] { return false; });
      EXPECT_FALSE(base::stop_asked());
    }
    EXPECT_TRUE(base::stop_asked());
    std::atomic<bool> elsewhere{true};
    std::thread([&] { elsewhere = base::stop_asked(); }).join();
    EXPECT_FALSE(elsewhere);
  }
  EXPECT_FALSE(base::stop_asked());
}

}  // namespace
}  // namespace pdfedit
