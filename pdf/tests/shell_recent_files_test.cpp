/*
 * Checks the list of recently opened files, from its JSON text to the folder line shown for a
 * path. The early tests work on values: parse_recents and recents_json turn text into entries and
 * back, and with_recent returns a new list with one path moved to the front. Later ones go through
 * the file, where record_recent and toggle_favourite change what load_recents returns next. Those
 * tests redirect or clear the environment variables that locate the configuration, so the state
 * they share is the file in that folder.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "pdf/shell/recent_files.hpp"
#include "pdf/tests/home_test_support.hpp"
#include "platform/tests/helpers.hpp"

namespace pdf::shell {
namespace {

using home_testing::ConfigFolder;
using platform::tests::mode_of;
using platform::tests::read_text;
using platform::tests::ScopedEnv;
using platform::tests::write_text;

TEST(RecentFiles, ReadsOnlyAcceptableEntriesInTheirOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<RecentEntry> expected;
  };
  // Text that is not one whole array gives an empty list, while a bad element inside a good array
  // costs just itself. A time must be written as an integer that fits 64 signed bits: 1.0 and 1e3
  // are refused, and so is 9223372036854775808, one above the largest. A favourite that is not a
  // boolean counts as false. Nesting is limited even in a field that is otherwise ignored, so a
  // long run of brackets cannot exhaust the stack.
  const Case cases[] = {
      {"an object", R"({"path":"/a.pdf","at":1})", {}},
      {"null", "null", {}},
      {"not JSON", "recent files", {}},
      {"something after the array", R"([{"path":"/a.pdf","at":1}] x)", {}},
      {"white space after the array",
       "[{\"path\":\"/a.pdf\",\"at\":1}] \n\t",
       {{"/a.pdf", 1, false}}},
      {"a byte-order mark", "\xEF\xBB\xBF[{\"path\":\"/a.pdf\",\"at\":1}]", {}},
      {"bad elements skipped",
       R"([3, "x", {"path":1,"at":1}, {"path":"/no-at.pdf"}, {"path":"/f.pdf","at":1.0},
           {"path":"/e.pdf","at":1e3}, {"path":"/s.pdf","at":"5"},
           {"path":"/big.pdf","at":9223372036854775808},
           {"path":"/kept.pdf","at":-5,"favourite":"yes","other":2},
           {"path":"/max.pdf","at":9223372036854775807,"favourite":true}])",
       {{"/kept.pdf", -5, false}, {"/max.pdf", 9223372036854775807, true}}},
      {"ten million open brackets", std::string(10'000'000, '['), {}},
      {"an entry nested too deep",
       "[{\"path\":\"/a.pdf\",\"at\":1,\"x\":" + std::string(100, '[') + std::string(100, ']') +
           "}]",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_recents(c.text), c.expected) << c.name;
}

TEST(RecentFiles, WritesTheIndentedFormByteForByte) {
  EXPECT_EQ(recents_json({}), "[]");
  // Entries keep their order and keys are sorted by name. There is no line break after the last
  // bracket, and quotes in a path are escaped.
  EXPECT_EQ(recents_json({{"/home/ann/Lease \"A\".pdf", 1700000000, true}, {"b.pdf", -1, false}}),
            "[\n"
            "  {\n"
            "    \"at\": 1700000000,\n"
            "    \"favourite\": true,\n"
            "    \"path\": \"/home/ann/Lease \\\"A\\\".pdf\"\n"
            "  },\n"
            "  {\n"
            "    \"at\": -1,\n"
            "    \"favourite\": false,\n"
            "    \"path\": \"b.pdf\"\n"
            "  }\n"
            "]");
  // A name that is not UTF-8 is written with U+FFFD rather than not at all.
  EXPECT_NE(recents_json({{"/x/\xff.pdf", 0, false}}).find("/x/\xEF\xBF\xBD.pdf"),
            std::string::npos);
}

TEST(RecentFiles, RecordingPutsThePathFirstOnceAndKeepsItsStar) {
  std::vector<RecentEntry> record = {{"/d/a.pdf", 5, false},
                                     {"/d/b.pdf", 4, true},
                                     {"/d//./b.pdf", 3, false},
                                     {"/d/B.pdf", 2, false}};
  // Two of the old entries are the same path once "//./" is tidied, so both give way to one with
  // the new time 9. It keeps the star that one of them had. "/d/B.pdf" differs in case and stays a
  // separate entry.
  EXPECT_EQ(with_recent(record, "/d/b.pdf", 9),
            (std::vector<RecentEntry>{
                {"/d/b.pdf", 9, true}, {"/d/a.pdf", 5, false}, {"/d/B.pdf", 2, false}}));

  std::vector<RecentEntry> full;
  // Sixty entries, starred only at the end. The new path takes the first place and entries 0 to 48
  // fill the rest, which makes 50 and drops 49 to 59.
  for (int i = 0; i < 60; ++i) full.push_back({"/f/" + std::to_string(i) + ".pdf", i, i == 59});
  const std::vector<RecentEntry> cut = with_recent(full, "/new.pdf", 100);
  ASSERT_EQ(cut.size(), MAX_RECENTS);
  EXPECT_EQ(cut.front().path, "/new.pdf");
  EXPECT_EQ(cut.back().path, "/f/48.pdf") << "the favourite at the end goes too";
}

// A file named relative to the folder the program started in, or through a link, is one
// entry under its canonical path, which any later start finds.
TEST(RecentFiles, AFileIsRecordedUnderItsCanonicalPathAndMergesWithItsTwins) {
  platform::tests::TempDir dir;
  // The temporary folder may itself be reached through a link, so it is resolved before the
  // expected paths are built from it.
  const std::filesystem::path folder = std::filesystem::canonical(dir.path());
  write_text(folder / "Agreement.pdf", "%PDF-1.7");
  std::filesystem::create_directory(folder / "sub");
  std::filesystem::create_symlink(folder / "Agreement.pdf", folder / "sub" / "Link.pdf");
  // The working folder belongs to the whole process, so it is put back even when an assertion
  // leaves the test early. Being declared after the temporary folder, this is destroyed first, and
  // the process has left the folder before that goes.
  struct InFolder {
    // Initialised before the constructor's body runs, so it holds the folder from before the
    // change.
    std::filesystem::path before = std::filesystem::current_path();
    explicit InFolder(const std::filesystem::path& folder) {
      std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before); }
  } in_sub(folder / "sub");
  struct Case {
    const char* what;
    std::vector<RecentEntry> record;
    std::filesystem::path opened;
  };
  const std::string canonical = (folder / "Agreement.pdf").string();
  const std::vector<Case> cases = {
      {"typed relative", {}, "../Agreement.pdf"},
      {"through a link", {}, "Link.pdf"},
      {"an older relative entry merges, its star kept", {{"../Agreement.pdf", 3, true}}, canonical},
      {"an older entry through a link merges",
       {{folder / "sub/Link.pdf", 3, true}},
       "./../Agreement.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<RecentEntry> after = with_recent(c.record, c.opened, 9);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].path, canonical);
    // Every case that starts with an entry has it starred, so a star is expected exactly when the
    // record was not empty.
    EXPECT_EQ(after[0].favourite, !c.record.empty());
  }
  // A name that resolves to nothing is kept absolute and tidied.
  EXPECT_EQ(with_recent({}, "gone/./x.pdf", 9).at(0).path, folder / "sub/gone/x.pdf");
}

TEST(RecentFiles, RecordAndStarGoThroughTheFile) {
  ConfigFolder config;
  EXPECT_TRUE(load_recents().empty());
  // Valid JSON but not an array: it reads as an empty list, and the next record replaces it.
  write_text(config.recent_json(), "{}");
  record_recent("/docs/Lease.pdf");
  std::vector<RecentEntry> record = load_recents();
  ASSERT_EQ(record.size(), 1u);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // Times are whole seconds since the epoch. The margin allows for the time between recording and
  // checking.
  EXPECT_LE(std::abs(record[0].at - now), 5);

  // The doubled slash must still find the entry recorded with a single one.
  toggle_favourite("/docs//Lease.pdf");
  EXPECT_TRUE(load_recents().at(0).favourite);
  record_recent("/docs/Other.pdf");
  record_recent("/docs/Lease.pdf");
  record = load_recents();
  ASSERT_EQ(record.size(), 2u);
  EXPECT_EQ(record[0].path, "/docs/Lease.pdf");
  EXPECT_TRUE(record[0].favourite);

  const std::string before = read_text(config.recent_json());
  toggle_favourite("/gone.pdf");
  // A star for a path that is not in the list adds no entry and leaves the file's text as it was.
  EXPECT_EQ(read_text(config.recent_json()), before);

  // A hand-edited record over the limit is kept whole by a star, and cut by the next record.
  std::vector<RecentEntry> long_record;
  for (int i = 0; i < 55; ++i)
    long_record.push_back({"/l/" + std::to_string(i) + ".pdf", i, false});
  store_recents(long_record);
  toggle_favourite("/l/3.pdf");
  EXPECT_EQ(load_recents().size(), 55u);
  record_recent("/l/new.pdf");
  EXPECT_EQ(load_recents().size(), MAX_RECENTS);
}

TEST(RecentFiles, TheFirstRecordMakesAPrivateFolderAndFile) {
  // Opening a file records it before anything else has made the folder.
  platform::tests::TempDir dir;
  // Two levels are missing, so the modes of both created folders can be checked.
  const std::filesystem::path folder = dir / "made" / "Corvel PDF";
  ScopedEnv config("CORVEL_PDF_CONFIG", folder.native());
  record_recent("/docs/Lease.pdf");
  EXPECT_EQ(load_recents().size(), 1u);
  EXPECT_EQ(mode_of(dir / "made"), 0700u);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "recent.json"), 0600u);
}

TEST(RecentFiles, WithoutAConfigurationFolderNothingIsReadOrWritten) {
  // All three variables are cleared, since any one of them could still lead to a folder.
  ScopedEnv config("CORVEL_PDF_CONFIG", std::nullopt);
  ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  record_recent("/a.pdf");
  EXPECT_TRUE(load_recents().empty());
}

TEST(RecentFiles, FolderLineIsTheFoldersBelowHome) {
  struct Case {
    std::optional<std::string> home;
    const char* path;
    const char* expected;
  };
  // The file's own name is left out, and so are the folders down to home, with or without a slash
  // at its end. Home is matched by whole folder names: "/home/annie" begins with the letters of
  // "/home/ann" but lies outside it, so its line starts from the root.
  const Case cases[] = {
      {"/home/ann", "/home/ann/Matters/Smith/Lease.pdf", "Matters \u203a Smith"},
      {"/home/ann/", "/home/ann/Lease.pdf", ""},
      {"/home/ann", "/home/annie/Lease.pdf", "home \u203a annie"},
      {std::nullopt, "/srv/files/Lease.pdf", "srv \u203a files"},
      {"/home/ann", "/Lease.pdf", ""},
      {"/home/ann", "Lease.pdf", ""},
      {"/home/ann", "/srv/./x/../Lease.pdf", "srv \u203a x"},
  };
  for (const Case& c : cases) {
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(folder_breadcrumb(c.path), c.expected) << c.path;
  }
}

}  // namespace
}  // namespace pdf::shell
