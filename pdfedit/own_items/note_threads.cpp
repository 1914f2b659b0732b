#include "pdfedit/own_items/note_threads.hpp"

#include <unordered_map>
#include <unordered_set>

#include "pdfedit/text/white_space.hpp"

namespace pdfedit::own_items {
namespace {

std::optional<ReviewState> review_state_named(const std::string& state) {
  if (state == "Accepted") return ReviewState::Accepted;
  if (state == "Rejected") return ReviewState::Rejected;
  if (state == "Cancelled") return ReviewState::Cancelled;
  if (state == "Completed") return ReviewState::Completed;
  return std::nullopt;
}

// The key of the top record a reply's chain leads to; none for a chain into a missing key or
// a circle.
std::optional<std::string> root_of(
    const NoteRecord& record, const std::unordered_map<std::string, const NoteRecord*>& by_key) {
  std::unordered_set<std::string> visited;
  const NoteRecord* current = &record;
  while (current->in_reply_to) {
    if (!visited.insert(current->key).second) return std::nullopt;
    auto found = by_key.find(*current->in_reply_to);
    if (found == by_key.end()) return std::nullopt;
    current = found->second;
  }
  return current->key;
}

void apply_review_state(const NoteRecord& record, Thread& thread) {
  const std::string& state = *record.state;
  auto named = review_state_named(state);
  if (record.state_model) {
    if (*record.state_model != "Review") return;
  } else if (!named && state != "None") {
    return;
  }
  thread.status = named;
  thread.status_by = named ? record.author : std::nullopt;
}

}  // namespace

std::vector<std::optional<std::string>> thread_roots(const std::vector<NoteRecord>& records) {
  std::unordered_map<std::string, const NoteRecord*> by_key;
  for (const NoteRecord& record : records) by_key[record.key] = &record;
  std::vector<std::optional<std::string>> roots;
  roots.reserve(records.size());
  for (const NoteRecord& record : records)
    roots.push_back(record.in_reply_to ? root_of(record, by_key) : record.key);
  return roots;
}

AssembledThreads assemble_comment_threads(std::vector<NoteRecord> records) {
  const std::vector<std::optional<std::string>> roots = thread_roots(records);

  std::vector<std::string> order;
  std::unordered_map<std::string, std::pair<NoteRecord, Thread>> threads;
  for (const NoteRecord& record : records) {
    if (record.in_reply_to) continue;
    order.push_back(record.key);
    auto [slot, added] = threads.try_emplace(record.key, record, Thread{});
    if (!added) slot->second.first = record;
  }

  AssembledThreads result;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const NoteRecord& record = records[i];
    if (!record.in_reply_to) continue;
    if (!roots[i]) {
      result.unattached.push_back(record);
      continue;
    }
    Thread& thread = threads.at(*roots[i]).second;
    if (record.state) {
      apply_review_state(record, thread);
    } else if (!text::is_blank(record.contents)) {
      thread.replies.push_back(Reply{record.name.value_or(record.key), record.contents,
                                     record.author, record.date, record.color, record.popup});
    }
  }

  for (const std::string& key : order) {
    auto found = threads.find(key);
    if (found == threads.end()) continue;
    result.threads.push_back(std::move(found->second));
    threads.erase(found);
  }
  return result;
}

}  // namespace pdfedit::own_items
