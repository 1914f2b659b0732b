/*
 * Covers the window for one comment and the tab that lists them all, both drawn in headless
 * frames, and calls the list builder directly for sorting and filtering. A window test opens a
 * comment by putting its id in editing_mark, works the widgets by label and then reads the comment
 * back from document->marks. Undo is checked by counting the steps in document->undo, as one visit
 * to the window should leave one at most. Two tests draw the application's whole frame instead,
 * because Enter and Escape could also be taken there by something outside the window. Very long
 * lists are checked by how many rows a frame records.
 */
#include <gtest/gtest.h>

#include <regex>

#include "pdf/panels/comment_window.hpp"
#include "pdf/panels/comments_list.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/tool.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"
#include "ui/testing/frame_harness.hpp"

namespace {

using pdfedit::Comment;
using pdfedit::Mark;
using pdfedit::ReviewState;

// The comment window alone in headless frames, over a two-page document.
struct CommentFrame {
  CommentFrame() : harness([this] { pdf::panels::comment_window(app); }) {
    app.document = frame_testing::test_document();
  }
  // A comment that came with the file: no undo step behind it.
  std::uint64_t existing(Comment comment) {
    auto id = pdf::state::add_mark(*app.document, 1, 50, 60, std::move(comment));
    // Starts the count at zero, so what a test finds in undo came from the window. It drops the
    // steps of anything done earlier in the same test as well.
    app.document->undo.clear();
    return *id;
  }
  // A comment just placed: one snapshot without it, empty text.
  std::uint64_t placed() {
    // The snapshot has to come before the mark is added: taken after it, an undo would bring the
    // comment back and not remove it.
    pdf::state::push_undo(*app.document);
    return *pdf::state::add_mark(*app.document, 1, 50, 60, Comment{});
  }
  void open(std::uint64_t id) {
    app.per_document.editing_mark = id;
    // The window takes up the new id in one frame and settles in the next, its focus included, so
    // a test can type at once.
    harness.run_frames(2);
  }
  // Looks the mark up on each call, since an undo or a deletion may move or replace the marks. Do
  // not keep the pointer across such a change; null means the comment is gone.
  const Comment* comment(std::uint64_t id) {
    for (const Mark& m : app.document->marks)
      if (m.id == id) return &std::get<Comment>(m.kind);
    return nullptr;
  }
  void click(std::string_view label) {
    ASSERT_TRUE(harness.click_widget(label)) << label;
    harness.run_frames(1);
  }
  void pick_status(const char* name) {
    // The options exist only once the list is open, so this click and its frame must come before
    // the second.
    click("comment-status");
    click(name);
  }
  // Above harness, whose callback draws from it, so that it is built first and destroyed last.
  pdf::state::App app;
  ui::testing::FrameHarness harness;
};

TEST(CommentWindow, a_new_comment_has_the_focus_and_reply_waits_for_its_text) {
  CommentFrame f;
  const auto id = f.placed();
  f.open(id);
  const ui::WidgetRecord* text = ui::find_widget("Comment", ui::WidgetRole::text_field);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->selected);  // active: typing goes there
  // The draft would do as a reply, so the button can be disabled only because the comment itself
  // has no text yet.
  f.app.per_document.reply_draft = "ready";
  f.harness.run_frames(1);
  EXPECT_FALSE(ui::find_widget("Reply")->enabled);
  // Clicks the disabled button as well, since looking disabled and doing nothing are two separate
  // things.
  f.click("Reply");
  EXPECT_TRUE(f.comment(id)->thread.replies.empty());
}

TEST(CommentWindow, replies_are_trimmed_named_and_dated_and_blank_ones_add_nothing) {
  CommentFrame f;
  f.app.settings.name = "  Ann  ";
  const auto id = f.existing(Comment{"Check the date", "Bob", std::nullopt, {}});
  f.open(id);
  // Put straight into the state and not typed, so a frame has to run before the button follows it.
  f.app.per_document.reply_draft = "   ";
  f.harness.run_frames(1);
  EXPECT_FALSE(ui::find_widget("Reply")->enabled);
  f.app.per_document.reply_draft = " hi ";
  f.harness.run_frames(1);
  f.click("Reply");
  const auto& replies = f.comment(id)->thread.replies;
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].text, "hi");
  // A reply made here gets an id of this form, unlike one that came with a file, such as "9 0" in
  // a later test.
  EXPECT_TRUE(std::regex_match(replies[0].id, std::regex("^kq-r\\d+$"))) << replies[0].id;
  EXPECT_EQ(replies[0].author, "Ann");
  ASSERT_TRUE(replies[0].at);
  // The date form of PDF: "D:", fourteen digits from the year to the second, then Z or an offset,
  // as in D:20240102120000+01'00'.
  EXPECT_TRUE(std::regex_match(*replies[0].at, std::regex("^D:\\d{14}(Z|[+-]\\d{2}'\\d{2}')$")))
      << *replies[0].at;
  EXPECT_TRUE(f.app.per_document.reply_draft.empty());
}

TEST(CommentWindow, in_the_whole_frame_enter_replies_or_breaks_the_line_and_escape_closes_it) {
  ribbon_testing::RibbonFrame f;
  // A tool that an Escape reaching the rest of the application could change, which the last check
  // of the test depends on.
  f.app.editing.tool = pdf::state::Tool::Hand;
  const auto id =
      *pdf::state::add_mark(*f.app.document, 1, 50, 60, Comment{"Check", "Bob", std::nullopt, {}});
  f.app.per_document.selected_mark = id;
  f.app.per_document.editing_mark = id;
  f.harness.run_frames(2);
  // Reads the mark anew on each call. When it is missing, the failure is recorded and an empty
  // comment returned, so the test can go on without a null reference.
  const auto comment = [&]() -> const Comment& {
    for (const Mark& m : f.app.document->marks)
      if (m.id == id) return std::get<Comment>(m.kind);
    static const Comment none;
    ADD_FAILURE() << "the comment is gone";
    return none;
  };

  ASSERT_TRUE(f.harness.click_widget("Write a reply"));
  f.harness.type_text("Agreed");
  f.harness.press_key(ui::testing::key_code(ImGuiKey_Enter));
  f.harness.run_frames(1);
  ASSERT_EQ(comment().thread.replies.size(), 1u);
  EXPECT_EQ(comment().thread.replies[0].text, "Agreed");

  ASSERT_TRUE(f.harness.click_widget("Comment", ui::WidgetRole::text_field));
  // The click put the cursor where the mouse was; Ctrl+End takes it to the end of the text, so the
  // line break comes after "Check".
  f.harness.press_key(ui::testing::key_code(ImGuiKey_End), {.ctrl = true});
  // In this field Enter breaks the line, whereas in the reply field above it sent the reply.
  f.harness.press_key(ui::testing::key_code(ImGuiKey_Enter));
  f.harness.type_text("the date");
  f.harness.run_frames(1);
  EXPECT_EQ(comment().text, "Check\nthe date");

  f.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  f.harness.run_frames(1);
  EXPECT_FALSE(f.app.per_document.editing_mark) << "closed";
  EXPECT_FALSE(f.app.dialogs.comment_window);
  EXPECT_EQ(comment().text, "Check\nthe date") << "kept, as Done keeps it";
  EXPECT_EQ(f.app.editing.tool, pdf::state::Tool::Hand) << "the Escape was the window's";
}

// Enter adds a reply and leaves the field ready for the next: nothing typed after it is lost.
// With the Status list open, Escape closes the list alone.
TEST(CommentWindow, in_the_whole_frame_replies_follow_each_other_and_escape_closes_the_list_first) {
  ribbon_testing::RibbonFrame f;
  const auto id =
      *pdf::state::add_mark(*f.app.document, 1, 50, 60, Comment{"Check", "Bob", std::nullopt, {}});
  f.app.per_document.selected_mark = id;
  f.app.per_document.editing_mark = id;
  f.harness.run_frames(2);
  const auto replies = [&] {
    std::vector<std::string> texts;
    for (const Mark& m : f.app.document->marks)
      if (m.id == id)
        for (const auto& reply : std::get<Comment>(m.kind).thread.replies)
          texts.push_back(reply.text);
    return texts;
  };

  ASSERT_TRUE(f.harness.click_widget("Write a reply"));
  // The field is clicked once, before the loop. If Enter took the focus away, "B" and "C" would be
  // typed into nothing.
  for (const char* text : {"A", "B", "C"}) {
    f.harness.type_text(text);
    f.harness.press_key(ui::testing::key_code(ImGuiKey_Enter));
    f.harness.run_frames(1);
  }
  EXPECT_EQ(replies(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(ui::find_widget("Write a reply", ui::WidgetRole::text_field)->selected);

  ASSERT_TRUE(f.harness.click_widget("comment-status"));
  // The options are drawn in the frame after the click.
  f.harness.run_frames(1);
  ASSERT_NE(ui::find_widget("Accepted", ui::WidgetRole::option), nullptr);
  f.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  f.harness.run_frames(1);
  EXPECT_EQ(ui::find_widget("Accepted", ui::WidgetRole::option), nullptr) << "the list closed";
  // Were the first Escape to reach both, the window would close along with the list and this would
  // be empty.
  EXPECT_EQ(f.app.per_document.editing_mark, id) << "the window stays";
  f.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  f.harness.run_frames(1);
  EXPECT_FALSE(f.app.per_document.editing_mark);
}

// A name of nothing but spaces leaves by unset, so no setter is recorded at all, not one with an
// empty name.
struct StatusCase {
  const char* name_setting;
  const char* pick;
  std::optional<ReviewState> status;
  std::optional<std::string> by;
};

TEST(CommentWindow, status_records_the_trimmed_name_or_no_setter) {
  const StatusCase cases[] = {
      {" Ann ", "Accepted", ReviewState::Accepted, "Ann"},
      {"   ", "Accepted", ReviewState::Accepted, std::nullopt},
      {"", "Rejected", ReviewState::Rejected, std::nullopt},
  };
  for (const StatusCase& c : cases) {
    CommentFrame f;
    f.app.settings.name = c.name_setting;
    const auto id = f.existing(Comment{"Words", std::nullopt, std::nullopt, {}});
    f.open(id);
    f.pick_status(c.pick);
    f.harness.run_frames(1);
    EXPECT_EQ(f.comment(id)->thread.status, c.status) << c.pick;
    EXPECT_EQ(f.comment(id)->thread.status_by, c.by) << c.name_setting;
  }
}

TEST(CommentWindow, none_clears_the_status_and_its_setter) {
  CommentFrame f;
  // The inner braces are the thread: no replies, the status, and who set it.
  const auto id =
      f.existing(Comment{"Words", std::nullopt, std::nullopt, {{}, ReviewState::Completed, "Bo"}});
  f.open(id);
  f.pick_status("None");
  EXPECT_EQ(f.comment(id)->thread.status, std::nullopt);
  EXPECT_EQ(f.comment(id)->thread.status_by, std::nullopt);
}

TEST(CommentWindow, a_deleted_reply_comes_back_with_one_undo) {
  CommentFrame f;
  // A reply from someone else, with an id not of the window's own form: deleting is not limited to
  // replies written here.
  const auto id = f.existing(Comment{
      "Words", std::nullopt, std::nullopt, {{{"9 0", "Theirs", "Cy", std::nullopt}}, {}, {}}});
  f.open(id);
  EXPECT_NE(ui::find_widget("Replies", ui::WidgetRole::divider), nullptr);
  f.click("Delete this reply");
  EXPECT_TRUE(f.comment(id)->thread.replies.empty());
  EXPECT_EQ(ui::find_widget("Replies", ui::WidgetRole::divider), nullptr);
  f.harness.run_frames(1);  // the shorter window is centred again
  f.click("Done");
  EXPECT_FALSE(f.app.per_document.editing_mark);
  // The deletion made the one step, and closing the window added none, so a single undo brings the
  // reply back.
  ASSERT_EQ(f.app.document->undo.size(), 1u);
  pdf::state::undo_or_redo(f.app, false);
  EXPECT_EQ(f.comment(id)->thread.replies.size(), 1u);
}

TEST(CommentWindow, a_window_that_changed_nothing_in_the_end_leaves_no_undo_step) {
  CommentFrame f;
  const auto id = f.existing(Comment{"Words", std::nullopt, std::nullopt, {}});
  f.open(id);
  f.pick_status("Accepted");
  f.pick_status("None");
  // Two picks, one step: the window takes a snapshot for its first change and not for those that
  // follow.
  EXPECT_EQ(f.app.document->undo.size(), 1u);
  f.click("Done");
  // Done finds the comment as it was in the snapshot and takes the step away, since an undo would
  // change nothing the user could see.
  EXPECT_TRUE(f.app.document->undo.empty());
}

TEST(CommentWindow, a_placed_comment_keeps_only_its_placing_snapshot) {
  CommentFrame f;
  const auto id = f.placed();
  f.open(id);
  // No click is needed, as a new comment's field already has the focus.
  f.harness.type_text("New words");
  EXPECT_EQ(f.comment(id)->text, "New words");
  // The snapshot from before the placing covers the typing too, so one undo takes away the comment
  // with its words.
  EXPECT_EQ(f.app.document->undo.size(), 1u);
}

TEST(CommentWindow, done_on_erased_text_removes_it_and_delete_comes_back_with_one_undo) {
  CommentFrame f;
  const auto erased = f.existing(Comment{"Words", std::nullopt, std::nullopt, {}});
  f.open(erased);
  // Erased as a user erases it: all of it selected in the field, then deleted.
  ASSERT_TRUE(f.harness.click_widget("Comment", ui::WidgetRole::text_field));
  f.harness.press_key(ui::testing::key_code(ImGuiKey_A), {.ctrl = true});
  f.harness.press_key(ui::testing::key_code(ImGuiKey_Backspace));
  f.harness.run_frames(1);
  // Erasing alone does not remove the comment: it stays in the document with empty text until
  // Done.
  ASSERT_EQ(f.comment(erased)->text, "");
  f.click("Done");
  EXPECT_EQ(f.comment(erased), nullptr);

  // existing() clears the steps left by the first half, so the one undo below can only reach this
  // deletion.
  const auto deleted = f.existing(Comment{"Keep me", std::nullopt, std::nullopt, {}});
  f.open(deleted);
  f.click("Delete");
  EXPECT_EQ(f.comment(deleted), nullptr);
  EXPECT_FALSE(f.app.per_document.editing_mark);
  pdf::state::undo_or_redo(f.app, false);
  ASSERT_NE(f.comment(deleted), nullptr);
  EXPECT_EQ(f.comment(deleted)->text, "Keep me");
}

// Counts by the start of the label, because a comment's row carries its whole text in the label.
// Only widgets that were drawn are recorded, so the count is the number of rows the frame built.
std::size_t widgets_named(std::string_view prefix) {
  std::size_t count = 0;
  for (const ui::WidgetRecord& record : ui::recorded_widgets())
    if (record.label.starts_with(prefix)) ++count;
  return count;
}

// Widgets are recorded in the order they are drawn, so the last match is the lowest row. Null when
// nothing matches.
const ui::WidgetRecord* last_widget_named(std::string_view prefix) {
  const ui::WidgetRecord* last = nullptr;
  for (const ui::WidgetRecord& record : ui::recorded_widgets())
    if (record.label.starts_with(prefix)) last = &record;
  return last;
}

// Turns the wheel over a widget far enough to reach the end of what scrolls there.
void scroll_to_end(ui::testing::FrameHarness& harness, const ui::WidgetRecord& over) {
  // ImGui sends the wheel to the window under the mouse, so the mouse has to be there first.
  harness.move_mouse({over.rect.centre_x(), over.rect.centre_y()});
  // Negative is downwards, and ImGui stops at the end of the content, so any amount larger than
  // the content will do. The new position shows only in the next frame, hence two.
  harness.io().MouseWheel = -1e6f;
  harness.run_frames(2);
}

// A reply of one line, or every seventh of several, so that the rows differ in height.
std::string reply_text(std::size_t i) {
  std::string text = "reply " + std::to_string(i);
  // Replies 0, 7, 14 and so on are long enough to wrap. With rows of uneven height, where a row
  // lies cannot be had by multiplying its index.
  if (i % 7 == 0)
    for (int k = 0; k < 12; ++k) text += " and a few more words";
  return text;
}

// A frame costs what the window shows, whatever the number of replies: the rows drawn stay few,
// the end is reached by scrolling, and the last row is the last reply.
TEST(CommentWindow, thousands_of_replies_draw_only_the_rows_that_show) {
  // Both sizes have the same limit of 60 rows, which shows that the number drawn does not grow
  // with the number of replies.
  for (const std::size_t count : {10'000u, 50'000u}) {
    CommentFrame f;
    Comment comment{"Words", "Bob", std::nullopt, {}};
    for (std::size_t i = 0; i < count; ++i)
      comment.thread.replies.push_back(
          {"r" + std::to_string(i), reply_text(i), "Cy", std::nullopt});
    const auto id = f.existing(std::move(comment));
    f.open(id);
    EXPECT_GT(widgets_named("Delete this reply"), 0u) << count;
    EXPECT_LT(widgets_named("Delete this reply"), 60u) << count;

    scroll_to_end(f.harness, *ui::find_widget("Delete this reply"));
    EXPECT_GT(widgets_named("Delete this reply"), 0u) << count;
    EXPECT_LT(widgets_named("Delete this reply"), 60u) << count;
    const ui::WidgetRecord* last = last_widget_named("Delete this reply");
    EXPECT_LE(last->rect.bottom, f.harness.io().DisplaySize.y) << "on screen";
    f.harness.click_at({last->rect.centre_x(), last->rect.centre_y()});
    f.harness.run_frames(1);
    const auto& replies = f.comment(id)->thread.replies;
    ASSERT_EQ(replies.size(), count - 1);
    // With 10,000 replies the last is 9999, and once it is deleted 9998 ends the list. Had the
    // click hit any other row, 9999 would still be at the end.
    EXPECT_EQ(replies.back().text, reply_text(count - 2)) << "the last row was the last reply";
  }
}

// The list builder.

Mark comment_mark(std::uint64_t id, std::uint64_t page, float y, std::optional<std::string> author,
                  std::optional<std::string> at = {}, std::string text = "words") {
  // x is the same for all, so only page, height, author and date can affect the order.
  return {id, page, 10, y, Comment{std::move(text), std::move(author), std::move(at), {}}};
}

std::vector<std::uint64_t> ids(const pdf::panels::CommentList& list) {
  std::vector<std::uint64_t> out;
  for (const auto& item : list.items) out.push_back(item.mark->id);
  return out;
}

struct SortCase {
  pdf::state::CommentSort sort;
  std::vector<std::uint64_t> expected;
};

TEST(CommentsList, sorts_by_page_date_and_author_keeping_ties_in_mark_order) {
  // Page keys 1 to 3; key 9 is a page no longer in the document.
  const auto pages = pdfedit::testing::pages_in_order(3);
  // Comment 5 is on the missing page and comment 6 has only white space for text; neither appears
  // in any of the orders below.
  const std::vector<Mark> marks = {
      comment_mark(1, 2, 100, "bob", "D:20231231120000"),
      comment_mark(2, 1, 100, "Ann", "D:20240102120000"),
      comment_mark(3, 1, 500, std::nullopt),
      comment_mark(4, 1, 100, "ann", "2023-05-01"),
      comment_mark(5, 9, 100, "Zed"),
      comment_mark(6, 3, 100, "Cy", std::nullopt, " \n "),
  };
  // By page: 3 is highest on page 1 (y grows upwards), then 2 and 4, level at 100, in mark order,
  // then 1 on page 2. By newest: 4's date counts although it lacks the "D:" form, so it comes
  // before 3, which has none. By author: no name first, then "Ann" and "ann" as equals, then
  // "bob".
  const SortCase cases[] = {
      {pdf::state::CommentSort::Page, {3, 2, 4, 1}},
      {pdf::state::CommentSort::Newest, {2, 1, 4, 3}},
      {pdf::state::CommentSort::Author, {3, 2, 4, 1}},
  };
  for (const SortCase& c : cases)
    EXPECT_EQ(ids(pdf::panels::build_comment_list(marks, pages, c.sort, std::nullopt)), c.expected)
        << static_cast<int>(c.sort);
}

TEST(CommentsList, authors_share_a_chip_by_trimmed_lower_case_with_no_name_last) {
  const auto pages = pdfedit::testing::pages_in_order(1);
  const std::vector<Mark> marks = {comment_mark(1, 1, 300, std::nullopt),
                                   comment_mark(2, 1, 200, " Ann "), comment_mark(3, 1, 100, "ann"),
                                   comment_mark(4, 1, 50, "Bob"),
                                   comment_mark(5, 1, 40, "Cy", {}, "  ")};
  auto list = pdf::panels::build_comment_list(marks, pages, pdf::state::CommentSort::Page, {});
  // The first string is the key used for matching, the second what the chip shows, here "Ann" as
  // its first comment spells it, without the spaces. "Cy" gets no chip, because the only comment
  // of that name is blank and so not listed.
  const std::vector<pdf::panels::AuthorChip> chips = {{"ann", "Ann"}, {"bob", "Bob"}, {"", ""}};
  EXPECT_EQ(list.chips, chips);

  list = pdf::panels::build_comment_list(marks, pages, pdf::state::CommentSort::Page, "ann");
  EXPECT_EQ(ids(list), (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(list.filter, "ann");
  // An author no comment has any more: everyone is listed, and the filter is only idle.
  list = pdf::panels::build_comment_list(marks, pages, pdf::state::CommentSort::Page, "zed");
  // Four of the five marks, as the blank one is left out whatever the filter is.
  EXPECT_EQ(ids(list).size(), 4u);
  EXPECT_EQ(list.filter, std::nullopt);
}

// Looks through the vertices of everything the frame drew, so it tells that a colour was used but
// not where. The match is exact, alpha included.
bool drew_colour(const ImDrawData* data, ImU32 colour) {
  for (int n = 0; n < data->CmdListsCount; ++n)
    for (const ImDrawVert& v : data->CmdLists[n]->VtxBuffer)
      if (v.col == colour) return true;
  return false;
}

// The Comments tab in a side panel 224 by 700, and the comment window.
ui::testing::FrameHarness side_panel_frames(pdf::state::App& app) {
  return ui::testing::FrameHarness([&app] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({224, 700});
    ImGui::Begin("side");
    pdf::panels::comments_tab_list(app);
    ImGui::End();
    pdf::panels::comment_window(app);
  });
}

TEST(CommentsList, rows_show_page_author_replies_and_status_and_a_click_opens_the_comment) {
  pdf::state::App app;
  app.document = frame_testing::test_document();
  app.document->pages = pdfedit::testing::pages_in_order(3);
  ui::testing::FrameHarness harness = side_panel_frames(app);
  harness.run_frames(1);
  // With no comments there is nothing to sort, so the control is left out.
  EXPECT_EQ(ui::find_widget("Sort"), nullptr);
  EXPECT_EQ(ui::find_widget("Page", ui::WidgetRole::toggle), nullptr);

  Mark mark = comment_mark(40, 3, 100, "Ann");
  std::get<Comment>(mark.kind).thread = {
      {{"a", "one", {}, {}}, {"b", "two", {}, {}}}, ReviewState::Rejected, {}};
  app.document->marks.push_back(mark);
  harness.run_frames(1);
  // A row's label holds all its lines, joined by line breaks, so finding it checks page, author,
  // text, status and the number of replies in one go.
  const std::string row = "Page 3 · Ann\nwords\nRejected\n2 replies";
  ASSERT_NE(ui::find_widget(row), nullptr);
  EXPECT_TRUE(drew_colour(harness.draw_data(), IM_COL32(255, 241, 242, 255)));
  EXPECT_TRUE(drew_colour(harness.draw_data(), IM_COL32(190, 18, 60, 255)));
  EXPECT_EQ(ui::find_widget("Everyone"), nullptr);  // one author: no filter row

  ASSERT_TRUE(harness.click_widget(row));
  harness.run_frames(1);
  ASSERT_TRUE(app.per_document.scroll_request);
  // Page key 3 is the third page, at position 2.
  EXPECT_EQ(app.per_document.scroll_request->position, 2u);
  EXPECT_EQ(app.per_document.selected_mark, 40u);
  EXPECT_EQ(app.per_document.editing_mark, 40u);
  EXPECT_NE(ui::find_widget("Comment", ui::WidgetRole::heading), nullptr);
}

// Many comments: the tab draws the rows that show, and its end shows the last comment.
TEST(CommentsList, thousands_of_comments_draw_only_the_rows_that_show) {
  pdf::state::App app;
  app.document = frame_testing::test_document();
  app.document->pages = pdfedit::testing::pages_in_order(1);
  constexpr std::size_t kComments = 20'000;
  // Heights fall from 20,000 to 1, so page order is the order of the loop: comment 0 on top and
  // the last one at the end.
  for (std::size_t i = 0; i < kComments; ++i)
    app.document->marks.push_back(comment_mark(i + 1, 1, static_cast<float>(kComments - i), "Ann",
                                               std::nullopt, reply_text(i)));
  ui::testing::FrameHarness harness = side_panel_frames(app);
  harness.run_frames(2);
  EXPECT_GT(widgets_named("Page 1 · Ann"), 0u);
  EXPECT_LT(widgets_named("Page 1 · Ann"), 40u);

  scroll_to_end(harness, *ui::find_widget("Page 1 · Ann\n" + reply_text(0)));
  EXPECT_LT(widgets_named("Page 1 · Ann"), 40u);
  const ui::WidgetRecord* last = last_widget_named("Page 1 · Ann");
  ASSERT_NE(last, nullptr);
  // The last index, 19,999, is a multiple of 7, so the list ends with one of the tall rows.
  // Scrolling must allow for its full height, or its bottom edge would lie outside the panel.
  EXPECT_EQ(last->label, "Page 1 · Ann\n" + reply_text(kComments - 1));
  EXPECT_LE(last->rect.bottom, 700) << "inside the panel";
}

}  // namespace
