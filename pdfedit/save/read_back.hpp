#pragma once

// The save's last step. qpdf writes some damaged files in a form that only a repairing reader
// opens (a trailer without /Size gives a cross-reference stream without /Size): most other
// programs then cannot open the saved file at all. So what is written is read back as they read
// it, by qpdf without its recovery and by MuPDF without mending, before anything may replace the
// file on disk; a form that does not read is written again in a plainer one.

#include <cstddef>
#include <functional>
#include <span>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/save/save_sink.hpp"

class QPDF;

namespace pdfedit::save {

// Takes written bytes to the bytes that would be saved (the redaction rewrites them).
using FinishWrite = std::function<base::Result<base::Bytes>(base::Bytes)>;

// `pdf` written, then finished, in the first of these forms that reads with all its pages: as
// is, with the trailer rebuilt, and with the trailer rebuilt and no object streams. When none
// reads, a sentence; a failure of `finish` ends it with that failure.
base::Result<base::Bytes> write_readable(QPDF& pdf, const FinishWrite& finish);
// The same forms, written straight into `sink` and read back from it.
base::Status write_readable_into(QPDF& pdf, SaveSink& sink);

// Why `bytes` would not open, as they stand, with `pages` pages in other readers; empty when
// they do.
base::Status check_reads_back(std::span<const std::uint8_t> bytes, std::size_t pages);

}  // namespace pdfedit::save
