#pragma once

// The body of the "Redact a list" window: words and phrases, one a line, blacked out wherever
// they appear.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf::dialogs {

// The grey line under the list: how many matches the phrases have, the phrases that found
// nothing, and which of Find's options the search follows.
std::string redact_list_status(std::size_t phrases, std::uint64_t matches, bool match_case,
                               bool whole_words, const std::vector<std::string>& missing = {});

// Edits the list in place; 0 for "Redact {}" (only while something matched), 1 for "Cancel".
std::optional<std::size_t> redact_list_window(float width, std::string_view title,
                                              std::string& list,
                                              const std::vector<std::string>& phrases,
                                              std::uint64_t matches, bool match_case,
                                              bool whole_words,
                                              const std::vector<std::string>& missing = {});

}  // namespace pdf::dialogs
