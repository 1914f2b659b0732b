#pragma once

// JSON from outside the program, read strictly: one value, nothing but white space after it,
// and no object that names a key twice (readers differ on which of two values wins, so such a
// text has no one meaning). Bounded like base/bounded_json: past kJsonMaxDepth levels,
// kJsonMaxValues values or kJsonMaxMembers members in one object a text is refused like
// malformed JSON.

#include <nlohmann/json.hpp>

#include "base/bounded_json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

using base::kJsonMaxDepth;
using base::kJsonMaxMembers;
using base::kJsonMaxValues;

std::optional<nlohmann::json> read_strict_json(std::string_view text);

// The same, except that in the one object reached from the root through the member names of
// `lenient` (empty: the root itself) a repeated key keeps its later value.
std::optional<nlohmann::json> read_strict_json(std::string_view text,
                                               const std::vector<std::string>& lenient);

// The text member `key` of an object, or none when it is missing. A member that is there but
// not a text (null included) makes `wrong_type` true.
std::optional<std::string> text_member(const nlohmann::json& object, const char* key,
                                       bool& wrong_type);

}  // namespace net
