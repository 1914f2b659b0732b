#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/state/load.hpp"
#include "pdf/state/page_label_rows.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

namespace pdf::state {
namespace {

using Labels = std::vector<std::string>;

TEST(StatePageLabelTexts, KeptLabelsFollowEveryChangeOfRangesAndPageCount) {
  auto loaded = load_document(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(4)),
                              std::nullopt, "four.pdf");
  ASSERT_TRUE(loaded.ok());
  Document& document = *loaded;
  document.edits.page_labels = {{"", 0, 1, pdfedit::PageLabelStyle::LowerRoman}};
  const auto& first = page_label_texts(document);
  EXPECT_EQ(first, (Labels{"i", "ii", "iii", "iv"}));
  EXPECT_EQ(&page_label_texts(document).value(), &first.value()) << "kept, not built again";

  document.pages.pop_back();
  EXPECT_EQ(page_label_texts(document), (Labels{"i", "ii", "iii"}));
  document.edits.page_labels->push_back({"A-", 2, 1, pdfedit::PageLabelStyle::Decimal});
  EXPECT_EQ(page_label_texts(document), (Labels{"i", "ii", "A-1"}));
  document.edits.page_labels.reset();  // back to the file's labels: none
  EXPECT_FALSE(page_label_texts(document));
}

// A list names a page as the navigator does: its label with its number in the order beside
// it, so that a number read in one place and typed in another finds the same page.
TEST(StatePageLabelTexts, ListsNameAPageByItsLabelAndItsNumber) {
  const std::optional<Labels> labels = Labels{"i", "ii", "1", "4", "A-1"};
  struct Case {
    const std::optional<Labels>* labels;
    std::size_t position;
    const char* caption;
  };
  const std::optional<Labels> none;
  const Case cases[] = {
      {&none, 3, "Page 4"},         {&labels, 0, "Page i (1)"},   {&labels, 2, "Page 1 (3)"},
      {&labels, 3, "Page 4"},       {&labels, 4, "Page A-1 (5)"}, {&labels, 7, "Page 8"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page_caption(*c.labels, c.position), c.caption) << c.position;
}

}  // namespace
}  // namespace pdf::state
