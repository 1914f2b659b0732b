// Every reader of a file's pages counts them as the window shows them: a bookmark, an inherited
// box and a replaced word all land on the same page however deep the tree is.

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/page_tree.hpp"
#include "pdfedit/save/page_attributes.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/structure/outline_reader.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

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

// A root whose /Count claims more pages than its tree holds (a file of 794 bytes claimed ten
// billion) counts the pages MuPDF finds, and a save, with or without a redaction or a page of
// its own for a replaced word, walks those.
TEST(PageTree, a_count_that_lies_counts_the_pages_found) {
  struct Case {
    const char* count;
    int pages;
  };
  for (const Case& c : {Case{"9999999999", 1}, Case{"2147483647", 1}, Case{"40", 2}}) {
    SCOPED_TRACE(c.count);
    const std::string content = "BT /F1 24 Tf 20 700 Td (Words) Tj ET";
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        std::string("<< /Type /Pages /Kids [3 0 R") + (c.pages == 2 ? " 5 0 R" : "") + "] /Count " +
            c.count + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << "
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
    const base::SharedBytes bytes = base::share(testing::file_of_objects(objects));

    auto context = mupdf::Context::create();
    auto document = mupdf::Document::open(*context, bytes);
    ASSERT_TRUE(document.ok());
    EXPECT_EQ(document->page_count(), c.pages);
    auto tree =
        mupdf::read_page_tree(context->get(), pdf_specifics(context->get(), document->get()));
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->pages.size(), static_cast<std::size_t>(c.pages));

    auto saved = save_edited_pdf(bytes, testing::pages_in_order(c.pages), {}, {});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(testing::parse_test_pdf(*saved)->getAllPages().size(),
              static_cast<std::size_t>(c.pages));
    auto redacted = save_edited_pdf(bytes, testing::pages_in_order(c.pages),
                                    {{1, 1, 20, 700, Redact{80, 30}}}, {});
    ASSERT_TRUE(redacted.ok()) << redacted.error();
    EXPECT_EQ(testing::parse_test_pdf(*redacted)->getAllPages().size(),
              static_cast<std::size_t>(c.pages));

    // A word replaced on the second use of page 1 leaves that use alone, which takes a page of
    // its own after the pages the tree holds.
    std::vector<PageEntry> reused = testing::pages_in_order(c.pages);
    reused.push_back({FilePage{0}, reused.size() + 1, 0});
    const float width =
        fonts::text_width(fonts::standard_font(0, false, false), fonts::no_face, "Words", 24);
    const TextEdit edit{"Names", width, 24, 24, Helvetica{}, false, false, {0, 0, 0}, {}};
    auto replaced =
        save_edited_pdf(bytes, reused, {{1, reused.back().page_key, 20, 700, edit}}, {});
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    const int last = static_cast<int>(reused.size());
    EXPECT_EQ(testing::parse_test_pdf(*replaced)->getAllPages().size(), reused.size());
    EXPECT_NE(testing::pdftotext(*replaced, 1, 1).find("Words"), std::string::npos);
    const std::string edited = testing::pdftotext(*replaced, last, last);
    EXPECT_EQ(edited.find("Words"), std::string::npos) << edited;
    EXPECT_NE(edited.find("Names"), std::string::npos) << edited;
  }
}

}  // namespace
}  // namespace pdfedit
