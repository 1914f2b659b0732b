/*
 * Writes the stamps of one page as PDF content operators. Positions are worked out on the page as
 * the reader sees it, then turned into the coordinates of the unrotated page box. The page
 * numbers, Bates number and header or footer lines share a count of lines per place, so the order
 * in which they run decides which sits nearest the edge. The watermark and background stay out of
 * that count. A part whose text is blank or whose page list can't be read is left out without an
 * error.
 */
#include "pdfedit/stamping/page_stamps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "pdfedit/content/primitives.hpp"
#include "pdfedit/embedding/run_text.hpp"
#include "pdfedit/stamping/page_list.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit {
namespace {

constexpr float stamp_size = 9;
constexpr float margin = 28;
constexpr float kStackedLine = 1.3f;  // from one stacked line's baseline to the next, in sizes
constexpr Color black{0, 0, 0};
constexpr Color watermark_red{0.75f, 0.1f, 0.1f};

const fonts::MetricsFont helvetica = fonts::standard_font(0, false, false);
const fonts::MetricsFont helvetica_bold = fonts::standard_font(0, true, false);

struct Point2 {
  float x = 0, y = 0;
};

// A quarter turn swaps the width and height the reader sees, so layout code must use the two
// visual sizes below, not the geometry's own.
bool quarter_turned(std::uint16_t rotation) { return rotation == 90 || rotation == 270; }

float visual_width(const PageGeometry& g) { return quarter_turned(g.rotation) ? g.height : g.width; }
float visual_height(const PageGeometry& g) {
  return quarter_turned(g.rotation) ? g.width : g.height;
}

// From the page as the reader sees it to the unturned page box.
Point2 to_page(const PageGeometry& g, float x, float y) {
  Point2 p{x, y};
  switch (g.rotation) {
    // On a 600 by 800 box turned by 90, the reader's lower left corner is the box's lower right:
    // (28, 28) becomes (572, 28).
    case 90:
      p = {g.width - y, x};
      break;
    case 180:
      p = {g.width - x, g.height - y};
      break;
    case 270:
      p = {y, g.height - x};
      break;
    default:
      break;
  }
  // The box origin is added last, because a cropped page need not start at 0, 0.
  return {p.x + g.x, p.y + g.y};
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the marker itself
  // can't loop for ever.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The name depends on the percentage alone, so it matches the value that stamp_watermark records
// in the page's opacities.
std::string gs_name(std::uint8_t percent) { return "KqGS" + std::to_string(percent); }

void watermark_words(content::PageContent& content, const PageGeometry& g, const Watermark& mark,
                     const std::string& gs) {
  const float width = visual_width(g), height = visual_height(g);
  // The slant follows the page's own diagonal: 600 wide by 800 high gives about 53 degrees.
  const float degrees = mark.diagonal ? std::atan2(height, width) * 57.29578f : 0.0f;
  const float allowed =
      mark.diagonal ? 0.7f * std::sqrt(width * width + height * height) : 0.8f * width;
  const std::string_view words = text::trim_white_space(mark.text);
  // The words are measured at size 1, so dividing the allowed length by that gives the size that
  // fills it. On a 600 by 800 page a diagonal may be 700 long: words measuring 14 get size 50,
  // while words measuring 5 would get 140 and are held to 72. The floor of 1 avoids dividing by
  // zero.
  const float measure = std::max(fonts::text_width(helvetica_bold, 0, words, 1), 1.0f);
  const float size = std::min(allowed / measure, 72.0f);
  const float w = fonts::text_width(helvetica_bold, 0, words, size);
  const float a = degrees * 0.017453292f;
  // Starts half the text's length back along the slanted baseline, then 0.35 of the size at right
  // angles below it, so the middle of the letters, not their baseline, crosses the centre of the
  // page.
  const float x = width / 2 - std::cos(a) * w / 2 + std::sin(a) * 0.35f * size;
  const float y = height / 2 - std::sin(a) * w / 2 - std::cos(a) * 0.35f * size;
  const Point2 at = to_page(g, x, y);
  // The q and Q pair confines the opacity to the watermark; without it, whatever is drawn later
  // would be see-through too.
  content.over += "q\n/" + gs + " gs\n";
  embedding::write_run_text(content, words, helvetica_bold, 0, size, at.x, at.y, watermark_red,
                            degrees + static_cast<float>(g.rotation));
  content.over += "Q\n";
}

void watermark_picture(content::PageContent& content, const PageGeometry& g, const ImageData& image,
                       float size, const std::string& gs) {
  const float width = visual_width(g), height = visual_height(g);
  const float s = std::clamp(size, 0.05f, 1.0f);
  // A picture with a side of 0 counts as 1 pixel there, which keeps the ratios below finite.
  const float pw = static_cast<float>(std::max<std::uint32_t>(image.pixel_width, 1));
  const float ph = static_cast<float>(std::max<std::uint32_t>(image.pixel_height, 1));
  float drawn_w = s * width, drawn_h = s * width * ph / pw;
  // The width is fitted first and the height takes over when it would overflow. At 0.5 on a 600 by
  // 800 page, a 100 by 400 picture starts as 300 by 1200 and ends as 100 by 400.
  if (s * height < drawn_h) drawn_h = s * height, drawn_w = s * height * pw / ph;
  const float x = (width - drawn_w) / 2, y = (height - drawn_h) / 2;
  // PDF draws a picture in a unit square, so this matrix carries the size, the turn and the lower
  // left corner at once. The last two entries in each case are what to_page gives for x, y; a
  // change to one needs the same change in the other.
  float m[6] = {drawn_w, 0, 0, drawn_h, g.x + x, g.y + y};
  switch (g.rotation) {
    case 90:
      m[0] = 0, m[1] = drawn_w, m[2] = -drawn_h, m[3] = 0, m[4] = g.x + g.width - y, m[5] = g.y + x;
      break;
    case 180:
      m[0] = -drawn_w, m[3] = -drawn_h, m[4] = g.x + g.width - x, m[5] = g.y + g.height - y;
      break;
    case 270:
      m[0] = 0, m[1] = -drawn_w, m[2] = drawn_h, m[3] = 0, m[4] = g.x + y, m[5] = g.y + g.height - x;
      break;
    default:
      break;
  }
  std::string& out = content.over;
  out += "q\n/" + gs + " gs\n";
  for (float v : m) out += content::fmt_pdf_number(v) + ' ';
  out += "cm /KqWm Do\nQ\n";
  content.pictures.push_back({"KqWm", image});
}

void stamp_watermark(content::PageContent& content, const PageGeometry& g, const Watermark& mark) {
  // Empty words draw nothing, so they must not leave an unused opacity behind either.
  if (!mark.picture && text::trim_white_space(mark.text).empty()) return;
  const auto percent = static_cast<std::uint8_t>(
      std::clamp(std::lround(std::clamp(mark.opacity, 0.0f, 1.0f) * 100), 0L, 255L));
  // Recorded before drawing, since the content written below refers to this opacity by name.
  content.opacities.insert(percent);
  const std::string gs = gs_name(percent);
  if (mark.picture) {
    watermark_picture(content, g, *mark.picture, mark.size, gs);
  } else {
    watermark_words(content, g, mark, gs);
  }
}

// How many lines each of the six places holds on the page so far: the parts that share one
// are stacked, where drawn on the same line they would overprint each other.
using PlacesUsed = std::array<int, 6>;

void place_stacked(content::PageContent& content, const PageGeometry& g, std::string_view line,
                   fonts::MetricsFont font, StampPosition position, PlacesUsed& used) {
  const auto place = static_cast<std::size_t>(position);
  // The count is raised after it is read, so the first line at a place gets 0 and sits on the
  // margin. A position outside the six places is not counted, which also keeps the index within
  // the array.
  place_stamp_text(content, g, line, font, position, place < used.size() ? used[place]++ : 0);
}

void stamp_page_number(content::PageContent& content, const PageGeometry& g,
                       const PageNumbers& numbers, std::uint64_t i, std::uint64_t c,
                       PlacesUsed& used) {
  const std::uint64_t k = numbers.cover_unnumbered ? 1 : 0;
  if (i < k) return;
  // With an unnumbered cover and a start of 1, the second of 10 pages has index 1 and shows 1.
  const std::uint64_t shown = i - k + numbers.start;
  // The total is the last number shown, not the count of pages: 10 pages starting at 5 end at 14,
  // and 10 pages with an unnumbered cover starting at 1 end at 9.
  const std::uint64_t last = numbers.start + (c > k ? c - k : 0) - 1;
  std::string line(text::trim_white_space(numbers.wording));
  if (line.empty()) line = "Page {n} of {total}";
  replace_all(line, "{n}", std::to_string(shown));
  replace_all(line, "{total}", std::to_string(last));
  place_stacked(content, g, line, helvetica, numbers.position, used);
}

void stamp_bates(content::PageContent& content, const PageGeometry& g, const BatesNumbers& bates,
                 std::uint64_t i, PlacesUsed& used) {
  // Wraps like the 32-bit counter it is stored as.
  const auto number = static_cast<std::uint32_t>(bates.start + static_cast<std::uint32_t>(i));
  std::string digits = std::to_string(number);
  const std::uint64_t width = std::max<std::uint64_t>(bates.digits, 1);
  // Zeros fill the number up to the chosen width: 42 at 6 digits becomes 000042. A longer number
  // is not cut, and a width above 65535 adds no zeros.
  if (digits.size() < width && width <= 65535) digits.insert(0, width - digits.size(), '0');
  place_stacked(content, g, bates.prefix + digits, helvetica_bold, bates.position, used);
}

bool in_scope(std::uint64_t i, std::uint64_t c, PageScope scope, bool skip_first,
              const std::string& pages) {
  std::vector<std::uint64_t> listed;
  if (scope == PageScope::ThesePages) {
    auto parsed = parse_page_list(pages, c);
    // One bad piece or a page past the end makes the whole list unreadable, and the part is then
    // left off this page.
    if (!parsed) return false;
    listed = std::move(parsed).value();
  }
  return page_in_scope(i, scope, skip_first, listed);
}

}  // namespace

std::string expand_stamp_template(std::string_view text, std::uint64_t page_index,
                                  std::uint64_t page_count, std::string_view date,
                                  std::string_view file) {
  std::string out(text);
  replace_all(out, "{n}", std::to_string(page_index + 1));
  replace_all(out, "{total}", std::to_string(page_count));
  replace_all(out, "{date}", date);
  // The file name goes in last, so a name that happens to contain "{n}" is printed as it stands.
  replace_all(out, "{file}", file);
  return std::string(text::trim_white_space(out));
}

void place_stamp_text(content::PageContent& content, const PageGeometry& geometry,
                      std::string_view line, fonts::MetricsFont font, StampPosition position,
                      int stacked) {
  const float width = visual_width(geometry), height = visual_height(geometry);
  const float w = fonts::text_width(font, 0, line, stamp_size);
  float x = margin;
  switch (position) {
    case StampPosition::TopCentre:
    case StampPosition::BottomCentre:
      x = (width - w) / 2;
      break;
    case StampPosition::TopRight:
    case StampPosition::BottomRight:
      x = width - margin - w;
      break;
    default:
      break;
  }
  const bool top = position == StampPosition::TopLeft || position == StampPosition::TopCentre ||
                   position == StampPosition::TopRight;
  // One line is 9 × 1.3 = 11.7 points. On a page 800 high, the first top line has its baseline at
  // 763 and the second at 751.3.
  const float inward = static_cast<float>(std::max(stacked, 0)) * stamp_size * kStackedLine;
  const float y = top ? height - margin - stamp_size - inward : margin + inward;
  const Point2 at = to_page(geometry, x, y);
  // The page's rotation is passed as the text angle, so the line reads level once the page is
  // shown turned.
  embedding::write_run_text(content, line, font, 0, stamp_size, at.x, at.y, black,
                            static_cast<float>(geometry.rotation));
}

void stamp_pages(const DocumentEdits& edits, content::PageContent& content,
                 const PageGeometry& geometry, std::uint64_t page_index, std::uint64_t page_count) {
  const PageStampOptions& stamps = edits.stamps;
  // Starts afresh for each page and must be shared by the calls below, or their lines would
  // overprint.
  PlacesUsed used{};
  if (stamps.watermark) stamp_watermark(content, geometry, *stamps.watermark);
  if (stamps.page_numbers) {
    stamp_page_number(content, geometry, *stamps.page_numbers, page_index, page_count, used);
  }
  if (stamps.bates) stamp_bates(content, geometry, *stamps.bates, page_index, used);
  if (const auto& back = stamps.background;
      back && in_scope(page_index, page_count, back->scope, back->skip_first, back->pages)) {
    std::string& out = content.under;
    // This assigns where the other parts append, so it replaces anything the string already held.
    out = "q ";
    for (float v : back->colour) {
      out += content::fmt_pdf_number(v) + ' ';
    }
    out += "rg ";
    for (float v : {geometry.x, geometry.y, geometry.width, geometry.height}) {
      out += content::fmt_pdf_number(v) + ' ';
    }
    out += "re f Q\n";
  }
  if (const auto& hf = stamps.header_footer;
      hf && in_scope(page_index, page_count, hf->scope, hf->skip_first, hf->pages)) {
    for (std::size_t p = 0; p < hf->texts.size(); ++p) {
      const std::string line =
          expand_stamp_template(hf->texts[p], page_index, page_count, hf->date, hf->file);
      if (!line.empty()) {
        // The index into the texts is used directly as the position, so their order has to match
        // the order of StampPosition.
        place_stacked(content, geometry, line, helvetica, static_cast<StampPosition>(p), used);
      }
    }
  }
}

}  // namespace pdfedit
