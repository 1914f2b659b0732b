#pragma once

// An incremental update: the file's own bytes, unchanged, followed by new versions of some of
// its objects, a cross-reference section that lists only those and a trailer whose /Prev leads
// back to the file's last section. A reader takes the newest version of every object, so the
// result reads as the changed document, at the cost of writing the changed objects only.
//
//   %PDF-1.7 ... startxref 1234 %%EOF      the original, byte for byte
//   5 0 obj << /Type /Page ... >> endobj   a changed page
//   xref 5 1 0000052310 00000 n            only what changed (and what it deleted)
//   trailer << /Size 40 /Root 1 0 R /Prev 1234 >> startxref 52345 %%EOF
//
// A file whose last section is a cross-reference stream gets a stream too (uncompressed), since
// some readers do not follow a table back into a stream.

#include <span>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/bytes.hpp"
#include "base/result.hpp"

class QPDF;

namespace pdfedit::qpdf {

// `original` must be the bytes `pdf` was parsed from, and every object in `changed` one of the
// file's own indirect objects, none a stream. Fails when an update could not be trusted to read
// as `pdf` does: qpdf repaired something while reading, the header is not at the start, the
// file's end does not name its last section, or an object is new or a stream.
// The objects in `freed` that the file holds are deleted by the update: listed as free in a
// table, given the value null in a stream. Readers then no longer read them; nothing may still
// refer to them, which the caller makes sure of.
base::Result<base::Bytes> append_update(std::span<const std::uint8_t> original, QPDF& pdf,
                                        const std::vector<QPDFObjectHandle>& changed,
                                        const std::vector<QPDFObjGen>& freed = {});

}  // namespace pdfedit::qpdf
