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
// Takes the written document to the one saved, which it writes into `sink` itself (the
// redaction draws from the written draft and writes its result there).
using FinishInto = std::function<base::Status(redact::SavedDraft written, SaveSink& sink)>;

// The same forms, written straight into `sink` and read back from it; with `finish`, each form
// is written first as a draft, in the sink's draft file or else in memory, and finished into
// the sink.
base::Status write_readable_into(QPDF& pdf, SaveSink& sink, const FinishInto& finish = {});

// `pdf` written into `sink` (emptied first) as qpdf writes it by default, and lent back from
// there for readers that are done before the sink is next used.
base::Result<base::SharedBytes> write_and_lend(QPDF& pdf, SaveSink& sink);

// Why `bytes` would not open, as they stand, with `pages` pages in other readers; empty when
// they do.
base::Status check_reads_back(std::span<const std::uint8_t> bytes, std::size_t pages);

// While one is held, every read-back refuses after its checks, as for a file other readers
// cannot open: what the callers then leave on disk and in the window is tested with it. The
// checks themselves run as ever.
class RefuseReadBacks {
 public:
  RefuseReadBacks();
  ~RefuseReadBacks();
  RefuseReadBacks(const RefuseReadBacks&) = delete;
  RefuseReadBacks& operator=(const RefuseReadBacks&) = delete;
};

}  // namespace pdfedit::save
