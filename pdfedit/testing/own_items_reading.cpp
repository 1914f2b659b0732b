/*
 * Reads the same bytes twice, once through qpdf alone and once with the page survey and parsed
 * document from MuPDF, and fails the test on each part that differs. The two public functions
 * follow the same path for two kinds of result. Both give back the qpdf reading, whatever the
 * comparison found.
 */
#include "pdfedit/testing/own_items_reading.hpp"

#include <gtest/gtest.h>

#include "pdfedit/mupdf/shown_pdf.hpp"
#include "pdfedit/textbox/description.hpp"

namespace pdfedit::testing {
namespace {

base::Result<mupdf::ShownPdf> shown_as_opened(const base::SharedBytes& bytes) {
  mupdf::ShownReading reading;
  reading.described_stream_key = textbox::description_key;
  return mupdf::read_shown_pdf(bytes, "unreadable", std::move(reading));
}

bool same_bytes(const std::optional<base::Bytes>& a, const std::optional<base::Bytes>& b) {
  // Presence is compared first, so `*b` is read only when both hold bytes; two absent files count
  // as equal.
  return a.has_value() == b.has_value() && (!a || *a == *b);
}

}  // namespace

own_items::ReopenedItems read_own_items_both_ways(const base::SharedBytes& bytes, bool read_links) {
  own_items::ReopenedItems by_qpdf = own_items::read_own_items(bytes, read_links);
  auto shown = shown_as_opened(bytes);
  // Bytes that cannot be read this way leave nothing to compare, so the qpdf reading goes back
  // unchecked.
  if (!shown) return by_qpdf;
  // Null stands for no survey. This pointer and the document's below lead into `shown`, which must
  // outlive the second reading.
  const PageSurvey* survey = shown->survey ? &*shown->survey : nullptr;
  own_items::ReopenedItems by_mupdf =
      own_items::read_own_items(bytes, read_links, survey, &shown->parsed.document);
  EXPECT_EQ(by_mupdf.comments, by_qpdf.comments);
  EXPECT_EQ(by_mupdf.links, by_qpdf.links);
  EXPECT_EQ(by_mupdf.text_boxes, by_qpdf.text_boxes);
  // A survey that finds no page to look at spares the parse, and with it the labels.
  if (by_mupdf.page_labels) EXPECT_EQ(by_mupdf.page_labels, by_qpdf.page_labels);
  EXPECT_TRUE(same_bytes(by_mupdf.bytes, by_qpdf.bytes)) << "the files without the items differ";
  return by_qpdf;
}

EditableItems read_editable_items_both_ways(const base::SharedBytes& bytes, bool read_links,
                                            const FamilyLoader& load_family) {
  EditableItems by_qpdf = read_editable_items(bytes, read_links, load_family);
  auto shown = shown_as_opened(bytes);
  if (!shown) return by_qpdf;
  const PageSurvey* survey = shown->survey ? &*shown->survey : nullptr;
  EditableItems by_mupdf =
      read_editable_items(bytes, read_links, load_family, survey, &shown->parsed.document);
  EXPECT_EQ(by_mupdf.items, by_qpdf.items);
  EXPECT_EQ(by_mupdf.links, by_qpdf.links);
  if (by_mupdf.page_labels) EXPECT_EQ(by_mupdf.page_labels, by_qpdf.page_labels);
  EXPECT_EQ(by_mupdf.stripped.has_value(), by_qpdf.stripped.has_value());
  // A difference in presence has already failed above; this guard only keeps an absent file from
  // being dereferenced. The double dereference compares the bytes themselves, not where they are
  // held.
  if (by_mupdf.stripped && by_qpdf.stripped)
    EXPECT_EQ(**by_mupdf.stripped, **by_qpdf.stripped) << "the files without the items differ";
  return by_qpdf;
}

}  // namespace pdfedit::testing
