#pragma once
// Text in a registered face, shaped into positioned glyphs in display order (after
// bidirectional reordering), with the characters each glyph stands for; results are
// shared and cached process-wide by face and text.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pdfedit::fonts {

// Positions and widths are thousandths of an em.
struct ShapedGlyph {
  std::string text;  // empty when another glyph of the cluster carries its characters
  float advance = 0;
  float x_offset = 0;
  float y_offset = 0;  // positive upwards
  float width = 0;     // the font's own advance width, rounded: what a PDF viewer assumes
  std::uint16_t glyph = 0;
  bool operator==(const ShapedGlyph&) const = default;
};

// Left to right as displayed.
using ShapedText = std::vector<ShapedGlyph>;

// The one entry point: shapes `text` in registered face `face`, or serves it from the cache.
// An unknown face or unreadable font gives an empty list.
std::shared_ptr<const ShapedText> shape_cached(std::uint32_t face, std::string_view text);

// Shapes without caching; `font` is one TrueType / OpenType file.
ShapedText shape_text(std::span<const std::uint8_t> font, std::string_view text);

// How many texts the cache holds now.
std::size_t shape_cache_size();

}  // namespace pdfedit::fonts
