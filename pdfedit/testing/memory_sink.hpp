#pragma once

// A save's output kept in memory, for tests of what the save writes as it goes.

#include <span>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/save/save_sink.hpp"

namespace pdfedit::testing {

// Counts how often the save started over.
class MemorySink : public save::SaveSink {
 public:
  base::Status append(std::span<const std::uint8_t> bytes) override {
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

 private:
  base::Bytes bytes_;
};

}  // namespace pdfedit::testing
