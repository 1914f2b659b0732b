/*
 * Wraps MuPDF objects in reference-counted handles that answer the questions qpdf's handles
 * answer. A handle holds the value as found, which tells its identity, and what that resolves to,
 * which tells its type and content. Going down through a dictionary or array makes a new handle
 * for the child, so references are resolved one level at a time. The starting handles are a
 * document's pages, made from qpdf's object numbers. Handles keep a bare context pointer and must
 * be gone before the document closes.
 */
#include "pdfedit/own_items/shown_objects.hpp"

#include <stdexcept>
#include <utility>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "pdfedit/mupdf/document.hpp"

namespace pdfedit::own_items {

// `found` is only borrowed: the handle takes references of its own. A null pointer, which MuPDF
// gives for a missing key, counts as direct and ends up as a null handle.
ShownObject::ShownObject(fz_context* ctx, pdf_obj* found)
    : ctx_(ctx), found_(pdf_keep_obj(ctx, found)) {
  if (!pdf_is_indirect(ctx, found)) {
    resolved_ = pdf_keep_obj(ctx, found);
    return;
  }
  // The failure is only noted inside MuPDF's jump-based block and thrown after it, since a C++
  // exception must not leave that block.
  bool failed = false;
  // MuPDF takes an object it cannot load for none, with a warning; other errors jump.
  fz_try(ctx) { resolved_ = pdf_keep_obj(ctx, pdf_resolve_indirect_chain(ctx, found)); }
  fz_catch(ctx) { failed = true; }
  // The destructor does not run when a constructor throws, so the reference already taken is
  // dropped here.
  if (failed) {
    pdf_drop_obj(ctx, found_);
    throw std::runtime_error("MuPDF could not resolve an object");
  }
}

ShownObject::ShownObject(const ShownObject& other)
    : ctx_(other.ctx_),
      found_(pdf_keep_obj(other.ctx_, other.found_)),
      resolved_(pdf_keep_obj(other.ctx_, other.resolved_)) {}

ShownObject& ShownObject::operator=(const ShownObject& other) {
  if (this == &other) return *this;
  // After the swaps, `copy` holds the old references and its destructor drops them.
  ShownObject copy(other);
  std::swap(ctx_, copy.ctx_);
  std::swap(found_, copy.found_);
  std::swap(resolved_, copy.resolved_);
  return *this;
}

ShownObject::~ShownObject() {
  if (!ctx_) return;
  pdf_drop_obj(ctx_, resolved_);
  pdf_drop_obj(ctx_, found_);
}

bool ShownObject::isIndirect() const { return pdf_is_indirect(ctx_, found_) != 0; }

QPDFObjGen ShownObject::getObjGen() const {
  // A direct value has no number and gives 0 0. For a chain of references, the number is that of
  // the first one.
  if (!isIndirect()) return {};
  return QPDFObjGen(pdf_to_num(ctx_, found_), pdf_to_gen(ctx_, found_));
}

bool ShownObject::isNull() const { return !resolved_ || pdf_is_null(ctx_, resolved_); }
bool ShownObject::isBool() const { return pdf_is_bool(ctx_, resolved_) != 0; }
bool ShownObject::isInteger() const { return pdf_is_int(ctx_, resolved_) != 0; }
bool ShownObject::isNumber() const { return pdf_is_number(ctx_, resolved_) != 0; }
bool ShownObject::isName() const { return pdf_is_name(ctx_, resolved_) != 0; }
bool ShownObject::isString() const { return pdf_is_string(ctx_, resolved_) != 0; }
bool ShownObject::isArray() const { return pdf_is_array(ctx_, resolved_) != 0; }
bool ShownObject::isDictionary() const { return pdf_is_dict(ctx_, resolved_) != 0; }

bool ShownObject::getBoolValue() const { return pdf_to_bool(ctx_, resolved_) != 0; }
long long ShownObject::getIntValue() const { return pdf_to_int64(ctx_, resolved_); }

double ShownObject::getNumericValue() const {
  // MuPDF's reals are floats, which would round 16777217 to 16777216; integers therefore take the
  // 64-bit way.
  if (isInteger()) return static_cast<double>(getIntValue());
  return pdf_to_real(ctx_, resolved_);
}

std::string ShownObject::getName() const {
  if (!isName()) return {};
  return "/" + std::string(pdf_to_name(ctx_, resolved_));
}

bool ShownObject::isNameAndEquals(std::string_view name) const {
  return isName() && name.starts_with('/') && name.substr(1) == pdf_to_name(ctx_, resolved_);
}

std::string ShownObject::getStringValue() const {
  if (!isString()) return {};
  // The length is passed along because a string may hold zero bytes, as UTF-16 text does.
  return std::string(pdf_to_str_buf(ctx_, resolved_), pdf_to_str_len(ctx_, resolved_));
}

int ShownObject::getArrayNItems() const { return isArray() ? pdf_array_len(ctx_, resolved_) : 0; }

ShownObject ShownObject::getArrayItem(int index) const {
  if (index < 0 || index >= getArrayNItems()) return {};
  return {ctx_, pdf_array_get(ctx_, resolved_, index)};
}

ShownObject ShownObject::getKey(const char* key) const {
  if (!isDictionary() || key[0] != '/') return {};
  return {ctx_, pdf_dict_gets(ctx_, resolved_, key + 1)};
}

std::vector<std::string> ShownObject::getKeys() const {
  std::vector<std::string> keys;
  if (!isDictionary()) return keys;
  const int count = pdf_dict_len(ctx_, resolved_);
  keys.reserve(count);
  for (int i = 0; i < count; ++i) {
    // The handle resolves the value, so a reference to a null object leaves its key out too.
    if (ShownObject(ctx_, pdf_dict_get_val(ctx_, resolved_, i)).isNull()) continue;
    keys.push_back("/" + std::string(pdf_to_name(ctx_, pdf_dict_get_key(ctx_, resolved_, i))));
  }
  return keys;
}

ShownPages::ShownPages(const mupdf::Document& document, const std::vector<QPDFObjGen>& pages)
    : ctx_(document.context().get()) {
  fz_context* ctx = ctx_;
  pdf_ = pdf_specifics(ctx, document.get());
  if (!pdf_) throw std::runtime_error("not a PDF");
  objects_.reserve(pages.size());
  for (const QPDFObjGen& page : pages) {
    pdf_obj* reference = nullptr;
    fz_try(ctx) { reference = pdf_new_indirect(ctx, pdf_, page.getObj(), page.getGen()); }
    fz_catch(ctx) { reference = nullptr; }
    if (!reference) throw std::runtime_error("MuPDF could not refer to a page");
    // The handle keeps its own reference, so the one made above is dropped whether or not this
    // throws.
    try {
      objects_.emplace_back(ctx, reference);
    } catch (...) {
      pdf_drop_obj(ctx, reference);
      throw;
    }
    pdf_drop_obj(ctx, reference);
  }
}

bool ShownPages::repaired() const { return pdf_was_repaired(ctx_, pdf_) != 0; }

}  // namespace pdfedit::own_items
