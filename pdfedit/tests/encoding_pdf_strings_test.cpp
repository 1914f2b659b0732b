/*
 * Pins down how UTF-8 text becomes the byte strings a PDF stores, and how stored strings are read
 * back. Text goes out either as one-byte WinAnsi codes or as big-endian UTF-16 behind the mark FE
 * FF, and decoding uses that mark to choose how to read the bytes.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/win_ansi.hpp"

namespace pdfedit::encoding {
namespace {

// Appends byte by byte, so zero bytes survive; a string made from a C literal would end at the
// first one.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(EncodingPdfStrings, win_ansi_codes_of_the_standard_fonts) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Tabs, line breaks and wide spaces become plain spaces, zero-width characters and soft hyphens
  // vanish, and a character without a code gives one '?', however many UTF-8 bytes it has.
  const Case cases[] = {
      {"café – 5 €", bytes({0x63, 0x61, 0x66, 0xE9, 0x20, 0x96, 0x20, 0x35, 0x20, 0x80})},
      {"a\tb\nc", "a b c"},
      {"no\u00A0break", bytes({'n', 'o', 0xA0, 'b', 'r', 'e', 'a', 'k'})},
      {"zero\u200Bwidth\u00ADsoft", "zerowidthsoft"},
      {"\u4E2D\U0001F600", "??"},
      {"\u2003em\u3000", " em "},
  };
  for (const auto& c : cases) EXPECT_EQ(fonts::encode_win_ansi(c.text), c.expected) << c.text;
}

TEST(EncodingPdfStrings, utf16_text_string_and_hex) {
  EXPECT_EQ(utf16_text_string("A").getStringValue(), bytes({0xFE, 0xFF, 0x00, 0x41}));
  // 0x1F600 less 0x10000 is 0xF600; its upper ten bits give D83D and its lower ten DE00.
  EXPECT_EQ(utf16_text_string("\U0001F600").getStringValue(),
            bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}));
  EXPECT_EQ(utf16_text_string("").getStringValue(), bytes({0xFE, 0xFF}));
  EXPECT_EQ(utf16_text_string("{\"a\":1}").unparse().front(), '<');
  EXPECT_EQ(hex_string(bytes({0x00, 0xAB, 0x7F})), "<00AB7F>");
  EXPECT_EQ(hex_string(""), "<>");
}

TEST(EncodingPdfStrings, decode_text_string) {
  struct Case {
    std::string stored;
    std::string expected;
  };
  // A lone surrogate becomes U+FFFD and an odd last byte is dropped. Without FE FF each byte is
  // its own code point, even behind a UTF-8 mark.
  const Case cases[] = {
      {bytes({0xFE, 0xFF, 0x00, 0x48, 0x00, 0x69}), "Hi"},
      {bytes({0xFE, 0xFF, 0xD8, 0x3D}), "\uFFFD"},
      {bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00, 0x00}), "\U0001F600"},
      {bytes({0xFE, 0xFF}), ""},
      {bytes({0xE9}), "\u00E9"},
      {bytes({0x80}), "\u0080"},
      {bytes({0xEF, 0xBB, 0xBF, 0x41}), "\u00EF\u00BB\u00BF\u0041"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_text_string(QPDFObjectHandle::newString(c.stored)), c.expected);
  // An object that is not a string gives no value, unlike an empty string, which gives empty text.
  EXPECT_EQ(decode_text_string(QPDFObjectHandle::newInteger(3)), std::nullopt);
  // Round trip through the writer's form.
  EXPECT_EQ(decode_text_string(utf16_text_string("Grüße \U0001F600")), "Grüße \U0001F600");
}

}  // namespace
}  // namespace pdfedit::encoding
