#pragma once

// Parsing PDF bytes into qpdf's object model and writing it back, with qpdf's exceptions
// turned into values here.

#include <memory>
#include <string>

#include "base/bytes.hpp"
#include "base/result.hpp"

class QPDF;

namespace pdfedit::qpdf {

// The parsed document keeps `bytes` alive: qpdf reads them in place for as long as it lives.
// Warnings about damage qpdf recovers from are not printed. On failure: qpdf's own description.
// `needs_password`, when given, is set when the failure was a password qpdf could not supply.
base::Result<std::shared_ptr<QPDF>> parse_pdf(base::SharedBytes bytes,
                                              const std::string& description = "document",
                                              bool* needs_password = nullptr);

struct WriteOptions {
  bool object_streams = true;
  // Fixed /ID and no changing dates, for byte-for-byte comparisons in tests.
  bool deterministic_id = false;
  bool operator==(const WriteOptions&) const = default;
};

base::Result<base::Bytes> write_pdf(QPDF& pdf, const WriteOptions& options = {});

// An empty document to build into, with warnings off like a parsed one.
base::Result<std::shared_ptr<QPDF>> empty_pdf();

}  // namespace pdfedit::qpdf
