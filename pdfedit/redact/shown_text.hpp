#pragma once

// The text a page's content or an annotation's appearance shows, decoded through its fonts by
// MuPDF's text device: a hex string, a CID font or a form drawn inside reads as it is shown,
// and the numbers of paths and operators are no text at all.

#include <string>

#include "pdfedit/mupdf/document.hpp"

namespace pdfedit::redact {

// The page's own content, its annotations aside: with its layers as a reader opens them, or
// with every layer on. Empty when MuPDF cannot read the page.
std::string content_text(const mupdf::Document& pdf, int index, bool every_layer);

// What every appearance of annotation object `number` shows (its normal, rollover and down
// faces, each state of each), with every layer on and whether or not the annotation is hidden.
std::string appearance_text(const mupdf::Document& pdf, int number);

}  // namespace pdfedit::redact
