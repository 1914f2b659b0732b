/*
 * Finds the places on a page where a value can be filled in. read_acro_fields reads the form's own
 * widgets; find_page_fields adds places drawn as underscores, dot leaders, lines, boxes and combs,
 * then settles overlaps in favour of the form's own. The order matters: heights are limited after
 * widths have been fitted, and narrow fields are dropped after both. Grid and CombIndex speed up
 * the neighbour searches, while the AllPairs setting looks at the items directly. Coordinates grow
 * upwards, so a larger baseline is higher on the page.
 */
#include "pdfedit/forms/field_detection.hpp"

// [SECTION] The form's own fields
// [SECTION] A grid of nearby items
// [SECTION] Fields drawn on the page: runs, rules, boxes and combs
// [SECTION] Merging found fields with the form's own
// [SECTION] read_acro_fields, field_reach, find_page_fields

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/forms/field_tree.hpp"
#include "pdfedit/forms/tick_symbol.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::forms {
namespace {

// These four are bits of a field's /Ff entry, which may be inherited from a parent field.
constexpr long long kReadOnlyFlag = 1;
constexpr long long kMultilineFlag = 4096;
constexpr long long kRadioFlag = 32768;
constexpr long long kPushButtonFlag = 65536;
// A bit of the widget's own /F entry, not of /Ff; the two sets of flags must not be mixed.
constexpr long long kHiddenFlag = 2;
constexpr float kThinnestWidget = 1;
// field_reach gives a widget lower than this a reach of this height.
constexpr float kLeastWidgetReach = 10;

// [SECTION] The form's own fields

QPDFObjectHandle resolved(QPDF& pdf, QPDFObjectHandle object) {
  // Fetches an indirect object from the document by its object and generation number; a direct
  // object is returned as it is.
  if (object.isIndirect()) return pdf.getObject(object.getObjGen());
  return object;
}

double number_or_zero(QPDF& pdf, QPDFObjectHandle object) {
  object = resolved(pdf, object);
  // Anything but a number counts as 0, so an odd /Rect entry does not make the number call fail.
  if (object.isInteger() || object.isReal()) return object.getNumericValue();
  return 0;
}

// A key that orders floats as IEEE 754 total order does, NaNs included, so that sorts never
// meet an unordered pair.
std::int32_t total_order(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  // Negative floats have bit patterns that grow as the value falls, so their lower 31 bits are
  // flipped. -2 becomes 0xBFFFFFFF and -1 becomes 0xC07FFFFF, which compare in the right order as
  // signed integers.
  return bits < 0 ? static_cast<std::int32_t>(bits ^ 0x7fffffff) : bits;
}

// Builds a field from one widget, or none if it is hidden, read-only, too small, or of a kind not
// filled in here, such as radio buttons, push buttons and signatures. The position is the widget's
// index in the page's /Annots, so the id stays the same while that array does.
std::optional<Field> widget_field(QPDF& pdf, QPDFObjectHandle widget, std::uint64_t page,
                                  std::size_t position) {
  long long ff = 0;
  if (auto flags = inherited_field_attribute(pdf, widget, "/Ff"); flags && flags->isInteger())
    ff = flags->getIntValue();
  QPDFObjectHandle f = resolved(pdf, widget.getKey("/F"));
  if (f.isInteger() && (f.getIntValue() & kHiddenFlag)) return std::nullopt;
  if (ff & kReadOnlyFlag) return std::nullopt;

  QPDFObjectHandle rect = resolved(pdf, widget.getKey("/Rect"));
  if (!rect.isArray() || rect.getArrayNItems() < 4) return std::nullopt;
  double r[4];
  for (int i = 0; i < 4; ++i) r[i] = number_or_zero(pdf, rect.getArrayItem(i));
  // The two corners of /Rect may come in either order, so sizes use the absolute difference and
  // the origin below uses the smaller value.
  const auto width = static_cast<float>(std::abs(r[2] - r[0]));
  const auto height = static_cast<float>(std::abs(r[3] - r[1]));
  // A real widget is the form's own place for the value, however thin: typed as page ink the
  // value would miss the field. Only a sliver no one could mean as a field is left out.
  if (width < 4 || height < kThinnestWidget) return std::nullopt;

  std::string type;
  if (auto ft = inherited_field_attribute(pdf, widget, "/FT"); ft && ft->isName())
    type = ft->getName();
  std::optional<QPDFObjectHandle> value = inherited_field_attribute(pdf, widget, "/V");

  Field field;
  field.id = "a" + std::to_string(page) + "-" + std::to_string(position);
  field.x = static_cast<float>(std::min(r[0], r[2]));
  field.y = static_cast<float>(std::min(r[1], r[3]));
  field.width = width;
  field.height = height;
  field.acro_name = full_field_name(pdf, widget);
  if (type == "/Tx" || type == "/Ch") {
    field.kind = FieldKind::AcroText;
    field.multiline = (ff & kMultilineFlag) != 0;
    // The size the form asks for; a field sized to its value (0) is sized as other readers
    // draw it, where a fixed share of the height would set its words far smaller.
    const std::optional<float> asked = appearance_font_size(pdf, widget);
    if (!asked) {
      // No size given: 0.6 of the height, kept between 7 and 12. A height of 15 gives 9, a height
      // of 30 gives 12.
      field.font_size = std::min(12.0f, std::max(7.0f, 0.6f * height));
    } else if (*asked > 0) {
      field.font_size = *asked;
    } else {
      field.font_size = auto_font_size(pdf, widget, width, height, field.multiline);
    }
    // Several lines start below the top edge; a single line is centred, taking letters as 0.72 of
    // the size tall. A field 20 high at size 10 has its baseline (20 - 7.2) / 2 = 6.4 above the
    // bottom.
    field.baseline = field.multiline ? field.y + height - 1.15f * field.font_size
                                     : field.y + (height - 0.72f * field.font_size) / 2;
    if (value && value->isString()) field.value = encoding::decode_text_string(*value).value_or("");
    return field;
  }
  // A button that is neither a radio button nor a push button is a checkbox.
  if (type == "/Btn" && !(ff & (kRadioFlag | kPushButtonFlag))) {
    field.kind = FieldKind::AcroCheckbox;
    field.font_size = std::min(0.8f * height, 12.0f);
    field.baseline = field.y;
    const std::optional<std::string> on = checkbox_on_state_name(pdf, widget);
    // Ticked when /V names the widget's own on state. qpdf returns names with their slash, which
    // checkbox_on_state_name leaves off, so it is added for the comparison.
    if (value && value->isName() && on && value->getName() == "/" + *on) field.value = "on";
    field.tick_symbol = widget_tick_symbol(pdf, widget);
    return field;
  }
  return std::nullopt;
}

// [SECTION] A grid of nearby items

// A uniform grid over the items' extent, so that a search looks only at the items near the
// place it asks about. Items too large for the grid, or not at a finite place, are looked at by
// every search. `visit` sees each candidate once, a superset of the items whose bounds meet the
// asked bounds (edges included); the caller applies its exact test.
class Grid {
 public:
  // Cells hold indices into items, not the items, so callers must keep their own list in the same
  // order to make sense of the ids given to visit.
  Grid(const std::vector<Bounds>& items, NeighbourSearch search)
      : count_(items.size()), all_pairs_(search == NeighbourSearch::AllPairs), seen_(items.size()) {
    if (all_pairs_ || items.empty()) return;
    // The extent is taken from finite coordinates alone; a single infinite one would otherwise
    // make the cells infinitely large.
    float lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
    for (const Bounds& b : items) {
      for (float x : {b.min_x, b.max_x})
        if (std::isfinite(x)) lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
      for (float y : {b.min_y, b.max_y})
        if (std::isfinite(y)) lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
    }
    // With no finite coordinate on an axis the low end is still above the high end, so that axis
    // collapses to 0.
    if (!(lo_x <= hi_x)) lo_x = hi_x = 0;
    if (!(lo_y <= hi_y)) lo_y = hi_y = 0;
    // About as many cells as items: 100 items give a 10 by 10 grid. The cap of 256 bounds the
    // memory.
    side_ = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(items.size()))), 1, 256);
    origin_x_ = lo_x;
    origin_y_ = lo_y;
    // Items that share one coordinate have no extent on that axis; the floor keeps cell() from
    // dividing by zero.
    cell_w_ = std::max((static_cast<double>(hi_x) - lo_x) / side_, 1e-3);
    cell_h_ = std::max((static_cast<double>(hi_y) - lo_y) / side_, 1e-3);
    cells_.resize(static_cast<std::size_t>(side_) * side_);
    for (std::uint32_t id = 0; id < items.size(); ++id) {
      const Bounds b = upright(items[id]);
      if (std::isnan(b.min_x) || std::isnan(b.max_x) || std::isnan(b.min_y) ||
          std::isnan(b.max_y)) {
        overflow_.push_back(id);
        continue;
      }
      const int x0 = column(b.min_x), x1 = column(b.max_x), y0 = row(b.min_y), y1 = row(b.max_y);
      // An item over many cells would cost more to list than to test each time: 40 by 30 cells is
      // 1200, past the limit, so it goes to overflow_.
      if ((x1 - x0 + 1) * (y1 - y0 + 1) > kLargestSpan) {
        overflow_.push_back(id);
        continue;
      }
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
          cells_[static_cast<std::size_t>(y) * side_ + x].push_back(id);
    }
  }

  // Calls `visit(id)` for the candidates until it answers true.
  template <class Visit>
  void visit(Bounds asked, Visit&& visit) {
    asked = upright(asked);
    // A place that is not a number has no cell, so the search falls back to looking at all items
    // in index order.
    if (all_pairs_ || cells_.empty() || std::isnan(asked.min_x) || std::isnan(asked.max_x) ||
        std::isnan(asked.min_y) || std::isnan(asked.max_y)) {
      for (std::uint32_t id = 0; id < count_; ++id)
        if (visit(id)) return;
      return;
    }
    // A new stamp makes earlier marks in seen_ stale without clearing the array. Because stamp and
    // marks belong to the grid, a visitor must not start another search on the same grid.
    ++stamp_;
    for (std::uint32_t id : overflow_)
      if (visit(id)) return;
    const int x0 = column(asked.min_x), x1 = column(asked.max_x);
    for (int y = row(asked.min_y), y1 = row(asked.max_y); y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        for (std::uint32_t id : cells_[static_cast<std::size_t>(y) * side_ + x]) {
          // An item spanning several cells is met in each of them; the mark lets it through once
          // per search.
          if (seen_[id] == stamp_) continue;
          seen_[id] = stamp_;
          if (visit(id)) return;
        }
      }
    }
  }

  // Like `visit` over the asked columns and every row from `from_y` up, one row of cells at a
  // time: `row_done()` is asked after each row and ends the search when it answers true.
  template <class Visit, class RowDone>
  void visit_upwards(float min_x, float max_x, float from_y, Visit&& visit, RowDone&& row_done) {
    if (all_pairs_ || cells_.empty() || std::isnan(min_x) || std::isnan(max_x) ||
        std::isnan(from_y)) {
      // Without usable rows there is no order to stop by, so row_done is not asked and the caller
      // must pick the best among all items.
      for (std::uint32_t id = 0; id < count_; ++id) visit(id);
      return;
    }
    if (min_x > max_x) std::swap(min_x, max_x);
    ++stamp_;
    for (std::uint32_t id : overflow_) visit(id);
    const int x0 = column(min_x), x1 = column(max_x);
    // The first row may also hold items below from_y, and cells reach beyond the asked columns, so
    // the visitor still has to compare exactly.
    for (int y = row(from_y); y < side_; ++y) {
      for (int x = x0; x <= x1; ++x) {
        for (std::uint32_t id : cells_[static_cast<std::size_t>(y) * side_ + x]) {
          if (seen_[id] == stamp_) continue;
          seen_[id] = stamp_;
          visit(id);
        }
      }
      if (row_done()) return;
    }
  }

 private:
  // The most cells one item is listed in.
  static constexpr int kLargestSpan = 1024;

  // A field narrowed past its left edge still meets what its turned-round extent meets.
  static Bounds upright(Bounds b) {
    if (b.min_x > b.max_x) std::swap(b.min_x, b.max_x);
    if (b.min_y > b.max_y) std::swap(b.min_y, b.max_y);
    return b;
  }

  // Clamped to the grid, which keeps the order of places: items beyond the extent share the
  // outer cells, so nothing that meets the asked bounds is missed.
  static int cell(float value, double origin, double size, int n) {
    const double t = (static_cast<double>(value) - origin) / size;
    // Written as a negation so that a NaN lands in cell 0 too. Both bounds are tested before the
    // cast, because converting a double outside the range of int is undefined.
    if (!(t > 0)) return 0;
    if (t >= n) return n - 1;
    return static_cast<int>(t);
  }
  int column(float x) const { return cell(x, origin_x_, cell_w_, side_); }
  int row(float y) const { return cell(y, origin_y_, cell_h_, side_); }

  std::size_t count_;
  bool all_pairs_;
  int side_ = 0;
  double origin_x_ = 0, origin_y_ = 0, cell_w_ = 1, cell_h_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;
  // Items in no cell: those with a NaN bound and those that span too many cells. Both kinds of
  // search go through them before the cells.
  std::vector<std::uint32_t> overflow_;
  // For each item, the stamp of the last search that met it. It starts at 0 and searches count
  // from 1, so nothing is marked at first.
  std::vector<std::uint32_t> seen_;
  std::uint32_t stamp_ = 0;
};

// [SECTION] Fields drawn on the page: runs, rules, boxes and combs

struct Candidate {
  // The left, bottom, right and top of a drawn rectangle that may become a box or a comb cell.
  float x0, y0, x1, y1;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
};

// Sets the parts common to the drawn kinds. Baseline and font size depend on the kind and are left
// to the caller.
Field flat_field(std::string id, FieldKind kind, float x, float y, float width, float height) {
  Field field;
  field.id = std::move(id);
  field.kind = kind;
  field.x = x;
  field.y = y;
  field.width = width;
  field.height = height;
  return field;
}

// Runs of underscores and full stops on one baseline.
void find_text_runs(const std::vector<text::TextSpan>& spans, std::uint64_t page,
                    std::vector<Field>& out) {
  // Spans join a run in the order given when the baseline moves by at most 0.5 and x does not step
  // back by more than 1. A jump back to the left starts a new run even on the same baseline.
  std::vector<std::vector<const text::TextSpan*>> runs;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const bool joins =
        i > 0 && std::abs(spans[i].y - spans[i - 1].y) <= 0.5f && spans[i].x >= spans[i - 1].x - 1;
    if (!joins) runs.emplace_back();
    runs.back().push_back(&spans[i]);
  }
  struct Pass {
    const char* character;
    std::size_t least;
    FieldKind kind;
    const char* name;
  };
  // Three underscores are enough, but full stops need four, so an ordinary "..." is not taken for
  // a leader.
  constexpr Pass passes[] = {{"_", 3, FieldKind::Underscore, "Underscore"},
                             {".", 4, FieldKind::DotLeader, "DotLeader"}};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto& run = runs[r];
    for (const Pass& pass : passes) {
      for (std::size_t i = 0; i < run.size();) {
        // The span's whole text must be the one character; a span that holds several of them does
        // not count.
        if (run[i]->text != pass.character) {
          ++i;
          continue;
        }
        std::size_t end = i + 1;
        while (end < run.size() && run[end]->text == pass.character) ++end;
        const text::TextSpan& first = *run[i];
        const text::TextSpan& last = *run[end - 1];
        const float width = last.x + last.advance - first.x;
        // The count is not enough on its own: four full stops 2.5 wide each cover 10, less than
        // the 12 needed.
        if (end - i >= pass.least && width >= 12) {
          // Dot leaders get a baseline slightly above that of the dots, by 0.18 of their height.
          const float y = first.y + (pass.kind == FieldKind::DotLeader ? 0.18f * first.height : 0);
          Field field = flat_field("t" + std::to_string(page) + "-" + std::to_string(r) + "-" +
                                       std::to_string(i) + "-" + pass.name,
                                   pass.kind, first.x, y, width, first.height);
          field.baseline = y;
          field.font_size = first.height;
          out.push_back(std::move(field));
        }
        // Goes on after the whole streak, even one too short, so its tail is not tried again as a
        // new start.
        i = end;
      }
    }
  }
}

bool blank_span(const text::TextSpan& span) { return text::is_blank(span.text); }

// Drawn lines that are no underline and no box edge become rules; drawn rectangles without words
// inside, painted once, become box candidates.
std::vector<Candidate> find_rules_and_boxes(const text::PageTextLayer& layer, std::uint64_t page,
                                            NeighbourSearch search, std::vector<Field>& rules) {
  // Zero-width bounds at the word's centre, so a word belongs to a line or box by where its middle
  // lies, not by a corner that sticks in. The list runs parallel to word_spans, and the grid's ids
  // index both.
  std::vector<Bounds> words;  // centre x, and the span's height from its baseline
  std::vector<const text::TextSpan*> word_spans;
  for (const text::TextSpan& span : layer.spans) {
    if (blank_span(span)) continue;
    const float centre = span.x + span.advance / 2;
    words.push_back({centre, span.y, centre, span.y + span.height});
    word_spans.push_back(&span);
  }
  Grid word_grid(words, search);

  // The top and bottom edges of the large rectangles, each as a line of its own.
  std::vector<Bounds> edges;
  for (const Bounds& r : layer.rects) {
    // The same least size as for a box below, so thin lines do not contribute edges of their own.
    if (r.max_x - r.min_x >= 9 && r.max_y - r.min_y >= 9) {
      edges.push_back({r.min_x, r.min_y, r.max_x, r.min_y});
      edges.push_back({r.min_x, r.max_y, r.max_x, r.max_y});
    }
  }
  Grid edge_grid(edges, search);

  std::vector<Candidate> boxes;
  std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::uint32_t>> corner_cells;
  auto corner_cell = [](float x, float y) {
    // Whole-point cells. The clamp keeps a far-off coordinate within what a 64-bit integer can
    // hold.
    auto c = [](float v) {
      return static_cast<std::int64_t>(std::clamp(std::floor(static_cast<double>(v)), -1e15, 1e15));
    };
    return std::pair{c(x), c(y)};
  };

  for (std::size_t j = 0; j < layer.rects.size(); ++j) {
    const Bounds& r = layer.rects[j];
    const float w = r.max_x - r.min_x;
    const float h = r.max_y - r.min_y;
    // Wide and thin: a drawn line, a place to write on unless it turns out to be a box edge or an
    // underline.
    if (w >= 40 && h <= 3) {
      const float middle = (r.min_y + r.max_y) / 2;
      bool box_edge = false;
      edge_grid.visit({r.min_x, middle - 2.5f, r.max_x, middle + 2.5f}, [&](std::uint32_t id) {
        const Bounds& e = edges[id];
        const float overlap = std::min(e.max_x, r.max_x) - std::max(e.min_x, r.min_x);
        box_edge = std::abs(e.min_y - middle) <= 2.5f && overlap > 0 && overlap >= 0.7f * w;
        return box_edge;
      });
      if (box_edge) continue;
      bool underlines = false;
      word_grid.visit({r.min_x, r.max_y, r.max_x, r.max_y + 12}, [&](std::uint32_t id) {
        const text::TextSpan& s = *word_spans[id];
        const float centre = words[id].min_x;
        // A word standing up to 12 above the line, with its centre over it, makes the line an
        // underline.
        underlines = s.y <= r.max_y + 12 && s.y + s.height >= r.max_y && centre >= r.min_x &&
                     centre <= r.max_x;
        return underlines;
      });
      if (underlines) continue;
      // The writing place starts 2 above the line's top and is 11 high, matching the font size set
      // below.
      Field rule = flat_field("r" + std::to_string(page) + "-" + std::to_string(j), FieldKind::Rule,
                              r.min_x, r.max_y + 2, w, 11);
      rule.baseline = rule.y;
      rule.font_size = 11;
      rules.push_back(std::move(rule));
    } else if (w >= 9 && h >= 9) {
      bool holds_text = false;
      // The inset of 1 on each side keeps words that merely touch the border from counting as the
      // box's contents.
      word_grid.visit({r.min_x + 1, r.min_y + 1, r.max_x - 1, r.max_y - 1}, [&](std::uint32_t id) {
        const text::TextSpan& s = *word_spans[id];
        const float centre = words[id].min_x;
        holds_text = s.y <= r.max_y - 1 && s.y + s.height >= r.min_y + 1 && centre >= r.min_x + 1 &&
                     centre <= r.max_x - 1;
        return holds_text;
      });
      if (holds_text) continue;
      // Rectangles that agree within 0.5 on all four sides are one box painted more than once, for
      // example filled and then outlined.
      auto same = [&](const Candidate& b) {
        return std::abs(b.x0 - r.min_x) < 0.5f && std::abs(b.y0 - r.min_y) < 0.5f &&
               std::abs(b.x1 - r.max_x) < 0.5f && std::abs(b.y1 - r.max_y) < 0.5f;
      };
      bool painted_before = false;
      // A corner that is not finite has no useful cell, so such a box is compared with all boxes
      // found before it.
      if (search == NeighbourSearch::AllPairs || !std::isfinite(r.min_x) ||
          !std::isfinite(r.min_y)) {
        painted_before = std::any_of(boxes.begin(), boxes.end(), same);
      } else {
        // A twin's corner is less than half a point away, so in this cell or a neighbour.
        const auto [cx, cy] = corner_cell(r.min_x, r.min_y);
        // Corners at x 10.9 and 11.2 are 0.3 apart yet lie in cells 10 and 11, so the cell's
        // neighbours are searched as well.
        for (std::int64_t dy = -1; dy <= 1 && !painted_before; ++dy) {
          for (std::int64_t dx = -1; dx <= 1 && !painted_before; ++dx) {
            auto found = corner_cells.find({cx + dx, cy + dy});
            if (found == corner_cells.end()) continue;
            for (std::uint32_t id : found->second)
              if (same(boxes[id])) painted_before = true;
          }
        }
      }
      if (painted_before) continue;
      // Must come before the push_back: size() is at this point the index the new box is about to
      // get.
      if (std::isfinite(r.min_x) && std::isfinite(r.min_y))
        corner_cells[corner_cell(r.min_x, r.min_y)].push_back(
            static_cast<std::uint32_t>(boxes.size()));
      boxes.push_back({r.min_x, r.min_y, r.max_x, r.max_y});
    }
  }
  return boxes;
}

// The box that continues a comb whose last box ends at `end`: the first of the later, unused
// candidates in x order that sits on the seed's row at the seed's height within the gap allowed.
bool continues_comb(const Candidate& seed, const Candidate& next, float end) {
  // With the last box ending at 100, the next may start from 99 to 114. Row and height are
  // compared with the seed, not with the previous box, so small shifts cannot add up along the
  // comb.
  return std::abs(next.y0 - seed.y0) <= 2 && std::abs(next.height() - seed.height()) <= 2 &&
         next.x0 >= end - 1 && next.x0 <= end + 14;
}

// Candidate numbers in x order, bucketed by rows two points high, so that a comb's next box is
// found by a short look-up rather than a walk over every candidate.
class CombIndex {
 public:
  // Keeps a reference to the boxes, so the vector must outlive the index and stay unchanged while
  // it is used.
  explicit CombIndex(const std::vector<Candidate>& boxes) : boxes_(boxes) {
    for (std::uint32_t i = 0; i < boxes.size(); ++i) {
      const Candidate& b = boxes[i];
      // Boxes without a finite place or height are left out, so next does not offer them.
      if (!std::isfinite(b.x0) || !std::isfinite(b.y0) || !std::isfinite(b.height())) continue;
      rows_[row(b.y0)].push_back(i);
    }
    for (auto& [key, ids] : rows_) {
      std::stable_sort(ids.begin(), ids.end(), [&](std::uint32_t a, std::uint32_t b) {
        return total_order(boxes_[a].x0) < total_order(boxes_[b].x0);
      });
    }
  }

  std::optional<std::uint32_t> next(std::uint32_t seed, float end,
                                    const std::vector<bool>& used) const {
    const Candidate& s = boxes_[seed];
    if (!std::isfinite(s.y0)) return std::nullopt;
    std::optional<std::uint32_t> best;
    // Rows are two points high and the seed allows two points either way, so a few rows can match:
    // y 100.5 asks for rows 49 to 51.
    for (std::int64_t key = row(s.y0 - 2), last = row(s.y0 + 2); key <= last; ++key) {
      auto found = rows_.find(key);
      if (found == rows_.end()) continue;
      const std::vector<std::uint32_t>& ids = found->second;
      // Skips the boxes that start too far left. This also passes over the comb's own boxes, which
      // are not marked used yet: they are at least 9 wide, so they start well before their end.
      auto at = std::lower_bound(ids.begin(), ids.end(), end - 1,
                                 [&](std::uint32_t id, float v) { return boxes_[id].x0 < v; });
      for (; at != ids.end() && boxes_[*at].x0 <= end + 14; ++at) {
        // Lower numbers have had their turn as seeds, so a comb takes boxes drawn after its seed.
        if (*at <= seed || used[*at] || !continues_comb(s, boxes_[*at], end)) continue;
        const Candidate& c = boxes_[*at];
        const auto key = std::pair{total_order(c.x0), *at};
        // A row's first fitting box is its leftmost, so one per row is enough. Among the rows the
        // leftmost wins, and on a tie the lowest number.
        if (!best || key < std::pair{total_order(boxes_[*best].x0), *best}) best = *at;
        break;
      }
    }
    return best;
  }

 private:
  static std::int64_t row(float y) {
    return static_cast<std::int64_t>(
        std::clamp(std::floor(static_cast<double>(y) / 2), -1e15, 1e15));
  }
  const std::vector<Candidate>& boxes_;
  std::map<std::int64_t, std::vector<std::uint32_t>> rows_;
};

// Combs are taken first and mark their boxes as used; what remains becomes single boxes in a
// second pass.
void find_combs_and_boxes(const std::vector<Candidate>& boxes, std::uint64_t page,
                          NeighbourSearch search, std::vector<Field>& out) {
  std::vector<bool> used(boxes.size(), false);
  std::optional<CombIndex> index;
  if (search == NeighbourSearch::Indexed) index.emplace(boxes);
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    if (used[i]) continue;
    std::vector<std::uint32_t> chain{i};
    if (index) {
      while (auto next = index->next(i, boxes[chain.back()].x1, used)) chain.push_back(*next);
    } else {
      // The direct way: the unused later boxes in x order, walked once, with the comb's end moving
      // right whenever a box joins.
      std::vector<std::uint32_t> later;
      for (std::uint32_t k = i + 1; k < boxes.size(); ++k)
        if (!used[k]) later.push_back(k);
      std::stable_sort(later.begin(), later.end(), [&](std::uint32_t a, std::uint32_t b) {
        return total_order(boxes[a].x0) < total_order(boxes[b].x0);
      });
      for (std::uint32_t k : later)
        if (continues_comb(boxes[i], boxes[k], boxes[chain.back()].x1)) chain.push_back(k);
    }
    // One or two boxes are no comb. They stay unmarked, so a later seed may still take them, and
    // if none does they become separate boxes.
    if (chain.size() < 3) continue;
    for (std::uint32_t k : chain) used[k] = true;
    const Candidate& seed = boxes[i];
    const float h = seed.height();
    // Measured from the first box to the last with the gaps included, so the cell width is the
    // average pitch: three boxes of 20 with gaps of 5 make 70, or 23.3 per cell.
    const float width = boxes[chain.back()].x1 - seed.x0;
    Field comb = flat_field("c" + std::to_string(page) + "-" + std::to_string(i), FieldKind::Comb,
                            seed.x0, seed.y0, width, h);
    const auto cells = static_cast<std::uint32_t>(chain.size());
    comb.comb = std::pair{cells, width / static_cast<float>(cells)};
    comb.font_size = std::min(0.62f * h, 14.0f);
    comb.baseline = comb.y + (h - 0.72f * comb.font_size) / 2;
    out.push_back(std::move(comb));
  }
  for (std::uint32_t i = 0; i < boxes.size(); ++i) {
    if (used[i]) continue;
    const Candidate& b = boxes[i];
    const float h = b.height();
    Field box = flat_field("b" + std::to_string(page) + "-" + std::to_string(i), FieldKind::Box,
                           b.x0, b.y0, b.width(), h);
    // A box higher than 34 is treated as a place for several lines, with its first baseline 12.65
    // below the top. A lower one gets a single centred line sized by its height.
    if (h > 34) {
      box.font_size = 11;
      box.baseline = b.y1 - 1.15f * 11;
      box.multiline = true;
    } else {
      box.font_size = std::min(12.0f, std::max(7.0f, 0.55f * h));
      box.baseline = b.y0 + (h - 0.72f * box.font_size) / 2;
    }
    out.push_back(std::move(box));
  }
}

// [SECTION] Merging found fields with the form's own

int kind_rank(FieldKind kind) {
  // A lower rank is placed first when fields are merged, so it wins over a higher rank at the same
  // place.
  switch (kind) {
    case FieldKind::AcroText:
    case FieldKind::AcroCheckbox:
      return 0;
    case FieldKind::Comb:
      return 1;
    case FieldKind::Underscore:
    case FieldKind::DotLeader:
      return 2;
    case FieldKind::Box:
      return 3;
    case FieldKind::Rule:
      return 4;
  }
  return 5;
}

bool overlaps_real(const Field& f, const Field& a) {
  // The drawn field counts from its baseline, and the real one is widened by 4 above and below, so
  // a line drawn just under a widget is recognised as the same place.
  return f.x < a.x + a.width && f.x + f.width > a.x && f.baseline < a.y + a.height + 4 &&
         f.baseline + f.height > a.y - 4;
}

float area(const Bounds& b) { return b.width() * b.height(); }

bool clash(const Bounds& a, const Bounds& b) {
  const float w = std::min(a.max_x, b.max_x) - std::max(a.min_x, b.min_x);
  const float h = std::min(a.max_y, b.max_y) - std::max(a.min_y, b.min_y);
  // Compared with the smaller of the two, so a small field inside a large one clashes. If the
  // smaller area is 100, a shared area of 36 clashes and one of 35 does not.
  const float smaller = std::min(area(a), area(b));
  return w > 0 && h > 0 && smaller > 0 && w * h > 0.35f * smaller;
}

std::vector<Field> merge_and_remove_overlaps(const std::vector<Field>& real,
                                             std::vector<Field> flat, NeighbourSearch search) {
  std::vector<Field> working = real;
  {
    std::vector<Bounds> real_bounds;
    for (const Field& a : real)
      real_bounds.push_back({a.x, a.y - 4, a.x + a.width, a.y + a.height + 4});
    Grid grid(real_bounds, search);
    for (Field& f : flat) {
      bool overlaps = false;
      grid.visit({f.x, f.baseline, f.x + f.width, f.baseline + f.height}, [&](std::uint32_t id) {
        overlaps = overlaps_real(f, real[id]);
        return overlaps;
      });
      if (!overlaps) working.push_back(std::move(f));
    }
  }
  // The order decides who survives below: by rank, then larger areas first, and equals stay in
  // their earlier order.
  std::stable_sort(working.begin(), working.end(), [](const Field& a, const Field& b) {
    const int ra = kind_rank(a.kind), rb = kind_rank(b.kind);
    if (ra != rb) return ra < rb;
    return total_order(a.width * a.height) > total_order(b.width * b.height);
  });

  // Computed once in the final order, so reach, kept and working share one index and the grid's
  // ids fit all three.
  std::vector<Bounds> reach;
  for (const Field& f : working) reach.push_back(field_reach(f));
  // Every field is in the grid from the start; a search counts only the ones kept so far.
  Grid grid(reach, search);
  std::vector<bool> kept(working.size(), false);
  std::vector<Field> out;
  for (std::uint32_t i = 0; i < working.size(); ++i) {
    bool clashes = false;
    grid.visit(reach[i], [&](std::uint32_t id) {
      // A field does not clash with itself, because its kept mark is set after the search.
      clashes = kept[id] && clash(reach[i], reach[id]);
      return clashes;
    });
    if (clashes) continue;
    kept[i] = true;
    // The moved-from entry is not read again; later fields are compared through reach.
    out.push_back(std::move(working[i]));
  }
  return out;
}

void fit_row_neighbours(std::vector<Field>& fields) {
  // Rows are numbered by a third of the baseline, rounded: 100.6 and 103 both fall in row 34.
  auto row_key = [](const Field& f) { return std::round(static_cast<double>(f.baseline) / 3); };
  auto total = [](double v) {
    // The same ordering key as total_order, for the 64-bit row numbers.
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits < 0 ? bits ^ 0x7fffffffffffffff : bits;
  };
  std::stable_sort(fields.begin(), fields.end(), [&](const Field& a, const Field& b) {
    const auto ka = total(row_key(a)), kb = total(row_key(b));
    if (ka != kb) return ka < kb;
    return total_order(a.x) < total_order(b.x);
  });
  for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
    Field& a = fields[i];
    const Field& b = fields[i + 1];
    if (total(row_key(a)) != total(row_key(b))) continue;
    // Ends the left field 2 before its right neighbour: from x 50 with width 100 and a neighbour
    // at 120 it becomes 68 wide. The width may even turn negative when both start at the same x;
    // find_page_fields drops what became too narrow.
    if (a.x + a.width > b.x - 2) a.width = b.x - 2 - a.x;
  }
}

void limit_heights(std::vector<Field>& fields, NeighbourSearch search) {
  std::vector<Bounds> places;
  // Flat lines at the baselines, so each lies in a single grid row. Changing heights below does
  // not make them stale.
  for (const Field& f : fields) places.push_back({f.x, f.baseline, f.x + f.width, f.baseline});
  Grid grid(places, search);
  for (Field& f : fields) {
    // The form's own fields and the tall boxes keep the height they were given.
    if (f.acro_name || (f.kind == FieldKind::Box && f.height > 34)) continue;
    std::optional<float> lowest;
    grid.visit_upwards(
        f.x, f.x + f.width, f.baseline,
        [&](std::uint32_t id) {
          const Field& other = fields[id];
          // Looks for the nearest baseline strictly above this one among the fields that share
          // some of its width. The field itself fails the test, as its baseline is not above its
          // own.
          if (other.baseline > f.baseline && f.x + f.width > other.x &&
              other.x + other.width > f.x && (!lowest || other.baseline < *lowest))
            lowest = other.baseline;
        },
        [&] { return lowest.has_value(); });
    if (!lowest) continue;
    const float gap = *lowest - f.baseline - 2;
    // Leaves 2 free below the next baseline: 100 with 110 above gives 8, so a height of 11 shrinks
    // to 8. A gap under 6 still gives 6.
    if (gap > 0 && gap < f.height) f.height = std::max(gap, 6.0f);
  }
}

}  // namespace

// [SECTION] read_acro_fields, field_reach, find_page_fields

std::vector<PageField> read_acro_fields(QPDF& pdf) {
  std::vector<PageField> fields;
  std::vector<QPDFObjectHandle> pages;
  // Without a readable page tree there is nothing to go through, so the result is empty rather
  // than an exception.
  try {
    pages = pdf.getAllPages();
  } catch (const std::exception&) {
    return fields;
  }
  for (std::uint64_t p = 0; p < pages.size(); ++p) {
    // Failures are contained per page here and per widget below, so one damaged object costs just
    // its own part.
    try {
      QPDFObjectHandle page = resolved(pdf, pages[p]);
      if (!page.isDictionary()) continue;
      QPDFObjectHandle annots = resolved(pdf, page.getKey("/Annots"));
      if (!annots.isArray()) continue;
      const int count = annots.getArrayNItems();
      for (int k = 0; k < count; ++k) {
        try {
          QPDFObjectHandle widget = resolved(pdf, annots.getArrayItem(k));
          if (!widget.isDictionary()) continue;
          QPDFObjectHandle subtype = resolved(pdf, widget.getKey("/Subtype"));
          if (!subtype.isName() || subtype.getName() != "/Widget") continue;
          if (auto field = widget_field(pdf, widget, p, static_cast<std::size_t>(k)))
            fields.emplace_back(p, std::move(*field));
        } catch (const std::exception&) {
          // A widget that cannot be read is passed over; the others still count.
        }
      }
    } catch (const std::exception&) {
    }
  }
  return fields;
}

std::vector<PageField> read_acro_fields(const base::SharedBytes& bytes) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // qpdf reads this buffer in place, so the bytes must stay alive as long as pdf does; the
    // caller's shared pointer sees to that.
    pdf.processMemoryFile("form", reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return read_acro_fields(pdf);
  } catch (const std::exception&) {
    return {};
  }
}

Bounds field_reach(const Field& f) {
  switch (f.kind) {
    case FieldKind::Underscore:
    case FieldKind::DotLeader:
    case FieldKind::Rule: {
      // These kinds are placed by their baseline, with a quarter of the size below it for
      // descenders. At size 11 and baseline 100 the reach runs from 97.25 to 111.
      const float bottom = f.baseline - 0.25f * f.font_size;
      return {f.x, bottom, f.x + f.width, bottom + std::max(1.25f * f.font_size, 12.0f)};
    }
    case FieldKind::AcroText:
    case FieldKind::AcroCheckbox:
      if (f.height < kLeastWidgetReach) {
        // A thin widget is hard to hit: its reach grows about its middle.
        const float middle = f.y + f.height / 2;
        // A widget 2 high at y 100 has its middle at 101 and reaches from 96 to 106.
        return {f.x, middle - kLeastWidgetReach / 2, f.x + f.width, middle + kLeastWidgetReach / 2};
      }
      return {f.x, f.y, f.x + f.width, f.y + f.height};
    default:
      return {f.x, f.y, f.x + f.width, f.y + f.height};
  }
}

std::vector<Field> find_page_fields(const std::vector<Field>& real,
                                    const text::PageTextLayer& layer, std::uint64_t page_index,
                                    NeighbourSearch search) {
  // The drawn finds gather here: the text runs and rules directly, the boxes by way of the comb
  // search.
  std::vector<Field> flat;
  find_text_runs(layer.spans, page_index, flat);
  std::vector<Candidate> boxes = find_rules_and_boxes(layer, page_index, search, flat);
  find_combs_and_boxes(boxes, page_index, search, flat);

  std::vector<Field> fields = merge_and_remove_overlaps(real, std::move(flat), search);
  fit_row_neighbours(fields);
  limit_heights(fields, search);
  // Done after the narrowing in fit_row_neighbours, which may have left too little room to write.
  // Checkboxes need no such room and stay whatever their width.
  std::erase_if(fields,
                [](const Field& f) { return f.kind != FieldKind::AcroCheckbox && f.width < 18; });
  // Reading order: from the top of the page down, then from left to right.
  std::stable_sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) {
    const auto ba = total_order(a.baseline), bb = total_order(b.baseline);
    if (ba != bb) return ba > bb;
    return total_order(a.x) < total_order(b.x);
  });
  return fields;
}

}  // namespace pdfedit::forms
