#include "pdf/state/save_file.hpp"

#include <optional>
#include <string>

#include "pdfedit/save/save_sink.hpp"
#include "platform/file_output.hpp"

namespace pdf::state {
namespace {

// The temporary file as the save's output. qpdf hands on its output a few bytes at a time, so
// they are gathered before each write; what is read back is the file mapped, not a copy.
class FileSink : public pdfedit::save::SaveSink {
 public:
  explicit FileSink(int fd) : fd_(fd) { pending_.reserve(kGathered); }

  base::Status append(std::span<const std::uint8_t> bytes) override {
    mapped_.reset();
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
    TRY(flush());
    mapped_.reset();
    TRY_ASSIGN(auto mapped, platform::MappedFile::map(fd_));
    mapped_.emplace(std::move(mapped));
    return mapped_->bytes();
  }

 private:
  static constexpr std::size_t kGathered = std::size_t{1} << 16;

  static base::Status written_out(std::error_code ec) {
    if (ec) return base::fail(ec.message());
    return {};
  }
  base::Status flush() {
    const std::error_code ec = platform::write_to(fd_, pending_);
    pending_.clear();
    return written_out(ec);
  }

  int fd_;
  base::Bytes pending_;
  std::optional<platform::MappedFile> mapped_;
};

}  // namespace

base::Result<pdfedit::SaveReport> save_into_file(const std::filesystem::path& target,
                                                 const base::SharedBytes& source,
                                                 const std::vector<pdfedit::PageEntry>& pages,
                                                 const std::vector<pdfedit::Mark>& marks,
                                                 const pdfedit::DocumentEdits& edits,
                                                 const pdfedit::redact::RedactionHooks& hooks) {
  std::optional<std::string> refusal;
  pdfedit::SaveReport report;
  const std::error_code error = platform::write_file_atomically_with(target, [&](int fd) {
    FileSink sink(fd);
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
