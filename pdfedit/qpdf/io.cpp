#include "pdfedit/qpdf/io.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace pdfedit::qpdf {

namespace {

struct Parsed {
  base::SharedBytes bytes;
  QPDF pdf;
};

std::string describe(const std::exception& e) {
  std::string text = e.what();
  return text.empty() ? std::string("The PDF could not be processed.") : text;
}

}  // namespace

base::Result<std::shared_ptr<QPDF>> parse_pdf(base::SharedBytes bytes,
                                              const std::string& description,
                                              bool* needs_password) {
  if (needs_password) *needs_password = false;
  if (!bytes) return base::fail("The PDF is empty.");
  try {
    auto holder = std::make_shared<Parsed>();
    holder->bytes = std::move(bytes);
    holder->pdf.setSuppressWarnings(true);
    holder->pdf.processMemoryFile(description.c_str(),
                                  reinterpret_cast<const char*>(holder->bytes->data()),
                                  holder->bytes->size());
    return std::shared_ptr<QPDF>(holder, &holder->pdf);
  } catch (const QPDFExc& e) {
    if (needs_password && e.getErrorCode() == qpdf_e_password) *needs_password = true;
    return base::fail(describe(e));
  } catch (const std::exception& e) {
    return base::fail(describe(e));
  }
}

base::Result<std::shared_ptr<QPDF>> empty_pdf() {
  try {
    auto pdf = std::make_shared<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->emptyPDF();
    return pdf;
  } catch (const std::exception& e) {
    return base::fail(describe(e));
  }
}

base::Result<base::Bytes> write_pdf(QPDF& pdf, const WriteOptions& options) {
  try {
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setObjectStreamMode(options.object_streams ? qpdf_o_generate : qpdf_o_disable);
    if (options.deterministic_id) writer.setDeterministicID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    const auto* data = buffer->getBuffer();
    return base::Bytes(data, data + buffer->getSize());
  } catch (const std::exception& e) {
    return base::fail(describe(e));
  }
}

}  // namespace pdfedit::qpdf
