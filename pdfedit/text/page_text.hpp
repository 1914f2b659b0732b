#pragma once

// Positioned text of one page of a PDF, one span per glyph, and its grouping into lines.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/mupdf/document.hpp"

namespace pdfedit::text {

// The PDF font a span came from, shared by every span of that font.
struct SpanFont {
  std::string name;  // BaseFont without its subset tag
  // Equal keys mean the same program in every document: the first 128 bits of the program's
  // SHA-256; a font without a program is keyed by its name and object number.
  std::array<std::uint64_t, 2> key{};
  std::optional<base::SharedBytes> program;  // only a program the file embeds
  mutable std::mutex lock;                   // guards glyph_ids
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
  // How far the glyph's own outline reaches above and below the baseline, in units of
  // `height`, from the font's bounding box of the glyph; 0 when the font does not say.
  float ink_top = 0;
  float ink_bottom = 0;
  // How far the outline reaches left of `x` and right of it along the baseline, in points,
  // from the same box: an italic's overhang can pass its advance; 0 when the font does not say.
  float ink_left = 0;
  float ink_right = 0;
  std::optional<float> stroke_width;
  FontChoice font;
  std::uint8_t bold = 0;
  std::uint8_t italic = 0;
  std::array<std::uint8_t, 3> color{};
  std::shared_ptr<const SpanFont> source_font;
};

// Spans on one baseline, which may run in any direction, in drawing order (letters drawn from
// a word's last one back are put in order along it); never empty, never ends with a blank span.
using TextLine = std::vector<TextSpan>;

// Whether a span runs along the page's x axis, within a degree, as most text does.
bool upright(const TextSpan& span);

// Font programs already copied out of one document, by font object number, so that each is
// copied and keyed once per document and not once per page. Belongs to one document.
struct FontProgramCache {
  struct Program {
    base::SharedBytes bytes;
    std::optional<std::array<std::uint64_t, 2>> key;  // as SpanFont::key, once asked for
  };
  std::map<int, Program> by_object;
};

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

// The standard family a PDF font resembles, from its name and descriptor flags.
struct FontClass {
  FontChoice font = Helvetica{};
  bool bold = false;
  bool italic = false;
  bool operator==(const FontClass&) const = default;
};
FontClass classify_pdf_font(const std::string& name, std::optional<std::uint32_t> weight,
                            bool italic, bool serif, bool fixed_pitch);

// An index at or past the page count gives an empty layer. Runs on the thread that opened `pdf`.
PageTextLayer extract_page_text(const mupdf::Document& pdf, std::uint64_t page_index,
                                FontProgramCache* programs = nullptr);

std::vector<TextLine> group_spans_into_lines(const std::vector<TextSpan>& spans);
// The same, taking the spans instead of copying them.
std::vector<TextLine> group_spans_into_lines(std::vector<TextSpan>&& spans);

// The order in which a line's spans are read: drawing order, except that a right-to-left run
// drawn left to right (visual order) is turned round, its numbers still read left to right.
// Search, patterns, snippets and copying read through it; rectangles and hit tests do not.
std::vector<std::size_t> reading_order(const TextLine& line);
// True when that order is surely the drawing order, as in a line of only ASCII text; cheap.
bool drawn_in_reading_order(const TextLine& line);
// The texts of the spans in reading order.
std::string line_text(const TextLine& line);

// Whether a span's text first shows a right-to-left letter (Hebrew, Arabic and the like).
bool reads_right_to_left(std::string_view text);

}  // namespace pdfedit::text
