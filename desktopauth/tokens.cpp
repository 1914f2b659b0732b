/*
 * Makes the texts a sign-in sends and checks those it gets back. Random bytes and SHA-256 digests
 * both pass through base64url, whose alphabet is the same set of characters that is_sign_in_code
 * accepts.
 */
#include "desktopauth/tokens.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <vector>

namespace desktopauth {

std::string base64url(std::span<const unsigned char> bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The length rounded up: 32 bytes give 130 / 3 = 43 letters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t left = bytes.size() - i;
  // The missing low bits are zero: "f" is 0x66, which splits into 25 and 32, so "Zg".
  if (left == 1) {
    const unsigned v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (left == 2) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

base::Result<std::string> random_url_token(std::size_t byte_count) {
  std::vector<unsigned char> bytes(byte_count);
  // RAND_bytes returns 1 only on success; any other result must not yield a token.
  if (byte_count > 0 && RAND_bytes(bytes.data(), static_cast<int>(byte_count)) != 1) {
    return base::fail("This computer could not make a secure sign in.");
  }
  std::string token = base64url(bytes);
  // A plain memset of a buffer about to be freed could be optimised away, leaving the random bytes
  // in memory.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return token;
}

std::string s256_challenge(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(digest);
}

bool is_sign_in_code(std::string_view text) {
  for (char c : text) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // CRYPTO_memcmp reads a.size() bytes from both sides, so the lengths must already match.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace desktopauth
