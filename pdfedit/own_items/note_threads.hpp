#pragma once

// Note annotations as read from a file, gathered into comments with their reply threads.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdfedit::own_items {

struct NoteRecord {
  std::string key;  // what other records name in `in_reply_to`
  std::string contents;
  std::optional<std::string> in_reply_to;
  std::optional<std::string> state;
  std::optional<std::string> state_model;
  std::optional<std::string> author;
  std::optional<std::string> date;
  std::optional<std::string> name;  // the annotation's own name (/NM)
  std::uint64_t page = 0;
  float x = 0;
  float y = 0;
  std::optional<Color> color = std::nullopt;  // absent: the program's note colour
  std::optional<NotePopup> popup = std::nullopt;
  bool operator==(const NoteRecord&) const = default;
};

struct AssembledThreads {
  std::vector<std::pair<NoteRecord, Thread>> threads;  // in the order of their first top record
  std::vector<NoteRecord> unattached;                  // replies whose chain leads nowhere
  bool operator==(const AssembledThreads&) const = default;
};

// With `keep_states`, every review state of a thread is kept: the last is its status, with its
// note's date and name (`status_at`, `status_name`, empty for a note without a name), the ones
// before it are its earlier states. Without it a later state replaces an earlier one.
AssembledThreads assemble_comment_threads(std::vector<NoteRecord> records,
                                          bool keep_states = false);

// For each record, the key of the top record of its thread (its own key for a top record);
// nothing for a reply whose chain leads to a missing key or runs in a circle.
std::vector<std::optional<std::string>> thread_roots(const std::vector<NoteRecord>& records);

}  // namespace pdfedit::own_items
