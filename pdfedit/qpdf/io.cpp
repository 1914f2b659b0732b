#include "pdfedit/qpdf/io.hpp"

#include <qpdf/InputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <stdexcept>
#include <vector>

#include "base/stop.hpp"

namespace pdfedit::qpdf {

namespace {

thread_local bool no_mending = false;

struct Parsed {
  base::SharedBytes bytes;
  QPDF pdf;
};

// An input of `size` bytes and a reading position, as qpdf moves it.
class PositionedInput : public InputSource {
 public:
  PositionedInput(std::string name, qpdf_offset_t size) : name_(std::move(name)), size_(size) {}

  std::string const& getName() const override { return name_; }
  qpdf_offset_t tell() override { return at_; }
  void seek(qpdf_offset_t offset, int whence) override {
    const qpdf_offset_t base = whence == SEEK_SET ? 0 : whence == SEEK_END ? size_ : at_;
    // The offset may come from the file (a stream's /Length): it is added only if it fits.
    qpdf_offset_t to = 0;
    if (__builtin_add_overflow(base, offset, &to))
      throw std::runtime_error(name_ + ": seek past the end of what a file can hold");
    if (to < 0) throw std::runtime_error(name_ + ": seek before the beginning");
    at_ = to;
  }
  void rewind() override { at_ = 0; }
  void unreadCh(char) override {
    if (at_ > 0) --at_;
  }

 protected:
  std::string name_;
  qpdf_offset_t size_;
  qpdf_offset_t at_ = 0;
};

// The bytes in memory as qpdf's input, asking before each read whether to stop: qpdf's
// recovery of a damaged file can read it over and over for many seconds, and a stop throws out
// of it at the next read. The tokenizer reads 128 bytes at a time, so it never gets far.
class StoppableInput : public PositionedInput {
 public:
  StoppableInput(std::string name, const base::ByteBuffer& bytes)
      : PositionedInput(std::move(name), static_cast<qpdf_offset_t>(bytes.size())),
        data_(reinterpret_cast<const char*>(bytes.data())) {}

  qpdf_offset_t findAndSkipNextEOL() override {
    check();
    const auto is_eol = [](char c) { return c == '\r' || c == '\n'; };
    const char* end = data_ + size_;
    const char* at = std::find_if(data_ + std::clamp<qpdf_offset_t>(at_, 0, size_), end, is_eol);
    const qpdf_offset_t found = at - data_;
    at = std::find_if_not(at, end, is_eol);
    at_ = at - data_;
    return found;
  }
  size_t read(char* buffer, size_t length) override {
    check();
    last_offset = std::min(at_, size_);
    const auto count = static_cast<size_t>(
        std::min<qpdf_offset_t>(static_cast<qpdf_offset_t>(length), size_ - last_offset));
    if (count > 0) std::memcpy(buffer, data_ + last_offset, count);
    at_ = last_offset + static_cast<qpdf_offset_t>(count);
    return count;
  }

 private:
  void check() const {
    if (base::stop_asked()) throw std::runtime_error(base::kStopped);
  }

  const char* data_;
};

// A file read a piece at a time through `read_at`, not held in memory: the writer copies every
// stream of its input, and a mapping read through whole would stay resident. Reads go through a
// window of the file so that the tokenizer's short reads cost no call each.
class ReadAtInput : public PositionedInput {
 public:
  ReadAtInput(std::string name, ReadAt read_at, std::uint64_t size)
      : PositionedInput(std::move(name), static_cast<qpdf_offset_t>(size)),
        read_at_(std::move(read_at)),
        window_(kWindow) {}

  qpdf_offset_t findAndSkipNextEOL() override {
    const auto is_eol = [](char c) { return c == '\r' || c == '\n'; };
    qpdf_offset_t found = -1;
    while (at_ < size_) {
      fill(at_);
      const char* begin = window_.data() + (at_ - window_at_);
      const char* end = window_.data() + window_size_;
      if (begin >= end) break;  // the file ended before its size
      if (found < 0) {
        const char* eol = std::find_if(begin, end, is_eol);
        at_ += eol - begin;
        if (eol == end) continue;
        found = at_;
        begin = eol;
      }
      const char* after = std::find_if_not(begin, end, is_eol);
      at_ += after - begin;
      if (after != end) break;
    }
    at_ = std::min(at_, size_);
    return found < 0 ? size_ : found;
  }
  size_t read(char* buffer, size_t length) override {
    if (base::stop_asked()) throw std::runtime_error(base::kStopped);
    last_offset = std::min(at_, size_);
    const auto count = static_cast<size_t>(
        std::min<qpdf_offset_t>(static_cast<qpdf_offset_t>(length), size_ - last_offset));
    size_t done = 0;
    // A stream's data is read straight into the writer's buffer, past the window.
    if (count >= kWindow) {
      done = read_at_(static_cast<std::uint64_t>(last_offset),
                      {reinterpret_cast<std::uint8_t*>(buffer), count});
    } else {
      while (done < count) {
        const qpdf_offset_t from = last_offset + static_cast<qpdf_offset_t>(done);
        fill(from);
        const auto offset = static_cast<std::size_t>(from - window_at_);
        if (offset >= window_size_) break;  // the file ended early
        const std::size_t piece = std::min(count - done, window_size_ - offset);
        std::memcpy(buffer + done, window_.data() + offset, piece);
        done += piece;
      }
    }
    at_ = last_offset + static_cast<qpdf_offset_t>(done);
    return done;
  }

 private:
  static constexpr std::size_t kWindow = std::size_t{1} << 16;

  // The window made to hold `offset`, when it is inside the file.
  void fill(qpdf_offset_t offset) {
    if (offset >= window_at_ && offset < window_at_ + static_cast<qpdf_offset_t>(window_size_))
      return;
    window_at_ = offset;
    window_size_ = 0;
    if (offset >= size_) return;
    const auto wanted = static_cast<std::size_t>(std::min<qpdf_offset_t>(kWindow, size_ - offset));
    window_size_ = read_at_(static_cast<std::uint64_t>(offset),
                            {reinterpret_cast<std::uint8_t*>(window_.data()), wanted});
  }

  ReadAt read_at_;
  std::vector<char> window_;
  qpdf_offset_t window_at_ = 0;
  std::size_t window_size_ = 0;
};

// The end of qpdf's writer. qpdf hands on its output a few bytes at a time, and passing each
// piece on through the caller's layers cost more than writing it: they go on gathered. The last
// are passed on once the writer is done, not from finish(): qpdf calls that from destructors, where
// the caller's stop, thrown, would end the program.
class Passed : public Pipeline {
 public:
  explicit Passed(const WrittenPiece& out) : Pipeline("written document", nullptr), out_(out) {
    gathered_.reserve(kGathered);
  }
  void write(unsigned char const* data, size_t len) override {
    if (gathered_.size() + len > kGathered) pass_on();
    if (len >= kGathered) {
      out_({data, len});
      return;
    }
    gathered_.insert(gathered_.end(), data, data + len);
  }
  void finish() override {}

  void pass_on() {
    if (gathered_.empty()) return;
    out_(gathered_);
    gathered_.clear();
  }

 private:
  static constexpr std::size_t kGathered = std::size_t{1} << 14;

  const WrittenPiece& out_;
  base::Bytes gathered_;
};

// A damaged file's trailer, as qpdf read it, may lack /Size or hold keys it made up.
void settle_trailer(QPDF& pdf, bool rebuild) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  if (rebuild) {
    for (const std::string& key : trailer.getKeys()) {
      if (key != "/Root" && key != "/Info" && key != "/ID" && key != "/Encrypt")
        trailer.removeKey(key);
    }
    QPDFObjectHandle id = trailer.getKey("/ID");
    if (trailer.hasKey("/ID") && !(id.isArray() && id.getArrayNItems() == 2))
      trailer.removeKey("/ID");
    if (trailer.hasKey("/Info") && !trailer.getKey("/Info").isDictionary())
      trailer.removeKey("/Info");
  }
  // Any number does: the writer puts its own count where the key is.
  if (!trailer.getKey("/Size").isInteger())
    trailer.replaceKey("/Size", QPDFObjectHandle::newInteger(0));
}

}  // namespace

NoMendingScope::NoMendingScope(bool active) : outer_(no_mending) { no_mending = outer_ || active; }

NoMendingScope::~NoMendingScope() { no_mending = outer_; }

base::Result<std::shared_ptr<QPDF>> parse_pdf(base::SharedBytes bytes,
                                              const std::string& description,
                                              bool* needs_password) {
  if (needs_password) *needs_password = false;
  if (!bytes) return base::fail("The PDF is empty.");
  try {
    auto holder = std::make_shared<Parsed>();
    holder->bytes = std::move(bytes);
    holder->pdf.setSuppressWarnings(true);
    if (no_mending) holder->pdf.setAttemptRecovery(false);
    holder->pdf.processInputSource(std::make_shared<StoppableInput>(description, *holder->bytes));
    return std::shared_ptr<QPDF>(holder, &holder->pdf);
  } catch (const QPDFExc& e) {
    if (needs_password && e.getErrorCode() == qpdf_e_password) *needs_password = true;
    return base::fail(describe_failure(e));
  } catch (const std::exception& e) {
    return base::fail(describe_failure(e));
  }
}

base::Result<std::shared_ptr<QPDF>> parse_pdf_read(ReadAt read_at, std::uint64_t size,
                                                   std::shared_ptr<const void> keep,
                                                   const std::string& description) {
  if (size == 0) return base::fail("The PDF is empty.");
  try {
    struct Held {
      std::shared_ptr<const void> keep;
      QPDF pdf;
    };
    auto holder = std::make_shared<Held>();
    holder->keep = std::move(keep);
    holder->pdf.setSuppressWarnings(true);
    if (no_mending) holder->pdf.setAttemptRecovery(false);
    holder->pdf.processInputSource(
        std::make_shared<ReadAtInput>(description, std::move(read_at), size));
    return std::shared_ptr<QPDF>(holder, &holder->pdf);
  } catch (const std::exception& e) {
    return base::fail(describe_failure(e));
  }
}

base::Result<std::shared_ptr<QPDF>> empty_pdf() {
  try {
    auto pdf = std::make_shared<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->emptyPDF();
    return pdf;
  } catch (const std::exception& e) {
    return base::fail(describe_failure(e));
  }
}

base::Status write_pdf_to(QPDF& pdf, const WrittenPiece& out, const WriteOptions& options) {
  try {
    settle_trailer(pdf, options.rebuilt_trailer);
    Passed pipeline(out);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    writer.setObjectStreamMode(options.object_streams ? qpdf_o_generate : qpdf_o_disable);
    // Streams that already have a filter (scanned pages above all) are copied as they are,
    // never decoded and encoded again; new streams without one are still compressed.
    writer.setDecodeLevel(qpdf_dl_none);
    if (options.deterministic_id) writer.setDeterministicID(true);
    writer.write();
    pipeline.pass_on();
    return {};
  } catch (const std::exception& e) {
    return base::fail(describe_failure(e));
  }
}

base::Result<base::Bytes> write_pdf(QPDF& pdf, const WriteOptions& options) {
  base::Bytes bytes;
  auto append = [&](std::span<const std::uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  };
  TRY(write_pdf_to(pdf, append, options));
  return bytes;
}

}  // namespace pdfedit::qpdf

namespace pdfedit::qpdf {

namespace {

bool is_white(std::uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Whether "N G obj" begins at `at`, after any white space, as a reader that does not mend files
// looks for it there.
bool object_begins_at(std::span<const std::uint8_t> bytes, qpdf_offset_t at, QPDFObjGen og) {
  if (at < 0 || static_cast<std::uint64_t>(at) >= bytes.size()) return false;
  std::size_t i = static_cast<std::size_t>(at);
  const auto white = [&] {
    const std::size_t from = i;
    while (i < bytes.size() && is_white(bytes[i])) ++i;
    return i > from;
  };
  const auto number = [&](long long wanted) {
    const std::size_t from = i;
    long long value = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - from < 12)
      value = value * 10 + (bytes[i++] - '0');
    return i > from && value == wanted;
  };
  white();
  if (!number(og.getObj()) || !white() || !number(og.getGen())) return false;
  white();
  return bytes.size() - i >= 3 && std::memcmp(bytes.data() + i, "obj", 3) == 0;
}

// An object stored whole begins where its entry says; one in an object stream names a stream
// stored whole.
bool leads_to_object(std::span<const std::uint8_t> bytes,
                     const std::map<QPDFObjGen, QPDFXRefEntry>& table, QPDFObjGen og,
                     const QPDFXRefEntry& entry) {
  if (entry.getType() == 1) return object_begins_at(bytes, entry.getOffset(), og);
  if (entry.getType() != 2) return false;
  const auto stream = table.find(QPDFObjGen(entry.getObjStreamNumber(), 0));
  return stream != table.end() && stream->second.getType() == 1;
}

}  // namespace

base::Status check_strict_structure(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return base::fail("The PDF is empty.");
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processMemoryFile("written document", reinterpret_cast<const char*>(bytes.data()),
                          bytes.size());
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle size = trailer.getKey("/Size");
    QPDFObjectHandle root = trailer.getKey("/Root");
    if (!size.isInteger())
      return base::fail("The written file does not say how many objects it has.");
    const long long objects = size.getIntValue();
    const std::map<QPDFObjGen, QPDFXRefEntry> table = pdf.getXRefTable();
    if (!root.isIndirect() || !table.count(root.getObjGen()))
      return base::fail("The written file's catalog is missing.");
    for (const auto& [og, entry] : table) {
      if (og.getObj() >= objects)
        return base::fail("The written file holds objects past the number it gives.");
      if (!leads_to_object(bytes, table, og, entry))
        return base::fail("The written file's table does not lead to its objects.");
    }
    return {};
  } catch (const std::exception& e) {
    return base::fail(describe_failure(e));
  }
}

}  // namespace pdfedit::qpdf
