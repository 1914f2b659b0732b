/*
 * Builds the names and date strings for replies from the system clock: new_reply_id feeds
 * reply_id, and date_text_now feeds local_date_text, which appends what zone_text makes of the
 * local time's offset.
 */
#include "pdfedit/comments/comment_dates.hpp"

#include <cstdlib>

namespace pdfedit::comments {

std::string reply_id(std::int64_t unix_milliseconds) {
  return "kq-r" + std::to_string(unix_milliseconds);
}

std::string new_reply_id(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  return reply_id(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

std::string zone_text(long offset_seconds) {
  // Taking the sign off first keeps both divisions non-negative: -12600 seconds is 210 minutes,
  // hence "-03'30'". An offset under one minute comes out as "Z".
  const long minutes = std::labs(offset_seconds) / 60;
  if (minutes == 0) return "Z";
  char text[16];
  std::snprintf(text, sizeof text, "%c%02ld'%02ld'", offset_seconds < 0 ? '-' : '+',
                minutes / 60 % 100, minutes % 60);
  return text;
}

std::string local_date_text(std::time_t when) {
  std::tm local{};
  if (!localtime_r(&when, &local)) return "D:19700101000000Z";
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "D:%Y%m%d%H%M%S", &local);
  if (length == 0) return "D:19700101000000Z";
  return std::string(text, length) + zone_text(local.tm_gmtoff);
}

std::string date_text_now() { return local_date_text(std::time(nullptr)); }

}  // namespace pdfedit::comments
