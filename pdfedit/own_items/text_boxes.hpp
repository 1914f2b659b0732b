#pragma once

// The program's own text boxes: content streams of a page that carry a box description, read
// back and taken out of the page's /Contents.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pdfedit/textbox/description.hpp"

class QPDF;
class QPDFObjectHandle;

namespace pdfedit::own_items {

struct ReopenedTextBox {
  std::uint64_t page = 0;  // 0-based position in the file's page list
  textbox::TextBoxRecord box;
  bool operator==(const ReopenedTextBox&) const = default;
};

// The longest description read, in bytes of its text, and how deep its arrays and objects may
// nest; a file is outside input.
inline constexpr std::size_t max_description_bytes = 1 << 20;
inline constexpr int max_description_depth = 8;
inline constexpr float max_font_size = 1000;

// The description a stream's text gives, or none when the text is no description of ours or
// holds values no box can have.
std::optional<textbox::TextBoxRecord> read_checked_description(std::string_view text);

// Changes `pdf` in place. In page order, then /Contents order. May throw qpdf's exceptions.
std::vector<ReopenedTextBox> read_text_boxes(QPDF& pdf);
// The same over `pages`, the document's pages in order, looking only at those `look` marks.
std::vector<ReopenedTextBox> read_text_boxes(const std::vector<QPDFObjectHandle>& pages,
                                             const std::vector<bool>& look);

}  // namespace pdfedit::own_items
