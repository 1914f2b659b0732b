#pragma once

// Parsing PDF bytes into qpdf's object model and writing it back, with qpdf's exceptions
// turned into values here.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/bytes.hpp"
#include "base/result.hpp"

class QPDF;

namespace pdfedit::qpdf {

// For the life of the scope, on this thread only, qpdf does not rebuild a cross-reference table
// it cannot read, and the parse fails instead: for some damaged files the rebuilding takes
// minutes, only to give up. Inactive when `active` is false.
class NoMendingScope {
 public:
  explicit NoMendingScope(bool active = true);
  ~NoMendingScope();
  NoMendingScope(const NoMendingScope&) = delete;
  NoMendingScope& operator=(const NoMendingScope&) = delete;

 private:
  bool outer_;
};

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
  // The trailer cut down to what a writer needs (/Size, /Root, /Info, /ID): a damaged file's
  // trailer may hold keys qpdf invented while reading it, or lose ones it could not parse.
  bool rebuilt_trailer = false;
  bool operator==(const WriteOptions&) const = default;
};

// A trailer without /Size, as a damaged file may leave, is given one: qpdf writes the count only
// where the trailer holds the key, and its cross-reference stream then lacks /Size and /Index
// and reads in no other program.
base::Result<base::Bytes> write_pdf(QPDF& pdf, const WriteOptions& options = {});

// The fuzzers build the comment readers as C++17, where std::span does not exist; they need
// none of the streaming below.
#if __cplusplus >= 202002L
// Takes each piece of the written file as qpdf produces it; throws to stop the write, and the
// exception's text is the write's failure.
using WrittenPiece = std::function<void(std::span<const std::uint8_t>)>;

// Up to `into.size()` bytes of a file from `offset`, fewer only at its end; throws when the file
// cannot be read, and the exception's text is the failure.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> into)>;

// `parse_pdf` of a file of `size` bytes that qpdf reads piece by piece through `read_at`
// rather than in place, so that what its writer copies out of a large file is not kept in
// memory. `keep` lives as long as the parsed document.
base::Result<std::shared_ptr<QPDF>> parse_pdf_read(ReadAt read_at, std::uint64_t size,
                                                   std::shared_ptr<const void> keep,
                                                   const std::string& description = "document");

// The same bytes as `write_pdf`, handed on as they are produced instead of held whole, so a
// large file is never in memory twice.
base::Status write_pdf_to(QPDF& pdf, const WrittenPiece& out, const WriteOptions& options = {});

// The file's structure as a strict reader meets it: qpdf without its recovery of damaged files
// reads the cross-reference data and the trailer, and each entry must lead to its object (one
// stored whole begins where the entry says, one in an object stream names a stream stored whole)
// below the trailer's /Size, the catalog among them. The objects themselves are not parsed.
// Fails with qpdf's sentence when the file needs repair to be read at all.
base::Status check_strict_structure(std::span<const std::uint8_t> bytes);
#endif

// What went wrong, for the user: qpdf's own messages ("document (object 3 0): Loop detected in
// /Pages structure (getAllPages)") become a sentence; any other exception's text is kept.
std::string describe_failure(const std::exception& e);

// An empty document to build into, with warnings off like a parsed one.
base::Result<std::shared_ptr<QPDF>> empty_pdf();

}  // namespace pdfedit::qpdf
