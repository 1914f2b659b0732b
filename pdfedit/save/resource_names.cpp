#include "pdfedit/save/resource_names.hpp"

#include <cstring>
#include <set>
#include <vector>

namespace pdfedit::save {

namespace {

std::set<std::string> keys_of(QPDFObjectHandle resources, const char* category) {
  std::set<std::string> keys;
  if (!resources.isDictionary() || !resources.hasKey(category)) return keys;
  auto dict = resources.getKey(category);
  if (dict.isDictionary())
    for (const auto& key : dict.getKeys()) keys.insert(key);
  return keys;
}

bool is_delimiter(char c) { return std::strchr(" \t\r\n\f()<>[]{}/%", c) != nullptr || c == '\0'; }

// Name tokens are replaced whole; strings and comments are copied as they are.
std::string rewrite_names(const std::string& in, const std::map<std::string, std::string>& names) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    if (c == '(') {
      std::size_t depth = 0, j = i;
      for (; j < in.size(); ++j) {
        if (in[j] == '\\') {
          ++j;
        } else if (in[j] == '(') {
          ++depth;
        } else if (in[j] == ')' && --depth == 0) {
          break;
        }
      }
      j = std::min(j + 1, in.size());
      out.append(in, i, j - i);
      i = j;
    } else if (c == '<' && i + 1 < in.size() && in[i + 1] != '<') {
      const std::size_t end = in.find('>', i);
      const std::size_t j = end == std::string::npos ? in.size() : end + 1;
      out.append(in, i, j - i);
      i = j;
    } else if (c == '/') {
      std::size_t j = i + 1;
      while (j < in.size() && !is_delimiter(in[j])) ++j;
      const std::string name = in.substr(i, j - i);
      const auto found = names.find(name);
      out += found == names.end() ? name : found->second;
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::map<std::string, std::string> rename_taken_resources(QPDFObjectHandle resources,
                                                          content::PageContent& content) {
  struct Wanted {
    std::string name;
    const char* category;
  };
  std::vector<Wanted> wanted;
  for (const auto& [font, face] : content.fonts)
    wanted.push_back({font < fonts::registered_face_font ? "/KqF" + std::to_string(font)
                                                         : "/KqE" + std::to_string(face),
                      "/Font"});
  for (auto percent : content.opacities)
    wanted.push_back({"/KqGS" + std::to_string(percent), "/ExtGState"});
  for (const auto& picture : content.pictures) wanted.push_back({"/" + picture.name, "/XObject"});

  std::map<std::string, std::string> renamed;
  std::map<std::string, std::set<std::string>> taken;
  for (const auto& want : wanted) {
    auto [slot, fresh] = taken.try_emplace(want.category);
    if (fresh) slot->second = keys_of(resources, want.category);
    auto& used = slot->second;
    if (!used.count(want.name) || renamed.count(want.name)) continue;
    std::string name;
    for (unsigned k = 1;; ++k) {
      name = want.name + "_" + std::to_string(k);
      if (!used.count(name)) break;
    }
    used.insert(name);
    renamed.emplace(want.name, name);
  }
  if (renamed.empty()) return renamed;

  content.over = rewrite_names(content.over, renamed);
  content.under = rewrite_names(content.under, renamed);
  for (auto& box : content.text_boxes) box.content = rewrite_names(box.content, renamed);
  for (auto& picture : content.pictures)
    if (auto found = renamed.find("/" + picture.name); found != renamed.end())
      picture.name = found->second.substr(1);
  return renamed;
}

std::string final_name(const std::map<std::string, std::string>& renamed, const std::string& name) {
  const auto found = renamed.find(name);
  return found == renamed.end() ? name : found->second;
}

}  // namespace pdfedit::save
