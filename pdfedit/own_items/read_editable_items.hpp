#pragma once

// The program's own text boxes, sticky notes and links, read back from a PDF it saved.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdfedit {

// A text box or a comment, with its 0-based page index and position.
struct EditableItem {
  std::uint64_t page_index = 0;
  float x = 0;
  float y = 0;
  std::variant<TextBox, Comment> kind;
  bool operator==(const EditableItem&) const = default;
};

struct EditableLink {
  std::uint64_t page_index = 0;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  std::optional<std::string> url;
  std::optional<std::uint64_t> target_page_index;
  std::optional<float> to_top;
  bool operator==(const EditableLink&) const = default;
};

struct EditableItems {
  std::vector<EditableItem> items;  // in the order read
  std::vector<EditableLink> links;
  // The file's bytes with the items taken out; absent when none was found.
  std::optional<base::SharedBytes> stripped;
};

// Never fails: a file it cannot read gives empty lists and no bytes. `strip` is true when the
// caller will edit the stripped bytes (opening a file), false when inserting pages.
EditableItems read_editable_items(const base::SharedBytes& bytes, bool strip);

}  // namespace pdfedit
