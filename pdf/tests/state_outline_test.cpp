#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "pdf/state/load.hpp"
#include "pdf/state/outline.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/testing/corpus.hpp"

namespace pdf::state {
namespace {

Document corpus_document(const std::string& name) {
  std::ifstream in(pdfedit::testing::corpus_file(name), std::ios::binary);
  base::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto loaded = load_document(std::move(bytes), std::nullopt, name);
  EXPECT_TRUE(loaded.ok());
  return std::move(*loaded);
}

TEST(ReadOutline, follows_the_page_order_and_undo_returns_to_the_file) {
  Document document = corpus_document("outlines_mistitled_outlines_example.pdf");
  auto file = read_outline(document);
  ASSERT_EQ(file.size(), 5u);
  EXPECT_EQ(file[0].title, "First");
  EXPECT_EQ(file[0].target, document.pages[1].page_key);  // as pypdf reads it
  // Moving the second page last keeps the bookmark on it; removing it leaves it on none.
  std::rotate(document.pages.begin() + 1, document.pages.begin() + 2, document.pages.end());
  EXPECT_EQ(read_outline(document)[0].target, document.pages.back().page_key);
  const pdfedit::PageEntry moved = document.pages.back();
  document.pages.pop_back();
  EXPECT_EQ(read_outline(document)[0].target, std::nullopt);
  document.pages.push_back(moved);

  push_undo(document);
  document.edits.bookmarks = std::vector<pdfedit::Bookmark>{{std::nullopt, "Mine", {}, {}}};
  EXPECT_EQ(read_outline(document).size(), 1u);
  restore_snapshot(document, document.undo.back());
  EXPECT_EQ(read_outline(document).size(), 5u);
}

}  // namespace
}  // namespace pdf::state
