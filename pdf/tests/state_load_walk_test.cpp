// Opening walks the page tree once instead of looking every page up from the root, reads the
// program's own items only where they may be, and names the first page's picture before the
// items are read. Each shortcut must give what the long way gave.

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "pdf/state/load.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdf::state {
namespace {

// Each page's shown size as MuPDF loads the page on its own, or nothing when it cannot: the
// page-by-page lookup that the walk stands in for.
std::optional<std::vector<pdfedit::Bounds>> mupdf_sizes(const base::Bytes& bytes) {
  auto context = pdfedit::mupdf::Context::create();
  if (!context) return std::nullopt;
  auto document = pdfedit::mupdf::Document::open(*context, base::share(bytes));
  if (!document) return std::nullopt;
  std::vector<pdfedit::Bounds> sizes;
  for (int i = 0; i < document->page_count(); ++i) {
    auto bounds = document->page_bounds(i);
    if (!bounds) return std::nullopt;
    sizes.push_back(*bounds);
  }
  return sizes;
}

struct TreeCase {
  const char* name;
  std::vector<std::string> objects;
};

TEST(PageWalk, every_tree_reads_as_mupdf_looks_its_pages_up) {
  const std::string root = "<< /Type /Catalog /Pages 2 0 R >>";
  const TreeCase cases[] = {
      {"nested, with boxes and a turn inherited from two levels",
       {root, "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 4 /MediaBox [0 0 600 800] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /Rotate 90 "
        "/MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 3 0 R >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 500 450] /Rotate 0 >>",
        "<< /Type /Page /Parent 2 0 R >>", "<< /Parent 2 0 R /Kids [8 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 7 0 R /CropBox [10 10 110 210] >>"}},
      {"a node that counts more pages than it has",
       {root, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 /MediaBox [0 0 600 800] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"}},
      {"a kid with kids and a media box of its own is a page",
       {root, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 600 800] >>",
        "<< /Parent 2 0 R /Kids [4 0 R] /MediaBox [0 0 111 222] >>",
        "<< /Type /Page /Parent 2 0 R >>"}},
      {"a node reached twice, which makes the tree a graph",
       {root, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 /MediaBox [0 0 600 800] >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 210 297] >>"}},
      {"a page written in its node rather than as an object",
       {root,
        "<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 120 240] >> 3 0 R] /Count 2 "
        "/MediaBox [0 0 600 800] >>",
        "<< /Type /Page /Parent 2 0 R /Rotate 270 >>"}},
      {"a tree a hundred nodes deep", pdfedit::testing::deep_page_tree(100)},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const base::Bytes bytes = pdfedit::testing::file_of_objects(c.objects);
    const auto expected = mupdf_sizes(bytes);
    auto loaded = load_document(bytes, std::nullopt, "tree.pdf");
    if (!expected) {
      // A page MuPDF cannot find is a file it cannot show.
      EXPECT_FALSE(loaded.ok());
      continue;
    }
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_EQ(loaded->source_pages.size(), expected->size());
    for (std::size_t i = 0; i < expected->size(); ++i) {
      EXPECT_NEAR(loaded->source_pages[i].width, (*expected)[i].width(), 0.01) << "page " << i + 1;
      EXPECT_NEAR(loaded->source_pages[i].height, (*expected)[i].height(), 0.01)
          << "page " << i + 1;
    }
  }
}

// Three Letter pages with a borderless link (one of this program's own) on the pages given.
base::Bytes linked_pages(const std::vector<int>& linked) {
  auto pdf = pdfedit::testing::parse_test_pdf(
      pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3)));
  std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
  for (int page : linked) {
    QPDFObjectHandle link = QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Link /Rect [50 50 100 100] /Border [0 0 0] >>");
    link.replaceKey("/P", pages[page]);
    link.replaceKey("/Dest",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                        pages[0], QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newNull(),
                        QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull()}));
    pages[page].replaceKey(
        "/Annots",
        QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{pdf->makeIndirectObject(link)}));
  }
  return pdfedit::testing::write_test_pdf(*pdf);
}

// The same link on page 2 of a tree whose middle node does not say what it is: qpdf mends such a
// node, so the file is read by qpdf's own walk instead.
base::Bytes link_under_untyped_node() {
  return pdfedit::testing::file_of_objects(
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /MediaBox [0 0 612 792] >>",
       "<< /Type /Page /Parent 2 0 R >>", "<< /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
       "<< /Type /Page /Parent 4 0 R /Annots [7 0 R] >>", "<< /Type /Page /Parent 4 0 R >>",
       "<< /Type /Annot /Subtype /Link /Rect [50 50 100 100] /Border [0 0 0] /P 5 0 R "
       "/Dest [3 0 R /XYZ null null null] >>"});
}

int annotations_on(const base::SharedBytes& bytes, std::size_t page) {
  auto parsed = pdfedit::qpdf::parse_pdf(bytes);
  if (!parsed) return -1;
  QPDFObjectHandle on_page = (*parsed)->getAllPages().at(page);
  QPDFObjectHandle annots = on_page.getKey("/Annots");
  return annots.isArray() ? annots.getArrayNItems() : 0;
}

struct OpenCase {
  const char* name;
  base::Bytes file;
  std::optional<std::uint64_t> link_page_key;  // where the link mark lands
  bool first_page_early;
  bool kept_as_update;  // the shown bytes are the file's own with an update after them
};

TEST(OpenOwnItems, items_are_read_where_they_may_be_and_page_one_is_named_when_it_is_final) {
  const OpenCase cases[] = {
      {"nothing of ours", linked_pages({}), std::nullopt, true, false},
      {"a link on page 2", linked_pages({1}), 2, true, true},
      {"a link on page 1", linked_pages({0}), 1, false, true},
      {"a link under a node qpdf mends", link_under_untyped_node(), 2, false, false},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint64_t> named;
    std::optional<PageGeometry> named_geometry;
    base::SharedBytes named_bytes;
    auto loaded = load_document(
        c.file, std::nullopt, "links.pdf",
        [&](const base::SharedBytes& bytes, std::uint64_t key, const PageGeometry& geometry) {
          named.push_back(key);
          named_geometry = geometry;
          named_bytes = bytes;
        });
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const Document& document = *loaded;
    ASSERT_EQ(document.source_pages.size(), 3u);

    std::vector<std::uint64_t> link_pages;
    for (const pdfedit::Mark& mark : document.marks)
      if (std::holds_alternative<pdfedit::Link>(mark.kind)) link_pages.push_back(mark.page);
    if (c.link_page_key) {
      EXPECT_EQ(link_pages, std::vector<std::uint64_t>{*c.link_page_key});
      EXPECT_EQ(annotations_on(document.bytes, *c.link_page_key - 1), 0);
      EXPECT_EQ(pdfedit::testing::qpdf_check(*document.bytes).exit_code, 0);
    } else {
      EXPECT_TRUE(link_pages.empty());
      EXPECT_EQ(*document.bytes, c.file);
    }
    const base::ByteBuffer& shown = *document.bytes;
    const bool update =
        shown.size() > c.file.size() && std::equal(c.file.begin(), c.file.end(), shown.begin());
    EXPECT_EQ(update, c.kept_as_update);

    if (c.first_page_early) {
      ASSERT_EQ(named, std::vector<std::uint64_t>{document.pages.front().page_key});
      ASSERT_TRUE(named_bytes);
      EXPECT_EQ(*named_bytes, c.file);
      EXPECT_EQ(named_geometry->width, document.source_pages.front().width);
      EXPECT_EQ(named_geometry->height, document.source_pages.front().height);
    } else {
      EXPECT_TRUE(named.empty());
    }
  }
}

// Files made by other programs hold links and notes of their makers, which stay as they are: any
// file shown with an update after it must still read clean and say the same to other readers.
TEST(OpenOwnItems, corpus_files_without_their_links_read_as_before_in_other_programs) {
  int taken_apart = 0;
  for (const auto& path : pdfedit::testing::corpus_pdfs()) {
    SCOPED_TRACE(path.filename().string());
    base::Bytes original;
    {
      std::ifstream in(path, std::ios::binary);
      original.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto loaded = load_document(original, path, path.filename().string());
    if (!loaded.ok() || *loaded->bytes == original) continue;
    ++taken_apart;
    const base::ByteBuffer& shown = *loaded->bytes;
    if (pdfedit::testing::qpdf_check(original).exit_code == 0)
      EXPECT_EQ(pdfedit::testing::qpdf_check(shown).exit_code, 0);
    EXPECT_EQ(pdfedit::testing::pdfinfo_field(pdfedit::testing::pdfinfo(shown).output, "Pages"),
              pdfedit::testing::pdfinfo_field(pdfedit::testing::pdfinfo(original).output, "Pages"));
    EXPECT_EQ(pdfedit::testing::pdftotext(shown), pdfedit::testing::pdftotext(original));
  }
  EXPECT_EQ(taken_apart, 0);  // the corpus has links, none of them written by this program
}

}  // namespace
}  // namespace pdf::state
