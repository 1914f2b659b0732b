#pragma once

// The texts of Home's lists and cards: dates, shortened names, a file's shown name, and the
// avatar's initials and caption.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pdf::home {

// "Today at 9:05 am", "Yesterday at 4:40 pm", "Thu at 11:02 am", "3 Mar" or "3 Mar 2024",
// by the local calendar days between `at` (Unix seconds) and `now` (local time); empty when
// `at` has no local date.
std::string format_list_date(std::int64_t at, const std::tm& now);

// The current local time.
std::tm local_now();

// At most `length` code points: the start, "…" and the end.
std::string shorten_name(std::string_view text, std::size_t length);

// An RFC 3339 date and time as Unix seconds; none when it does not read as one.
std::optional<std::int64_t> parse_rfc3339(std::string_view text);

// The file name without its last extension (a leading dot is no extension).
std::string name_without_extension(const std::filesystem::path& path);

// The first letters of the first two words, upper-cased; empty for a name without words.
std::string initials(std::string_view name);
// The first word, or the name unchanged when it has none.
std::string first_word(std::string_view name);

}  // namespace pdf::home
