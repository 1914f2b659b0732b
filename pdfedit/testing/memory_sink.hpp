#pragma once

// A save's output kept in memory, for tests of what the save writes as it goes.

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/save/save_sink.hpp"

namespace pdfedit::testing {

// Bytes appended in memory; `Sink` is a save sink or a draft file.
template <class Sink>
class MemoryOutput : public Sink {
 public:
  base::Status append(std::span<const std::uint8_t> bytes) override {
    if (refuse_appends) return base::fail("The disk is full.");
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
  }
  base::Status restart() override {
    ++starts;
    bytes_.clear();
    return {};
  }
  base::Result<std::span<const std::uint8_t>> written() override {
    return std::span<const std::uint8_t>(bytes_);
  }
  const base::Bytes& bytes() const { return bytes_; }
  int starts = 0;
  bool refuse_appends = false;

 private:
  base::Bytes bytes_;
};

// A draft in memory whose reads fail from the read numbered `fail_from` on (counted from 0), as
// a disk may; `reads` counts those that did not.
class MemoryDraft : public MemoryOutput<save::DraftFile> {
 public:
  MemoryDraft(int& reads, std::optional<int> fail_from) : reads_(reads), fail_from_(fail_from) {}
  std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (fail_from_ && reads_ >= *fail_from_) throw std::runtime_error("The disk is gone.");
    ++reads_;
    const std::size_t count =
        offset >= bytes().size() ? 0 : std::min<std::size_t>(into.size(), bytes().size() - offset);
    std::copy_n(bytes().data() + offset, count, into.data());
    return count;
  }

 private:
  int& reads_;
  std::optional<int> fail_from_;
};

// Counts how often the save started over. With `drafts`, it offers draft files of its own.
class MemorySink : public MemoryOutput<save::SaveSink> {
 public:
  std::unique_ptr<save::DraftFile> draft_file() override {
    if (!drafts) return nullptr;
    auto draft = std::make_unique<MemoryDraft>(draft_reads, drafts_fail_from);
    draft->refuse_appends = drafts_refuse_appends;
    ++drafts_made;
    return draft;
  }
  bool drafts = false;
  std::optional<int> drafts_fail_from;
  bool drafts_refuse_appends = false;
  int drafts_made = 0;
  int draft_reads = 0;
};

}  // namespace pdfedit::testing
