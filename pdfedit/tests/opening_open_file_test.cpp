#include <gtest/gtest.h>

#include <variant>

#include "pdfedit/opening/open_file.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

// An open run without the window: what each reading gives for a plain file, a file holding one
// of the program's own text boxes, and bytes that are no PDF.

namespace pdfedit {
namespace {

base::SharedBytes with_text_box(const std::vector<testing::TestPage>& pages) {
  TextRun run;
  run.text = "Kept words";
  TextBox box;
  box.runs = {run};
  box.font_size = 12;
  auto saved =
      save_edited_pdf(testing::build_shared_pdf(pages), testing::pages_in_order(pages.size()),
                      {Mark{7, 2, 100, 500, box}}, {});
  EXPECT_TRUE(saved.ok());
  return base::share(std::move(saved).value());
}

TEST(OpenFile, each_reading_says_what_it_read_and_when_page_one_stands) {
  const std::vector<testing::TestPage> two(2);
  struct Case {
    const char* name;
    base::SharedBytes bytes;
    bool bytes_changed;
    std::size_t items;
    bool first_page_early;  // the first-page reading gives page 1 alone
  };
  const Case cases[] = {
      {"plain", testing::build_shared_pdf(two), false, 0, true},
      {"a text box on page 2", with_text_box(two), true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int told = 0;
    auto whole = read_file_for_editing(c.bytes, {},
                                       [&](const base::SharedBytes&, const ShownPage&) { ++told; });
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(whole->bytes_changed, c.bytes_changed);
    EXPECT_EQ(whole->items.size(), c.items);
    EXPECT_EQ(whole->source_pages.size(), 2u);
    EXPECT_TRUE(whole->parsed.has_value());
    // Page 1 holds no item either way, so a picture of it made early stands.
    EXPECT_TRUE(whole->first_page_stands);
    EXPECT_EQ(told, 1);

    auto first = read_first_page_of_file(c.bytes, {});
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_EQ(std::holds_alternative<FirstPageReading>(*first), c.first_page_early);
    if (const auto* page = std::get_if<FirstPageReading>(&*first)) {
      EXPECT_EQ(page->page_count, 2u);
      EXPECT_EQ(page->first_page, whole->source_pages.front());
    }
  }
}

TEST(OpenFile, bytes_that_are_no_pdf_fail_with_the_sentence_for_the_user) {
  const base::SharedBytes junk =
      base::share(base::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'P', 'D', 'F'});
  for (const base::SharedBytes& bytes : {junk, base::SharedBytes{}}) {
    auto whole = read_file_for_editing(bytes, {});
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error(), "This is not a PDF, or it is damaged or password protected.");
    auto first = read_first_page_of_file(bytes, {});
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error(), whole.error());
  }
}

}  // namespace
}  // namespace pdfedit
