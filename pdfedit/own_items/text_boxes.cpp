/*
 * Takes the text boxes off the end of each page's /Contents and returns their records. The entries
 * are walked from the last one backwards, and each must be a stream whose dictionary carries a
 * description that passes the limits on size, nesting and values. The first entry that fails ends
 * the walk for that page. Pages are changed in place, but the streams themselves stay in the
 * document as objects.
 */
#include "pdfedit/own_items/text_boxes.hpp"

#include <qpdf/QPDF.hh>

#include <cmath>

#include "pdfedit/encoding/pdf_strings.hpp"

namespace pdfedit::own_items {
namespace {

// Deepest nesting of arrays and objects, strings skipped; stops counting past `limit`.
int nesting_depth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // A backslash covers just the next character: \" stays inside the string, while the quote in
      // \\" ends it.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // With a limit of 8, the ninth open bracket returns 9 at once, which the caller sees as too
      // deep.
      if (deepest > limit) return deepest;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

bool sane_size(float size) { return std::isfinite(size) && size > 0 && size <= max_font_size; }

bool sane_values(const textbox::TextBoxRecord& box) {
  if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.rotation)) return false;
  if (!sane_size(box.font_size)) return false;
  for (float c : box.color)
    if (!std::isfinite(c)) return false;
  for (const TextRun& run : box.runs)
    if (run.size && !sane_size(*run.size)) return false;
  return true;
}

std::vector<QPDFObjectHandle> contents_entries(QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isArray()) return contents.getArrayAsVector();
  // A lone stream counts as a list of one entry.
  if (contents.isIndirect()) return {contents};
  return {};
}

std::optional<textbox::TextBoxRecord> read_entry(QPDFObjectHandle entry) {
  if (!entry.isIndirect() || !entry.isStream()) return std::nullopt;
  QPDFObjectHandle value = entry.getDict().getKey(textbox::description_key);
  if (!value.isString()) return std::nullopt;
  // Checked before decoding: UTF-16 needs at most two bytes for each byte of UTF-8, plus a
  // two-byte mark, so a longer string cannot hold a text within the limit.
  if (value.getStringValue().size() > 2 * max_description_bytes + 2) return std::nullopt;
  auto text = encoding::decode_text_string(value);
  if (!text) return std::nullopt;
  return read_checked_description(*text);
}

}  // namespace

std::optional<textbox::TextBoxRecord> read_checked_description(std::string_view text) {
  if (text.size() > max_description_bytes) return std::nullopt;
  // Nesting is measured before parsing, so the parser is not handed deeper text.
  if (nesting_depth(text, max_description_depth) > max_description_depth) return std::nullopt;
  auto box = textbox::parse_text_box_description(text);
  if (!box || !sane_values(*box)) return std::nullopt;
  return box;
}

std::vector<ReopenedTextBox> read_text_boxes(QPDF& pdf) {
  const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
  return read_text_boxes(pages, std::vector<bool>(pages.size(), true));
}

std::vector<ReopenedTextBox> read_text_boxes(const std::vector<QPDFObjectHandle>& given,
                                             const std::vector<bool>& look) {
  std::vector<ReopenedTextBox> boxes;
  // The copied handles still refer to the document's own pages, so replacing a key below changes
  // the document.
  std::vector<QPDFObjectHandle> pages = given;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (!look[p] || !pages[p].isDictionary()) continue;
    // The writer puts boxes last, over everything else the page draws. A box something else is
    // drawn over is left where it is: written again, it would cover what covered it.
    const std::vector<QPDFObjectHandle> entries = contents_entries(pages[p]);
    std::vector<textbox::TextBoxRecord> last;
    std::size_t first = entries.size();
    // For entries A, B, box 1, box 2, `first` goes from 4 to 2 and `last` holds box 2, box 1; the
    // reversed loop below restores their order, and A and B are kept.
    for (; first > 0; --first) {
      auto box = read_entry(entries[first - 1]);
      if (!box) break;
      last.push_back(std::move(*box));
    }
    // A page without boxes keeps its /Contents object untouched, so a comparison by identity finds
    // it unchanged.
    if (last.empty()) continue;
    for (auto box = last.rbegin(); box != last.rend(); ++box) boxes.push_back({p, std::move(*box)});
    // A new array is set rather than the old one edited, since an array held by reference may be
    // shared with other pages. It is empty when every entry was a box.
    pages[p].replaceKey(
        "/Contents", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>(
                         entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(first))));
  }
  return boxes;
}

}  // namespace pdfedit::own_items
