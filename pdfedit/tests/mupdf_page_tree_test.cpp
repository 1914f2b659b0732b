// Every reader of a file's pages counts them as the window shows them: a bookmark, an inherited
// box and a replaced word all land on the same page however deep the tree is.

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/page_tree.hpp"
#include "pdfedit/save/page_attributes.hpp"
#include "pdfedit/structure/outline_reader.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

namespace pdfedit {
namespace {

TEST(PageTree, every_reader_sees_a_deep_tree_whole) {
  for (int levels : {1, 100, kPageTreeDepth}) {
    SCOPED_TRACE(levels);
    const base::SharedBytes bytes =
        base::share(testing::file_of_objects(testing::deep_page_tree(levels)));
    const int first_page = levels + 2;

    auto context = mupdf::Context::create();
    ASSERT_TRUE(context.ok());
    auto document = mupdf::Document::open(*context, bytes);
    ASSERT_TRUE(document.ok());
    ASSERT_EQ(document->page_count(), 2);
    pdf_document* pdf = pdf_specifics(context->get(), document->get());
    EXPECT_EQ(mupdf::page_object_numbers(context->get(), pdf),
              (std::vector<int>{first_page, first_page + 1}));
    auto tree = mupdf::read_page_tree(context->get(), pdf);
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->plain);

    const std::vector<OutlineEntry> outline = read_outline_entries(bytes);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].page, 1u);

    auto parsed = testing::parse_test_pdf(*bytes);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->getAllPages().size(), 2u);
    const QPDFObjGen second(first_page + 1, 0);
    EXPECT_EQ(save::page_rotation(*parsed, second), 90);
    const Bounds box = save::page_box(*parsed, second);
    EXPECT_EQ(box.width(), 300);
    EXPECT_EQ(box.height(), 500);
  }
}

}  // namespace
}  // namespace pdfedit
