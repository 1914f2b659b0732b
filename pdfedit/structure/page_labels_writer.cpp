/*
 * Turns page-label ranges into a number tree on the document's catalog. The ranges are first
 * normalised against the page count; each then becomes a pair in one flat /Nums array, its start
 * followed by a dictionary of style, prefix and first number. The open document is changed in
 * place and nothing is written out here.
 */
#include "pdfedit/structure/page_labels_writer.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/structure/page_labels.hpp"

namespace pdfedit {
namespace {

const char* style_letter(PageLabelStyle style) {
  switch (style) {
    case PageLabelStyle::Decimal:
      return "/D";
    case PageLabelStyle::UpperRoman:
      return "/R";
    case PageLabelStyle::LowerRoman:
      return "/r";
    case PageLabelStyle::UpperLetters:
      return "/A";
    case PageLabelStyle::LowerLetters:
      return "/a";
    case PageLabelStyle::PrefixOnly:
      break;
  }
  // Null makes label_dictionary leave out /S, which in PDF gives a label of the prefix alone,
  // without a number.
  return nullptr;
}

QPDFObjectHandle prefix_string(const std::string& prefix) {
  // A PDF text string with no byte-order mark is not read as UTF-8, so one byte of 0x80 or more
  // sends the whole prefix through UTF-16.
  bool ascii = std::all_of(prefix.begin(), prefix.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? QPDFObjectHandle::newString(prefix) : encoding::utf16_text_string(prefix);
}

QPDFObjectHandle label_dictionary(const PageLabelRange& range) {
  QPDFObjectHandle label = QPDFObjectHandle::newDictionary();
  if (const char* letter = style_letter(range.style))
    label.replaceKey("/S", QPDFObjectHandle::newName(letter));
  if (!range.prefix.empty()) label.replaceKey("/P", prefix_string(range.prefix));
  // A missing /St means 1 in PDF, so only another value is written: first = 5 gives /St 5.
  if (range.first != 1) label.replaceKey("/St", QPDFObjectHandle::newInteger(range.first));
  return label;
}

}  // namespace

void write_page_labels(QPDF& pdf, const std::vector<PageLabelRange>& ranges) {
  try {
    std::vector<PageLabelRange> normal = normalise_label_ranges(ranges, pdf.getAllPages().size());
    QPDFObjectHandle catalog = pdf.getRoot();
    if (!catalog.isDictionary()) return;
    // With no ranges left, labels the file already had are removed too.
    if (normal.empty()) {
      catalog.removeKey("/PageLabels");
      return;
    }
    QPDFObjectHandle nums = QPDFObjectHandle::newArray();
    for (const PageLabelRange& range : normal) {
      nums.appendItem(QPDFObjectHandle::newInteger(static_cast<long long>(range.start)));
      nums.appendItem(label_dictionary(range));
    }
    QPDFObjectHandle labels = QPDFObjectHandle::newDictionary();
    labels.replaceKey("/Nums", nums);
    catalog.replaceKey("/PageLabels", labels);
  } catch (const std::exception&) {
    // Labels are a nicety of the saved file; a catalog qpdf cannot change keeps what it had.
  }
}

}  // namespace pdfedit
