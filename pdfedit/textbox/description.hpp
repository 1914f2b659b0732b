#pragma once

// The JSON description stored beside a text box's drawing, from which a saved file's box is
// made editable again when the file is opened.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/model/mark.hpp"

class QPDFObjectHandle;

namespace pdfedit::textbox {

// The dictionary entry of a content stream that holds a text box.
inline constexpr const char* description_key = "/CorvelTextBox";

// "Helvetica", "Times", "Courier", or the registered family's name ("Font" when unknown).
std::string font_display_name(const FontChoice& font);

// A text box as its description gives it back.
struct TextBoxRecord {
  float x = 0;
  float y = 0;
  float font_size = 0;
  FontChoice family;
  Color color{};
  TextAlign align = TextAlign::Left;
  float rotation = 0;
  std::vector<TextRun> runs;
  std::vector<std::string> missing_families;  // each once, in order of first mention
  bool operator==(const TextBoxRecord&) const = default;
};

// Compact JSON with members in byte order of their names; `id` is the mark's.
std::string write_text_box_description(std::uint64_t id, float x, float y, const TextBox& box);

// None when the text is not a description this program wrote.
std::optional<TextBoxRecord> parse_text_box_description(std::string_view text);

// None when the stream carries no readable description: it is then ordinary page drawing.
std::optional<TextBoxRecord> read_text_box_description(QPDFObjectHandle stream);

// The editable box a record describes; never flat.
TextBox text_box_from_record(const TextBoxRecord& record);

}  // namespace pdfedit::textbox
