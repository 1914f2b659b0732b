#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/state/load.hpp"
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

}  // namespace
}  // namespace pdf::state
