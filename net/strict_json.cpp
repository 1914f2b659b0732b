#include "net/strict_json.hpp"

#include <set>
#include <string>
#include <vector>

namespace net {
namespace {

using json = nlohmann::json;

// Builds the value as the parser reports it and refuses a key its object already has.
class StrictBuilder final : public nlohmann::json_sax<json> {
 public:
  explicit StrictBuilder(const std::vector<std::string>* lenient) : lenient_(lenient) {}
  json root;

  bool null() override { return place(json(nullptr)); }
  bool boolean(bool value) override { return place(json(value)); }
  bool number_integer(number_integer_t value) override { return place(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return place(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return place(json(value)); }
  bool string(string_t& value) override { return place(json(std::move(value))); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    // Where the new object stands: the member path from the root, while only objects lead to it.
    int depth = -1;
    bool on_path = lenient_ != nullptr;
    if (!open_.empty()) {
      const Open& parent = open_.back();
      depth = parent.depth;
      on_path = parent.on_path && parent.value->is_object() &&
                static_cast<std::size_t>(depth) < lenient_->size() &&
                (*lenient_)[static_cast<std::size_t>(depth)] == key_;
    }
    if (open_.size() >= kJsonMaxDepth) return false;
    if (!place(json::object())) return false;
    const bool lenient = on_path && static_cast<std::size_t>(depth + 1) == lenient_->size();
    open_.push_back({last_, {}, 0, on_path, depth + 1, lenient});
    return true;
  }
  bool key(string_t& name) override {
    if (++open_.back().members > kJsonMaxMembers) return false;
    if (!open_.back().keys.insert(name).second && !open_.back().lenient) return false;
    key_ = std::move(name);
    return true;
  }
  bool end_object() override {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    if (open_.size() >= kJsonMaxDepth) return false;
    if (!place(json::array())) return false;
    open_.push_back({last_, {}, 0, false, 0, false});
    return true;
  }
  bool end_array() override {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Open {
    json* value;
    std::set<std::string> keys;
    std::size_t members;
    bool on_path;  // every member name from the root to here follows `lenient_`
    int depth;     // how many names lead here from the root
    bool lenient;  // a repeated key keeps its later value
  };

  bool place(json value) {
    if (++values_ > kJsonMaxValues) return false;
    if (open_.empty()) {
      root = std::move(value);
      last_ = &root;
    } else if (json* parent = open_.back().value; parent->is_array()) {
      parent->push_back(std::move(value));
      last_ = &parent->back();
    } else {
      last_ = &((*parent)[key_] = std::move(value));
    }
    return true;
  }

  const std::vector<std::string>* lenient_;
  std::vector<Open> open_;
  json* last_ = nullptr;
  std::string key_;
  std::size_t values_ = 0;
};

}  // namespace

std::optional<json> read_strict_json(std::string_view text) {
  StrictBuilder builder(nullptr);
  // Strict parsing also refuses anything but white space after the value.
  const bool read = json::sax_parse(text, &builder, json::input_format_t::json, true, false);
  if (!read) return std::nullopt;
  return std::move(builder.root);
}

std::optional<json> read_strict_json(std::string_view text,
                                     const std::vector<std::string>& lenient) {
  StrictBuilder builder(&lenient);
  // Strict parsing also refuses anything but white space after the value.
  const bool read = json::sax_parse(text, &builder, json::input_format_t::json, true, false);
  if (!read) return std::nullopt;
  return std::move(builder.root);
}

std::optional<std::string> text_member(const json& object, const char* key, bool& wrong_type) {
  if (!object.is_object()) {
    wrong_type = true;
    return std::nullopt;
  }
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (!found->is_string()) {
    wrong_type = true;
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace net
