/*
 * Writes a text box as JSON and reads it back from a content stream's dictionary. Reading goes
 * from the stream's entry to decoded text, to a checked record, and from there to an editable box.
 * Faults in required members reject the whole description, while optional ones fall back to
 * defaults. Font families travel by name, so those not registered when reading are replaced and
 * listed in the record.
 */
#include "pdfedit/textbox/description.hpp"

#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/bounded_json.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/font_registry.hpp"

namespace pdfedit::textbox {

namespace {

using nlohmann::json;

// Widened so that the shortest form that reads back is that of the 64-bit value; nlohmann
// writes a whole number with ".0" and a value that is not finite as null.
json number(float value) { return json(static_cast<double>(value)); }

const char* align_name(TextAlign align) {
  switch (align) {
    case TextAlign::Centre:
      return "centre";
    case TextAlign::Right:
      return "right";
    case TextAlign::Justify:
      return "justify";
    case TextAlign::Left:
      break;
  }
  return "left";
}

// The three standard names are matched before the registry is asked. An unknown name is noted once
// in `missing` and drawn as Helvetica, so a box with a lost font still opens.
FontChoice family_by_name(const std::string& name, std::vector<std::string>& missing) {
  if (name == "Helvetica") return Helvetica{};
  if (name == "Times") return Times{};
  if (name == "Courier") return Courier{};
  // With no faces given this only finds a family already registered under the name.
  if (auto found = fonts::register_font_family(name, {})) return Embedded{*found};
  if (std::find(missing.begin(), missing.end(), name) == missing.end()) missing.push_back(name);
  return Helvetica{};
}

// Whole numbers count too; a missing member, a null or a number written as a string gives none.
std::optional<float> number_of(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return static_cast<float>(found->get<double>());
}

bool is_true(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

std::string font_display_name(const FontChoice& font) {
  if (std::holds_alternative<Helvetica>(font)) return "Helvetica";
  if (std::holds_alternative<Times>(font)) return "Times";
  if (std::holds_alternative<Courier>(font)) return "Courier";
  // The three standard fonts are ruled out above, so the choice must hold an `Embedded` here;
  // `std::get` throws for anything else.
  return fonts::family_name(std::get<Embedded>(font).index);
}

std::string write_text_box_description(std::uint64_t id, float x, float y, const TextBox& box) {
  json runs = json::array();
  for (const auto& run : box.runs) {
    json item = {{"text", run.text},
                 {"bold", run.bold},
                 {"italic", run.italic},
                 {"underline", run.underline}};
    // Family and size are written only where the run sets its own; when read back, an absent
    // member leaves the run to follow the box.
    if (run.family) item["family"] = font_display_name(*run.family);
    if (run.size) item["size"] = number(*run.size);
    runs.push_back(std::move(item));
  }
  // json keeps its members in byte order of their names, which the format asks for.
  json description = {
      {"v", 1},
      {"id", "desktop-" + std::to_string(id)},
      {"x", number(x)},
      {"y", number(y)},
      {"fontSize", number(box.font_size)},
      {"family", font_display_name(box.family)},
      {"color", {number(box.color[0]), number(box.color[1]), number(box.color[2])}},
      {"runs", std::move(runs)},
      {"align", align_name(box.align)},
  };
  // Left out when 0, which is also what the parser assumes for a missing rotation.
  if (box.rotation != 0) description["rotation"] = number(box.rotation);
  // Invalid UTF-8 in a run or family name becomes U+FFFD; the default handler would throw instead.
  return description.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<TextBoxRecord> parse_text_box_description(std::string_view text) {
  const std::optional<json> read = base::parse_bounded_json(text);
  if (!read || !read->is_object()) return std::nullopt;
  const json& value = *read;

  const auto version = value.find("v");
  // Only the integer 1 passes; 1.0 is stored as a float and is refused.
  if (version == value.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1)
    return std::nullopt;

  TextBoxRecord record;
  const auto color = value.find("color");
  // Components past the third are ignored; fewer than three, or one that is not a number, reject
  // the description.
  if (color == value.end() || !color->is_array() || color->size() < 3) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!(*color)[i].is_number()) return std::nullopt;
    record.color[i] = static_cast<float>((*color)[i].get<double>());
  }

  const auto runs = value.find("runs");
  if (runs == value.end() || !runs->is_array()) return std::nullopt;
  // One run without string text rejects the whole description rather than losing words silently.
  // Run families are resolved before the box's own, which sets the order of `missing_families`.
  for (const auto& item : *runs) {
    if (!item.is_object()) return std::nullopt;
    const auto run_text = item.find("text");
    if (run_text == item.end() || !run_text->is_string()) return std::nullopt;
    TextRun run;
    run.text = run_text->get<std::string>();
    run.bold = is_true(item, "bold");
    run.italic = is_true(item, "italic");
    run.underline = is_true(item, "underline");
    run.size = number_of(item, "size");
    const auto family = item.find("family");
    if (family != item.end() && family->is_string())
      run.family = family_by_name(family->get<std::string>(), record.missing_families);
    record.runs.push_back(std::move(run));
  }

  // A box without a family name gets Helvetica, and nothing is listed as missing.
  const auto family = value.find("family");
  record.family = family != value.end() && family->is_string()
                      ? family_by_name(family->get<std::string>(), record.missing_families)
                      : FontChoice{Helvetica{}};

  const auto align = value.find("align");
  if (align != value.end() && align->is_string()) {
    const auto& name = align->get_ref<const std::string&>();
    // Any other name leaves the record's default, left.
    if (name == "right") record.align = TextAlign::Right;
    if (name == "centre") record.align = TextAlign::Centre;
    if (name == "justify") record.align = TextAlign::Justify;
  }

  const auto x = number_of(value, "x"), y = number_of(value, "y");
  const auto size = number_of(value, "fontSize");
  // Position and size have no default. A value that was not finite was written as null, so it
  // fails here too.
  if (!x || !y || !size) return std::nullopt;
  record.x = *x;
  record.y = *y;
  record.font_size = *size;
  record.rotation = number_of(value, "rotation").value_or(0);
  return record;
}

std::optional<TextBoxRecord> read_text_box_description(QPDFObjectHandle stream) {
  // Exceptions from reading the object, decoding or parsing count as no description, so one
  // damaged stream does not stop the caller.
  try {
    if (!stream.isStream()) return std::nullopt;
    auto dict = stream.getDict();
    if (!dict.hasKey(description_key)) return std::nullopt;
    const auto text = encoding::decode_text_string(dict.getKey(description_key));
    if (!text) return std::nullopt;
    return parse_text_box_description(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The position and the missing families have no place in the box; a caller that needs them takes
// them from the record.
TextBox text_box_from_record(const TextBoxRecord& record) {
  TextBox box;
  box.runs = record.runs;
  box.font_size = record.font_size;
  box.family = record.family;
  box.color = record.color;
  box.align = record.align;
  box.rotation = record.rotation;
  return box;
}

}  // namespace pdfedit::textbox
