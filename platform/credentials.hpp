#pragma once

// The operating system's store of secrets: one generic credential per (service, user).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace platform {

inline constexpr std::string_view CREDENTIAL_SERVICE = "Corvel PDF";

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The stored secret; nothing when none is stored; a failure when the store cannot be reached.
  virtual base::Result<std::optional<std::string>> read(std::string_view user) = 0;
  // Stores the secret, replacing what was there.
  virtual base::Status write(std::string_view user, std::string_view secret) = 0;
  // Deletes the credential; deleting one that is not there succeeds.
  virtual base::Status remove(std::string_view user) = 0;
};

// The desktop's Secret Service. A call that gets no answer in its time fails instead of
// blocking its caller; writing and deleting may wait for the user to unlock the keyring.
class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string service = std::string(CREDENTIAL_SERVICE),
                              std::chrono::milliseconds read_timeout = std::chrono::seconds(2),
                              std::chrono::milliseconds change_timeout = std::chrono::seconds(60));
  base::Result<std::optional<std::string>> read(std::string_view user) override;
  base::Status write(std::string_view user, std::string_view secret) override;
  base::Status remove(std::string_view user) override;

 private:
  std::string service_;
  std::chrono::milliseconds read_timeout_;
  std::chrono::milliseconds change_timeout_;
};

}  // namespace platform
