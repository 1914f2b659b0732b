/*
 * Stores a typed value in a PDF's own form fields and draws it there. Widgets are grouped by full
 * field name, and the inherited /FT of a group's first widget decides the route: /Btn goes to
 * write_checkbox, the rest to write_text. Both put /V on the dictionaries that distinct_fields
 * picks, so kids of one parent share one value, and both change the widgets: /AS for a button, a
 * fresh /AP stream for text. The drawing is limited to WinAnsi Helvetica while /V holds the full
 * text, so /NeedAppearances is set when a character or a widget could not be drawn.
 */
#include "pdfedit/forms/form_values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/line_breaking.hpp"
#include "pdfedit/fonts/win_ansi.hpp"
#include "pdfedit/forms/field_tree.hpp"

namespace pdfedit::forms {
namespace {

constexpr fonts::MetricsFont kHelvetica = 0;
// Bit positions in /Ff count from 1, so 4096 is bit 13 and 262144 below is bit 19, which is read
// for choice fields alone.
constexpr long long kMultilineFlag = 4096;
constexpr long long kEditableChoiceFlag = 262144;

// Shortest text that reads back as the same float, never with an exponent.
std::string shortest_number(float value) {
  if (!std::isfinite(value)) return "0";
  // Also catches negative zero, which would otherwise come out as -0.
  if (value == 0) return "0";
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc{}) return "0";
  return std::string(buffer, end);
}

// Looks an indirect object up again by its number. The result still counts as indirect, which lets
// distinct_fields compare object numbers, and changing it changes the document's own object.
QPDFObjectHandle resolved(QPDF& pdf, QPDFObjectHandle object) {
  if (object.isIndirect()) return pdf.getObject(object.getObjGen());
  return object;
}

QPDFObjectHandle name_object(const std::string& name) {
  return QPDFObjectHandle::newName("/" + name);
}

// The dictionary that holds the field's value for this widget.
QPDFObjectHandle field_of(QPDF& pdf, QPDFObjectHandle widget) {
  // A widget with its own /T is field and widget in one dictionary. One without is a kid, and its
  // value belongs one level up, in the parent it shares with its siblings.
  if (widget.hasKey("/T")) return widget;
  QPDFObjectHandle parent = widget.getKey("/Parent");
  if (parent.isIndirect()) return resolved(pdf, parent);
  return widget;
}

// Merged forms can hold two fields of one full name; each keeps the value, not only the first.
std::vector<QPDFObjectHandle> distinct_fields(QPDF& pdf,
                                              const std::vector<QPDFObjectHandle>& widgets) {
  std::vector<QPDFObjectHandle> fields;
  std::set<QPDFObjGen> seen;
  for (const QPDFObjectHandle& widget : widgets) {
    QPDFObjectHandle field = field_of(pdf, widget);
    if (!field.isDictionary()) continue;
    // Three kids of parent 12 0 yield that parent once. A direct dictionary has no object number
    // to compare, so it is kept each time.
    if (field.isIndirect() && !seen.insert(field.getObjGen()).second) continue;
    fields.push_back(field);
  }
  return fields;
}

// Other readers then draw the value from `V` where our appearance could not show it.
void ask_readers_to_draw(QPDF& pdf) {
  QPDFObjectHandle form = resolved(pdf, pdf.getRoot().getKey("/AcroForm"));
  if (form.isDictionary()) form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
}

// The result tells whether the named state is drawn, and has_any whether there are states to
// choose from. A single stream as /N is not a dictionary and leaves has_any false.
bool has_normal_appearance(QPDF& pdf, QPDFObjectHandle widget, const std::string& name,
                           bool& has_any) {
  has_any = false;
  QPDFObjectHandle appearances = resolved(pdf, widget.getKey("/AP"));
  if (!appearances.isDictionary()) return false;
  QPDFObjectHandle normal = resolved(pdf, appearances.getKey("/N"));
  if (!normal.isDictionary()) return false;
  has_any = true;
  return normal.hasKey("/" + name);
}

void write_checkbox(QPDF& pdf, const std::vector<QPDFObjectHandle>& widgets,
                    const std::string& value) {
  // The first widget names the on-state for the whole group, so the list must not be empty;
  // write_form_field_values checks that. A value other than exactly "on" means off.
  const std::string on = checkbox_on_state_name(pdf, widgets.front()).value_or("Yes");
  const std::string state = value == "on" ? on : "Off";
  for (QPDFObjectHandle widget : widgets) {
    // A kid whose own appearances lack the on-state would draw nothing; it stays off.
    bool has_appearances = false;
    const bool has_state = has_normal_appearance(pdf, widget, state, has_appearances);
    // With the state Choice1, a kid that draws Choice1 is switched on and one that draws just
    // Choice2 gets Off. A kid without a dictionary of states takes the name as it is.
    const bool keeps_state = state == "Off" || has_state || !has_appearances;
    widget.replaceKey("/AS", name_object(keeps_state ? state : "Off"));
  }
  for (QPDFObjectHandle field : distinct_fields(pdf, widgets))
    field.replaceKey("/V", name_object(state));
}

bool lacks_win_ansi(std::string_view value) {
  for (char32_t c : base::utf8_code_points(value)) {
    // A typed question mark encodes to the same byte that marks a failure below, so it is passed
    // over first.
    if (c == U'?') continue;
    std::string one;
    base::append_utf8(one, c);
    if (fonts::encode_win_ansi(one) == "?") return true;
  }
  return false;
}

float number_or_zero(QPDFObjectHandle object) {
  if (object.isInteger()) return static_cast<float>(object.getIntValue());
  if (object.isReal()) return static_cast<float>(object.getNumericValue());
  return 0;
}

// A colour of /MK as a fill or stroke operator: one number is grey, three RGB, four CMYK; an
// empty array (transparent) or anything else draws nothing.
std::optional<std::string> colour_operator(QPDF& pdf, QPDFObjectHandle colour, bool stroke) {
  colour = resolved(pdf, colour);
  if (!colour.isArray()) return std::nullopt;
  const int count = colour.getArrayNItems();
  // [1 0 0] becomes 1 0 0 rg as a fill and 1 0 0 RG as a stroke. A count of 0, 2 or more than 4
  // has no operator and gives none.
  const char* op = count == 1 ? "g" : count == 3 ? "rg" : count == 4 ? "k" : nullptr;
  if (!op) return std::nullopt;
  std::string out;
  for (int i = 0; i < count; ++i) {
    QPDFObjectHandle item = resolved(pdf, colour.getArrayItem(i));
    if (!item.isNumber()) return std::nullopt;
    out += shortest_number(std::clamp(static_cast<float>(item.getNumericValue()), 0.0f, 1.0f));
    out += ' ';
  }
  std::string name = op;
  if (stroke)
    for (char& c : name) c = base::ascii_upper(c);
  return out + name;
}

// The field's own background and border (/MK /BG and /BC, the width and style of /BS or
// /Border), drawn under the value so that a filled field looks as it did.
std::string background_and_border(QPDF& pdf, QPDFObjectHandle widget, float w, float h) {
  QPDFObjectHandle look = resolved(pdf, widget.getKey("/MK"));
  if (!look.isDictionary()) return {};
  std::string out;
  // q and Q keep the fill colour from leaking into the border and the text that follow in the same
  // stream.
  if (auto fill = colour_operator(pdf, look.getKey("/BG"), false))
    out += "q " + *fill + " 0 0 " + shortest_number(w) + " " + shortest_number(h) + " re f Q ";
  auto stroke = colour_operator(pdf, look.getKey("/BC"), true);
  if (!stroke) return out;
  float width = 1;
  std::string dash;
  bool underline = false;
  QPDFObjectHandle style = resolved(pdf, widget.getKey("/BS"));
  QPDFObjectHandle border = resolved(pdf, widget.getKey("/Border"));
  // /BS wins over /Border when both are there; with neither, the border is 1 wide and solid.
  if (style.isDictionary()) {
    QPDFObjectHandle given = resolved(pdf, style.getKey("/W"));
    if (given.isNumber()) width = static_cast<float>(given.getNumericValue());
    QPDFObjectHandle kind = resolved(pdf, style.getKey("/S"));
    underline = kind.isNameAndEquals("/U");
    if (kind.isNameAndEquals("/D")) {
      dash = "[3] 0 d ";
      QPDFObjectHandle pattern = resolved(pdf, style.getKey("/D"));
      if (pattern.isArray() && pattern.getArrayNItems() > 0) {
        dash = "[";
        for (int i = 0; i < pattern.getArrayNItems() && i < 8; ++i) {
          QPDFObjectHandle step = resolved(pdf, pattern.getArrayItem(i));
          if (step.isNumber())
            dash += shortest_number(static_cast<float>(step.getNumericValue())) + " ";
        }
        dash += "] 0 d ";
      }
    }
  } else if (border.isArray() && border.getArrayNItems() >= 3) {
    QPDFObjectHandle given = resolved(pdf, border.getArrayItem(2));
    if (given.isNumber()) width = static_cast<float>(given.getNumericValue());
  }
  // A width of 0 means no border, but the w operator would take it as the thinnest line the device
  // can draw, so nothing may be written.
  if (!std::isfinite(width) || width <= 0) return out;
  // Half the shorter side is the limit, or the rectangle below could get a negative size. With w
  // 10, h 4 and width 6 the result is 2, and the path is 1 1 8 2 re.
  width = std::min({width, w / 2, h / 2});
  // A stroke is centred on its path, so the path is moved in by half the width to keep the whole
  // line inside the box.
  const float half = width / 2;
  out += "q " + *stroke + " " + shortest_number(width) + " w " + dash;
  if (underline)
    out += "0 " + shortest_number(half) + " m " + shortest_number(w) + " " + shortest_number(half) +
           " l S Q ";
  else
    out += shortest_number(half) + " " + shortest_number(half) + " " + shortest_number(w - width) +
           " " + shortest_number(h - width) + " re S Q ";
  return out;
}

std::string appearance_content(const std::string& value, bool multiline, float w, float h,
                               float font_size) {
  const float text_width = std::max(w - 4.0f, 4.0f);
  std::vector<std::pair<float, std::string>> lines;
  if (multiline) {
    // Baselines go down from the top: h 50 and size 10 give 38, 26, 14 and 2, and the next at -10
    // ends the loop, so at most four lines are drawn.
    float baseline = (h - 2.0f) - font_size;
    for (std::string& line : fonts::wrap_text(value, kHelvetica, 0, font_size, text_width)) {
      if (baseline < 0) break;
      lines.emplace_back(baseline, std::move(line));
      baseline -= font_size * 1.2f;
    }
  } else {
    std::string joined;
    for (const std::string& line : fonts::split_lines(value)) {
      if (!joined.empty()) joined += ' ';
      joined += line;
    }
    // 0.72 of the size stands for the height of the capitals, and the space left over is split
    // evenly: h 20 and size 10 put the baseline at (20 - 7.2) / 2 = 6.4.
    lines.emplace_back((h - 0.72f * font_size) * 0.5f,
                       fonts::truncate_to_width(joined, kHelvetica, 0, font_size, text_width));
  }
  // The /Tx mark brackets the part a reader replaces when the value is edited; the background goes
  // before it and so survives. The clip, 1 unit in from the edge, cuts off glyphs that reach
  // further.
  std::string out = "/Tx BMC q 1 1 ";
  out += shortest_number(w - 2.0f) + " " + shortest_number(h - 2.0f) + " re W n BT /Helv " +
         shortest_number(font_size) + " Tf 0 g ";
  for (const auto& [baseline, text] : lines) {
    // Tm sets the position outright, so no line depends on the one before. A hex string needs no
    // escaping of parentheses or backslashes.
    out += "1 0 0 1 2 " + shortest_number(baseline) + " Tm " +
           encoding::hex_string(fonts::encode_win_ansi(text)) + " Tj ";
  }
  out += "ET Q EMC";
  return out;
}

// The option's export value: the string itself, or the first of an [export display] pair.
std::optional<std::string> option_value(QPDF& pdf, QPDFObjectHandle option) {
  option = resolved(pdf, option);
  if (option.isArray() && option.getArrayNItems() >= 1)
    option = resolved(pdf, option.getArrayItem(0));
  if (!option.isString()) return std::nullopt;
  return encoding::decode_text_string(option);
}

// A choice field's /I lists the selected options by place; readers that draw the field from
// it would show the old choice beside the new value, so it names the value's option or goes.
void select_matching_option(QPDF& pdf, QPDFObjectHandle field, const std::string& value) {
  if (!field.hasKey("/I")) return;
  QPDFObjectHandle options = resolved(pdf, field.getKey("/Opt"));
  if (!options.isArray()) {
    if (auto inherited = inherited_field_attribute(pdf, field, "/Opt"))
      options = resolved(pdf, *inherited);
  }
  if (options.isArray()) {
    const int count = options.getArrayNItems();
    for (int i = 0; i < count; ++i) {
      // With options A, B, C and value B, /I becomes [1]. An option that yields no string equals
      // no value but still counts as a place.
      if (option_value(pdf, options.getArrayItem(i)) != value) continue;
      QPDFObjectHandle selected = QPDFObjectHandle::newArray();
      selected.appendItem(QPDFObjectHandle::newInteger(i));
      field.replaceKey("/I", selected);
      return;
    }
  }
  field.removeKey("/I");
}

// What a choice field takes for the typed words: the export value of the option they name (by
// its value or its shown text, as typed or in another case), the words themselves where the
// field takes words of the user's own, and none where it offers only its options: readers show
// such a field empty.
std::optional<std::string> choice_value(QPDF& pdf, QPDFObjectHandle widget,
                                        const std::string& typed) {
  std::optional<QPDFObjectHandle> options = inherited_field_attribute(pdf, widget, "/Opt");
  if (!options || !options->isArray() || options->getArrayNItems() == 0) return typed;
  const std::string_view wanted = base::trim_ascii(typed);
  // Holds the first match that differs in case or outer spaces. The search goes on, because a
  // later exact match wins: typed Yes picks Yes even if yes comes before it.
  std::optional<std::string> loose;
  for (QPDFObjectHandle option : options->aitems()) {
    option = resolved(pdf, option);
    const std::optional<std::string> value = option_value(pdf, option);
    if (!value) continue;
    std::optional<std::string> shown = value;
    if (option.isArray() && option.getArrayNItems() >= 2) {
      QPDFObjectHandle text = resolved(pdf, option.getArrayItem(1));
      if (text.isString()) shown = encoding::decode_text_string(text);
    }
    // For the pair [NL Netherlands], typed netherlands matches the shown text and returns NL, so
    // /V gets the export value whichever of the two was typed.
    for (const std::optional<std::string>& name : {value, shown}) {
      if (!name) continue;
      if (*name == typed) return value;
      if (!loose && base::equal_ignoring_ascii_case(base::trim_ascii(*name), wanted)) loose = value;
    }
  }
  if (loose) return loose;
  auto flags = inherited_field_attribute(pdf, widget, "/Ff");
  if (flags && flags->isInteger() && (flags->getIntValue() & kEditableChoiceFlag) != 0)
    return typed;
  return std::nullopt;
}

void write_text(QPDF& pdf, const std::vector<QPDFObjectHandle>& widgets, const std::string& typed,
                float font_size) {
  auto type = inherited_field_attribute(pdf, widgets.front(), "/FT");
  const bool choice = type && type->isName() && type->getName() == "/Ch";
  // Words that are none of a choice field's options leave it as it was.
  const std::optional<std::string> taken =
      choice ? choice_value(pdf, widgets.front(), typed) : typed;
  if (!taken) return;
  const std::string& value = *taken;
  for (QPDFObjectHandle field : distinct_fields(pdf, widgets)) {
    field.replaceKey("/V", encoding::utf16_text_string(value));
    if (choice) select_matching_option(pdf, field, value);
  }
  auto flags = inherited_field_attribute(pdf, widgets.front(), "/Ff");
  const bool multiline =
      flags && flags->isInteger() && (flags->getIntValue() & kMultilineFlag) != 0;

  QPDFObjectHandle font = QPDFObjectHandle::newDictionary();
  font.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
  font.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
  font.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
  font.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
  font = pdf.makeIndirectObject(font);

  bool every_widget_drawn = !lacks_win_ansi(value);
  for (QPDFObjectHandle widget : widgets) {
    QPDFObjectHandle rect = resolved(pdf, widget.getKey("/Rect"));
    if (!rect.isArray() || rect.getArrayNItems() < 4) {
      every_widget_drawn = false;
      continue;
    }
    float c[4];
    for (int i = 0; i < 4; ++i) c[i] = number_or_zero(resolved(pdf, rect.getArrayItem(i)));
    const float w = std::abs(c[2] - c[0]);
    const float h = std::abs(c[3] - c[1]);

    // A field sized to its value keeps a long value whole on its line, smaller.
    float size = font_size;
    // A font size of 0 from appearance_font_size marks a field that is sized to its value. The
    // minimum keeps the text from growing past the size the caller asked for.
    if (!multiline && appearance_font_size(pdf, widget) == 0.0f)
      size = std::min(size, auto_font_size(pdf, widget, w, h, false, value));
    QPDFObjectHandle stream =
        QPDFObjectHandle::newStream(&pdf, background_and_border(pdf, widget, w, h) +
                                              appearance_content(value, multiline, w, h, size));
    QPDFObjectHandle dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    // The box starts at 0 0 and has the size of /Rect, so a reader places the drawing on the page
    // unscaled.
    QPDFObjectHandle bbox = QPDFObjectHandle::newArray();
    bbox.appendItem(QPDFObjectHandle::newInteger(0));
    bbox.appendItem(QPDFObjectHandle::newInteger(0));
    bbox.appendItem(QPDFObjectHandle::newReal(shortest_number(w)));
    bbox.appendItem(QPDFObjectHandle::newReal(shortest_number(h)));
    dict.replaceKey("/BBox", bbox);
    QPDFObjectHandle fonts_used = QPDFObjectHandle::newDictionary();
    fonts_used.replaceKey("/Helv", font);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts_used);
    dict.replaceKey("/Resources", resources);

    // The whole /AP is replaced, since an old /D or /R appearance would show the former value on
    // press or hover.
    QPDFObjectHandle appearances = QPDFObjectHandle::newDictionary();
    appearances.replaceKey("/N", stream);
    widget.replaceKey("/AP", appearances);
  }
  if (!every_widget_drawn) ask_readers_to_draw(pdf);
}

}  // namespace

// The handles stay tied to the document's objects, so one index serves many writes. It has to be
// built again once annotations are added, removed or renamed.
FormWidgets index_form_widgets(QPDF& pdf) {
  FormWidgets index;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    if (!page.isDictionary()) continue;
    QPDFObjectHandle annots = resolved(pdf, page.getKey("/Annots"));
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle element : annots.aitems()) {
      if (!element.isIndirect()) continue;
      QPDFObjectHandle annotation = resolved(pdf, element);
      if (!annotation.isDictionary()) continue;
      // Kids of one field and separate fields with the same full name land in one list, which is
      // how a single call fills them together.
      index[full_field_name(pdf, annotation)].push_back(annotation);
    }
  }
  return index;
}

bool write_form_field_values(QPDF& pdf, const FormWidgets& index, const std::string& full_name,
                             const std::string& value, float font_size) {
  const auto found = index.find(full_name);
  // Both writers read the first widget without a check, so an empty list must stop here.
  if (found == index.end() || found->second.empty()) return false;
  const std::vector<QPDFObjectHandle>& widgets = found->second;
  auto type = inherited_field_attribute(pdf, widgets.front(), "/FT");
  if (type && type->isName() && type->getName() == "/Btn") {
    write_checkbox(pdf, widgets, value);
  } else {
    write_text(pdf, widgets, value, font_size);
  }
  // True means that the name was found. It is also the answer when a choice field refused the
  // typed words, so the caller does not draw them on the page instead.
  return true;
}

bool write_form_field_values(QPDF& pdf, const std::string& full_name, const std::string& value,
                             float font_size) {
  return write_form_field_values(pdf, index_form_widgets(pdf), full_name, value, font_size);
}

}  // namespace pdfedit::forms
