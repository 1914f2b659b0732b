/*
 * Checks that TRY and TRY_ASSIGN return early with the failure of the call they wrap, even where
 * the enclosing function returns another result type.
 */
#include "base/result.hpp"

#include <gtest/gtest.h>

namespace {

base::Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return base::fail("That is not a digit.");
  return c - '0';
}

base::Result<int> sum_of(char a, char b) {
  TRY_ASSIGN(int x, parse_digit(a));
  TRY_ASSIGN(int y, parse_digit(b));
  return x + y;
}

base::Status check_digit(char c) {
  // The digit is dropped; only a failure matters here.
  TRY(parse_digit(c));
  return {};
}

TEST(Result, early_return_carries_the_first_failure) {
  EXPECT_EQ(sum_of('2', '3').value(), 5);
  auto bad = sum_of('x', 'y');
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "That is not a digit.");
  EXPECT_TRUE(check_digit('4'));
  EXPECT_EQ(check_digit('z').error(), "That is not a digit.");
}

}  // namespace
