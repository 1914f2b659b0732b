#include <gtest/gtest.h>
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/testing/font_pages.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdfedit::text {
namespace {

base::Bytes page_in_font(const std::optional<std::string>& program) {
  return testing::page_in_truetype_font("ABCDEF+Body", program, "Body");
}

// The font record of the first glyph of the page.
std::shared_ptr<const SpanFont> font_of(const base::Bytes& bytes) {
  auto context = mupdf::Context::create();
  if (!context) return nullptr;
  auto document = mupdf::Document::open(*context, base::share(base::Bytes(bytes)));
  if (!document) return nullptr;
  const PageTextLayer layer = extract_page_text(*document, 0);
  if (layer.spans.empty()) return nullptr;
  return layer.spans.front().source_font;
}

TEST(FontKey, equal_keys_mean_the_same_program_whatever_the_name_and_object) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const auto regular = font_of(page_in_font(dejavu));
  const auto again = font_of(page_in_font(dejavu));
  const auto bold = font_of(page_in_font("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
  const auto missing = font_of(page_in_font(std::nullopt));
  ASSERT_TRUE(regular && again && bold && missing);
  EXPECT_EQ(regular->name, "Body");
  EXPECT_EQ(bold->name, "Body");
  // Two documents whose fonts share a name and an object number but not their programs.
  EXPECT_NE(regular->key, bold->key);
  EXPECT_EQ(regular->key, again->key);
  // A font the file does not embed carries none of the substitute font program MuPDF draws it with.
  EXPECT_TRUE(regular->program.has_value());
  EXPECT_FALSE(missing->program.has_value());
  EXPECT_NE(missing->key, regular->key);
}

}  // namespace
}  // namespace pdfedit::text
