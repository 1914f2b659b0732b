#pragma once

// The program's own text boxes, sticky notes and links, read back from a PDF it saved.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/own_items/read_own_items.hpp"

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
  std::vector<EditableItem> items;  // every comment, then every text box
  std::vector<EditableLink> links;
  // The file's bytes with the items taken out; absent when none was found.
  std::optional<base::SharedBytes> stripped;
  // The file's page labels when the reading parsed it (they are the same with or without the
  // items); absent when it did not.
  std::optional<std::vector<PageLabelRange>> page_labels;
};

// Registers the installed font family of exactly this name (looked up among the installed
// families, never used as a path); false when there is none.
using FamilyLoader = std::function<bool(const std::string& name)>;

// Never fails: a file it cannot read gives empty lists and no bytes. `read_links` is true when
// opening a file and false when inserting its pages, which keep their links as annotations.
// Families the text boxes name that are not registered yet are offered to `load_family`; when
// one loads, the file is read again so that the boxes use it. `survey` and `shown`, when given,
// are passed on.
EditableItems read_editable_items(const base::SharedBytes& bytes, bool read_links,
                                  const FamilyLoader& load_family = {},
                                  const PageSurvey* survey = nullptr,
                                  const mupdf::Document* shown = nullptr);

}  // namespace pdfedit
