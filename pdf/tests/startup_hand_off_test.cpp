// The hand-off between windows over their local sockets, and what a window publishes in the
// registry.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// The rows call answer_focus_request directly, with no socket in between. There are three results:
// "yes", "no", and no answer at all for a line that is malformed or lacks the secret. The focus
// flag must be set exactly when the answer is "yes".
TEST(StartupHandOff, answers_only_a_request_with_the_secret_and_yes_only_for_the_shown_file) {
  SharedPath shown;
  shown.value = "/home/a/lease.pdf";
  constexpr const char* kSecret = "Zs3-secret_of_the_window";
  struct Case {
    std::string line;
    std::optional<std::string> answer;  // none: no answer at all
  };
  const std::string ask = std::string("focus ") + kSecret + " ";
  // With ask being "focus Zs3-secret_of_the_window ", the first row names the shown file and gets
  // "yes". A doubled slash, a "/./" and an end slash are evened out before the comparison, and
  // blanks after the path are dropped. A blank in front counts as part of the path, so that row
  // gets "no", and so does a different letter case. An empty path after the right secret gets no
  // answer.
  const Case cases[] = {
      {ask + "/home/a/lease.pdf", "yes"},
      {ask + "/home/a/lease.pdf\r", "yes"},
      {ask + "/home//a/./lease.pdf/", "yes"},
      {ask + "/home/a/lease.pdf \t\xE2\x80\x83", "yes"},
      {ask + " /home/a/lease.pdf", "no"},
      {ask + "/home/a/Lease.pdf", "no"},
      {ask, std::nullopt},
      {"Focus " + std::string(kSecret) + " /home/a/lease.pdf", std::nullopt},
      {"focus" + std::string(kSecret) + " /home/a/lease.pdf", std::nullopt},
      {"focus  " + std::string(kSecret) + " /home/a/lease.pdf", std::nullopt},
      {"focus " + std::string(kSecret) + "/home/a/lease.pdf", std::nullopt},
      {std::string("focus ") + kSecret, std::nullopt},
      // Without the secret nothing depends on the path: the shown file and any other alike.
      {"focus /home/a/lease.pdf", std::nullopt},
      {"focus /home/a/other.pdf", std::nullopt},
      {"focus Zs3-secret_of_the_windoW /home/a/lease.pdf", std::nullopt},
      {"focus Zs3-secret_of_the_windo /home/a/lease.pdf", std::nullopt},
      {"focus Zs3-secret_of_the_window2 /home/a/lease.pdf", std::nullopt},
      {"focus  /home/a/lease.pdf", std::nullopt},
      {"focus", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // A new flag for each row, so that a "yes" in one row cannot make the next one look as if it
    // had asked for focus.
    std::atomic<bool> focus{false};
    EXPECT_EQ(answer_focus_request(c.line, kSecret, shown, focus), c.answer) << c.line;
    // An empty optional is unequal to "yes", so the rows without an answer also expect the flag to
    // stay false.
    EXPECT_EQ(focus.load(), c.answer == "yes") << c.line;
  }
  // A window that shows no file still answers a request with the right secret: it says "no"
  // instead of staying silent.
  SharedPath none;
  std::atomic<bool> focus{false};
  EXPECT_EQ(answer_focus_request(ask + "/home/a/lease.pdf", kSecret, none, focus), "no");
  EXPECT_FALSE(focus.load());

  // A backslash is an ordinary character in a file name here. If it were turned into a slash,
  // "/home/a\lease.pdf" would wrongly match "/home/a/lease.pdf".
  SharedPath backslash;
  backslash.value = "/home/a\\lease.pdf";
  EXPECT_EQ(answer_focus_request(ask + "/home/a/lease.pdf", kSecret, backslash, focus), "no");
  EXPECT_EQ(answer_focus_request(ask + "/home/a\\lease.pdf", kSecret, backslash, focus), "yes");
}

// A registry folder with one real listening window and a file it may show.
class StartupHandOffWindows : public ::testing::Test {
 protected:
  // The steps depend on one another: the listener needs its socket folder, and publishing works on
  // the registration, so that must be in the window first. Afterwards the registry holds one
  // entry, for lease.pdf.
  void SetUp() override {
    windows = dir / "windows";
    fs::create_directories(windows);
    sockets = dir / "sockets";
    fs::create_directory(sockets);
    ::chmod(sockets.c_str(), 0700);
    shown = dir / "lease.pdf";
    write_text(shown, "%PDF-1.4\n");
    // The third argument puts the socket in the test's own folder. Without it the place comes from
    // XDG_RUNTIME_DIR, as a later test shows.
    auto registration = pdf::shell::start_window_listener(windows, {}, sockets);
    // A fatal failure in SetUp keeps the test body from running. This matters because the
    // accessors below dereference the registration without checking it.
    ASSERT_TRUE(registration.has_value());
    window.registration = std::move(registration);
    pdf::shell::publish_shown_path(window, shown, &shell);
  }

  const fs::path& socket() const { return window.registration->socket; }
  const std::string& secret() const { return window.registration->secret; }
  // This only looks at the flag. Publishing the shown path is what takes the request and calls the
  // shell, so a test can check the flag before the window acts on it.
  bool focus_was_requested() const { return window.registration->focus_requested->load(); }
  fs::path own_entry() const { return pdf::shell::registry_file_path(windows, socket()); }

  // A bare connection to the window's listener, for tests that send their own bytes in place of a
  // well-formed request.
  platform::LoopbackStream connect() const {
    platform::LocalConnection reached = platform::connect_own_local(socket());
    EXPECT_EQ(reached.reach, platform::LocalReach::connected);
    return std::move(*reached.stream);
  }

  // The socket of a window that ended without taking it away, as after a crash.
  fs::path dead_socket(const std::string& name) const {
    { auto ended = platform::LoopbackListener::open_local(sockets / name); }
    // The listener was destroyed at the end of the inner scope, so the path now names a socket
    // that nobody listens on.
    return sockets / name;
  }

  // Members are destroyed in reverse order, so the window withdraws its entry and socket before
  // this folder goes.
  TempDir dir;
  fs::path windows;
  fs::path sockets;
  fs::path shown;
  pdf::shell::WindowLinks window;
  pdf::tests::FocusCountingShell shell;
};

// The asker passes a symbolic link while the window published the file itself, so the match works
// only if both are resolved to the same path.
TEST_F(StartupHandOffWindows, the_window_showing_the_file_takes_it_by_any_path_to_it) {
  const fs::path link = dir / "link.pdf";
  fs::create_symlink(shown, link);
  EXPECT_TRUE(hand_off_to_open_window(windows, link, std::nullopt));
  EXPECT_TRUE(focus_was_requested());

  // The listener merely set the flag. This next publication, with the path unchanged, is what
  // raises the window and clears the request, so the second one below leaves the count at 1.
  pdf::shell::publish_shown_path(window, shown, &shell);
  EXPECT_EQ(shell.focused, 1);
  pdf::shell::publish_shown_path(window, shown, &shell);
  EXPECT_EQ(shell.focused, 1) << "a request is taken once";
}

TEST_F(StartupHandOffWindows, another_file_or_the_own_socket_is_not_taken_and_keeps_the_entry) {
  const fs::path other = dir / "other.pdf";
  write_text(other, "%PDF-1.4\n");
  EXPECT_FALSE(hand_off_to_open_window(windows, other, std::nullopt));
  // The third argument names the asker's own socket. That window is left out although it shows the
  // file, otherwise a window would hand a file to itself.
  EXPECT_FALSE(hand_off_to_open_window(windows, shown, socket()));
  EXPECT_FALSE(focus_was_requested());
  EXPECT_TRUE(fs::exists(own_entry()));
}

TEST_F(StartupHandOffWindows, a_matching_entry_whose_window_is_gone_is_deleted) {
  // Two entries below share this dead socket. Only the one whose path matches the asked file may
  // be removed, since an entry for another file is no reason to try its socket.
  const fs::path dead = dead_socket("dead.sock");
  // The name has no ".json" ending, yet the entry is deleted later: what counts is the content,
  // not the name.
  const fs::path stale = windows / "stale";
  write_text(stale, *pdf::shell::registry_json(fs::canonical(shown), dead, "k"));
  const fs::path unrelated = windows / "unrelated.json";
  write_text(unrelated, *pdf::shell::registry_json("/elsewhere.pdf", dead, "k"));
  const fs::path relative = windows / "relative.json";
  // The socket here is a relative path. It cannot name a window of this user, so the entry is
  // removed without a connection.
  write_text(relative, *pdf::shell::registry_json(fs::canonical(shown), "dead.sock", "k"));
  const fs::path not_json = windows / "notes.txt";
  write_text(not_json, "hello");
  // A folder with a fitting name must be passed over, neither read as an entry nor deleted.
  fs::create_directory(windows / "folder.json");

  EXPECT_TRUE(hand_off_to_open_window(windows, shown, std::nullopt));
  // The listing order decides whether the stale entry came before the live one; ask again
  // with the live window left out to be sure it was tried.
  EXPECT_FALSE(hand_off_to_open_window(windows, shown, socket()));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(dead)) << "nor its socket";
  EXPECT_FALSE(fs::exists(relative)) << "a socket that is no path of ours";
  EXPECT_TRUE(fs::exists(unrelated));
  EXPECT_TRUE(fs::exists(not_json));
  EXPECT_TRUE(fs::exists(windows / "folder.json"));
}

TEST_F(StartupHandOffWindows, an_over_long_or_invalid_request_gets_no_answer) {
  // focus_request gives the line without its line feed. Sent as it is, it has the right secret and
  // the shown file and lacks only its end, so the missing answer in that row is due to the line
  // feed alone.
  const std::string request_prefix =
      pdf::shell::focus_request(secret(), fs::canonical(shown).native());
  const std::string ask = "focus " + secret() + " ";
  struct Case {
    const char* name;
    std::string bytes;
    bool answered;
  };
  // The first path has 1,048,576 letters and is past the cap. The last has 60,000, is read in full
  // and gets "no", because no such file is shown. Together they show that length causes the
  // silence, not the unknown path.
  const Case cases[] = {
      {"a path of a mebibyte", ask + "/" + std::string(1 << 20, 'a') + "\n", false},
      {"no line feed and no end within the time-out", request_prefix, false},
      {"not UTF-8", ask + "/caf\xE9.pdf\n", false},
      {"a line just under the cap", ask + "/" + std::string(60000, 'a') + "\n", true},
  };
  for (const Case& c : cases) {
    platform::LoopbackStream stream = connect();
    // The listener may hang up before taking everything, so a failed write is no fault here.
    (void)stream.write_all(c.bytes);
    auto answer = stream.read_line(2s, 16);
    EXPECT_EQ(answer.ok(), c.answered) << c.name;
    if (answer.ok()) {
      EXPECT_EQ(*answer, "no") << c.name;
    }
  }
  // The rows above left connections that were cut off or timed out. A normal request afterwards
  // shows that none of them ended the listener.
  EXPECT_TRUE(hand_off_to_open_window(windows, shown, std::nullopt)) << "the listener goes on";
}

TEST_F(StartupHandOffWindows, a_peer_without_the_secret_learns_nothing_and_raises_nothing) {
  const std::string path = fs::canonical(shown).native();
  // This second window only lends a genuine secret that belongs to another window. It publishes
  // nothing, so it has no registry entry and cannot be the one that takes the file at the end.
  auto other = pdf::shell::start_window_listener(windows, {}, sockets);
  ASSERT_TRUE(other);
  struct Case {
    const char* name;
    std::string line;
  };
  // The guess has the same length as the real secret, and the short one lacks its first character,
  // so neither the right length nor a correct tail is enough.
  const Case cases[] = {
      {"the shown file without a secret", "focus " + path},
      {"another file without a secret", "focus /elsewhere.pdf"},
      {"a guessed secret", "focus " + std::string(secret().size(), 'A') + " " + path},
      {"the secret cut short", "focus " + secret().substr(1) + " " + path},
      {"another window's secret", pdf::shell::focus_request(other->secret, path)},
  };
  for (const Case& c : cases) {
    platform::LoopbackStream stream = connect();
    ASSERT_TRUE(stream.write_all(c.line + "\n")) << c.name;
    // Even "no" would tell the peer that its line was accepted, so the connection has to close
    // without a word.
    EXPECT_FALSE(stream.read_line(2s, 16).ok()) << c.name << ": closed without an answer";
  }
  EXPECT_FALSE(focus_was_requested());
  EXPECT_TRUE(hand_off_to_open_window(windows, shown, std::nullopt)) << "the secret still works";
}

TEST_F(StartupHandOffWindows, silent_and_dripping_peers_do_not_hold_up_a_real_hand_off) {
  std::vector<platform::LoopbackStream> silent;
  // These 40 connections stay open in the vector and send nothing. Were peers served strictly one
  // after another, the real request would wait behind them.
  for (int i = 0; i < 40; ++i) silent.push_back(connect());
  std::vector<platform::LoopbackStream> dripping;
  for (int i = 0; i < 3; ++i) dripping.push_back(connect());
  std::atomic<bool> stop{false};
  std::thread dripper([&] {
    // A peer that sends one letter every 20 ms is never quite idle, so a time-out that restarts
    // with each byte would not end it. The 200 rounds bound the thread to a little over 4 seconds
    // even if stop is never set.
    for (int round = 0; round < 200 && !stop; ++round) {
      // The listener may already have dropped a dripping peer, so a failed write is expected here.
      for (auto& stream : dripping) (void)stream.write_all("f");
      std::this_thread::sleep_for(20ms);
    }
  });
  const bool taken = hand_off_to_open_window(windows, shown, std::nullopt);
  // The thread uses dripping and stop by reference, and destroying a joinable std::thread ends the
  // program. So it is stopped and joined before anything is checked.
  stop = true;
  dripper.join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(focus_was_requested());
}

TEST_F(StartupHandOffWindows, a_registry_file_past_a_few_kilobytes_is_not_read) {
  // The entry's text is kept and the file removed, so that entry.json, written below, is the only
  // entry that leads to the window.
  const std::string own = read_text(own_entry());
  fs::remove(own_entry());
  struct Case {
    const char* name;
    std::size_t trailing_spaces;
    bool taken;
  };
  const Case cases[] = {
      {"a window's entry with a little trailing space", 1000, true},
      {"the same entry grown to 64 KiB", 64 * 1024, false},
  };
  for (const Case& c : cases) {
    // JSON allows blanks after the value, so the padding changes the size and nothing else. With
    // 1,000 blanks the entry is still used; with 65,536 it is ignored, though its content is
    // valid.
    write_text(windows / "entry.json", own + std::string(c.trailing_spaces, ' '));
    EXPECT_EQ(hand_off_to_open_window(windows, shown, std::nullopt), c.taken) << c.name;
  }
  fs::remove(windows / "entry.json");

  // A huge sparse file and a pipe without a writer are passed over at once.
  {
    std::ofstream huge(windows / "huge.json", std::ios::binary);
    // Seeking to 200 MiB and writing one byte gives a file of 209,715,201 bytes without writing
    // the gap. Reading it whole would be slow and take much memory.
    huge.seekp(200 << 20);
    huge.put(' ');
  }
  // Opening a pipe to read normally blocks until a writer comes, and none ever does here. The
  // registry scan must therefore not open it that way.
  ASSERT_EQ(mkfifo((windows / "pipe.json").c_str(), 0600), 0);
  write_text(windows / "entry.json", own);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(hand_off_to_open_window(windows, shown, std::nullopt));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// A window of ours that is hung, or busy with more connections than it takes, is alive: it
// keeps its entry however late it answers, and the file opens in a window meanwhile.
TEST_F(StartupHandOffWindows, windows_are_asked_together_and_late_or_busy_ones_keep_their_entry) {
  // Listeners that take no connection: their queues fill, and they never answer.
  std::vector<platform::LoopbackListener> mute;
  // The entries' paths are kept to check at the end that no mute window lost its file.
  std::vector<fs::path> mute_entries;
  const fs::path target = fs::canonical(shown);
  for (int i = 0; i < 20; ++i) {
    // An open listener whose connections nobody accepts: the system still completes a connect
    // while the queue has room, so the asker gets through and then waits for an answer in vain.
    auto listener = platform::LoopbackListener::open_local(sockets / ("mute-" + std::to_string(i)));
    ASSERT_TRUE(listener);
    mute_entries.push_back(windows / ("mute-" + std::to_string(i) + ".json"));
    write_text(mute_entries.back(),
               *pdf::shell::registry_json(target, sockets / ("mute-" + std::to_string(i)), "k"));
    mute.push_back(std::move(*listener));
  }
  // One of them with its queue full already.
  std::vector<platform::LoopbackStream> queued;
  // Connections are added until the system refuses one as busy. They are held in queued because
  // closing them could free places. A busy socket proves that its owner is alive, unlike a dead
  // one.
  for (int i = 0; i < 300; ++i) {
    platform::LocalConnection reached = platform::connect_own_local(sockets / "mute-0");
    if (reached.reach != platform::LocalReach::connected) {
      EXPECT_EQ(reached.reach, platform::LocalReach::busy);
      break;
    }
    queued.push_back(std::move(*reached.stream));
  }
  // A live window that has since closed the file answers "no" and keeps its entry.
  const fs::path closed_since = windows / "closed-since.json";
  // The same socket and secret under another file name. The window's own entry is then removed, so
  // this one alone leads to the live window.
  write_text(closed_since, *pdf::shell::registry_json(target, socket(), secret()));
  fs::remove(own_entry());
  {
    // The value is cleared directly instead of by publishing, which would also withdraw the entry.
    // The mutex is needed because the listener reads the value while the hand-off below is
    // running.
    std::lock_guard lock(window.registration->shown_path->mutex);
    window.registration->shown_path->value.reset();
  }

  const auto start = std::chrono::steady_clock::now();
  // Nobody says "yes", so the result is false. With 20 mute windows at 400 ms each, asking in turn
  // would take 8 seconds; the limit of 4 can be kept only if they are asked together.
  EXPECT_FALSE(hand_off_to_open_window(windows, shown, std::nullopt));
  // One after another they took 400 ms each.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  for (const fs::path& entry : mute_entries) EXPECT_TRUE(fs::exists(entry)) << entry;
  EXPECT_TRUE(fs::exists(closed_since));

  // Once it shows the file again, the window that was late takes it.
  pdf::shell::publish_shown_path(window, std::nullopt, &shell);
  pdf::shell::publish_shown_path(window, shown, &shell);
  // The mute entries are still listed, so this also shows that one "yes" is enough while others
  // stay silent.
  EXPECT_TRUE(hand_off_to_open_window(windows, shown, std::nullopt));
}

// Another user floods the window with connections: none reaches it, the next start is answered
// in time and the window's entry stays, so the file is never opened twice.
TEST_F(StartupHandOffWindows, another_users_flood_neither_delays_the_hand_off_nor_loses_the_entry) {
  // Only root may change the user a thread runs as, which on_thread_as needs.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  std::atomic<bool> stop{false};
  std::atomic<int> reached{0}, tried{0};
  std::thread flood([&] {
    platform::tests::on_thread_as(platform::tests::kOtherUser, [&] {
      std::vector<int> held;
      while (!stop) {
        for (int i = 0; i < 40; ++i) {
          // The socket is non-blocking, so that a full queue makes connect fail at once and does
          // not hold up the flood.
          int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
          // The zeroed address ends the copied path with a null character, which copy itself does
          // not write.
          sockaddr_un address{};
          address.sun_family = AF_UNIX;
          socket().native().copy(address.sun_path, socket().native().size());
          ++tried;
          if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            ++reached;
            // A connection that got through would be kept open to occupy the window's queue; the
            // test expects that there are none.
            held.push_back(fd);
          } else {
            ::close(fd);
          }
        }
        std::this_thread::sleep_for(50ms);
      }
      for (int fd : held) ::close(fd);
      return true;
    });
  });
  while (tried < 200) std::this_thread::sleep_for(5ms);
  // Timing starts only after 200 tries, which is five rounds of 40, so the flood is well under way
  // when the hand-off begins.
  const auto start = std::chrono::steady_clock::now();
  const bool taken = hand_off_to_open_window(windows, shown, std::nullopt);
  const auto took = std::chrono::steady_clock::now() - start;
  stop = true;
  flood.join();
  EXPECT_TRUE(taken);
  EXPECT_LT(took, pdf::shell::HAND_OFF_CLIENT_DEADLINE);
  // The socket folder has mode 0700, so another user cannot pass through it to the socket, and the
  // attempts fail before they take up any place in the queue.
  EXPECT_EQ(reached.load(), 0);
  EXPECT_TRUE(fs::exists(own_entry()));
}

// A window crashed and left its entry; another user then listens where it could: on the port an
// earlier version's entry named, in the crashed window's place, or on a socket of their own an
// entry names. None of them is sent the secret or the path, each entry goes, and the file opens
// in a window here.
TEST_F(StartupHandOffWindows,
       after_a_crash_another_users_listener_learns_nothing_and_takes_nothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  pdf::shell::publish_shown_path(window, std::nullopt, &shell);  // only the crashed one shows it
  const std::string path = fs::canonical(shown).native();
  const std::string crashed_secret = "Crashed-window-secret-0123456789";
  const fs::path crashed = dead_socket("crashed.sock");
  // This entry has everything a valid one has, but nobody listens on its socket any more.
  write_text(windows / "crashed.json", *pdf::shell::registry_json(path, crashed, crashed_secret));

  ::chmod(dir.path().c_str(), 0711);  // the registry's folder was made private since
  // A folder that belongs to the other user. Mode 0711 on the parent lets them pass through to it
  // without being able to list the parent.
  const fs::path theirs = dir / "theirs";
  fs::create_directory(theirs);
  ::chown(theirs.c_str(), platform::tests::kOtherUser, platform::tests::kOtherUser);
  // The listeners are made on the other user's thread but have to stay open after it ends, so they
  // are moved out into these.
  std::optional<platform::LoopbackListener> on_port, on_their_socket;
  bool took_crashed_place = false;
  ASSERT_TRUE(platform::tests::on_thread_as(platform::tests::kOtherUser, [&] {
    auto tcp = platform::LoopbackListener::open();
    auto own = platform::LoopbackListener::open_local(theirs / "w.sock");
    // Two attempts inside the private socket folder: on the crashed window's old name and on an
    // unused one. If either succeeded, the other user could pose as a window of this user.
    took_crashed_place = platform::LoopbackListener::open_local(crashed).ok() ||
                         platform::LoopbackListener::open_local(sockets / "new.sock").ok();
    if (!tcp || !own) return false;
    on_port.emplace(std::move(*tcp));
    on_their_socket.emplace(std::move(*own));
    return true;
  }));
  EXPECT_FALSE(took_crashed_place);
  // An entry that names a port in place of a socket. A real listener of the other user waits on
  // that port, so a hand-off that still followed such entries would reach it.
  write_text(windows / "53117.json", R"({"path":")" + path + R"(","port":)" +
                                         std::to_string(on_port->port()) + R"(,"secret":")" +
                                         crashed_secret + "\"}");
  write_text(windows / "theirs.json",
             *pdf::shell::registry_json(path, theirs / "w.sock", crashed_secret));

  EXPECT_FALSE(hand_off_to_open_window(windows, shown, std::nullopt));
  // A connection without any bytes is tolerated, but a line would carry the secret and the path.
  // Each listener is given 300 ms for a connection and, if one came, 300 ms more for a line.
  for (platform::LoopbackListener* listener : {&*on_port, &*on_their_socket}) {
    auto came = listener->accept(300ms);
    ASSERT_TRUE(came);
    if (came->has_value()) {
      EXPECT_FALSE((*came)->read_line(300ms, 1 << 16)) << "it was sent nothing";
    }
  }
  // The window's own entry was withdrawn at the start and the three made here must be gone, so the
  // folder has to be empty.
  EXPECT_EQ(platform::tests::entries_of(windows), std::vector<std::string>{})
      << "none of them can show it is ours";
  EXPECT_FALSE(fs::exists(crashed));

  // The hand-off between this user's windows goes on as before.
  pdf::shell::publish_shown_path(window, shown, &shell);
  EXPECT_TRUE(hand_off_to_open_window(windows, shown, std::nullopt));
}

TEST_F(StartupHandOffWindows, publication_writes_rewrites_and_deletes_the_registry_file) {
  const fs::path file = own_entry();
  EXPECT_EQ(file.parent_path(), windows);
  // The entry takes its name from the socket: a socket "w.sock" gives "w.json". Windows with
  // different sockets in the folder thus never share an entry.
  EXPECT_EQ(file.filename(), socket().stem().native() + ".json");
  // The text is compared as a whole, so the order of the keys and the lack of blanks are fixed
  // too. The path is the canonical one, which lets askers come by way of links.
  EXPECT_EQ(read_text(file), R"({"path":")" + fs::canonical(shown).native() + R"(","socket":")" +
                                 socket().native() + R"(","secret":")" + secret() + "\"}");
  EXPECT_GE(secret().size(), 32u);
  // The file holds the secret, so nobody but its owner may read it.
  EXPECT_EQ(platform::tests::mode_of(file), 0600u);
  EXPECT_EQ(socket().parent_path(), sockets);
  EXPECT_EQ(platform::tests::mode_of(socket()), 0600u);

  const fs::path other = dir / "other.pdf";
  write_text(other, "%PDF-1.4\n");
  // Publishing another file rewrites the same entry. The window is then found for the new file
  // only, as the two hand-offs below show.
  pdf::shell::publish_shown_path(window, other, &shell);
  EXPECT_NE(read_text(file).find("other.pdf"), std::string::npos);
  EXPECT_FALSE(hand_off_to_open_window(windows, shown, std::nullopt));
  EXPECT_TRUE(hand_off_to_open_window(windows, other, std::nullopt));

  pdf::shell::publish_shown_path(window, std::nullopt, &shell);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(hand_off_to_open_window(windows, other, std::nullopt));

  pdf::shell::publish_shown_path(window, other, &shell);
  EXPECT_TRUE(fs::exists(file));
  // The path is copied because socket() reads it from the registration, which the next line
  // destroys.
  const fs::path socket_path = socket();
  window.registration.reset();
  EXPECT_FALSE(fs::exists(file)) << "the end of the registration withdraws the entry";
  EXPECT_FALSE(fs::exists(socket_path)) << "and its socket";
}

// The files "a\b.pdf" and "a/b.pdf" exist side by side. Each is shown in turn and the other asked
// for, so a conversion of backslashes on either side would show up as a wrong match.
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
  // Two reasons to raise are now pending: the focus request from the hand-off and this flag. The
  // first publication serves the request and leaves the flag set; the second serves the flag.
  // Neither swallows the other.
  window.raise_window = true;
  pdf::shell::publish_shown_path(window, shown, &shell);
  EXPECT_EQ(shell.focused, 1);
  EXPECT_TRUE(window.raise_window);
  pdf::shell::publish_shown_path(window, shown, &shell);
  EXPECT_EQ(shell.focused, 2);
  EXPECT_FALSE(window.raise_window);
}

TEST(StartupHandOffClient, two_windows_listen_on_two_sockets_and_need_no_registry_to_bind) {
  TempDir dir, runtime;
  // No socket folder is passed below, so the default applies: a folder under XDG_RUNTIME_DIR,
  // which is pointed at a temporary one for this test.
  platform::tests::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().native());
  auto first = pdf::shell::start_window_listener(dir / "not-yet", {});
  auto second = pdf::shell::start_window_listener(dir / "not-yet", {});
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->socket, second->socket);
  EXPECT_EQ(first->socket.parent_path(), runtime / std::string(pdf::shell::HAND_OFF_SOCKETS));
  EXPECT_EQ(platform::tests::mode_of(first->socket.parent_path()), 0700u);
  // Listening alone does not create the registry folder. That is left to the first publication, as
  // the next test shows.
  EXPECT_FALSE(fs::exists(dir / "not-yet"));
}

TEST(StartupHandOffClient, the_first_entry_makes_the_folders_private_whichever_came_first) {
  for (const bool config_was_there : {false, true}) {
    TempDir dir;
    const fs::path config = dir / "Corvel PDF";
    if (config_was_there) {
      fs::create_directory(config);
      // A folder that others can list must be tightened to 0700 and not just left as found, which
      // is why the test runs with and without it.
      fs::permissions(config, fs::perms(0755));  // as an earlier version left it
    }
    const fs::path shown = dir / "lease.pdf";
    write_text(shown, "%PDF-1.4\n");
    pdf::shell::WindowLinks window;
    window.registration = pdf::shell::start_window_listener(config / "windows", {});
    ASSERT_TRUE(window.registration);
    // No shell is passed. That works here because no focus request is pending and nothing has to
    // be raised.
    pdf::shell::publish_shown_path(window, shown, nullptr);
    EXPECT_EQ(platform::tests::mode_of(config), 0700u) << config_was_there;
    EXPECT_EQ(platform::tests::mode_of(config / "windows"), 0700u) << config_was_there;
    EXPECT_TRUE(fs::exists(
        pdf::shell::registry_file_path(config / "windows", window.registration->socket)));
  }
}

// A missing folder is the normal state before the first publication, so the answer is a plain
// false and not an error.
TEST(StartupHandOffClient, a_missing_registry_folder_takes_nothing) {
  TempDir dir;
  EXPECT_FALSE(hand_off_to_open_window(dir / "none", dir / "a.pdf", std::nullopt));
}

}  // namespace
