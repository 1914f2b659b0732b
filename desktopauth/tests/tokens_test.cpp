// The sign-in's random values and proof key.

#include "desktopauth/tokens.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace desktopauth {
namespace {

TEST(SignInTokens, base64url_has_no_padding_and_the_url_safe_letters) {
  struct Case {
    std::string bytes;
    const char* encoded;
  };
  // The lengths cover zero, one and two bytes left over after whole groups of three. The last case
  // reaches both URL-safe letters: fb ff splits into 62, 63 and 60, which are "-", "_" and "8".
  const Case cases[] = {
      {"", ""},         {"f", "Zg"},          {"fo", "Zm8"},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg"}, {"fooba", "Zm9vYmE"}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"},
  };
  for (const Case& c : cases) {
    auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(base64url({data, c.bytes.size()}), c.encoded) << c.bytes;
  }
}

TEST(SignInTokens, random_tokens_are_fresh_and_of_the_promised_length) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    auto verifier = random_url_token(32);
    auto state = random_url_token(24);
    ASSERT_TRUE(verifier && state);
    // 32 bytes make ten groups of three, giving 40 letters, and the two bytes left give 3 more.
    // The 24 bytes of the state make eight whole groups, so 32 letters.
    EXPECT_EQ(verifier->size(), 43u);
    EXPECT_EQ(state->size(), 32u);
    EXPECT_TRUE(is_sign_in_code(*verifier) && is_sign_in_code(*state));
    // The insert reports false for a value already in the set, so a repeated verifier fails the
    // test.
    EXPECT_TRUE(seen.insert(*verifier).second);
  }
}

TEST(SignInTokens, the_challenge_is_sha256_of_the_verifier_text) {
  // Worked out independently with Python's hashlib.
  EXPECT_EQ(s256_challenge("corvel-verifier"), "3KtGEN2Gzw6g6rG6Q-7nD4wxFB3553W6lNon1OOzlPA");
  EXPECT_EQ(s256_challenge("x").size(), 43u);
}

TEST(SignInTokens, codes_and_secrets) {
  struct Case {
    const char* text;
    bool code;
  };
  // "a%41" fails on the percent sign, since nothing is decoded first.
  const Case cases[] = {{"", true},     {"abc-DEF_09", true}, {"a.b", false}, {"a%41", false},
                        {"a b", false}, {"a+b", false},       {"\xc3\xa9", false}};
  for (const Case& c : cases) EXPECT_EQ(is_sign_in_code(c.text), c.code) << c.text;
  EXPECT_TRUE(same_secret("abc", "abc"));
  EXPECT_FALSE(same_secret("abc", "abd"));
  EXPECT_FALSE(same_secret("abc", "abcd"));
  EXPECT_TRUE(same_secret("", ""));
}

}  // namespace
}  // namespace desktopauth
