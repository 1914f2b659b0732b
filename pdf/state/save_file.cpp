/*
 * Saves an edited PDF through a descriptor supplied by the atomic file writer. save_into_file
 * wraps that descriptor in a FileSink, lets the save append to it, and asks for written() at the
 * end so that the gathered bytes reach the file before the callback returns. FileOutput does the
 * gathering and mapping for both the sink and the draft; the draft owns its descriptor, while the
 * sink leaves its own open.
 */
#include "pdf/state/save_file.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "pdfedit/save/save_sink.hpp"
#include "platform/file_output.hpp"

namespace pdf::state {
namespace {

// A file as the save's output. qpdf hands on its output a few bytes at a time, so they are
// gathered before each write; what is read back is the file mapped, not a copy.
template <class Sink>
class FileOutput : public Sink {
 public:
  explicit FileOutput(int fd) : fd_(fd) { pending_.reserve(kGathered); }

  base::Status append(std::span<const std::uint8_t> bytes) override {
    // Appending ends the current mapping, so a span returned earlier by written() must not be used
    // after this.
    mapped_.reset();
    // Flushing first keeps the bytes in order. A block of kGathered bytes or more overflows
    // whenever anything is pending, so the direct write below never overtakes gathered bytes.
    if (pending_.size() + bytes.size() > kGathered) TRY(flush());
    if (bytes.size() >= kGathered) return written_out(platform::write_to(fd_, bytes));
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    return {};
  }
  base::Status restart() override {
    mapped_.reset();
    pending_.clear();
    return written_out(platform::empty_file(fd_));
  }
  base::Result<std::span<const std::uint8_t>> written() override {
    // Gathered bytes must be in the file before it is mapped, or the view would lack its tail.
    TRY(flush());
    mapped_.reset();
    TRY_ASSIGN(auto mapped, platform::MappedFile::map(fd_));
    mapped_.emplace(std::move(mapped));
    return mapped_->bytes();
  }

 protected:
  int fd() const { return fd_; }

 private:
  static constexpr std::size_t kGathered = std::size_t{1} << 16;

  static base::Status written_out(std::error_code ec) {
    if (ec) return base::fail(ec.message());
    return {};
  }
  base::Status flush() {
    const std::error_code ec = platform::write_to(fd_, pending_);
    // The gathered bytes are dropped even if the write failed; the error is what tells the caller.
    pending_.clear();
    return written_out(ec);
  }

  int fd_;
  base::Bytes pending_;
  std::optional<platform::MappedFile> mapped_;
};

// The redaction's draft, beside the output: as large as the document, which the save already
// holds in memory.
class FileDraft : public FileOutput<pdfedit::save::DraftFile> {
 public:
  explicit FileDraft(int fd) : FileOutput(fd) {}
  ~FileDraft() override { platform::system_file_calls().close(fd()); }
  FileDraft(const FileDraft&) = delete;
  FileDraft& operator=(const FileDraft&) = delete;

  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t got = 0;
    if (const std::error_code ec = platform::read_from(fd(), offset, into, got))
      throw std::runtime_error(ec.message());
    return got;
  }
};

// The temporary file that becomes the saved one.
class FileSink : public FileOutput<pdfedit::save::SaveSink> {
 public:
  FileSink(int fd, std::filesystem::path folder) : FileOutput(fd), folder_(std::move(folder)) {}

  std::unique_ptr<pdfedit::save::DraftFile> draft_file() override {
    // The draft goes in the target's own folder; a null result tells the save that none could be
    // opened.
    const int fd = platform::open_unnamed_file(folder_);
    if (fd < 0) return nullptr;
    return std::make_unique<FileDraft>(fd);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

base::Result<pdfedit::SaveReport> save_into_file(const std::filesystem::path& target,
                                                 const base::SharedBytes& source,
                                                 const std::vector<pdfedit::PageEntry>& pages,
                                                 const std::vector<pdfedit::Mark>& marks,
                                                 const pdfedit::DocumentEdits& edits,
                                                 const pdfedit::redact::RedactionHooks& hooks) {
  // Carries the save's own sentence out of the callback, whose error code can say only that the
  // operation was cancelled. That is why refusal is tested before error below.
  std::optional<std::string> refusal;
  pdfedit::SaveReport report;
  const std::error_code error = platform::write_file_atomically_with(target, [&](int fd) {
    FileSink sink(fd, target.has_parent_path() ? target.parent_path() : ".");
    auto saved = pdfedit::save_edited_pdf_into(sink, source, pages, marks, edits, hooks);
    if (!saved) {
      refusal = saved.error();
    } else if (auto whole = sink.written(); !whole) {  // the last gathered bytes go in here
      refusal = whole.error();
    } else {
      report = std::move(saved).value();
      return std::error_code{};
    }
    return std::make_error_code(std::errc::operation_canceled);
  });
  if (refusal) return base::fail(*refusal);
  if (error) return base::fail(error.message());
  return report;
}

}  // namespace pdf::state
