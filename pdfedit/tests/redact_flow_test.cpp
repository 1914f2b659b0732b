#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/search.hpp"

namespace pdfedit {
namespace {

base::SharedBytes read_corpus(const std::string& name) {
  std::ifstream in(testing::corpus_file(name), std::ios::binary);
  return base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// What the window does: the document stays open and every page's words are read (Find), the
// matches become Redact marks, and the save reads the saved bytes back beside the open
// document. MuPDF's store then holds keys of the open document while the save's documents
// look things up in it; the save must end.
TEST(RedactFlow, find_then_redact_on_several_pages_then_save_ends) {
  const auto source = read_corpus("pdflatex-geotopo_GeoTopo-komprimiert.pdf");
  ASSERT_FALSE(source->empty());
  auto context = mupdf::Context::create();
  ASSERT_TRUE(context.ok());
  auto open = mupdf::Document::open(*context, source);
  ASSERT_TRUE(open.ok());
  const int count = open->page_count();
  ASSERT_GT(count, 10);

  std::vector<PageEntry> pages;
  std::vector<Mark> marks;
  std::set<int> marked;
  for (int i = 0; i < count; ++i) {
    pages.push_back({FilePage{static_cast<std::uint64_t>(i)}, static_cast<std::uint64_t>(i + 1)});
    const auto lines = text::group_spans_into_lines(text::extract_page_text(*open, i).spans);
    // Boxes on a few pages only, the first of them page 2, so most pages stay as they were.
    if (i != 1 && i != 4 && i != 9) continue;
    for (const auto& match : text::find_text_matches(lines, "Raum", false, false)) {
      for (const Rect& r : match.rects) {
        marks.push_back({marks.size() + 1, static_cast<std::uint64_t>(i + 1), r.x - 1, r.y - 1,
                         Redact{r.width + 2, r.height + 2}});
        marked.insert(i);
      }
    }
  }
  ASSERT_GE(marked.size(), 2u);

  auto saved = save_edited_pdf(source, pages, marks, DocumentEdits{});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  // Page by page, as pdftotext ends each page with a form feed.
  auto pages_of = [](const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
      if (c == '\f') {
        out.emplace_back();
      } else {
        out.back() += c;
      }
    }
    return out;
  };
  const auto before = pages_of(testing::pdftotext(*source));
  const auto after = pages_of(testing::pdftotext(*saved));
  ASSERT_EQ(after.size(), before.size());
  for (int i = 0; i < count; ++i) {
    if (marked.count(i)) {
      EXPECT_EQ(lower(after[i]).find("raum"), std::string::npos) << "page " << i + 1;
    } else {
      EXPECT_EQ(after[i], before[i]) << "page " << i + 1;
    }
  }
}

}  // namespace
}  // namespace pdfedit
