#include "pdf/state/save_file.hpp"

#include <optional>
#include <string>

#include "pdfedit/save/save_sink.hpp"
#include "platform/file_output.hpp"

namespace pdf::state {
namespace {

// The temporary file as the save's output; what it reads back is the file mapped, not a copy.
class FileSink : public pdfedit::save::SaveSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}

  base::Status append(std::span<const std::uint8_t> bytes) override {
    mapped_.reset();
    if (std::error_code ec = platform::write_to(fd_, bytes)) return base::fail(ec.message());
    return {};
  }
  base::Status restart() override {
    mapped_.reset();
    if (std::error_code ec = platform::empty_file(fd_)) return base::fail(ec.message());
    return {};
  }
  base::Result<std::span<const std::uint8_t>> written() override {
    mapped_.reset();
    TRY_ASSIGN(auto mapped, platform::MappedFile::map(fd_));
    mapped_.emplace(std::move(mapped));
    return mapped_->bytes();
  }

 private:
  int fd_;
  std::optional<platform::MappedFile> mapped_;
};

}  // namespace

base::Status save_into_file(const std::filesystem::path& target, const base::SharedBytes& source,
                            const std::vector<pdfedit::PageEntry>& pages,
                            const std::vector<pdfedit::Mark>& marks,
                            const pdfedit::DocumentEdits& edits) {
  std::optional<std::string> refusal;
  const std::error_code error = platform::write_file_atomically_with(target, [&](int fd) {
    FileSink sink(fd);
    auto saved = pdfedit::save_edited_pdf_into(sink, source, pages, marks, edits);
    if (saved) return std::error_code{};
    refusal = saved.error();
    return std::make_error_code(std::errc::operation_canceled);
  });
  if (refusal) return base::fail(*refusal);
  if (error) return base::fail(error.message());
  return {};
}

}  // namespace pdf::state
