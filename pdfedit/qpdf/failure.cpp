#include <qpdf/QPDFExc.hh>

#include <string>

#include "pdfedit/qpdf/io.hpp"

// Kept apart from the reader and writer so that the comment-file fuzzers, built without them,
// give the same sentences.
namespace pdfedit::qpdf {

namespace {

constexpr const char* kUnprocessed = "The PDF could not be processed.";

std::string sentence_for(const QPDFExc& e) {
  const std::string& message = e.getMessageDetail();
  switch (e.getErrorCode()) {
    case qpdf_e_password:
      return "The PDF is password protected.";
    case qpdf_e_pages:
      return "The list of pages in this PDF is damaged.";
    case qpdf_e_damaged_pdf:
      if (message.find("/Root") != std::string::npos)
        return "This PDF is too damaged to read: its catalog is missing.";
      return "This PDF is too damaged to read.";
    case qpdf_e_unsupported:
      return "This PDF uses a feature that cannot be read here.";
    default:
      return kUnprocessed;
  }
}

}  // namespace

std::string describe_failure(const std::exception& e) {
  if (const auto* qpdf_error = dynamic_cast<const QPDFExc*>(&e)) return sentence_for(*qpdf_error);
  std::string text = e.what();
  return text.empty() ? std::string(kUnprocessed) : text;
}

}  // namespace pdfedit::qpdf
