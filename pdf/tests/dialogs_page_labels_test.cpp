/*
 * Checks how typed page label rows become zero-based ranges: rows whose page is not a positive
 * whole number are dropped, and unusable start numbers become 1.
 */
#include <gtest/gtest.h>

#include "pdf/state/page_label_rows.hpp"

namespace pdf::state {
namespace {

TEST(DialogsPageLabelRows, ReadsTheRowsItAccepts) {
  using Style = pdfedit::PageLabelStyle;
  std::vector<LabelRow> rows = {
      {"0", "a", "1", Style::Decimal},          {"-3", "b", "1", Style::Decimal},
      {"+", "c", "1", Style::Decimal},          {"two", "d", "1", Style::Decimal},
      {"", "e", "1", Style::Decimal},           {" +4 ", " Annex ", "0", Style::UpperLetters},
      {"1", "", "x", Style::LowerRoman},        {"7", "p", " 12 ", Style::PrefixOnly},
      {"9", "", "99999999999", Style::Decimal},
  };
  std::vector<pdfedit::PageLabelRange> expected = {
      {" Annex ", 3, 1, Style::UpperLetters},
      {"", 0, 1, Style::LowerRoman},
      {"p", 6, 12, Style::PrefixOnly},
      {"", 8, 1, Style::Decimal},
  };
  // Page "7" gives index 6 and " +4 " index 3. Prefixes keep their spaces, and the starts "0", "x"
  // and "99999999999" all become 1.
  EXPECT_EQ(page_label_rows(rows), expected);
}

}  // namespace
}  // namespace pdf::state
