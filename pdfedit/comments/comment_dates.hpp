#pragma once

// What a reply made in the program is named and dated with: "kq-r" and the Unix time in
// milliseconds, and the local time as "D:%Y%m%d%H%M%S" followed by its zone ("Z" for UTC, else
// "+01'00'" and the like), so that other readers show the hour it was written.
// Dates that come from files are never parsed: they stay the text their reader gave.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace pdfedit::comments {

std::string reply_id(std::int64_t unix_milliseconds);
// The id of a reply made now.
std::string new_reply_id(
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// A zone `offset_seconds` east of UTC in a PDF date's form: "Z", "+05'30'", "-03'00'".
std::string zone_text(long offset_seconds);

// `when` in local time; an instant the system cannot convert gives "D:19700101000000Z".
std::string local_date_text(std::time_t when);
std::string date_text_now();

}  // namespace pdfedit::comments
