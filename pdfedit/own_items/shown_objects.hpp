#pragma once

// Objects of MuPDF's parse of a file, offered through the part of qpdf's object-handle
// interface that the reading of notes uses, so that one set of rules reads either parse. The
// open has MuPDF's parse already; qpdf parses each object several times slower, and a page of
// fifty thousand notes cost most of an open in qpdf alone.

#include <qpdf/QPDFObjGen.hh>

#include <string>
#include <string_view>
#include <vector>

extern "C" {
typedef struct fz_context fz_context;
typedef struct pdf_obj pdf_obj;
typedef struct pdf_document pdf_document;
}

namespace pdfedit::mupdf {
class Document;
}

namespace pdfedit::own_items {

// A value as found (a reference stays one) and what it resolves to, both held: a file that
// MuPDF mends while it is read drops the objects it had loaded. Valid while the document is
// open, on the thread that reads it. An object that cannot be loaded reads as null, as in qpdf;
// MuPDF's other errors are thrown as `std::runtime_error`.
class ShownObject {
 public:
  ShownObject() = default;  // null
  ShownObject(fz_context* ctx, pdf_obj* found);
  ShownObject(const ShownObject& other);
  ShownObject& operator=(const ShownObject& other);
  ~ShownObject();

  static ShownObject newNull() { return {}; }

  bool isIndirect() const;
  QPDFObjGen getObjGen() const;
  int getObjectID() const { return getObjGen().getObj(); }
  int getGeneration() const { return getObjGen().getGen(); }

  bool isNull() const;
  bool isBool() const;
  bool isInteger() const;
  bool isNumber() const;
  bool isName() const;
  bool isString() const;
  bool isArray() const;
  bool isDictionary() const;

  bool getBoolValue() const;
  long long getIntValue() const;
  double getNumericValue() const;
  std::string getName() const;  // with its slash, as qpdf gives it
  bool isNameAndEquals(std::string_view name) const;
  std::string getStringValue() const;  // the string's bytes

  int getArrayNItems() const;
  ShownObject getArrayItem(int index) const;

  // Keys with their slash. A key whose value is null counts as absent, as in qpdf.
  ShownObject getKey(const char* key) const;
  ShownObject getKey(const std::string& key) const { return getKey(key.c_str()); }
  bool hasKey(const char* key) const { return !getKey(key).isNull(); }
  bool hasKey(const std::string& key) const { return hasKey(key.c_str()); }
  std::vector<std::string> getKeys() const;

 private:
  fz_context* ctx_ = nullptr;
  pdf_obj* found_ = nullptr;
  pdf_obj* resolved_ = nullptr;
};

// The pages of a document MuPDF parsed, by their object numbers, held while this lives.
class ShownPages {
 public:
  // Throws `std::runtime_error` when MuPDF cannot make the references.
  ShownPages(const mupdf::Document& document, const std::vector<QPDFObjGen>& pages);

  const std::vector<ShownObject>& objects() const { return objects_; }
  // Whether MuPDF has had to mend the file's cross-reference table, at its open or since.
  bool repaired() const;

 private:
  fz_context* ctx_ = nullptr;
  pdf_document* pdf_ = nullptr;
  std::vector<ShownObject> objects_;
};

}  // namespace pdfedit::own_items
