#pragma once

// The rule every server worker follows when its access token has expired: a 401 (from the
// server or from a signed address) refreshes the session once and runs the whole operation
// again with the new token. There is never a third attempt nor a second refresh.

#include <functional>
#include <string>
#include <utility>

#include "pdf/cloud/account.hpp"

namespace pdf::cloud {

using RefreshCall = std::function<SessionOutcome(const std::string& refresh_token)>;

// The refresh the workers use: `refresh_session` with these settings.
RefreshCall refresh_with(net::ClientSettings settings);

// A failure is never shown as an empty sentence.
inline std::string sentence_or_fallback(const std::string& message) {
  return message.empty() ? std::string(kTryAgainLater) : message;
}

// Runs `operation` (access token -> ApiResult<T>) under the rule above. A renewed session
// rides along in `Done` and also in `Failed`, because the refresh token it replaced is spent.
template <class T, class Operation>
CloudReply<T> run_with_refresh(const Session& session, Operation&& operation,
                               const RefreshCall& refresh) {
  ApiResult<T> first = operation(session.access_token);
  if (auto* value = std::get_if<T>(&first)) return Done<T>{std::move(*value), std::nullopt};
  const ApiError& error = std::get<ApiError>(first);
  if (error.status != 401) return Failed{sentence_or_fallback(error.message), std::nullopt};

  SessionOutcome refreshed = refresh(session.refresh_token);
  if (std::holds_alternative<SignedOut>(refreshed)) return SignedOut{};
  if (auto* failed = std::get_if<Failed>(&refreshed)) {
    return Failed{sentence_or_fallback(failed->message), std::nullopt};
  }
  Session renewed = std::move(std::get<NewSession>(refreshed).session);

  ApiResult<T> second = operation(renewed.access_token);
  if (auto* value = std::get_if<T>(&second)) return Done<T>{std::move(*value), std::move(renewed)};
  const ApiError& again = std::get<ApiError>(second);
  if (again.status == 401) return SignedOut{};
  return Failed{sentence_or_fallback(again.message), std::move(renewed)};
}

}  // namespace pdf::cloud
