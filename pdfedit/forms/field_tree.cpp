/*
 * Answers questions about form fields by walking from a widget's dictionary up its `Parent` links.
 * One walk gathers names and another stops at the first dictionary that holds a key; the font size
 * lookup builds on the second, then turns to the form-wide default. Sizing by box and reading the
 * check box state look at the widget's own entries alone. No state is kept between calls, and
 * links are resolved through the `QPDF` passed in.
 */
#include "pdfedit/forms/field_tree.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"

namespace pdfedit::forms {
namespace {

// A reference that does not resolve comes back as null, so it reads as absent.
QPDFObjectHandle resolved(QPDF& pdf, QPDFObjectHandle object) {
  if (object.isIndirect()) return pdf.getObject(object.getObjGen());
  return object;
}

// The next dictionary up the chain, or nothing when `Parent` is missing or not a dictionary.
std::optional<QPDFObjectHandle> parent_of(QPDF& pdf, QPDFObjectHandle dictionary) {
  if (!dictionary.hasKey("/Parent")) return std::nullopt;
  QPDFObjectHandle parent = resolved(pdf, dictionary.getKey("/Parent"));
  if (!parent.isDictionary()) return std::nullopt;
  return parent;
}

}  // namespace

std::string full_field_name(QPDF& pdf, QPDFObjectHandle dictionary) {
  std::vector<std::string> parts;
  std::optional<QPDFObjectHandle> at = resolved(pdf, dictionary);
  // The count is what ends a cyclic `Parent` chain, since visited dictionaries are not remembered.
  for (int visited = 0; at && at->isDictionary() && visited < kFieldChainLimit; ++visited) {
    if (at->hasKey("/T")) {
      if (auto part = encoding::decode_text_string(resolved(pdf, at->getKey("/T"))))
        parts.push_back(std::move(*part));
    }
    at = parent_of(pdf, *at);
  }
  // Parts were gathered from the widget upwards, so they are joined in reverse: "Name", "Client"
  // becomes "Client.Name".
  std::string name;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    if (part != parts.rbegin()) name += '.';
    name += *part;
  }
  return name;
}

std::optional<QPDFObjectHandle> inherited_field_attribute(QPDF& pdf, QPDFObjectHandle dictionary,
                                                          const std::string& key) {
  std::optional<QPDFObjectHandle> at = resolved(pdf, dictionary);
  for (int visited = 0; at && at->isDictionary() && visited < kFieldChainLimit; ++visited) {
    if (at->hasKey(key)) {
      QPDFObjectHandle value = resolved(pdf, at->getKey(key));
      if (value.isNull()) return std::nullopt;
      return value.shallowCopy();
    }
    at = parent_of(pdf, *at);
  }
  return std::nullopt;
}

std::optional<float> appearance_font_size(QPDF& pdf, QPDFObjectHandle widget) {
  std::optional<QPDFObjectHandle> da = inherited_field_attribute(pdf, widget, "/DA");
  // A `/DA` of the wrong type in the chain also falls through to the form's.
  if (!da || !da->isString()) {
    QPDFObjectHandle form = resolved(pdf, pdf.getRoot().getKey("/AcroForm"));
    if (form.isDictionary()) da = resolved(pdf, form.getKey("/DA"));
  }
  if (!da || !da->isString()) return std::nullopt;
  // The operand before the last "Tf": "/Helv 0 Tf 0 g".
  const std::string text = da->getStringValue();
  std::istringstream words(text);
  std::vector<std::string> tokens;
  for (std::string word; words >> word;) tokens.push_back(word);
  // Searching backwards makes the last "Tf" win. Stopping at index 1 keeps `i - 1` valid, so a
  // leading "Tf" without an operand is passed over.
  for (std::size_t i = tokens.size(); i-- > 1;) {
    if (tokens[i] != "Tf") continue;
    char* end = nullptr;
    const float size = std::strtof(tokens[i - 1].c_str(), &end);
    // The whole token must be a number: "12pt" gives no size, and no earlier "Tf" is tried.
    if (end == tokens[i - 1].c_str() || *end != '\0' || !std::isfinite(size) || size < 0)
      return std::nullopt;
    return size;
  }
  return std::nullopt;
}

float auto_font_size(QPDF& pdf, QPDFObjectHandle widget, float width, float height, bool multiline,
                     std::string_view value) {
  constexpr float kSmallest = 4;
  float border = 0;
  QPDFObjectHandle style = resolved(pdf, widget.getKey("/BS"));
  QPDFObjectHandle look = resolved(pdf, widget.getKey("/MK"));
  // A `/W` that is not a number leaves the border at 0; `/BC` counts only when `/W` is absent.
  if (style.isDictionary() && style.hasKey("/W")) {
    QPDFObjectHandle w = resolved(pdf, style.getKey("/W"));
    if (w.isNumber()) border = static_cast<float>(w.getNumericValue());
  } else if (look.isDictionary() && look.hasKey("/BC")) {
    border = 1;
  }
  // At most a quarter of the height goes to each border, so half stays inside: height 20 with `/W`
  // 8 gives border 5 and inside 10. `height` must not be negative, or the clamp bounds cross.
  border = std::clamp(border, 0.0f, height / 4);
  const float inside = height - 2 * border;
  if (multiline) return std::max(kSmallest, std::min(12.0f, inside));
  float size = std::max(kSmallest, inside);
  const float across = fonts::text_width(0, 0, value, 1);
  // `across` serves as width per point of size: width 100, border 1 and `across` 10 allow 9.4.
  if (across > 0) size = std::min(size, (width - 2 * border - 4) / across);
  // The floor is applied again because a narrow field can push the fit below 4, even below zero;
  // such a value may then be wider than the field.
  return std::max(kSmallest, size);
}

std::optional<std::string> checkbox_on_state_name(QPDF& pdf, QPDFObjectHandle widget) {
  widget = resolved(pdf, widget);
  if (!widget.isDictionary()) return std::nullopt;
  QPDFObjectHandle appearances = resolved(pdf, widget.getKey("/AP"));
  if (!appearances.isDictionary()) return std::nullopt;
  QPDFObjectHandle normal = resolved(pdf, appearances.getKey("/N"));
  // A stream here is a single appearance without named states, so it yields nothing.
  if (!normal.isDictionary()) return std::nullopt;
  // qpdf keeps keys sorted, not in stored order; a check box has one on-state, so the first
  // other name is the same either way.
  for (const std::string& key : normal.getKeys()) {
    if (key != "/Off") return key.substr(1);
  }
  return std::nullopt;
}

}  // namespace pdfedit::forms
