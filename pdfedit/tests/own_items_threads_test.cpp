#include <gtest/gtest.h>

#include "pdfedit/own_items/note_threads.hpp"

namespace pdfedit::own_items {
namespace {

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
  EXPECT_EQ(result.threads[0].second.replies[0].id, "r1");
  EXPECT_EQ(result.threads[0].second.replies[1].id, "kq-r3");
  EXPECT_EQ(keys(result.unattached), (std::vector<std::string>{"x", "y", "z", "s"}));
  EXPECT_EQ(assemble_comment_threads({}), AssembledThreads{});
}

TEST(NoteThreads, review_states_set_or_clear_the_status) {
  struct Case {
    std::vector<NoteRecord> states;
    std::optional<ReviewState> status;
    std::optional<std::string> by;
  };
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

TEST(NoteThreads, a_key_given_twice_makes_one_thread_where_the_first_stood) {
  AssembledThreads result = assemble_comment_threads(
      {note("a", "First"), note("b", "Other"), note("a", "Second"), note("r", "Reply", "a")});
  ASSERT_EQ(result.threads.size(), 2u);
  EXPECT_EQ(result.threads[0].first.contents, "Second");
  EXPECT_EQ(reply_texts(result.threads[0].second), (std::vector<std::string>{"Reply"}));
  EXPECT_EQ(result.threads[1].first.contents, "Other");
}

}  // namespace
}  // namespace pdfedit::own_items
