#include "pdfedit/save/read_back.hpp"

#include <qpdf/QPDF.hh>

#include <stdexcept>

#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/unrepaired.hpp"
#include "pdfedit/qpdf/io.hpp"

namespace pdfedit::save {

namespace {

constexpr const char* kNoReadableForm =
    "This PDF is too damaged to save in a form that other PDF readers can open.";

constexpr qpdf::WriteOptions kForms[] = {
    {},
    {.rebuilt_trailer = true},
    {.object_streams = false, .rebuilt_trailer = true},
};

}  // namespace

base::Status check_reads_back(std::span<const std::uint8_t> bytes, std::size_t pages) {
  TRY_ASSIGN(const std::size_t strict, qpdf::strict_page_count(bytes));
  if (strict != pages) return base::fail("The written file lists another number of pages.");
  TRY_ASSIGN(auto context, mupdf::Context::create());
  TRY_ASSIGN(const int unrepaired, mupdf::unrepaired_page_count(context, bytes));
  if (static_cast<std::size_t>(unrepaired) != pages)
    return base::fail("The written file lists another number of pages.");
  return {};
}

base::Result<base::Bytes> write_readable(QPDF& pdf, const FinishWrite& finish) {
  const std::size_t pages = pdf.getAllPages().size();
  std::string failure = kNoReadableForm;
  for (const qpdf::WriteOptions& form : kForms) {
    auto written = qpdf::write_pdf(pdf, form);
    if (!written) {
      failure = written.error();
      continue;
    }
    TRY_ASSIGN(base::Bytes finished, finish(std::move(written).value()));
    if (check_reads_back(finished, pages)) return finished;
    failure = kNoReadableForm;
  }
  return base::fail(failure);
}

base::Status write_readable_into(QPDF& pdf, SaveSink& sink) {
  const std::size_t pages = pdf.getAllPages().size();
  std::string failure = kNoReadableForm;
  auto append = [&](std::span<const std::uint8_t> piece) {
    if (auto appended = sink.append(piece); !appended) throw std::runtime_error(appended.error());
  };
  for (const qpdf::WriteOptions& form : kForms) {
    TRY(sink.restart());
    if (auto written = qpdf::write_pdf_to(pdf, append, form); !written) {
      failure = written.error();
      continue;
    }
    TRY_ASSIGN(auto bytes, sink.written());
    if (check_reads_back(bytes, pages)) return {};
    failure = kNoReadableForm;
  }
  return base::fail(failure);
}

}  // namespace pdfedit::save
