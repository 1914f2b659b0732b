/*
 * Reads and writes a document's title, author, subject, keywords and language. The four texts live
 * in the trailer's /Info dictionary and the language in the catalog's /Lang, and the two places
 * are handled in separate try blocks so that trouble with one does not stop the other. Writing
 * trims each value, removes the entry when nothing is left, and encodes the rest as a PDF text
 * string; reading undoes the encoding by its leading mark.
 */
#include "pdfedit/save/document_properties.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QUtil.hh>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/save/content_placement.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit {

namespace {

// The order must match the fields in info_field, as both are reached by the same index.
constexpr const char* kInfoKeys[] = {"/Title", "/Author", "/Subject", "/Keywords"};

// Points into the caller's `info`; i must be 0 to 3, as it is not checked.
std::string* info_field(DocInfo& info, int i) {
  std::string* fields[] = {&info.title, &info.author, &info.subject, &info.keywords};
  return fields[i];
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// ASCII as its own bytes; anything else as FE FF and UTF-16BE, never PDFDocEncoding.
QPDFObjectHandle text_string(std::string_view text) {
  // One byte outside ASCII turns the whole text to UTF-16BE: "é" alone is written as FE FF 00 E9.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return QPDFObjectHandle::newString(encoding::utf16be_with_mark(text));
  return QPDFObjectHandle::newString(std::string(text));
}

// A leading mark selects UTF-16BE or UTF-8, and text without one is read as PDFDocEncoding. A
// value that is not a string, a missing one included, reads as empty.
std::string decode_info_text(QPDFObjectHandle value) {
  if (!value.isString()) return "";
  const std::string bytes = value.getStringValue();
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
    return encoding::decode_text_bytes(bytes);
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return bytes.substr(3);
  return QUtil::pdf_doc_to_utf8(bytes);
}

QPDFObjectHandle information_dictionary(QPDF& pdf) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  QPDFObjectHandle stored = trailer.getKey("/Info");
  // An indirect dictionary is edited in place. A direct one is copied with its other entries into
  // a new object, and the trailer is pointed at that.
  if (stored.isIndirect() && stored.isDictionary()) return stored;
  QPDFObjectHandle fresh =
      stored.isDictionary() ? stored.shallowCopy() : QPDFObjectHandle::newDictionary();
  QPDFObjectHandle made = pdf.makeIndirectObject(fresh);
  trailer.replaceKey("/Info", made);
  return made;
}

}  // namespace

// Checks the shape only, not whether the language exists. In "en-AU" the first part is "en", the
// dash at 2 sets start to 3, and "AU" is the last part. "en-" is refused because its second part
// is empty.
std::optional<std::string> check_language_tag(std::string_view tag) {
  tag = text::trim_white_space(tag);
  if (tag.empty()) return std::nullopt;
  const std::string refusal = "Write a language code, such as en-AU";
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t dash = tag.find('-', start);
    const std::string_view part =
        tag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (first) {
      if (part.size() < 2 || part.size() > 3) return refusal;
      for (char c : part)
        if (!is_ascii_letter(c)) return refusal;
    } else {
      if (part.size() < 2 || part.size() > 8) return refusal;
      for (char c : part)
        if (!is_ascii_letter(c) && !is_ascii_digit(c)) return refusal;
    }
    if (dash == std::string_view::npos) return std::nullopt;
    start = dash + 1;
  }
}

void write_document_properties(QPDF& pdf, const DocInfo& info) {
  try {
    QPDFObjectHandle dict = information_dictionary(pdf);
    // info_field needs an object it may change, and the trimmed views point into this copy while
    // they are written.
    DocInfo copy = info;
    for (int i = 0; i < 4; ++i) {
      const auto value = text::trim_white_space(*info_field(copy, i));
      if (value.empty())
        dict.removeKey(kInfoKeys[i]);
      else
        dict.replaceKey(kInfoKeys[i], text_string(value));
    }
  } catch (const std::exception&) {
  }
  try {
    QPDFObjectHandle catalog = pdf.getRoot();
    if (!catalog.isDictionary()) return;
    const auto language = text::trim_white_space(info.language);
    // The check gives nothing for an acceptable tag, hence the negation. A refused tag leaves the
    // /Lang already stored as it was.
    if (language.empty())
      catalog.removeKey("/Lang");
    else if (!check_language_tag(language))
      catalog.replaceKey("/Lang", text_string(language));
    const auto title = text::trim_white_space(info.title);
    // Without a title the viewer preferences stay as they are, including any /DisplayDocTitle
    // already there.
    if (title.empty()) return;
    auto prefs = save::resolved_dictionary_or_empty(catalog.getKey("/ViewerPreferences"));
    prefs.replaceKey("/DisplayDocTitle", QPDFObjectHandle::newBool(true));
    catalog.replaceKey("/ViewerPreferences", prefs);
  } catch (const std::exception&) {
  }
}

DocInfo read_info_strings(QPDF& pdf) {
  DocInfo info;
  try {
    // Unlike writing, reading makes no /Info when there is none.
    QPDFObjectHandle dict = pdf.getTrailer().getKey("/Info");
    if (dict.isDictionary())
      for (int i = 0; i < 4; ++i)
        *info_field(info, i) = decode_info_text(dict.getKey(kInfoKeys[i]));
  } catch (const std::exception&) {
  }
  try {
    QPDFObjectHandle catalog = pdf.getRoot();
    info.language = std::string(text::trim_white_space(decode_info_text(catalog.getKey("/Lang"))));
  } catch (const std::exception&) {
  }
  return info;
}

DocInfo read_document_properties(const base::SharedBytes& bytes) {
  auto parsed = qpdf::parse_pdf(bytes, "properties");
  if (!parsed) return {};
  return read_info_strings(**parsed);
}

}  // namespace pdfedit
