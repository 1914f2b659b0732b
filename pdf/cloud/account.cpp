#include "pdf/cloud/account.hpp"

namespace pdf::cloud {

bool signed_in(const CloudAccount& account) {
  return std::holds_alternative<SignedInUser>(account.user);
}

void keep_session(CloudAccount& account, const Session& session) {
  const std::string user = server_base();
  const bool kept =
      account.credentials && account.credentials->write(user, session.refresh_token).ok();
  if (!kept) {
    account.notice = "This computer would not keep the sign in. You will be asked again next time.";
  }
  const auto* before = std::get_if<SignedInUser>(&account.user);
  if (!before || before->email != session.email) ++account.generation;
  account.user = SignedInUser{session.email, session.name, session};
}

void end_session(CloudAccount& account) {
  if (account.credentials) (void)account.credentials->remove(server_base());
  account.user = NotSignedIn{};
  account.notice = "Your Corvel sign in has ended. Sign in again to see shared PDFs.";
  ++account.generation;
}

}  // namespace pdf::cloud
