#pragma once

// A credential store for tests that keeps its secrets in memory.

#include <map>
#include <mutex>

#include "platform/credentials.hpp"

namespace platform::testing {

class MemoryCredentialStore final : public CredentialStore {
 public:
  base::Result<std::optional<std::string>> read(std::string_view user) override;
  base::Status write(std::string_view user, std::string_view secret) override;
  base::Status remove(std::string_view user) override;

  // Every call fails with this sentence while it is set, as an unreachable store would.
  void fail_with(std::optional<std::string> sentence);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  std::map<std::string, std::string, std::less<>> secrets_;
};

}  // namespace platform::testing
