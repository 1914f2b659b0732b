#pragma once

// Positioned text of one page of a PDF, one span per glyph, and its grouping into lines.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/mupdf/document.hpp"

namespace pdfedit::text {

// The PDF font a span came from, shared by every span of that font.
struct SpanFont {
  std::string name;  // BaseFont without its subset tag
  std::array<std::uint64_t, 2> key{};
  std::optional<base::SharedBytes> program;
  mutable std::mutex lock;  // guards glyph_ids
  std::map<char32_t, std::uint16_t> glyph_ids;
};

// One glyph, or one inserted space, in the page's own user space (y up, before /Rotate).
struct TextSpan {
  std::string text;
  float x = 0;
  float y = 0;
  float advance = 0;
  float height = 0;
  float angle = 0;  // degrees, counter-clockwise
  std::optional<float> stroke_width;
  FontChoice font;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  std::array<std::uint8_t, 3> color{};
  std::shared_ptr<const SpanFont> source_font;
};

// Spans on one baseline in drawing order; never empty, never ends with a blank span.
using TextLine = std::vector<TextSpan>;

struct PageTextLayer {
  std::vector<TextSpan> spans;
  std::vector<Bounds> rects;  // of every painted subpath
};

// The two options of a text search.
struct FindOptions {
  bool match_case = false;
  bool whole_words = false;
  bool operator==(const FindOptions&) const = default;
};

// An index at or past the page count gives an empty layer.
PageTextLayer extract_page_text(const mupdf::Document& pdf, std::uint64_t page_index);

std::vector<TextLine> group_spans_into_lines(const std::vector<TextSpan>& spans);

}  // namespace pdfedit::text
