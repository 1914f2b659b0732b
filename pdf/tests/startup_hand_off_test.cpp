// The hand-off between windows over loopback, and what a window publishes in the registry.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "pdf/shell/hand_off.hpp"
#include "pdf/shell/window_registry.hpp"
#include "pdf/tests/startup_test_shell.hpp"
#include "platform/loopback.hpp"
#include "platform/tests/helpers.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pdf::shell::answer_focus_request;
using pdf::shell::hand_off_to_open_window;
using pdf::shell::SharedPath;
using pdf::shell::WindowRegistration;
using platform::tests::read_text;
using platform::tests::TempDir;
using platform::tests::write_text;

TEST(StartupHandOff, answers_yes_only_to_the_exact_request_for_the_shown_file) {
  SharedPath shown;
  shown.value = "/home/a/lease.pdf";
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"focus /home/a/lease.pdf", "yes"},
      {"focus /home/a/lease.pdf\r", "yes"},
      {"focus /home//a/./lease.pdf/", "yes"},
      {"focus /home/a/lease.pdf \t\xE2\x80\x83", "yes"},
      {"Focus /home/a/lease.pdf", "no"},
      {"focus/home/a/lease.pdf", "no"},
      {"focus  /home/a/lease.pdf", "no"},
      {"focus /home/a/Lease.pdf", "no"},
      {"focus", "no"},
      {"focu", "no"},
      {"", "no"},
  };
  for (const Case& c : cases) {
    std::atomic<bool> focus{false};
    EXPECT_EQ(answer_focus_request(c.line, shown, focus), c.answer) << c.line;
    EXPECT_EQ(focus.load(), std::string(c.answer) == "yes") << c.line;
  }
  SharedPath none;
  std::atomic<bool> focus{false};
  EXPECT_EQ(answer_focus_request("focus /home/a/lease.pdf", none, focus), "no");
  EXPECT_FALSE(focus.load());

  SharedPath backslash;
  backslash.value = "/home/a\\lease.pdf";
  EXPECT_EQ(answer_focus_request("focus /home/a/lease.pdf", backslash, focus), "no");
  EXPECT_EQ(answer_focus_request("focus /home/a\\lease.pdf", backslash, focus), "yes");
}

// A registry folder with one real listening window and a file it may show.
class StartupHandOffWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    windows = dir / "windows";
    fs::create_directories(windows);
    shown = dir / "lease.pdf";
    write_text(shown, "%PDF-1.4\n");
    auto registration = pdf::shell::start_window_listener(windows, {});
    ASSERT_TRUE(registration.has_value());
    window.registration = std::move(registration);
    pdf::shell::publish_shown_path(window, shown, &shell);
  }

  std::uint16_t port() const { return window.registration->port; }
  bool focus_was_requested() const { return window.registration->focus_requested->load(); }

  // A port on which nothing listens any more.
  static std::uint16_t dead_port() {
    auto listener = platform::LoopbackListener::open();
    return listener ? listener->port() : 0;
  }

  TempDir dir;
  fs::path windows;
  fs::path shown;
  pdf::shell::WindowLinks window;
  pdf::tests::FocusCountingShell shell;
};

TEST_F(StartupHandOffWindows, the_window_showing_the_file_takes_it_by_any_path_to_it) {
  const fs::path link = dir / "link.pdf";
  fs::create_symlink(shown, link);
  EXPECT_TRUE(hand_off_to_open_window(windows, link, std::nullopt));
  EXPECT_TRUE(focus_was_requested());

  pdf::shell::publish_shown_path(window, shown, &shell);
  EXPECT_EQ(shell.focused, 1);
  pdf::shell::publish_shown_path(window, shown, &shell);
  EXPECT_EQ(shell.focused, 1) << "a request is taken once";
}

TEST_F(StartupHandOffWindows, another_file_or_the_own_port_is_not_taken_and_keeps_the_entry) {
  const fs::path other = dir / "other.pdf";
  write_text(other, "%PDF-1.4\n");
  EXPECT_FALSE(hand_off_to_open_window(windows, other, std::nullopt));
  EXPECT_FALSE(hand_off_to_open_window(windows, shown, port()));
  EXPECT_FALSE(focus_was_requested());
  EXPECT_TRUE(fs::exists(pdf::shell::registry_file_path(windows, port())));
}

TEST_F(StartupHandOffWindows, a_matching_entry_whose_port_does_not_answer_is_deleted) {
  const std::uint16_t dead = dead_port();
  ASSERT_NE(dead, 0);
  const fs::path stale = windows / "stale";
  write_text(stale, *pdf::shell::registry_json(fs::canonical(shown), dead));
  const fs::path unrelated = windows / "unrelated.json";
  write_text(unrelated, *pdf::shell::registry_json("/elsewhere.pdf", dead));
  const fs::path bad_port = windows / "bad.json";
  write_text(bad_port, R"({"path":")" + fs::canonical(shown).native() + R"(","port":53117.0})");
  const fs::path not_json = windows / "notes.txt";
  write_text(not_json, "hello");
  fs::create_directory(windows / "folder.json");

  EXPECT_TRUE(hand_off_to_open_window(windows, shown, std::nullopt));
  // The listing order decides whether the stale entry came before the live one; ask again
  // with the live window left out to be sure it was tried.
  EXPECT_FALSE(hand_off_to_open_window(windows, shown, port()));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(unrelated));
  EXPECT_TRUE(fs::exists(bad_port));
  EXPECT_TRUE(fs::exists(not_json));
}

TEST_F(StartupHandOffWindows, an_over_long_or_invalid_request_gets_no_answer) {
  const std::string request_prefix = "focus " + fs::canonical(shown).native();
  struct Case {
    const char* name;
    std::string bytes;
    bool answered;
  };
  const Case cases[] = {
      {"a path padded past the cap",
       "focus /" + std::string(pdf::shell::HAND_OFF_MAX_LINE, 'a') + "\n", false},
      {"no line feed and no end within the time-out", request_prefix, false},
      {"not UTF-8", "focus /caf\xE9.pdf\n", false},
      {"a line just under the cap", "focus /" + std::string(60000, 'a') + "\n", true},
  };
  for (const Case& c : cases) {
    auto stream = platform::connect_loopback(port(), 400ms);
    ASSERT_TRUE(stream.ok()) << c.name;
    // The listener may hang up before taking everything, so a failed write is no fault here.
    (void)stream->write_all(c.bytes);
    auto answer = stream->read_line(2s, 16);
    EXPECT_EQ(answer.ok(), c.answered) << c.name;
    if (answer.ok()) {
      EXPECT_EQ(*answer, "no") << c.name;
    }
  }
  EXPECT_TRUE(hand_off_to_open_window(windows, shown, std::nullopt)) << "the listener goes on";
}

TEST_F(StartupHandOffWindows, publication_writes_rewrites_and_deletes_the_registry_file) {
  const fs::path file = pdf::shell::registry_file_path(windows, port());
  EXPECT_EQ(read_text(file), R"({"path":")" + fs::canonical(shown).native() + R"(","port":)" +
                                 std::to_string(port()) + "}");
  EXPECT_EQ(platform::tests::mode_of(file), 0600u);

  const fs::path other = dir / "other.pdf";
  write_text(other, "%PDF-1.4\n");
  pdf::shell::publish_shown_path(window, other, &shell);
  EXPECT_NE(read_text(file).find("other.pdf"), std::string::npos);
  EXPECT_FALSE(hand_off_to_open_window(windows, shown, std::nullopt));
  EXPECT_TRUE(hand_off_to_open_window(windows, other, std::nullopt));

  pdf::shell::publish_shown_path(window, std::nullopt, &shell);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(hand_off_to_open_window(windows, other, std::nullopt));

  pdf::shell::publish_shown_path(window, other, &shell);
  EXPECT_TRUE(fs::exists(file));
  window.registration.reset();
  EXPECT_FALSE(fs::exists(file)) << "the end of the registration withdraws the entry";
}

TEST_F(StartupHandOffWindows, a_name_with_a_backslash_is_not_the_file_in_a_folder_of_that_name) {
  const fs::path backslash = dir / "a\\b.pdf";
  const fs::path nested = dir / "a" / "b.pdf";
  fs::create_directory(dir / "a");
  write_text(backslash, "%PDF-1.4\n");
  write_text(nested, "%PDF-1.4\n");
  pdf::shell::publish_shown_path(window, backslash, &shell);
  EXPECT_FALSE(hand_off_to_open_window(windows, nested, std::nullopt));
  EXPECT_TRUE(hand_off_to_open_window(windows, backslash, std::nullopt));
  pdf::shell::publish_shown_path(window, nested, &shell);
  EXPECT_FALSE(hand_off_to_open_window(windows, backslash, std::nullopt));
  EXPECT_TRUE(hand_off_to_open_window(windows, nested, std::nullopt));
}

TEST_F(StartupHandOffWindows, raise_request_and_focus_request_in_one_frame_raise_twice) {
  ASSERT_TRUE(hand_off_to_open_window(windows, shown, std::nullopt));
  window.raise_window = true;
  pdf::shell::publish_shown_path(window, shown, &shell);
  EXPECT_EQ(shell.focused, 1);
  EXPECT_TRUE(window.raise_window);
  pdf::shell::publish_shown_path(window, shown, &shell);
  EXPECT_EQ(shell.focused, 2);
  EXPECT_FALSE(window.raise_window);
}

TEST(StartupHandOffClient, two_windows_listen_on_two_ports_and_need_no_folder_to_bind) {
  TempDir dir;
  auto first = pdf::shell::start_window_listener(dir / "not-yet", {});
  auto second = pdf::shell::start_window_listener(dir / "not-yet", {});
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->port, second->port);
  EXPECT_FALSE(fs::exists(dir / "not-yet"));
}

TEST(StartupHandOffClient, the_first_entry_makes_the_folders_private_whichever_came_first) {
  for (const bool config_was_there : {false, true}) {
    TempDir dir;
    const fs::path config = dir / "Corvel PDF";
    if (config_was_there) {
      fs::create_directory(config);
      fs::permissions(config, fs::perms(0755));  // as an earlier version left it
    }
    const fs::path shown = dir / "lease.pdf";
    write_text(shown, "%PDF-1.4\n");
    pdf::shell::WindowLinks window;
    window.registration = pdf::shell::start_window_listener(config / "windows", {});
    ASSERT_TRUE(window.registration);
    pdf::shell::publish_shown_path(window, shown, nullptr);
    EXPECT_EQ(platform::tests::mode_of(config), 0700u) << config_was_there;
    EXPECT_EQ(platform::tests::mode_of(config / "windows"), 0700u) << config_was_there;
    EXPECT_TRUE(
        fs::exists(pdf::shell::registry_file_path(config / "windows", window.registration->port)));
  }
}

TEST(StartupHandOffClient, a_missing_registry_folder_takes_nothing) {
  TempDir dir;
  EXPECT_FALSE(hand_off_to_open_window(dir / "none", dir / "a.pdf", std::nullopt));
}

}  // namespace
