/*
 * Checks how a typed list, one phrase to a line, becomes the phrases to look for, and that a
 * search with no document open comes back empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/state/app.hpp"
#include "pdf/state/phrase_search.hpp"

namespace pdf::state {
namespace {

TEST(PhraseSearch, the_list_gives_each_phrase_once_in_its_first_spelling) {
  struct Case {
    std::string list;
    bool match_case;
    std::vector<std::string> want;
  };
  // Spaces are trimmed before lines are compared, so "  Jane Doe " takes in the later "Jane Doe",
  // and a blank line adds nothing.
  const std::vector<Case> cases{
      {"Invoice\nINVOICE", false, {"Invoice"}},
      {"Invoice\nINVOICE", true, {"Invoice", "INVOICE"}},
      {"Clause\r\nclause\r\n\r\n", false, {"Clause"}},
      {"  \n\t\n", false, {}},
      {"  Jane Doe \n555 0100\nJane Doe", false, {"Jane Doe", "555 0100"}},
      {"", false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(redaction_phrases(c.list, c.match_case), c.want) << c.list << " " << c.match_case;
}

TEST(PhraseSearch, no_document_finds_nothing) {
  App app;
  EXPECT_TRUE(find_phrases_on_pages(app, {"Invoice"}).empty());
}

}  // namespace
}  // namespace pdf::state
