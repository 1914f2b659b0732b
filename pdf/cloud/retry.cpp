/*
 * Wraps refresh_session in a callable owning its settings, so the caller's may go away.
 */
#include "pdf/cloud/retry.hpp"

namespace pdf::cloud {

RefreshCall refresh_with(net::ClientSettings settings) {
  return [settings = std::move(settings)](const std::string& refresh_token) {
    return refresh_session(settings, refresh_token);
  };
}

}  // namespace pdf::cloud
