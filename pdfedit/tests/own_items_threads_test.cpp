/*
 * Checks how a flat list of note records becomes comment threads, with replies, a review status
 * and a list of leftovers. Short hand-written lists pin down order, ids, statuses and repeated
 * keys, while long generated ones cover deep chains and circles. assemble_comment_threads is
 * tested on whole results and thread_roots on the top key found for each record. The last test
 * compares thread_roots with a plain walk over random records, so walked_root must follow the same
 * rules for missing, circular and repeated keys.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>
#include <unordered_set>

#include "pdfedit/own_items/note_threads.hpp"

namespace pdfedit::own_items {
namespace {

// The optional arguments decide what a record is to the tests: without reply_to it is a top
// comment, and with state it is a status change. The name stays unset, so a test that needs one
// sets it afterwards.
NoteRecord note(std::string key, std::string contents, std::optional<std::string> reply_to = {},
                std::optional<std::string> state = {}, std::optional<std::string> state_model = {},
                std::optional<std::string> author = {}) {
  NoteRecord record;
  record.key = std::move(key);
  record.contents = std::move(contents);
  record.in_reply_to = std::move(reply_to);
  record.state = std::move(state);
  record.state_model = std::move(state_model);
  record.author = std::move(author);
  return record;
}

std::vector<std::string> reply_texts(const Thread& thread) {
  std::vector<std::string> texts;
  for (const Reply& reply : thread.replies) texts.push_back(reply.text);
  return texts;
}

std::vector<std::string> keys(const std::vector<NoteRecord>& records) {
  std::vector<std::string> out;
  for (const NoteRecord& record : records) out.push_back(record.key);
  return out;
}

// Records that reach no comment go to unattached in input order: the circle x and y, then z and
// the state record s, whose target is not there. The blank r2 is in neither list. r3 answers r1,
// yet lands beside it in the flat reply list of c.
TEST(NoteThreads, replies_join_the_comment_at_the_top_of_their_chain) {
  NoteRecord named = note("r3", "Third", "r1");
  named.name = "kq-r3";
  AssembledThreads result = assemble_comment_threads({
      note("r1", "First reply", "c"),  // before the comment it answers
      note("c", "Comment"),
      note("r2", " \n ", "c"),  // blank: dropped
      named,
      note("x", "Circle", "y"),
      note("y", "Circle", "x"),
      note("z", "Missing", "nobody"),
      note("s", "", "nobody", "Accepted"),
  });
  ASSERT_EQ(result.threads.size(), 1u);
  EXPECT_EQ(result.threads[0].first.contents, "Comment");
  EXPECT_EQ(reply_texts(result.threads[0].second),
            (std::vector<std::string>{"First reply", "Third"}));
  // The text comparison above does not stop the test when it fails, so this assertion guards the
  // indexing below. A reply's id is its name if it has one, otherwise its key.
  ASSERT_GE(result.threads[0].second.replies.size(), 2u);
  EXPECT_EQ(result.threads[0].second.replies[0].id, "r1");
  EXPECT_EQ(result.threads[0].second.replies[1].id, "kq-r3");
  EXPECT_EQ(keys(result.unattached), (std::vector<std::string>{"x", "y", "z", "s"}));
  EXPECT_EQ(assemble_comment_threads({}), AssembledThreads{});
}

TEST(NoteThreads, review_states_set_or_clear_the_status) {
  // The states are applied in order to one comment "c". The last entry must carry a state, because
  // the failure messages read it with value().
  struct Case {
    std::vector<NoteRecord> states;
    std::optional<ReviewState> status;
    std::optional<std::string> by;
  };
  // A missing model still lets "Accepted" count, but under "Marked" it is ignored. "Unmarked"
  // clears both status and author. Lower-case "accepted" changes nothing, so Rejected by Ann
  // stands. "Cancelled" without an author replaces Completed and also drops Ann.
  const Case cases[] = {
      {{note("s", "", "c", "Accepted", std::nullopt, "Ann")}, ReviewState::Accepted, "Ann"},
      {{note("s", "", "c", "Accepted", "Marked", "Ann")}, std::nullopt, std::nullopt},
      {{note("s", "", "c", "Rejected", "Review", "Ann"), note("t", "", "c", "Unmarked", "Review")},
       std::nullopt,
       std::nullopt},
      {{note("s", "", "c", "Rejected", "Review", "Ann"), note("t", "", "c", "accepted")},
       ReviewState::Rejected,
       "Ann"},
      {{note("s", "", "c", "Completed", "Review", "Ann"), note("t", "", "c", "Cancelled")},
       ReviewState::Cancelled,
       std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<NoteRecord> records = {note("c", "Comment")};
    records.insert(records.end(), c.states.begin(), c.states.end());
    AssembledThreads result = assemble_comment_threads(records);
    ASSERT_EQ(result.threads.size(), 1u);
    EXPECT_EQ(result.threads[0].second.status, c.status) << c.states.back().state.value();
    EXPECT_EQ(result.threads[0].second.status_by, c.by) << c.states.back().state.value();
    EXPECT_TRUE(result.threads[0].second.replies.empty());
  }
}

// The later record supplies the contents, but the thread keeps the earlier one's place: "Second"
// comes before "Other".
TEST(NoteThreads, a_key_given_twice_makes_one_thread_where_the_first_stood) {
  AssembledThreads result = assemble_comment_threads(
      {note("a", "First"), note("b", "Other"), note("a", "Second"), note("r", "Reply", "a")});
  ASSERT_EQ(result.threads.size(), 2u);
  EXPECT_EQ(result.threads[0].first.contents, "Second");
  EXPECT_EQ(reply_texts(result.threads[0].second), (std::vector<std::string>{"Reply"}));
  EXPECT_EQ(result.threads[1].first.contents, "Other");
}

// Long chains, a wide fan and a long circle: a reader that walked each reply's chain to its
// top would take 50,000 * 25,000 steps here.
TEST(NoteThreads, long_chains_fans_and_circles_are_found_once) {
  constexpr std::size_t kLong = 50'000;
  std::vector<NoteRecord> chain = {note("0", "Top")};
  for (std::size_t i = 1; i < kLong; ++i) {
    chain.push_back(note(std::to_string(i), "Re", std::to_string(i - 1)));
  }
  std::vector<std::optional<std::string>> roots = thread_roots(chain);
  // The top counts as its own root, hence kLong matches and not kLong - 1.
  EXPECT_EQ(std::count(roots.begin(), roots.end(), std::optional<std::string>("0")),
            static_cast<std::ptrdiff_t>(kLong));

  // The same chain written from its last reply back to its top.
  std::reverse(chain.begin(), chain.end());
  AssembledThreads reversed = assemble_comment_threads(chain);
  ASSERT_EQ(reversed.threads.size(), 1u);
  EXPECT_EQ(reversed.threads[0].second.replies.size(), kLong - 1);
  EXPECT_TRUE(reversed.unattached.empty());

  // A circle of every record, with a fan of replies into it: nothing attaches.
  std::vector<NoteRecord> circle;
  for (std::size_t i = 0; i < kLong; ++i) {
    // The modulo closes the circle: record 49,999 answers record 0.
    circle.push_back(note(std::to_string(i), "Re", std::to_string((i + 1) % kLong)));
  }
  for (std::size_t i = 0; i < kLong; ++i)
    circle.push_back(note("f" + std::to_string(i), "Fan", "0"));
  AssembledThreads circled = assemble_comment_threads(std::move(circle));
  EXPECT_TRUE(circled.threads.empty());
  EXPECT_EQ(circled.unattached.size(), 2 * kLong);

  // A chain whose every record shares one key leads back to itself.
  std::vector<NoteRecord> same_key(kLong, note("k", "Re", "k"));
  same_key.push_back(note("k", "Top"));
  same_key.push_back(note("k", "Last", "k"));
  AssembledThreads one_key = assemble_comment_threads(std::move(same_key));
  ASSERT_EQ(one_key.threads.size(), 1u);
  EXPECT_TRUE(one_key.threads[0].second.replies.empty());
  EXPECT_EQ(one_key.unattached.size(), kLong + 1);
}

// The chain as the thread rules state it, step by step: the reference for the test below.
std::optional<std::string> walked_root(
    const NoteRecord& record, const std::unordered_map<std::string, const NoteRecord*>& by_key) {
  std::unordered_set<std::string> visited;
  const NoteRecord* current = &record;
  while (current->in_reply_to) {
    // Keys are remembered, not records, so reaching a second reply with a key already passed also
    // ends as a circle. A record that answers nothing ends the loop before this check, so its key
    // is returned even if it was passed before.
    if (!visited.insert(current->key).second) return std::nullopt;
    auto found = by_key.find(*current->in_reply_to);
    if (found == by_key.end()) return std::nullopt;
    current = found->second;
  }
  return current->key;
}

// Small files of few keys, so that keys repeat, chains cross, circles form and replies name
// records that are not there, each compared with the step-by-step walk.
TEST(NoteThreads, roots_match_the_walk_along_each_chain) {
  // The fixed seed gives the same records on each run, so a reported round can be reproduced.
  std::mt19937 random(47);
  for (int round = 0; round < 20'000; ++round) {
    const int keys = 1 + static_cast<int>(random() % 6);
    std::vector<NoteRecord> records;
    const std::size_t count = 1 + random() % 9;
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<std::string> reply_to;
      // Targets run one past the keys in use: with 3 keys, records are named 0 to 2 and a target
      // of 3 names nobody.
      if (random() % 3 != 0) reply_to = std::to_string(random() % (keys + 1));
      records.push_back(note(std::to_string(random() % keys), "Text", reply_to));
    }
    std::unordered_map<std::string, const NoteRecord*> by_key;
    // A later record overwrites an earlier one with the same key. The pointers refer into records,
    // which must not grow from here on.
    for (const NoteRecord& record : records) by_key[record.key] = &record;
    std::vector<std::optional<std::string>> expected;
    for (const NoteRecord& record : records) {
      expected.push_back(record.in_reply_to ? walked_root(record, by_key) : record.key);
    }
    ASSERT_EQ(thread_roots(records), expected) << "round " << round;
  }
}

}  // namespace
}  // namespace pdfedit::own_items
