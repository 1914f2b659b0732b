#include "pdfedit/own_items/note_threads.hpp"

#include <string_view>
#include <unordered_map>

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

// With `keep_states`, a state that follows another in its thread leaves the earlier one among
// the thread's earlier states, and the one shown keeps its note's name and date.
void apply_review_state(NoteRecord& record, Thread& thread, bool keep_states) {
  const std::string& state = *record.state;
  auto named = review_state_named(state);
  if (record.state_model) {
    if (*record.state_model != "Review") return;
  } else if (!named && state != "None") {
    return;
  }
  if (keep_states && thread.status_name)
    thread.earlier_states.push_back(
        {std::move(*thread.status_name), thread.status, thread.status_by, thread.status_at});
  thread.status = named;
  thread.status_by = named ? record.author : std::nullopt;
  if (keep_states) {
    thread.status_at = std::move(record.date);
    thread.status_name = record.name ? std::move(*record.name) : std::string();
  }
}

}  // namespace

// A reply's chain is followed from the record itself, then through the record the key index
// gives for each "in reply to"; it leads nowhere at a missing key or at a key met twice. Past the
// first step every record is the one the index keeps for its key, so the chains form a forest of
// those records (plus circles): each one's top is found once, by walking until a record whose
// top is known, and every record on the walk takes that answer. A record the index does not keep
// (its key repeats) also fails when its chain passes through the kept record of its own key,
// which is asked of the forest by the order of a depth-first walk.
std::vector<std::optional<std::string>> thread_roots(const std::vector<NoteRecord>& records) {
  constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);
  const std::size_t count = records.size();
  std::unordered_map<std::string_view, std::size_t> by_key;
  for (std::size_t i = 0; i < count; ++i) by_key[records[i].key] = i;
  auto kept = [&](std::size_t i) { return by_key.at(records[i].key) == i; };

  std::vector<std::size_t> parent(count, kNowhere);
  for (std::size_t i = 0; i < count; ++i) {
    if (!records[i].in_reply_to) continue;
    const auto found = by_key.find(*records[i].in_reply_to);
    if (found != by_key.end()) parent[i] = found->second;
  }

  // The top of each kept record, as an index; kNowhere for a chain that leads nowhere.
  enum class Walk : unsigned char { not_yet, on_walk, known };
  std::vector<Walk> walk(count, Walk::not_yet);
  std::vector<std::size_t> top(count, kNowhere);
  std::vector<std::size_t> path;
  for (std::size_t start = 0; start < count; ++start) {
    if (!kept(start) || walk[start] != Walk::not_yet) continue;
    std::size_t at = start;
    path.clear();
    while (at != kNowhere && walk[at] == Walk::not_yet && records[at].in_reply_to) {
      walk[at] = Walk::on_walk;
      path.push_back(at);
      at = parent[at];
    }
    std::size_t answer = kNowhere;  // a missing key, or a circle back onto this walk
    if (at != kNowhere && walk[at] == Walk::known) answer = top[at];
    if (at != kNowhere && walk[at] == Walk::not_yet) {
      walk[at] = Walk::known;
      top[at] = answer = at;
    }
    for (std::size_t on_path : path) {
      walk[on_path] = Walk::known;
      top[on_path] = answer;
    }
  }

  // Entry and exit order of a depth-first walk over the forest of attached kept records, made
  // only when some record's key repeats: `above` is on the chain from `below` to its top when
  // it was entered no later and left no earlier.
  std::vector<std::size_t> entered;
  std::vector<std::size_t> left;
  auto number_the_forest = [&] {
    std::vector<std::size_t> first_child(count, kNowhere);
    std::vector<std::size_t> next_sibling(count, kNowhere);
    for (std::size_t i = count; i-- > 0;) {
      if (!kept(i) || !records[i].in_reply_to || top[i] == kNowhere) continue;
      next_sibling[i] = first_child[parent[i]];
      first_child[parent[i]] = i;
    }
    entered.assign(count, 0);
    left.assign(count, 0);
    std::size_t clock = 0;
    for (std::size_t root = 0; root < count; ++root) {
      if (!kept(root) || records[root].in_reply_to) continue;
      std::size_t at = root;
      entered[at] = clock++;
      while (true) {
        if (first_child[at] != kNowhere) {
          at = first_child[at];
          entered[at] = clock++;
          continue;
        }
        while (at != root && next_sibling[at] == kNowhere) {
          left[at] = clock++;
          at = parent[at];
        }
        left[at] = clock++;
        if (at == root) break;
        at = next_sibling[at];
        entered[at] = clock++;
      }
    }
  };
  auto on_chain = [&](std::size_t above, std::size_t below) {
    return entered[above] <= entered[below] && left[below] <= left[above];
  };

  std::vector<std::optional<std::string>> roots;
  roots.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const NoteRecord& record = records[i];
    if (!record.in_reply_to) {
      roots.push_back(record.key);
      continue;
    }
    std::size_t answer = kNowhere;
    if (kept(i)) {
      answer = top[i];
    } else if (parent[i] != kNowhere && top[parent[i]] != kNowhere) {
      const std::size_t same_key = by_key.at(record.key);
      if (entered.empty()) number_the_forest();
      const bool through_own_key = records[same_key].in_reply_to &&
                                   top[same_key] == top[parent[i]] && on_chain(same_key, parent[i]);
      if (!through_own_key) answer = top[parent[i]];
    }
    roots.push_back(answer == kNowhere ? std::nullopt
                                       : std::optional<std::string>(records[answer].key));
  }
  return roots;
}

AssembledThreads assemble_comment_threads(std::vector<NoteRecord> records, bool keep_states) {
  const std::vector<std::optional<std::string>> roots = thread_roots(records);

  std::vector<std::string> order;
  std::unordered_map<std::string, std::pair<NoteRecord, Thread>> threads;
  // Each record is moved where it goes, never copied: the text of a big file is held once.
  for (NoteRecord& record : records) {
    if (record.in_reply_to) continue;
    order.push_back(record.key);
    std::string key = record.key;
    auto [slot, added] = threads.try_emplace(std::move(key), std::move(record), Thread{});
    if (!added) slot->second.first = std::move(record);
  }

  AssembledThreads result;
  for (std::size_t i = 0; i < records.size(); ++i) {
    NoteRecord& record = records[i];
    if (!record.in_reply_to) continue;
    if (!roots[i]) {
      result.unattached.push_back(std::move(record));
      continue;
    }
    Thread& thread = threads.at(*roots[i]).second;
    if (record.state) {
      apply_review_state(record, thread, keep_states);
    } else if (!text::is_blank(record.contents)) {
      std::string id = record.name ? std::move(*record.name) : std::move(record.key);
      thread.replies.push_back(Reply{std::move(id), std::move(record.contents),
                                     std::move(record.author), std::move(record.date), record.color,
                                     record.popup});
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
