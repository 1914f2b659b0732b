/*
 * Stores secrets through libsecret's blocking calls, each run on a worker thread by with_timeout
 * so that the caller waits only for a limited time. A worker can outlive both the call and the
 * store object, so the lambdas own copies of the service, user and secret, and the shared Call
 * state lives until the last side lets go. Library errors are freed here and replaced by fixed
 * messages.
 */
#include "platform/credentials.hpp"

#include <libsecret/secret.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Built once on first use and kept for the life of the process. The schema name and the two
// attribute names take part in matching, so changing one would leave credentials stored earlier
// unfound.
const SecretSchema* schema() {
  static const SecretSchema* const corvel = secret_schema_new(
      "com.corvel.pdf.Credential", SECRET_SCHEMA_NONE, "service", SECRET_SCHEMA_ATTRIBUTE_STRING,
      "user", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
  return corvel;
}

// Shared by the caller and its worker. The mutex guards result, which stays empty until the work
// has ended.
template <class T>
struct Call {
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<base::Result<T>> result;
  GCancellable* cancellable = g_cancellable_new();
  ~Call() { g_object_unref(cancellable); }
};

// Runs `work` on a thread of its own so that a store that never answers cannot hold the
// caller: after `timeout` the call is cancelled and left to end by itself.
template <class T>
base::Result<T> with_timeout(std::chrono::milliseconds timeout,
                             std::function<base::Result<T>(GCancellable*)> work) {
  auto call = std::make_shared<Call<T>>();
  std::thread worker([call, work = std::move(work)] {
    // Runs without the lock; holding it here would keep the caller from waking at its timeout.
    base::Result<T> result = work(call->cancellable);
    std::lock_guard lock(call->mutex);
    call->result.emplace(std::move(result));
    call->finished.notify_all();
  });
  std::unique_lock lock(call->mutex);
  // Testing the result covers both a worker that finished before the wait began and a spurious
  // wakeup.
  if (call->finished.wait_for(lock, timeout, [&] { return call->result.has_value(); })) {
    base::Result<T> result = std::move(*call->result);
    lock.unlock();
    // The result is already stored, so this waits only for the thread to exit.
    worker.join();
    return result;
  }
  lock.unlock();
  // Cancelling asks the library call to stop. A result that still arrives goes into the shared
  // state and is discarded with it, so a change reported as timed out may nevertheless have been
  // made.
  g_cancellable_cancel(call->cancellable);
  worker.detach();
  return base::fail("The credential store did not answer.");
}

void drop(GError* error) {
  if (error != nullptr) g_error_free(error);
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service, std::chrono::milliseconds read_timeout,
                                       std::chrono::milliseconds change_timeout)
    : service_(std::move(service)), read_timeout_(read_timeout), change_timeout_(change_timeout) {}

base::Result<std::optional<std::string>> SecretServiceStore::read(std::string_view user_text) {
  using Found = std::optional<std::string>;
  return with_timeout<Found>(
      read_timeout_,
      [service = service_,
       user = std::string(user_text)](GCancellable* cancellable) -> base::Result<Found> {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), cancellable, &error, "service",
                                                    service.c_str(), "user", user.c_str(), nullptr);
        // Tested before the null check, because a null secret without an error means that none is
        // stored.
        if (error != nullptr) {
          drop(error);
          return base::fail("The credential store could not be read.");
        }
        if (secret == nullptr) return Found();
        // Copied first, since the buffer belongs to libsecret and has to be released with its own
        // function.
        Found found(secret);
        secret_password_free(secret);
        return found;
      });
}

base::Status SecretServiceStore::write(std::string_view user_text, std::string_view secret_text) {
  auto stored = with_timeout<bool>(
      change_timeout_,
      [service = service_, user = std::string(user_text),
       secret = std::string(secret_text)](GCancellable* cancellable) -> base::Result<bool> {
        GError* error = nullptr;
        // The label is only for display; lookups go by the service and user attributes.
        std::string label = service + " sign-in for " + user;
        gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 secret.c_str(), cancellable, &error, "service",
                                                 service.c_str(), "user", user.c_str(), nullptr);
        // Called on success too, where error is still null; the returned flag decides the outcome.
        drop(error);
        if (!ok) return base::fail("The credential store would not keep the secret.");
        return true;
      });
  if (!stored) return stored.failure();
  return {};
}

base::Status SecretServiceStore::remove(std::string_view user_text) {
  auto removed = with_timeout<bool>(
      change_timeout_,
      [service = service_,
       user = std::string(user_text)](GCancellable* cancellable) -> base::Result<bool> {
        GError* error = nullptr;
        // The return value is ignored because it is also false when nothing matched; only an error
        // counts as failure.
        secret_password_clear_sync(schema(), cancellable, &error, "service", service.c_str(),
                                   "user", user.c_str(), nullptr);
        if (error != nullptr) {
          drop(error);
          return base::fail("The credential could not be deleted.");
        }
        return true;
      });
  if (!removed) return removed.failure();
  return {};
}

}  // namespace platform
