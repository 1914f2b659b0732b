#pragma once

// Kinds of personal data found on a page by a fixed expression and a digit check: e-mail
// addresses, phone numbers, card numbers (Luhn) and dates. Each expression is compiled, with
// Unicode classes and without regard to case, once per process.

#include <cstdint>
#include <string_view>
#include <vector>

#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/search.hpp"

namespace pdfedit::text {

enum class PatternKind : std::uint8_t { EmailAddresses, PhoneNumbers, CardNumbers, Dates };

// How much backtracking one match may take; past it the page's search ends with what it found.
inline constexpr std::uint32_t kPatternMatchLimit = 1'000'000;

// The matches of the kind in text order; a match that fails its check is left out.
std::vector<TextMatch> find_pattern_matches(const std::vector<TextLine>& lines, PatternKind kind);

// Digits read as a number pass the Luhn check.
bool passes_luhn(std::string_view digits);

}  // namespace pdfedit::text
