#include "pdfedit/save/read_back.hpp"

#include <qpdf/QPDF.hh>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "base/stop.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/unrepaired.hpp"
#include "pdfedit/qpdf/io.hpp"

namespace pdfedit::save {

namespace {

constexpr const char* kNoReadableForm =
    "This PDF is too damaged to save in a form that other PDF readers can open.";

// How many RefuseReadBacks are held; saves run on workers, so it is read there.
std::atomic<int> g_refusing{0};

constexpr qpdf::WriteOptions kForms[] = {
    {},
    {.rebuilt_trailer = true},
    {.object_streams = false, .rebuilt_trailer = true},
};

// Writes `pdf` into `sink`, emptied first. qpdf's writer reads its input only for streams, so
// the stop is asked here too: a page of many annotations is written from memory.
base::Status write_into(QPDF& pdf, SaveSink& sink, const qpdf::WriteOptions& form) {
  TRY(sink.restart());
  auto append = [&](std::span<const std::uint8_t> piece) {
    if (base::stop_asked()) throw std::runtime_error(base::kStopped);
    if (auto appended = sink.append(piece); !appended) throw std::runtime_error(appended.error());
  };
  return qpdf::write_pdf_to(pdf, append, form);
}

// `pdf` written for a finish that reads it back: into a draft file of the sink's where it has
// one, so that a large document is not held in memory twice; in memory when the file fails.
base::Result<redact::SavedDraft> write_draft(QPDF& pdf, SaveSink& sink,
                                             const qpdf::WriteOptions& form) {
  if (std::shared_ptr<DraftFile> file = sink.draft_file()) {
    if (write_into(pdf, *file, form)) {
      if (auto bytes = file->written()) {
        auto read_at = [file](std::uint64_t offset, std::span<std::uint8_t> into) {
          return file->read_at(offset, into);
        };
        return redact::SavedDraft{base::share_lent(bytes->data(), bytes->size(), file), read_at};
      }
    }
    if (base::stop_asked()) return base::fail(base::kStopped);
  }
  TRY_ASSIGN(base::Bytes written, qpdf::write_pdf(pdf, form));
  return redact::SavedDraft{base::share(std::move(written)), {}};
}

// A form stopped midway fails as an unreadable one would; it is the stop, and no other form is
// tried.
std::string stopped_or(std::string failure) {
  return base::stop_asked() ? std::string(base::kStopped) : std::move(failure);
}

}  // namespace

base::Status check_reads_back(std::span<const std::uint8_t> bytes, std::size_t pages) {
  TRY(qpdf::check_strict_structure(bytes));
  TRY_ASSIGN(auto context, mupdf::Context::create());
  TRY_ASSIGN(const int unrepaired, mupdf::unrepaired_page_count(context, bytes));
  if (static_cast<std::size_t>(unrepaired) != pages)
    return base::fail("The written file lists another number of pages.");
  if (g_refusing.load(std::memory_order_acquire) > 0)
    return base::fail("The written file is held as unreadable.");
  return {};
}

RefuseReadBacks::RefuseReadBacks() { g_refusing.fetch_add(1, std::memory_order_acq_rel); }
RefuseReadBacks::~RefuseReadBacks() { g_refusing.fetch_sub(1, std::memory_order_acq_rel); }

base::Result<base::Bytes> write_readable(QPDF& pdf, const FinishWrite& finish) {
  const std::size_t pages = pdf.getAllPages().size();
  std::string failure = kNoReadableForm;
  for (const qpdf::WriteOptions& form : kForms) {
    if (base::stop_asked()) break;
    auto written = qpdf::write_pdf(pdf, form);
    if (!written) {
      failure = written.error();
      continue;
    }
    TRY_ASSIGN(base::Bytes finished, finish(std::move(written).value()));
    if (check_reads_back(finished, pages)) return finished;
    failure = kNoReadableForm;
  }
  return base::fail(stopped_or(failure));
}

base::Status write_readable_into(QPDF& pdf, SaveSink& sink, const FinishInto& finish) {
  const std::size_t pages = pdf.getAllPages().size();
  std::string failure = kNoReadableForm;
  for (const qpdf::WriteOptions& form : kForms) {
    if (base::stop_asked()) break;
    if (finish) {
      auto written = write_draft(pdf, sink, form);
      if (!written) {
        failure = written.error();
        continue;
      }
      TRY(finish(std::move(written).value(), sink));
    } else if (auto written = write_into(pdf, sink, form); !written) {
      failure = written.error();
      continue;
    }
    TRY_ASSIGN(auto bytes, sink.written());
    if (check_reads_back(bytes, pages)) return {};
    failure = kNoReadableForm;
  }
  return base::fail(stopped_or(failure));
}

base::Result<base::SharedBytes> write_and_lend(QPDF& pdf, SaveSink& sink) {
  TRY(write_into(pdf, sink, {}));
  TRY_ASSIGN(auto bytes, sink.written());
  // The sink keeps them readable; the owner only marks them as not held here.
  return base::share_lent(bytes.data(), bytes.size(), std::make_shared<const bool>(true));
}

}  // namespace pdfedit::save
