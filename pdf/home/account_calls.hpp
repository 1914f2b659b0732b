#pragma once

// The sign-in calls the account popup makes. Stand-ins until the browser sign-in and the session
// keeping land; the names are theirs.

#include <string>

#include "pdf/cloud/account.hpp"

namespace pdf::home {

// Starts a browser sign-in, or says in the account's notice why it cannot.
void start_browser_sign_in(cloud::CloudAccount& account);

// Tells the server the session is over; the answer is not looked at.
void sign_out(std::string access_token);

// Deletes the refresh token stored for the server `server`.
void forget_stored_sign_in(cloud::CloudAccount& account, const std::string& server);

// The name to show for a signed-in user.
std::string display_name(const std::string& email, const std::string& name);

}  // namespace pdf::home
