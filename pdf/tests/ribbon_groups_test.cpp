/*
 * Drives the ribbon in a simulated window: a test shows a tab, clicks widgets by their labels and
 * compares the application state that results. RibbonFrame carries the app, the input harness,
 * scripted file dialogs and the window hooks. A value written straight into the app reaches the
 * widgets when the next frame is drawn, so run_frames follows such a write where a button has to
 * reflect it. Tables of cases that click build a new frame per case, so that tools, menus and
 * notices do not carry over. Zoom steps, picture sizes and dates are checked as plain functions
 * without a window.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/ribbon/groups.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"
#include "pdfedit/save/pictures.hpp"
#include "platform/files.hpp"
#include "platform/tests/helpers.hpp"

namespace pdf::ribbon {
namespace {

namespace fs = std::filesystem;
using platform::testing::DialogAnswer;
using ribbon_testing::RibbonFrame;
using state::RibbonTab;
using state::Tool;

TEST(RibbonTools, a_second_click_on_a_tool_button_goes_back_to_select_except_for_link) {
  struct Case {
    RibbonTab tab;
    const char* button;
    Tool first;
    Tool second;
  };
  // The last two columns are the tool after one click and after two. Link and Hand stay chosen on
  // the second click, and Select has nowhere else to go back to.
  const Case cases[] = {
      {RibbonTab::Insert, "Text box", Tool::TextBox, Tool::Select},
      {RibbonTab::Insert, "Tick box", Tool::TickBox, Tool::Select},
      {RibbonTab::Insert, "Link", Tool::Link, Tool::Link},
      {RibbonTab::MarkUp, "Highlight", Tool::Highlight, Tool::Select},
      {RibbonTab::MarkUp, "Strikethrough", Tool::Strikethrough, Tool::Select},
      {RibbonTab::MarkUp, "Underline", Tool::Underline, Tool::Select},
      {RibbonTab::MarkUp, "Draw", Tool::Draw, Tool::Select},
      {RibbonTab::MarkUp, "Shapes", Tool::Shapes, Tool::Select},
      {RibbonTab::MarkUp, "Comment", Tool::Comment, Tool::Select},
      {RibbonTab::Home, "Fill form", Tool::FillForm, Tool::Select},
      {RibbonTab::Home, "Select", Tool::Select, Tool::Select},
      {RibbonTab::Home, "Hand", Tool::Hand, Tool::Hand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    RibbonFrame frame;
    frame.show(c.tab);
    frame.click(c.button);
    EXPECT_EQ(frame.app.editing.tool, c.first);
    EXPECT_TRUE(frame.widget(c.button).selected);
    // Armed between the two clicks so that the second one has something to drop. This holds for
    // Link and Hand too, where the tool itself stays the same.
    frame.app.per_document.pending_placement = state::placement::Picture{};
    frame.click(c.button);
    EXPECT_EQ(frame.app.editing.tool, c.second);
    EXPECT_FALSE(
        frame.app.per_document.pending_placement.has_value());  // half-finished work is dropped
  }
}

TEST(RibbonTools, signature_and_stamp_open_and_switch_their_menus) {
  RibbonFrame frame;
  frame.show(RibbonTab::Insert);
  frame.click("Signature");
  EXPECT_EQ(frame.app.ribbon.open_menu, state::RibbonMenu::Signature);
  EXPECT_EQ(frame.app.editing.tool, Tool::Hand);  // the menu chooses the tool, not the button
  // The menu hangs from the button: its anchor must share the button's left and bottom edges, or
  // the menu would open away from what was clicked.
  const ui::WidgetRect button = frame.widget("Signature").rect;
  EXPECT_EQ(frame.app.ribbon.menu_anchor.x, button.left);
  EXPECT_EQ(frame.app.ribbon.menu_anchor.bottom(), button.bottom);

  frame.click("Signature");
  EXPECT_EQ(frame.app.ribbon.open_menu, std::nullopt);

  frame.click("Stamp");
  EXPECT_EQ(frame.app.ribbon.open_menu, state::RibbonMenu::Stamp);
  EXPECT_EQ(frame.app.ribbon.menu_anchor.y, frame.widget("Stamp").rect.top);
  // Clicking the other button while a menu is open switches menus in one click; it does not merely
  // close the open one.
  frame.click("Signature");
  EXPECT_EQ(frame.app.ribbon.open_menu, state::RibbonMenu::Signature);
  // The Signature menu drops over most of the Stamp button; its top edge is still in reach.
  const ui::WidgetRect stamp = frame.widget("Stamp").rect;
  // Two units below the top edge, at the button's middle. A click on the centre would land on the
  // open menu instead.
  frame.harness.click_at({stamp.centre_x(), stamp.top + 2});
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.ribbon.open_menu, state::RibbonMenu::Stamp);

  // With the tool already chosen and its menu open, one click on the button must undo both: back
  // to Select, and no menu left behind.
  state::set_tool(frame.app, Tool::Signature);
  frame.app.ribbon.open_menu = state::RibbonMenu::Signature;
  frame.harness.run_frames(1);
  frame.click("Signature");
  EXPECT_EQ(frame.app.editing.tool, Tool::Select);
  EXPECT_EQ(frame.app.ribbon.open_menu, std::nullopt);
}

TEST(RibbonZoom, steps_by_a_quarter_within_bounds) {
  struct Case {
    float from;
    bool zoom_in;
    float to;
  };
  // A step multiplies or divides by 1.25 and is then held within 0.05 and 3. So 1.4 becomes 1.75
  // or 1.12, 0.06 / 1.25 = 0.048 is raised to 0.05, and 2.5 * 1.25 = 3.125 is lowered to 3.
  const Case cases[] = {
      {1.4f, true, 1.75f}, {1.4f, false, 1.12f}, {0.06f, false, 0.05f},
      {2.5f, true, 3.0f},  {3.0f, true, 3.0f},   {0.05f, false, 0.05f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(zoom_step(c.from, c.zoom_in), c.to) << c.from << (c.zoom_in ? " in" : " out");
  }
}

TEST(RibbonZoom, the_buttons_show_the_percentage_and_stop_at_the_ends) {
  RibbonFrame frame;
  frame.click("Zoom in");
  EXPECT_FLOAT_EQ(frame.app.view.zoom, 1.75f);
  // The label is relative to a zoom of 1.4, which reads as 100%: 1.75 / 1.4 = 1.25.
  EXPECT_NE(ui::find_widget("125%"), nullptr);

  frame.app.view.zoom = 0.06f;
  frame.harness.run_frames(1);
  frame.click("Zoom out");
  EXPECT_FLOAT_EQ(frame.app.view.zoom, 0.05f);
  // At the lower bound a further step could change nothing, so the button is disabled.
  EXPECT_FALSE(frame.widget("Zoom out").enabled);
  // 0.05 / 1.4 is about 3.6%, shown rounded to a whole number.
  EXPECT_NE(ui::find_widget("4%"), nullptr);
}

TEST(RibbonZoom, fit_page_shows_the_whole_page_that_was_in_view_from_its_top) {
  RibbonFrame frame;
  auto loaded = state::load_document(
      pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(6)), std::nullopt, "Six.pdf");
  ASSERT_TRUE(loaded);
  frame.app.document.emplace(std::move(loaded).value());
  // Zoomed in far enough that fitting the page has to change the scale, which could move another
  // page into view.
  frame.app.view.zoom = 3;
  frame.harness.run_frames(1);
  // Halfway down the third page.
  const render::Rect third = frame.app.view.visible_pages.front().rect;
  // Two and a half steps of page height plus gap: two whole pages are passed and the view starts
  // midway down the third. The height comes from the first visible page, so the sum relies on the
  // pages being equally tall.
  frame.app.view.pending_scroll_offset = render::Point{0, 2.5f * (third.height + render::page_gap)};
  frame.harness.run_frames(2);
  // Page indexes count from zero, so 2 is the third page. Without this check the rest could pass
  // on the wrong page.
  ASSERT_EQ(frame.app.per_document.current_page, 2u);

  frame.click("Fit page");
  frame.harness.run_frames(1);
  const render::Rect view = frame.app.view.viewport_rect;
  // The page is looked up by its index because its neighbours may be visible as well, and its
  // place in the list is not fixed.
  const auto shown =
      std::find_if(frame.app.view.visible_pages.begin(), frame.app.view.visible_pages.end(),
                   [](const auto& page) { return page.index == 2; });
  ASSERT_NE(shown, frame.app.view.visible_pages.end());
  // Top and bottom must both lie inside the view, with half a unit of slack for rounding.
  EXPECT_GE(shown->rect.y, view.y - 0.5f) << "the page's top is above the view";
  EXPECT_LE(shown->rect.y + shown->rect.height, view.y + view.height + 0.5f);
  EXPECT_EQ(frame.app.per_document.current_page, 2u);
}

TEST(RibbonShow, turning_the_view_changes_neither_the_file_nor_the_history) {
  RibbonFrame frame;
  // Turns are kept as 0 to 3 and wrap around: from 0 a left turn gives 3, and the fourth one is
  // back at 0.
  const int expected[] = {3, 2, 1, 0};
  for (int turns : expected) {
    frame.click("Turn left");
    EXPECT_EQ(frame.app.document->view_turns, turns);
  }
  frame.click("Turn right");
  EXPECT_EQ(frame.app.document->view_turns, 1);
  // The turn belongs to the view, so it must not prompt for saving or leave a step to undo.
  EXPECT_FALSE(state::is_modified(*frame.app.document));
  EXPECT_TRUE(frame.app.document->undo.empty());
}

TEST(RibbonShow, cover_page_waits_for_two_pages) {
  RibbonFrame frame;
  // Set while the two-page view is off. The setting is remembered, but the button shows as neither
  // enabled nor selected, and a click on it must not clear the setting.
  frame.app.view.cover_page = true;
  frame.harness.run_frames(1);
  EXPECT_FALSE(frame.widget("Cover page").enabled);
  EXPECT_FALSE(frame.widget("Cover page").selected);
  frame.click("Cover page");
  EXPECT_TRUE(frame.app.view.cover_page);

  frame.click("Two pages");
  // Turning on two pages brings the remembered setting back into effect.
  EXPECT_TRUE(frame.widget("Cover page").selected);
  frame.click("Cover page");
  EXPECT_FALSE(frame.app.view.cover_page);
}

TEST(RibbonShow, full_screen_asks_the_window_and_read_mode_hides_the_ribbon) {
  RibbonFrame frame;
  int entered = 0;
  // Stands in for the window system and counts the requests, so that a repeated request in the
  // following frame would show up.
  frame.hooks.enter_full_screen = [&] { ++entered; };
  frame.click("Full screen");
  frame.harness.run_frames(1);
  EXPECT_TRUE(frame.app.frame.read_mode);
  EXPECT_TRUE(frame.app.frame.full_screen);
  EXPECT_EQ(entered, 1);
  // The Home tab serves as a sign of the whole ribbon, which read mode does not draw.
  EXPECT_EQ(ui::find_widget("Home"), nullptr);
}

// Makes the mark of a form field filled in with "Ada". The field's id follows from the mark's,
// such as "f100" for 100, so several answers in one document stay distinct.
pdfedit::Mark answer(std::uint64_t id) {
  pdfedit::Field field;
  field.id = "f" + std::to_string(id);
  pdfedit::FormField form;
  form.field = field;
  form.value = "Ada";
  return {id, 1, 50, 50, form};
}

TEST(RibbonEditing, clear_form_takes_every_answer_off_in_one_undo_step) {
  struct Case {
    std::size_t answers;
    const char* status;
  };
  const Case cases[] = {
      {1, "Cleared 1 answer. Undo puts it back."},
      {3, "Cleared 3 answers. Undo puts them back."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    RibbonFrame frame;
    state::Document& document = *frame.app.document;
    for (std::size_t i = 0; i < c.answers; ++i) document.marks.push_back(answer(100 + i));
    // An edit is open on 100, the id of the first answer added. Clearing removes that mark, so the
    // edit has to be closed with it or it would refer to an answer that is gone.
    frame.app.per_document.field_edit = state::FieldEdit{document.marks.back().kind, 100, false, 0};
    // The answers were pushed straight into the document, so a frame must be drawn before the
    // button can become enabled.
    frame.harness.run_frames(1);
    ASSERT_TRUE(frame.widget("Clear form").enabled);
    frame.click("Clear form");
    EXPECT_EQ(frame.app.ribbon.status_text, c.status);
    ASSERT_EQ(document.marks.size(), 1u);  // the highlight stays
    EXPECT_FALSE(frame.app.per_document.field_edit.has_value());
    EXPECT_FALSE(frame.widget("Clear form").enabled);
    // The false argument undoes. One call has to bring back all the answers: with three of them
    // the count goes from 1 to 4.
    state::undo_or_redo(frame.app, false);
    EXPECT_EQ(document.marks.size(), 1 + c.answers);
  }
}

TEST(RibbonEditing, clear_form_without_answers_is_disabled_and_pushes_nothing) {
  RibbonFrame frame;
  EXPECT_FALSE(frame.widget("Clear form").enabled);
  // The click lands on a disabled button, so neither a history step nor a status text may result.
  frame.click("Clear form");
  EXPECT_TRUE(frame.app.document->undo.empty());
  EXPECT_EQ(frame.app.ribbon.status_text, "");
}

TEST(RibbonEditing, find_opens_and_closes_the_find_bar) {
  RibbonFrame frame;
  frame.click("Find");
  EXPECT_TRUE(frame.app.per_document.find.open);
  frame.click("Find");
  EXPECT_FALSE(frame.app.per_document.find.open);
  // Closing must not leave a request behind that would take the keyboard focus for a bar no longer
  // shown.
  EXPECT_FALSE(frame.app.per_document.find.focus_requested);
}

// A temporary folder for picture files and settings, removed at the end.
struct TempFolder {
  // Writes the bytes under the given name and returns the full path. The stream is a temporary
  // that closes at the end of its statement, so the file is complete before the path is handed
  // out.
  fs::path write(const std::string& name, const base::Bytes& bytes) const {
    std::ofstream(path / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path / name;
  }
  // Must stay ahead of path: members are initialised in the order they are declared, and path is
  // bound to what this one returns.
  platform::tests::TempDir temp_dir{"ribbon"};
  const fs::path& path = temp_dir.path();
};

// The start of a PNG file: enough for its size to be read.
TEST(RibbonPictures, placement_size_follows_the_pixels_up_to_200_points) {
  struct Case {
    std::uint32_t w, h;
    float width, height;
  };
  // Pixels become points at 0.75 each, with the width held within 1 and 200 and the height
  // following the proportions. 400x300 would be 300 wide, so it becomes 200x150; 100x50 gives
  // 75x37.5. For 1x10 the width rises from 0.75 to 1 and the height is 10. A width of zero counts
  // as one pixel, so 0x5 gives 1x5.
  const Case cases[] = {{400, 300, 200, 150}, {100, 50, 75, 37.5f}, {1, 10, 1, 10}, {0, 5, 1, 5}};
  for (const Case& c : cases) {
    const PlacedSize size = picture_placement_size(c.w, c.h);
    EXPECT_FLOAT_EQ(size.width, c.width) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(size.height, c.height) << c.w << "x" << c.h;
  }
}

TEST(RibbonPictures, image_asks_for_a_picture_and_arms_its_placement) {
  TempFolder folder;
  RibbonFrame frame;
  frame.show(RibbonTab::Insert);
  // A whole picture: pictures are decoded before they are placed.
  const pdfedit::RgbaImage pixels{400, 300, base::Bytes(400 * 300 * 4, 0x80)};
  // The answer is queued before the click, since the dialog is opened by the click itself.
  frame.dialogs.queue(
      DialogAnswer::path(folder.write("logo.png", *pdfedit::save::encode_png(pixels))));
  // An older notice must disappear once a picture is chosen successfully.
  frame.app.frame.notice = "Earlier";
  frame.click("Image");
  EXPECT_EQ(frame.app.editing.tool, Tool::Image);
  ASSERT_EQ(frame.dialogs.asked().size(), 1u);
  const auto& request = std::get<platform::OpenFileRequest>(frame.dialogs.asked()[0].request);
  EXPECT_EQ(request.filters,
            (std::vector<platform::FileFilter>{{"Image", {"png", "jpg", "jpeg", "webp"}}}));
  ASSERT_TRUE(frame.app.per_document.pending_placement.has_value());
  const auto& picture =
      std::get<state::placement::Picture>(*frame.app.per_document.pending_placement);
  // 400x300 pixels exceed the 200 point limit, so the placement is scaled to 200x150 while the
  // image keeps its full pixel width.
  EXPECT_FLOAT_EQ(picture.width, 200);
  EXPECT_FLOAT_EQ(picture.height, 150);
  EXPECT_EQ(picture.image.pixel_width, 400u);
  EXPECT_EQ(frame.app.frame.notice, std::nullopt);
}

TEST(RibbonPictures, a_cancelled_or_unreadable_picture_leaves_the_tool_with_nothing_to_place) {
  struct Case {
    const char* name;
    std::optional<base::Bytes> file;  // none: the dialog is cancelled
    // The file is written and then deleted, so the dialog returns a path that no longer leads
    // anywhere.
    bool missing = false;
    std::optional<std::string> notice;
  };
  const std::string sorry = "That image could not be opened. Choose a PNG, JPEG or WebP.";
  // Cancelling is a decision and gives no notice; the three failures share one sentence. The
  // damaged WebP begins like a real one but ends before any image data, so recognising the format
  // is not enough to accept it.
  const Case cases[] = {
      {"cancelled", std::nullopt, false, std::nullopt},
      {"not a picture", base::Bytes{'h', 'e', 'l', 'l', 'o'}, false, sorry},
      {"gone", base::Bytes{}, true, sorry},
      {"a damaged WebP",
       base::Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '}, false,
       sorry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    RibbonFrame frame;
    frame.show(RibbonTab::Insert);
    if (c.file) {
      fs::path path = folder.write("picture.png", *c.file);
      if (c.missing) fs::remove(path);
      frame.dialogs.queue(DialogAnswer::path(path));
    } else {
      frame.dialogs.queue(DialogAnswer::cancelled());
    }
    frame.click("Image");
    // The tool is chosen even though no picture is ready, which is what lets the second click
    // below turn it off.
    EXPECT_EQ(frame.app.editing.tool, Tool::Image);
    EXPECT_FALSE(frame.app.per_document.pending_placement.has_value());
    EXPECT_EQ(frame.app.frame.notice, c.notice);
    frame.click("Image");  // a second click turns it off without asking again
    EXPECT_EQ(frame.app.editing.tool, Tool::Select);
    EXPECT_EQ(frame.dialogs.asked().size(), 1u);
  }
}

// The redaction warning, answered by a script.
struct Warning {
  // Replaces the desktop's question with one that records "title / confirm" and returns the fixed
  // answer. The callback holds a pointer to this object, so the object must stay where it is and
  // alive for as long as the frame may ask.
  explicit Warning(RibbonFrame& frame, state::QuestionAnswer answer) {
    frame.app.desktop.ask = [this, answer](const std::string& title, const std::string&,
                                           const std::string& confirm) {
      titles.push_back(title + " / " + confirm);
      return answer;
    };
  }
  std::vector<std::string> titles;
};

// Reads the whole file. One that cannot be opened gives an empty string, so a settings file that
// was never written simply contains no match.
std::string read_text_file(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RibbonRedact, the_warning_can_stop_the_tool_or_be_kept_quiet) {
  struct Case {
    const char* name;
    state::QuestionAnswer answer;
    Tool tool;
    bool kept;
  };
  // The first flag of an answer confirms and the second asks for silence in future. The silence is
  // expected to be kept only along with a confirmation here.
  const Case cases[] = {
      {"cancel keeps the tool", {false, false}, Tool::Hand, false},
      {"redact chooses it", {true, false}, Tool::Redact, false},
      {"do not ask again keeps the choice", {true, true}, Tool::Redact, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    // Set before the frame is built, so that settings go to the temporary folder and not to those
    // of the person running the tests.
    platform::tests::ScopedEnv config("CORVEL_PDF_CONFIG", folder.path.native());
    RibbonFrame frame;
    Warning warning(frame, c.answer);
    frame.show(RibbonTab::MarkUp);
    frame.click("Redact");
    EXPECT_EQ(warning.titles,
              (std::vector<std::string>{"Redacting removes the words for good / Redact"}));
    EXPECT_EQ(frame.app.editing.tool, c.tool);
    EXPECT_EQ(frame.app.settings.skip_redact_warning, c.kept);
    // Compared in both directions: the line must be in the file when the choice is kept and must
    // be absent otherwise.
    EXPECT_EQ(read_text_file(folder.path / "settings.txt").find("skip_redact_warning=yes") !=
                  std::string::npos,
              c.kept);
    EXPECT_EQ(frame.app.frame.notice, std::nullopt);
  }
}

TEST(RibbonRedact, a_warning_the_desktop_cannot_show_is_asked_in_the_window) {
  struct Case {
    const char* answer;  // a button, or "Escape"
    Tool tool;
    bool kept;
  };
  const Case cases[] = {
      {"Redact", Tool::Redact, false},
      {"Do not ask again", Tool::Redact, true},
      {"Cancel", Tool::Hand, false},
      {"Escape", Tool::Hand, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TempFolder folder;
    platform::tests::ScopedEnv config("CORVEL_PDF_CONFIG", folder.path.native());
    RibbonFrame frame;
    // The third flag reports that the desktop could not show the question, so the first two carry
    // no decision and the window has to ask instead.
    Warning warning(frame, {false, false, true});
    frame.show(RibbonTab::MarkUp);
    frame.app.editing.tool = Tool::Hand;
    frame.click("Redact");
    ASSERT_TRUE(frame.app.frame.window_question);
    EXPECT_EQ(frame.app.frame.window_question->title, "Redacting removes the words for good");
    // While the question is open the tool must not have changed yet.
    EXPECT_EQ(frame.app.editing.tool, Tool::Hand);
    // The question was raised by the click; a further frame draws its buttons so that one can be
    // pressed.
    frame.harness.run_frames(1);
    if (std::string_view(c.answer) == "Escape")
      frame.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
    else
      frame.click_front(c.answer);
    EXPECT_FALSE(frame.app.frame.window_question);
    EXPECT_EQ(frame.app.editing.tool, c.tool);
    EXPECT_EQ(frame.app.settings.skip_redact_warning, c.kept);
    EXPECT_EQ(warning.titles.size(), 1u) << "asked natively once";
  }
}

TEST(RibbonRedact, a_choice_that_cannot_be_kept_says_so_and_still_redacts) {
  struct Case {
    const char* name;
    bool read_only;  // else the settings folder's path runs through a file
  };
  const Case cases[] = {{"read-only folder", true}, {"not a folder", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    fs::path config_path = folder.path;
    // A plain file stands where a folder would be needed, so nothing can be created beneath it,
    // whatever the permissions are.
    if (!c.read_only) config_path = folder.write("plain file", {'x'}) / "settings";
    platform::tests::ScopedEnv config("CORVEL_PDF_CONFIG", config_path.native());
    // The superuser is not held back by permission bits, so the body runs as an ordinary user. Its
    // findings are gathered into one bool, which is checked outside.
    const bool told = platform::tests::as_ordinary_user(folder.path, [&] {
      if (c.read_only) fs::permissions(folder.path, fs::perms::owner_read | fs::perms::owner_exec);
      RibbonFrame frame;
      Warning warning(frame, {true, true});
      frame.show(RibbonTab::MarkUp);
      frame.click("Redact");
      bool held = frame.app.editing.tool == Tool::Redact &&
                  frame.app.settings.skip_redact_warning &&
                  frame.app.frame.notice ==
                      "Could not keep that choice on this computer, so you will be asked again "
                      "next time.";
      // The choice could not be written to disk but still counts for this session, so the second
      // of these clicks chooses Redact without a question and the number of titles stays at 1.
      frame.click("Redact");  // off, then on again without a question
      frame.click("Redact");
      held = held && frame.app.editing.tool == Tool::Redact && warning.titles.size() == 1u;
      // Write permission is given back so that the temporary folder can be removed.
      fs::permissions(folder.path, fs::perms::owner_all);
      return held;
    });
    EXPECT_TRUE(told);
  }
}

TEST(RibbonWindows, redact_pages_starts_from_the_page_in_view) {
  // The group alone: in the whole frame the document view decides the page in view.
  state::App app;
  app.document = frame_testing::test_document();
  // Counted from zero, while the text offered to the user counts from one: page 2 here becomes "3"
  // below.
  app.per_document.current_page = 2;
  ui::testing::FrameHarness harness([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({800, 200});
    ImGui::Begin("group", nullptr, ImGuiWindowFlags_NoDecoration);
    redact_group(app);
    ImGui::End();
  });
  harness.run_frames(2);
  ASSERT_TRUE(harness.click_widget("Redact pages"));
  EXPECT_EQ(app.dialogs.redact_pages, "3");
  *app.dialogs.redact_pages = "1-2";
  harness.run_frames(1);
  EXPECT_TRUE(ui::find_widget("Redact pages")->selected);
  // A click while the window is open starts it afresh: the typed "1-2" is replaced by the page in
  // view, and the window does not close.
  ASSERT_TRUE(harness.click_widget("Redact pages"));
  EXPECT_EQ(app.dialogs.redact_pages, "3");
  app.dialogs.redact_list = state::RedactListWindow{"old", {"found"}};
  harness.run_frames(1);
  // The same holds for the list window, whose old text and results are replaced by an empty state.
  ASSERT_TRUE(harness.click_widget("Redact a list"));
  EXPECT_EQ(app.dialogs.redact_list, state::RedactListWindow{});
}

TEST(RibbonWindows, buttons_open_their_windows_with_fresh_state) {
  RibbonFrame frame;

  frame.show(RibbonTab::Pages);
  frame.click("Crop pages");
  ASSERT_TRUE(frame.app.dialogs.crop_settings.has_value());
  // One centimetre in points: 72 / 2.54 = 28.346457.
  EXPECT_FLOAT_EQ(frame.app.dialogs.crop_settings->left, 28.346457f);
  EXPECT_FLOAT_EQ(frame.app.dialogs.crop_settings->top, 28.346457f);
  EXPECT_EQ(frame.app.dialogs.crop_settings->scope, pdfedit::PageScope::EveryPage);
  pdfedit::CropSettings kept;
  kept.left = 5;
  // Once the document has a crop of its own, the window starts from that and no longer from the
  // defaults, even when it was already open.
  frame.app.document->edits.crop = kept;
  frame.click("Crop pages");
  EXPECT_EQ(frame.app.dialogs.crop_settings, kept);

  frame.click("Number and watermark");
  EXPECT_TRUE(frame.app.dialogs.number_and_watermark_open);

  frame.show(RibbonTab::File);
  frame.click("Keyboard shortcuts");
  EXPECT_TRUE(frame.app.dialogs.shortcuts_window_open);
  EXPECT_TRUE(frame.widget("Keyboard shortcuts").selected);

  // Last: its window is modal, so nothing behind it takes a click.
  frame.show(RibbonTab::Pages);
  frame.click("Manage pages");
  ASSERT_TRUE(frame.app.dialogs.manage_pages.has_value());
  // The window works from a list of pages that begins equal to the document's.
  EXPECT_EQ(frame.app.dialogs.manage_pages->pages, frame.app.document->pages);
}

TEST(RibbonWindows, certify_starts_the_form_with_today_and_the_signature_source) {
  struct Case {
    const char* button;
    bool kept_signature;
    state::CertificateKind kind;
    state::SignatureSource source;
  };
  const Case cases[] = {
      {"Annexure certificate", false, state::CertificateKind::Annexure,
       state::SignatureSource::ByHand},
      {"Annexure certificate", true, state::CertificateKind::Annexure,
       state::SignatureSource::Kept},
      {"Certified copy", false, state::CertificateKind::CertifiedCopy,
       state::SignatureSource::ByHand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    RibbonFrame frame;
    if (c.kept_signature) {
      // An empty entry is enough: the choice of source depends on whether a signature is saved.
      frame.app.settings.signatures.push_back(pdfedit::SavedSignature{});
    }
    frame.show(RibbonTab::Insert);
    frame.click(c.button);
    ASSERT_TRUE(frame.app.dialogs.certify.has_value());
    EXPECT_EQ(frame.app.dialogs.certify->form.kind, c.kind);
    EXPECT_EQ(frame.app.dialogs.certify->signature_source, c.source);
    EXPECT_EQ(frame.app.dialogs.certify->form.marked, "A");
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Uses local time, as the date on a certificate should match the user's calendar day.
    EXPECT_EQ(frame.app.dialogs.certify->form.date, english_date(local));
    EXPECT_TRUE(frame.app.dialogs.certify->save_for_next_time);
    EXPECT_EQ(frame.app.dialogs.certify->scope, state::PlacementScope{state::ThisPage{}});
  }
}

TEST(RibbonDates, are_written_in_english_whatever_the_locale) {
  struct Case {
    int day, month, year;
    const char* text;
  };
  // Months count from zero as in std::tm, so 2 is March and 11 is December.
  const Case cases[] = {{5, 2, 2025, "5 March 2025"},
                        {31, 11, 1999, "31 December 1999"},
                        {1, 0, 2030, "1 January 2030"}};
  const char* old = std::setlocale(LC_TIME, nullptr);
  // Copied into a string because a later setlocale call may overwrite the text that the pointer
  // refers to.
  const std::string saved = old ? old : "C";
  std::setlocale(LC_TIME, "de_DE.UTF-8");  // where installed; the text must not follow it
  for (const Case& c : cases) {
    std::tm date{};
    date.tm_mday = c.day;
    date.tm_mon = c.month;
    date.tm_year = c.year - 1900;
    EXPECT_EQ(english_date(date), c.text);
  }
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_TIME, saved.c_str());
}

}  // namespace
}  // namespace pdf::ribbon
