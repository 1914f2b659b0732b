#pragma once

// The random values and the proof key of one browser sign-in, all in URL-safe Base64 without
// padding (A-Z, a-z, 0-9, "-", "_"), so they go into an address as they are.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace desktopauth {

std::string base64url(std::span<const unsigned char> bytes);

// `byte_count` fresh bytes from the system's secure random source, encoded.
base::Result<std::string> random_url_token(std::size_t byte_count);

// The challenge that proves the verifier: the SHA-256 digest of its characters, encoded.
std::string s256_challenge(std::string_view verifier);

// Whether every character is one the server uses in codes; the empty text passes.
bool is_sign_in_code(std::string_view text);

// Equal texts, compared in a time that does not depend on where they first differ.
bool same_secret(std::string_view a, std::string_view b);

}  // namespace desktopauth
