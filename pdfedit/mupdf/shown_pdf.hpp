#pragma once

// What the window's open asks of MuPDF, in one call: a parse of the bytes in a context of the
// document's own, and the pages as the window lays them out (each page's visible box, that is
// the media box cut by the crop box, turned by its /Rotate). The open asks for page 1 alone to
// show a file before the rest is read, or for every page and which of them may hold the
// program's own items, so that qpdf's reading of those looks at no other page.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/page_survey.hpp"
#include "pdfedit/model/shown_page.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"

namespace pdfedit::mupdf {

// A document with the context it was opened in, which is its own: the document may be handed
// to the window's thread while the thread that parsed it goes on with other documents. Only
// ever used by one thread at a time.
struct ParsedPdf {
  ParsedPdf(std::shared_ptr<Context> context, Document document)
      : context(std::move(context)), document(std::move(document)) {}
  ParsedPdf(ParsedPdf&&) noexcept = default;
  // The document goes before the context it was made with: member by member, the old context
  // went first, and the old document was dropped with it gone.
  ParsedPdf& operator=(ParsedPdf&& other) noexcept {
    document = std::move(other.document);
    context = std::move(other.context);
    return *this;
  }

  std::shared_ptr<Context> context;
  Document document;
};

struct ShownReading {
  // Page 1 alone, when MuPDF can tell its look and a page count the file could hold; else every
  // page, as without it.
  bool first_page_alone = false;
  // The dictionary key (with its slash) of a content stream that holds one of the program's
  // text boxes; with it, reading every page also surveys which pages may hold the program's
  // items, where the tree is one qpdf reads the same way.
  const char* described_stream_key = nullptr;
  // The bytes update a file whose pages were read: when MuPDF counts as many pages here, their
  // boxes stand and are not read again.
  std::optional<std::size_t> pages_read;
  // The context to parse in; a new one when none.
  std::shared_ptr<Context> context;
};

struct ShownPdf {
  ParsedPdf parsed;
  std::size_t page_count = 0;
  // Every page's look in page order; page 1's alone with `first_page_alone`; none with
  // `pages_stand`.
  std::vector<ShownPage> pages;
  bool first_page_alone = false;
  bool pages_stand = false;          // as many pages as `pages_read` said
  bool first_may_hold_items = true;  // of page 1 read alone
  std::optional<PageSurvey> survey;
};

// Fails with `failure` when MuPDF cannot read the bytes as an unlocked PDF or read its pages.
base::Result<ShownPdf> read_shown_pdf(const base::SharedBytes& bytes, const char* failure,
                                      ShownReading reading = {});

}  // namespace pdfedit::mupdf
