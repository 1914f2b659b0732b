#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/stop.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/save/save_sink.hpp"
#include "pdfedit/testing/memory_sink.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// Says stop from its `after`-th question on, and counts the questions, which the redaction's
// page workers ask from their own threads.
struct StopAfter {
  explicit StopAfter(long go_on) : after(go_on) {}
  const long after;
  std::atomic<long> asked{0};
  bool operator()() { return asked.fetch_add(1) + 1 > after; }
};

using testing::MemorySink;

struct Work {
  const char* name;
  base::SharedBytes source;
  std::vector<PageEntry> pages;
  std::vector<Mark> marks;
  // Once stopped, qpdf takes each object it still resolves as unreadable, one refused read each.
  long refused_at_most = 100;
};

// A page under many other programs' annotations, where qpdf's reading and writing take the
// time; many comments of ours on a small file, where our own loops do; a redacted page, drawn on
// the page workers.
std::vector<Work> works() {
  std::vector<Mark> comments;
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const float at = static_cast<float>(i % 500);
    comments.push_back({i + 1, i % 3 + 1, at, at, Comment{"Comment " + std::to_string(i)}});
    if (i % 10 == 0)
      comments.push_back({10000 + i, i % 3 + 1, at, at, Highlight{60, 12, {1, 1, 0}, 0.4f}});
  }
  return {
      {"crowded page",
       testing::build_shared_pdf({testing::crowded_page(2000)}),
       testing::pages_in_order(1),
       {{1, 1, 72, 700, Comment{"Ours"}}},
       2100},
      {"many comments", testing::build_shared_pdf(testing::numbered_pages(3)),
       testing::pages_in_order(3), comments},
      {"redacted page",
       testing::build_shared_pdf(testing::numbered_pages(2)),
       testing::pages_in_order(2),
       {{1, 1, 60, 680, Redact{200, 60}}}},
  };
}

TEST(SaveStop, a_stop_anywhere_in_the_save_ends_it_with_the_stop_soon_after) {
  for (const Work& work : works()) {
    SCOPED_TRACE(work.name);
    StopAfter never(1L << 40);
    MemorySink whole;
    {
      const base::StopScope scope([&] { return never(); });
      auto saved = save_edited_pdf_into(whole, work.source, work.pages, work.marks, {});
      ASSERT_TRUE(saved) << saved.error();
    }
    EXPECT_EQ(testing::qpdf_check(whole.bytes()).exit_code, 0);
    const long questions = never.asked.load();
    ASSERT_GT(questions, 100) << "the save asks as it goes";
    for (const long after : {0L, questions / 20, questions / 4, questions / 2, questions * 3 / 4,
                             questions * 19 / 20, questions - 1}) {
      SCOPED_TRACE(after);
      StopAfter stop(after);
      MemorySink sink;
      const base::StopScope scope([&] { return stop(); });
      auto saved = save_edited_pdf_into(sink, work.source, work.pages, work.marks, {});
      ASSERT_FALSE(saved) << "saved with a stop asked at question " << after << " of " << questions;
      EXPECT_EQ(saved.error(), base::kStopped);
      // Every question after the first stop is a step that was refused.
      EXPECT_LT(stop.asked.load() - after, work.refused_at_most);
    }
  }
}

// A plain function, not a lambda: a lambda is implicitly constexpr, and the compiler spent minutes
// trying to evaluate tens of thousands of pushes into a const vector at compile time.
std::vector<Mark> highlights(std::uint64_t count) {
  std::vector<Mark> marks;
  for (std::uint64_t i = 0; i < count; ++i) {
    const float at = static_cast<float>(i % 700);
    marks.push_back({i + 1, 1, at, at, Highlight{60, 12, {1, 1, 0}, 0.4f}});
  }
  return marks;
}

// One page of tens of thousands of drawings: the save asks once a mark, so a stop asked amid
// them ends it at the next mark, not at the page's end.
TEST(SaveStop, a_page_of_many_marks_stops_within_a_mark_of_the_stop) {
  const base::SharedBytes source = testing::build_shared_pdf(testing::numbered_pages(1));
  auto questions_of_whole_save = [&](const std::vector<Mark>& marks) {
    StopAfter never(1L << 40);
    MemorySink sink;
    const base::StopScope scope([&] { return never(); });
    auto saved = save_edited_pdf_into(sink, source, testing::pages_in_order(1), marks, {});
    EXPECT_TRUE(saved) << saved.error();
    return never.asked.load();
  };
  const std::vector<Mark> many = highlights(40'000);
  const long fewer = questions_of_whole_save(highlights(20'000));
  const long questions = questions_of_whole_save(many);
  EXPECT_GE(questions - fewer, 20'000) << "twice the marks, as many questions more";

  for (const long after : {questions / 4, questions / 2, questions * 3 / 4}) {
    SCOPED_TRACE(after);
    StopAfter stop(after);
    MemorySink sink;
    const base::StopScope scope([&] { return stop(); });
    auto saved = save_edited_pdf_into(sink, source, testing::pages_in_order(1), many, {});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), base::kStopped);
    EXPECT_LT(stop.asked.load() - after, 10) << "marks written past the stop";
  }
}

}  // namespace
}  // namespace pdfedit
