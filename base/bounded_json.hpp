#pragma once

// JSON from a file or a peer, read with bounds on what it can make the reader hold: values nest
// kJsonMaxDepth deep at most, a text holds kJsonMaxValues values at most (members and
// elements, nested ones counted) and one object kJsonMaxMembers members at most (a member costs
// far more than an element: its name and a node of a tree). Past any of them the text is
// refused like malformed JSON, so a hostile "[[[[...", "[0,0,0,..." or "{"a":0,"b":0,..." costs
// no more than a small text. Repeated keys keep the later value, as nlohmann's own parser does.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::size_t kJsonMaxDepth = 64;
inline constexpr std::size_t kJsonMaxValues = 1'000'000;
inline constexpr std::size_t kJsonMaxMembers = 10'000;

namespace bounded_json_detail {

// nlohmann's own builder, told to stop the parse at a level or a value past the bounds.
class Builder {
 public:
  using json = nlohmann::json;
  explicit Builder(json& root) : dom_(root, false) {}

  bool null() { return counted() && dom_.null(); }
  bool boolean(bool value) { return counted() && dom_.boolean(value); }
  bool number_integer(json::number_integer_t value) {
    return counted() && dom_.number_integer(value);
  }
  bool number_unsigned(json::number_unsigned_t value) {
    return counted() && dom_.number_unsigned(value);
  }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return counted() && dom_.number_float(value, text);
  }
  bool string(json::string_t& value) { return counted() && dom_.string(value); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t size) {
    if (!opened()) return false;
    members_[depth_ - 1] = 0;
    return dom_.start_object(size);
  }
  bool key(json::string_t& name) {
    return ++members_[depth_ - 1] <= kJsonMaxMembers && dom_.key(name);
  }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return opened() && dom_.start_array(size); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  bool counted() { return ++values_ <= kJsonMaxValues; }
  bool opened() { return ++depth_ <= kJsonMaxDepth && counted(); }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
  // Members of the object open at each level (unused for arrays).
  std::size_t members_[kJsonMaxDepth] = {};
};

}  // namespace bounded_json_detail

// One value with nothing but white space after it; none for anything else.
inline std::optional<nlohmann::json> parse_bounded_json(std::string_view text) {
  nlohmann::json root;
  bounded_json_detail::Builder builder(root);
  if (!nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true)) {
    return std::nullopt;
  }
  return root;
}

}  // namespace base
