#include <gtest/gtest.h>

#include <cmath>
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

using testing::read_corpus;

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The document as the window holds it open, with a context of its own.
base::Result<mupdf::Document> open_in(base::Result<mupdf::Context>& context,
                                      const base::SharedBytes& bytes) {
  if (!context || bytes->empty()) return base::fail("");
  return mupdf::Document::open(*context, bytes);
}

// What the window does: the document stays open and every page's words are read (Find), the
// matches become Redact marks, and the save reads the saved bytes back beside the open
// document. MuPDF's store then holds keys of the open document while the save's documents
// look things up in it; the save must end.
TEST(RedactFlow, find_then_redact_on_several_pages_then_save_ends) {
  const auto source = read_corpus("pdflatex-geotopo_GeoTopo-komprimiert.pdf");
  auto context = mupdf::Context::create();
  auto open = open_in(context, source);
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

// Seen by other readers below the picture's own resolution, a bar is black to its edges and
// the page beside it is as the same picture shows it without the bar: nothing of the covered
// words, and no line, shows just above the bar.
TEST(RedactFlow, bars_stay_black_with_nothing_above_them_at_low_resolutions) {
  const auto source = read_corpus("pdflatex-geotopo_GeoTopo-komprimiert.pdf");
  auto context = mupdf::Context::create();
  auto open = open_in(context, source);
  ASSERT_TRUE(open.ok());
  const int count = open->page_count();
  std::vector<PageEntry> pages;
  for (int i = 0; i < count; ++i)
    pages.push_back({FilePage{static_cast<std::uint64_t>(i)}, static_cast<std::uint64_t>(i + 1)});
  // The boxes the Find bar's Redact all makes, a point larger than each match.
  std::vector<Mark> marks;
  const auto lines = text::group_spans_into_lines(text::extract_page_text(*open, 1).spans);
  for (const auto& match : text::find_text_matches(lines, "die", false, true))
    for (const Rect& r : match.rects)
      marks.push_back({marks.size() + 1, 2, r.x - 1, r.y - 1, Redact{r.width + 2, r.height + 2}});
  ASSERT_GE(marks.size(), 3u);
  auto saved = save_edited_pdf(source, pages, marks, DocumentEdits{});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The same page pictured with one empty box in its corner: the picture as other readers
  // scale it, without the bars.
  auto pictured = save_edited_pdf(source, pages, {{1, 2, 0, 0, Redact{0, 0}}}, DocumentEdits{});
  ASSERT_TRUE(pictured.ok()) << pictured.error();

  for (auto renderer : {testing::Renderer::Mutool, testing::Renderer::Poppler}) {
    for (double dpi : {50.0, 72.0, 100.0, 130.0}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(renderer)) + " at " + std::to_string(dpi));
      const auto plain = testing::draw_page(*pictured, 2, renderer, dpi);
      const auto barred = testing::draw_page(*saved, 2, renderer, dpi);
      ASSERT_TRUE(plain && barred);
      const double pixel = 72.0 / dpi;
      for (const Mark& mark : marks) {
        const auto& box = std::get<Redact>(mark.kind);
        // The bar's top edge in the picture: grown to the picture pixel above the box.
        const double from_top = barred->page_height - (mark.y + box.height);
        const double bar_top = barred->page_height - (std::floor(from_top * 2.5) - 1) / 2.5;
        for (double x = mark.x + 2 * pixel; x < mark.x + box.width - 2 * pixel; x += pixel) {
          const double inside = mark.y + box.height - 1.5 * pixel;
          EXPECT_TRUE(testing::near_colour(barred->at(x, inside), {0, 0, 0}, 40))
              << x << " " << inside;
          // Past the pixel the edge falls in, the page is as the picture shows it.
          const double above = bar_top + 2 * pixel;
          EXPECT_TRUE(testing::near_colour(barred->at(x, above), plain->at(x, above), 40))
              << x << " " << above;
        }
      }
    }
  }
}

}  // namespace
}  // namespace pdfedit
