/*
 * Keeps secrets in a map from user to secret, with one mutex around every operation. Reading,
 * writing and removing check the set failure first, so while it is set the map is left alone, and
 * its entries can be reached again once it is cleared.
 */
#include "platform/testing/memory_credentials.hpp"

namespace platform::testing {

base::Result<std::optional<std::string>> MemoryCredentialStore::read(std::string_view user) {
  std::lock_guard lock(mutex_);
  if (failure_) return base::fail(*failure_);
  auto found = secrets_.find(user);
  // An unknown user is a successful read of an empty optional, distinct from the failed result
  // above.
  if (found == secrets_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

base::Status MemoryCredentialStore::write(std::string_view user, std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (failure_) return base::fail(*failure_);
  secrets_.insert_or_assign(std::string(user), std::string(secret));
  return {};
}

base::Status MemoryCredentialStore::remove(std::string_view user) {
  std::lock_guard lock(mutex_);
  if (failure_) return base::fail(*failure_);
  // Removing an absent user changes nothing and still succeeds.
  if (auto found = secrets_.find(user); found != secrets_.end()) secrets_.erase(found);
  return {};
}

void MemoryCredentialStore::fail_with(std::optional<std::string> sentence) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(sentence);
}

std::size_t MemoryCredentialStore::size() const {
  std::lock_guard lock(mutex_);
  return secrets_.size();
}

}  // namespace platform::testing
