/*
 * Checks text typed as a link and returns either the address to store or a message for the user.
 * The text is trimmed, then tested for a scheme, then as an e-mail address, then as a bare domain,
 * and the first form that fits settles the answer. Each pattern is compiled on its first use and
 * kept, so later checks share it.
 */
#include "pdfedit/structure/link_target.hpp"

// pcre2.h needs the width before it is included; 8 maps the plain pcre2_ names to the versions
// that work on bytes, as UTF-8 text requires.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <optional>
#include <string>

#include "base/text.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit {
namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

Code compile(const char* pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr));
  return code;
}

// Group 1 of the match when `group` is set, else the whole match; nullopt when no match.
std::optional<std::string> match(const Code& code, std::string_view text, bool group = false) {
  if (!code) return std::nullopt;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
  int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                       data.get(), nullptr);
  // Negative covers an error as well as no match, such as text that is not valid UTF-8 under
  // PCRE2_UTF.
  if (rc < 0) return std::nullopt;
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  int index = group ? 1 : 0;
  if (rc <= index) return std::string();
  return std::string(text.substr(ovector[2 * index], ovector[2 * index + 1] - ovector[2 * index]));
}

const Code& scheme_regex() {
  static const Code code = compile("^([A-Za-z][A-Za-z0-9+.-]*):");
  return code;
}
const Code& web_address_regex() {
  static const Code code = compile("(?i)^https?://[^/]+\\.[^/]+");
  return code;
}
const Code& email_address_regex() {
  static const Code code = compile("^[^@]+@[^@]+\\.[^@]+$");
  return code;
}
const Code& bare_domain_regex() {
  static const Code code = compile("(?i)^[^/]+\\.[a-z]{2,}(/.*)?$");
  return code;
}

constexpr const char* kNotWhole = "That is not a whole web address";

}  // namespace

base::Result<std::string> check_link_target(std::string_view typed) {
  std::string_view text = text::trim_white_space(typed);
  if (text.empty()) return base::fail("Type a web address, such as example.com");
  if (text::contains_white_space(text)) return base::fail("A web address has no spaces");
  if (auto scheme = match(scheme_regex(), text, true)) {
    *scheme = base::ascii_lower(*scheme);
    if (*scheme == "http" || *scheme == "https") {
      if (match(web_address_regex(), text)) return std::string(text);
      return base::fail(kNotWhole);
    }
    if (*scheme == "mailto" || *scheme == "tel") {
      // Something must follow the colon: "tel:" has 4 characters, no more than 3 + 1, and is
      // refused.
      if (text.size() <= scheme->size() + 1) return base::fail(kNotWhole);
      return std::string(text);
    }
    return base::fail("Links open web addresses, emails and phone numbers only");
  }
  if (match(email_address_regex(), text)) return "mailto:" + std::string(text);
  if (match(bare_domain_regex(), text)) return "https://" + std::string(text);
  return base::fail(kNotWhole);
}

}  // namespace pdfedit
