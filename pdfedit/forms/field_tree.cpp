#include "pdfedit/forms/field_tree.hpp"

#include <vector>

#include <qpdf/QPDF.hh>

#include "pdfedit/encoding/pdf_strings.hpp"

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
  for (int visited = 0; at && at->isDictionary() && visited < kFieldChainLimit; ++visited) {
    if (at->hasKey("/T")) {
      if (auto part = encoding::decode_text_string(resolved(pdf, at->getKey("/T"))))
        parts.push_back(std::move(*part));
    }
    at = parent_of(pdf, *at);
  }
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

std::optional<std::string> checkbox_on_state_name(QPDF& pdf, QPDFObjectHandle widget) {
  widget = resolved(pdf, widget);
  if (!widget.isDictionary()) return std::nullopt;
  QPDFObjectHandle appearances = resolved(pdf, widget.getKey("/AP"));
  if (!appearances.isDictionary()) return std::nullopt;
  QPDFObjectHandle normal = resolved(pdf, appearances.getKey("/N"));
  if (!normal.isDictionary()) return std::nullopt;
  // qpdf keeps keys sorted, not in stored order; a check box has one on-state, so the first
  // other name is the same either way.
  for (const std::string& key : normal.getKeys()) {
    if (key != "/Off") return key.substr(1);
  }
  return std::nullopt;
}

}  // namespace pdfedit::forms
