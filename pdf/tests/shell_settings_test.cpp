/*
 * Checks how settings are read from and written to settings.txt and the numbered picture files
 * beside it. Reading is lenient: bad lines, points and picture names are skipped. Saving takes the
 * settings as the window last knew them and as they are now, and applies just the difference to
 * what the file holds at that moment, under settings.lock, so that two windows can share a folder.
 * The fixture works in a temporary folder; tests of load_settings and save_settings, which find
 * the folder themselves, point CORVEL_PDF_CONFIG at it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "pdf/shell/config_folder.hpp"
#include "pdf/shell/settings.hpp"
#include "platform/files.hpp"
#include "platform/tests/helpers.hpp"

namespace fs = std::filesystem;
using pdf::shell::Settings;
using pdfedit::Point;
using pdfedit::SavedSignature;
using platform::tests::mode_of;
namespace saved = pdfedit::saved_signature;

namespace {

class SettingsFolder : public ::testing::Test {
 protected:
  void put(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the next call reads it.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::string read(const std::string& name) const {
    return platform::tests::read_text(folder_ / name);
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_))
      out.insert(entry.path().filename().string());
    return out;
  }
  // Replaces settings.txt but leaves the rest of the folder, so pictures put there earlier take
  // part in the load.
  Settings load(const std::string& settings_text) {
    put("settings.txt", settings_text);
    return pdf::shell::load_settings_in(folder_);
  }

  platform::tests::TempDir dir_{"shell-settings"};
  // Initialised from dir_, which therefore has to be declared first.
  fs::path folder_ = dir_.path();
};

SavedSignature drawn(std::vector<pdfedit::Stroke> strokes) {
  return saved::Drawn{std::move(strokes)};
}
SavedSignature picture(const std::string& bytes) { return saved::Picture{base::share(bytes)}; }

}  // namespace

TEST_F(SettingsFolder, lines_are_read_by_exact_key_with_trimmed_values) {
  struct Case {
    const char* text;
    std::string name;
    bool skip;
  };
  // The key ends at the first '=', so "name=A=B" gives "A=B". A later line replaces an earlier
  // one, even with an empty value. Values are trimmed of Unicode spaces and the '\r' too, but keys
  // are not, and only a lower-case "yes" turns the choice on.
  const Case cases[] = {
      {"name=  Ada Lovelace \t\n", "Ada Lovelace", false},
      {"name=First\nname=Second\n", "Second", false},
      {"name=Kept\nname=\n", "", false},
      {"name=A=B\n", "A=B", false},
      {" name=Spaced key\nName=Capital key\nname Ada\n", "", false},
      {"name=Windows\r\nskip_redact_warning=yes\r\n", "Windows", true},
      {"name=\u00a0Wide\u3000\nskip_redact_warning= yes ", "Wide", true},
      {"skip_redact_warning=YES\n", "", false},
      {"skip_redact_warning=yes\nskip_redact_warning=no\n", "", false},
      {"skip_redact_warning=no\nskip_redact_warning=yes", "", true},
  };
  for (const Case& c : cases) {
    const Settings settings = load(c.text);
    EXPECT_EQ(settings.name, c.name) << c.text;
    EXPECT_EQ(settings.skip_redact_warning, c.skip) << c.text;
  }
}

TEST_F(SettingsFolder, keeps_the_first_eight_recent_paths_that_are_not_blank) {
  // The blank path comes first to show that it uses up none of the eight places; otherwise the
  // list would end at 7.pdf.
  std::string text = "recent=   \n";
  for (int i = 1; i <= 10; ++i) text += "recent= /files/" + std::to_string(i) + ".pdf \n";
  const Settings settings = load(text);
  ASSERT_EQ(settings.recent.size(), 8u);
  EXPECT_EQ(settings.recent.front(), fs::path("/files/1.pdf"));
  EXPECT_EQ(settings.recent.back(), fs::path("/files/8.pdf"));
}

TEST_F(SettingsFolder, an_unreadable_settings_file_gives_the_defaults_without_loose_pictures) {
  // With a readable settings file this picture would become the first signature, so equality with
  // the defaults also shows that it was left out.
  put("signature.png", "PNG");
  EXPECT_EQ(pdf::shell::load_settings_in(folder_), Settings{});  // no settings.txt
  EXPECT_EQ(load("name=Ada\n\xff\xfe\n"), Settings{});           // not UTF-8
  EXPECT_EQ(pdf::shell::load_settings_in(std::nullopt), Settings{});
}

TEST(SettingsStrokes, bad_points_and_empty_strokes_are_skipped) {
  struct Case {
    const char* value;
    std::optional<SavedSignature> expected;
  };
  // Semicolons part strokes, white space parts points and the first comma parts x from y. A half
  // that is not wholly a finite number drops its point, and a stroke left without points is
  // dropped too: "1.5,2 x,3 nocomma;;  \t;4,5" keeps one point in each of two strokes. With no
  // stroke left there is no signature.
  const Case cases[] = {
      {"12.0,40.5 1.0,2.0;3.0,4.0", drawn({{{12, 40.5f}, {1, 2}}, {{3, 4}}})},
      {"1.5,2 x,3 nocomma;;  \t;4,5", drawn({{{1.5f, 2}}, {{4, 5}}})},
      {"+1e1,-.5 1.,2.25e-1", drawn({{{10, -0.5f}, {1, 0.225f}}})},
      {"1,2,3", std::nullopt},  // y is "2,3"
      {"inf,1 nan,2 1e99,3 1,", std::nullopt},
      {" ; ;; ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdf::shell::parse_saved_signature(c.value), c.expected) << c.value;
}

TEST_F(SettingsFolder, picture_lines_name_only_files_of_their_own_kind_in_the_folder) {
  put("signature-1.png", "sig one");
  put("initials-1.png", "ini one");
  fs::create_directories(folder_ / "sub");
  // This file exists and its name fits its kind, so the refusal below comes from the path and not
  // from a missing file.
  std::ofstream(folder_ / "sub" / "initials-2.png") << "nested";
  struct Case {
    const char* kind;
    const char* value;
    std::optional<std::string> bytes;
  };
  // Both numbered pictures exist, so asking for initials-1.png as a signature fails on the kind
  // alone.
  const Case cases[] = {
      {"signature", " signature-1.png ", "sig one"},
      {"initials", "initials-1.png", "ini one"},
      {"signature", "../signature-1.png", std::nullopt},
      {"signature", "initials-1.png", std::nullopt},
      {"initials", "sub/initials-2.png", std::nullopt},
      {"initials", "initials-1.png\\..", std::nullopt},
      {"signature", "signature1.png", std::nullopt},
      {"signature", "signature-1.PNG", std::nullopt},
      {"signature", "signature-7.png", std::nullopt},  // missing
  };
  for (const Case& c : cases) {
    const auto found = pdf::shell::read_signature_picture(folder_, c.kind, c.value);
    if (!c.bytes) {
      EXPECT_FALSE(found) << c.value;
      continue;
    }
    ASSERT_TRUE(found) << c.value;
    EXPECT_EQ(*found, picture(*c.bytes)) << c.value;
  }
  EXPECT_FALSE(pdf::shell::read_signature_picture(std::nullopt, "signature", "signature-1.png"));
}

TEST_F(SettingsFolder, entries_keep_line_order_loose_picture_first_and_six_of_each) {
  put("signature.png", "loose");
  put("signature-1.png", "numbered");
  std::string text;
  // The loose picture comes first, then drawings 1 and 2, the numbered picture, and drawings 3 and
  // 4. That makes six, so drawings 5 to 7 are dropped.
  for (int i = 1; i <= 7; ++i) {
    text += "signature=" + std::to_string(i) + ".0,0.0\n";
    if (i == 2) text += "signature_picture=signature-1.png\n";
  }
  // There is no initials-9.png, so its line adds no entry and the drawing stays alone.
  text += "initials=1,1\ninitials_picture=initials-9.png\n";
  const Settings settings = load(text);
  ASSERT_EQ(settings.signatures.size(), 6u);
  EXPECT_EQ(settings.signatures[0], picture("loose"));
  EXPECT_EQ(settings.signatures[1], drawn({{{1, 0}}}));
  EXPECT_EQ(settings.signatures[2], drawn({{{2, 0}}}));
  EXPECT_EQ(settings.signatures[3], picture("numbered"));
  EXPECT_EQ(settings.signatures[5], drawn({{{4, 0}}}));
  EXPECT_EQ(settings.initials, std::vector<SavedSignature>{drawn({{{1, 1}}})});
}

TEST_F(SettingsFolder, saving_writes_the_text_numbers_pictures_and_tidies_the_folder) {
  // All five must go, even signatures.png, a name no save here writes. The text file and the
  // folder made below have similar names and must survive.
  for (const char* stale :
       {"signature.png", "initials.png", "signature-3.png", "initials-1.png", "signatures.png"})
    put(stale, "stale");
  put("signature-notes.txt", "not a picture");
  fs::create_directories(folder_ / "signature-folder.png");

  Settings settings;
  // Written as it stands, the line break would end the value and make "Lovelace" a line of its
  // own, so it becomes a space.
  settings.name = "Ada\nLovelace";
  // Pictures are numbered among themselves: the drawing between them takes no number, so "second"
  // goes to signature-2.png. Coordinates are written with one decimal, so 40.47 becomes 40.5 and
  // -0.04 becomes -0.0.
  settings.signatures = {picture("first"), drawn({{{12, 40.47f}, {-0.04f, 3}}, {{5, 6}}}),
                         picture("second")};
  settings.initials = {picture("initials")};
  settings.skip_redact_warning = true;
  settings.recent = {"/cases/a.pdf", "/cases/line\nbreak.pdf"};
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, {}, settings));

  EXPECT_EQ(read("settings.txt"),
            "name=Ada Lovelace\n"
            "signature_picture=signature-1.png\n"
            "signature=12.0,40.5 -0.0,3.0;5.0,6.0\n"
            "signature_picture=signature-2.png\n"
            "initials_picture=initials-1.png\n"
            "skip_redact_warning=yes\n"
            "recent=/cases/a.pdf\n"
            "recent=/cases/line break.pdf\n");
  EXPECT_EQ(read("signature-1.png"), "first");
  EXPECT_EQ(read("signature-2.png"), "second");
  EXPECT_EQ(read("initials-1.png"), "initials");
  EXPECT_EQ(names(), (std::set<std::string>{"settings.txt", "settings.lock", "signature-1.png",
                                            "signature-2.png", "initials-1.png",
                                            "signature-notes.txt", "signature-folder.png"}));

  Settings back = pdf::shell::load_settings_in(folder_);
  ASSERT_GE(back.signatures.size(), 2u);
  ASSERT_GE(settings.signatures.size(), 1u);
  EXPECT_EQ(back.signatures[0], settings.signatures[0]);
  // The y of 40.47 comes back as 40.5. The x is read as -0.0, which compares equal to 0.
  EXPECT_EQ(back.signatures[1], drawn({{{12, 40.5f}, {0, 3}}, {{5, 6}}}));
  EXPECT_EQ(back.recent.size(), 2u);
}

TEST_F(SettingsFolder, saving_makes_the_folder_private_and_files_owner_only) {
  const fs::path nested = folder_ / "made" / "Corvel PDF";
  fs::create_directories(folder_ / "kept");
  // Set explicitly, since the mode a new folder gets depends on the umask of whoever runs the
  // tests.
  fs::permissions(folder_ / "kept", fs::perms(0755));  // as an earlier version made it
  put("kept/settings.txt", "name=Old\n");
  fs::permissions(folder_ / "kept" / "settings.txt", fs::perms(0644));

  Settings settings;
  settings.signatures = {picture("sig")};
  ASSERT_TRUE(pdf::shell::save_settings_in(nested, {}, settings));
  // The parent made on the way to the settings folder must be as private as the folder itself.
  EXPECT_EQ(mode_of(folder_ / "made"), 0700u);
  EXPECT_EQ(mode_of(nested), 0700u);
  EXPECT_EQ(mode_of(nested / "settings.txt"), 0600u);
  EXPECT_EQ(mode_of(nested / "signature-1.png"), 0600u);

  ASSERT_TRUE(pdf::shell::save_settings_in(folder_ / "kept", {}, settings));
  EXPECT_EQ(mode_of(folder_ / "kept"), 0700u);
  EXPECT_EQ(mode_of(folder_ / "kept" / "settings.txt"), 0600u);
}

TEST_F(SettingsFolder, two_windows_keep_each_others_changes) {
  // Both windows start on the same file.
  put("settings.txt", "name=Ada\ninitials=1.0,1.0\n");
  // Both windows later pass this as their starting point, and what differs from it counts as their
  // own change.
  const Settings start = pdf::shell::load_settings_in(folder_);
  Settings first = start, second = start;

  first.name = "Ada Lovelace";
  first.signatures = {picture("first's")};
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, start, first));
  second.skip_redact_warning = true;
  second.signatures = {drawn({{{2, 2}}})};
  // The name in second still equals the one in start, so it is no change and the first window's
  // name stays. Lists are merged by entry: the picture already in the file is kept and the drawing
  // is added after it.
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, start, second));

  Settings both = pdf::shell::load_settings_in(folder_);
  EXPECT_EQ(both.name, "Ada Lovelace");
  EXPECT_TRUE(both.skip_redact_warning);
  EXPECT_EQ(both.signatures, (std::vector<SavedSignature>{picture("first's"), drawn({{{2, 2}}})}));
  EXPECT_EQ(both.initials, start.initials);
  EXPECT_EQ(read("signature-1.png"), "first's");

  // The first window takes its picture away again and drops the initials both had; the second
  // window's drawing stays, and the picture file goes with the entry.
  const Settings first_saved = first;
  first.signatures.clear();
  first.initials.clear();
  // Compared with first_saved, the picture and the initials are gone, so they are removed from the
  // file. The drawing is in neither list of this window, so it counts as the other's and stays.
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, first_saved, first));
  both = pdf::shell::load_settings_in(folder_);
  EXPECT_EQ(both.signatures, std::vector<SavedSignature>{drawn({{{2, 2}}})});
  EXPECT_TRUE(both.initials.empty());
  EXPECT_TRUE(both.skip_redact_warning);
  EXPECT_FALSE(fs::exists(folder_ / "signature-1.png"));

  // A drawing is read back rounded, yet it stays the entry its window kept: when both windows
  // change the list again, it is not kept twice.
  Settings second_saved = second;
  // 2.04 is written as 2.0, so from here the file's entry differs from the one this window holds
  // in memory.
  second.signatures = {drawn({{{2.04f, 7}}}), drawn({{{2, 2}}})};
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, second_saved, second));
  const Settings first_emptied = first;
  first.signatures = {picture("first's again")};
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, first_emptied, first));
  second_saved = second;
  // Takes away {2, 2} and keeps {2.04, 7}. The kept entry must be matched with the file's {2, 7}
  // as written; compared exactly, the file's copy would pass for another window's entry and stay
  // as a second one.
  second.signatures = {drawn({{{2.04f, 7}}})};
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, second_saved, second));
  EXPECT_EQ(pdf::shell::load_settings_in(folder_).signatures,
            (std::vector<SavedSignature>{picture("first's again"), drawn({{{2, 7}}})}));
}

TEST_F(SettingsFolder, this_window_saves_what_it_changed_since_it_read_or_last_saved) {
  platform::tests::ScopedEnv config("CORVEL_PDF_CONFIG", folder_.native());
  put("settings.txt", "name=Ada\n");
  // What is read here is remembered as this window's starting point, which is why save_settings
  // takes only the new settings.
  Settings mine = pdf::shell::load_settings();

  // Another window changes the name, then this one its redaction choice, twice.
  Settings theirs = pdf::shell::load_settings_in(folder_);
  theirs.name = "Grace";
  // The other window saves after mine was read, so mine goes on holding the old name "Ada".
  ASSERT_TRUE(pdf::shell::save_settings_in(folder_, pdf::shell::load_settings_in(folder_), theirs));
  mine.skip_redact_warning = true;
  ASSERT_TRUE(pdf::shell::save_settings(mine));
  mine.recent = {"/cases/a.pdf"};
  // The starting point is now what this window last saved, not the merged file. Measured against
  // the file, its "Ada" would look like a change and overwrite "Grace".
  ASSERT_TRUE(pdf::shell::save_settings(mine));
  EXPECT_EQ(read("settings.txt"), "name=Grace\nskip_redact_warning=yes\nrecent=/cases/a.pdf\n");

  // A change whose save failed is still this window's change at the next save.
  mine.name = "Ada King";
  {
    platform::tests::ScopedFileSizeLimit limit(4);
    EXPECT_FALSE(pdf::shell::save_settings(mine));
  }
  // The failed save must not have moved the starting point, or the new name would count as saved
  // and "Grace" would remain. Turned off, the redaction choice has no line in the file.
  mine.skip_redact_warning = false;
  ASSERT_TRUE(pdf::shell::save_settings(mine));
  EXPECT_EQ(read("settings.txt"), "name=Ada King\nrecent=/cases/a.pdf\n");
}

TEST_F(SettingsFolder, a_folder_this_window_did_not_read_gets_every_key_it_holds) {
  Settings mine;
  mine.skip_redact_warning = true;
  {
    platform::tests::ScopedEnv config("CORVEL_PDF_CONFIG", folder_.native());
    ASSERT_TRUE(pdf::shell::save_settings(mine));
  }
  platform::tests::TempDir other{"shell-settings-other"};
  platform::tests::ScopedEnv config("CORVEL_PDF_CONFIG", other.path().native());
  // The settings equal those just saved, but to the first folder. Measured against that save
  // nothing would have changed, and the new file would lack the redaction choice.
  ASSERT_TRUE(pdf::shell::save_settings(mine));
  EXPECT_EQ(platform::tests::read_text(other.path() / "settings.txt"),
            "name=\nskip_redact_warning=yes\n");
}

TEST_F(SettingsFolder, a_save_reads_the_file_again_once_the_other_window_is_done) {
  // Another window is in the middle of its save: it holds the lock and has not yet written.
  auto other = platform::FileLock::take(folder_ / "settings.lock", true, std::chrono::seconds(1));
  ASSERT_TRUE(other);
  std::thread finishing([&] {
    // Gives the save below time to start and wait for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Written before the lock is released, so a save that reads only after getting the lock sees
    // this name. One that read earlier would write its own empty name.
    put("settings.txt", "name=Other window\n");
    other.reset();
  });
  Settings mine;
  mine.skip_redact_warning = true;
  const base::Status saved = pdf::shell::save_settings_in(folder_, {}, mine);
  // Joined before the assertion, which leaves the test on failure: destroying a thread that is
  // still joinable ends the whole program.
  finishing.join();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(read("settings.txt"), "name=Other window\nskip_redact_warning=yes\n");
}

TEST_F(SettingsFolder, a_failed_write_keeps_the_old_files_and_tidies_nothing) {
  put("settings.txt", "name=Old\n");
  put("signature.png", "loose");
  const Settings as_read = pdf::shell::load_settings_in(folder_);
  Settings settings = as_read;
  settings.name = "New";

  {
    // The new text is longer than this limit, so the write fails partway.
    platform::tests::ScopedFileSizeLimit limit(4);
    EXPECT_FALSE(pdf::shell::save_settings_in(folder_, as_read, settings));
  }
  EXPECT_EQ(read("settings.txt"), "name=Old\n");
  // No half-written file is left behind, and the loose picture is still there because tidying
  // waits for a save that succeeds.
  EXPECT_EQ(names(), (std::set<std::string>{"settings.txt", "settings.lock", "signature.png"}));

  // A folder cannot be replaced by the second picture.
  settings.signatures = {picture("one"), picture("two")};
  // Having something inside keeps the folder from being replaced by a rename. The first picture is
  // written by then, but the settings text, which would name both, is not.
  fs::create_directories(folder_ / "signature-2.png" / "inside");
  EXPECT_FALSE(pdf::shell::save_settings_in(folder_, as_read, settings));
  EXPECT_EQ(read("settings.txt"), "name=Old\n");
  EXPECT_EQ(read("signature-1.png"), "one");  // written before the failure, and left
  EXPECT_EQ(read("signature.png"), "loose");
  EXPECT_EQ(names(), (std::set<std::string>{"settings.txt", "settings.lock", "signature.png",
                                            "signature-1.png", "signature-2.png"}));
}

TEST(SettingsConfigFolder, comes_from_the_override_else_the_app_data_folder) {
  const char* saved_override = std::getenv("CORVEL_PDF_CONFIG");
  const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
  // Copied, because a pointer from getenv may no longer be valid once the variable is set again.
  // Later the pointers serve only to tell unset from empty.
  const std::string keep_override = saved_override ? saved_override : "";
  const std::string keep_xdg = saved_xdg ? saved_xdg : "";

  setenv("CORVEL_PDF_CONFIG", " /tmp/not there ", 1);
  // The override is taken as it stands, with its outer spaces. Checks here are EXPECT, not ASSERT,
  // so that a failure still reaches the lines that restore the environment.
  EXPECT_EQ(pdf::shell::config_folder(), fs::path(" /tmp/not there "));
  setenv("XDG_CONFIG_HOME", "/home/ada/.config", 1);
  unsetenv("CORVEL_PDF_CONFIG");
  EXPECT_EQ(pdf::shell::config_folder(), fs::path("/home/ada/.config/Corvel PDF"));
  setenv("CORVEL_PDF_CONFIG", "", 1);  // empty would mean the working folder
  EXPECT_EQ(pdf::shell::config_folder(), fs::path("/home/ada/.config/Corvel PDF"));

  EXPECT_EQ(pdf::shell::save_settings_in(std::nullopt, {}, Settings{}).error(),
            "No settings folder on this computer.");

  // A variable that was unset is unset again rather than left empty, so later tests find the
  // environment as it was.
  saved_override ? setenv("CORVEL_PDF_CONFIG", keep_override.c_str(), 1)
                 : unsetenv("CORVEL_PDF_CONFIG");
  saved_xdg ? setenv("XDG_CONFIG_HOME", keep_xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}
