// Finding the maker's other programs and the command that opens a file in one.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pdf/shell/sibling_apps.hpp"
#include "platform/tests/helpers.hpp"

namespace {

namespace fs = std::filesystem;
using pdf::shell::sibling_app_locations_from;
using pdf::shell::WORD_APP;
using platform::tests::TempDir;
using platform::tests::write_text;

// Parent folders come first so that callers can name a deeply nested program. The script is a
// placeholder that these tests never run.
void make_file(const fs::path& path) {
  fs::create_directories(path.parent_path());
  write_text(path, "#!/bin/sh\n");
}

// Cases that install two programs show which place wins; cases that install one show that the
// search gets that far.
TEST(StartupSiblingApps, looks_beside_the_program_then_next_door_then_under_the_data_folder) {
  TempDir dir;
  const fs::path own = dir / "install" / "Corvel PDF" / "corvel-pdf";
  const fs::path data = dir / "data";
  const fs::path beside = own.parent_path() / "corvel-word";
  // The ".." is left unresolved because the search returns the path as it built it, and the test
  // compares the text.
  const fs::path next_door = own.parent_path() / ".." / "Corvel Word" / "corvel-word";
  const fs::path programs = data / "Programs" / "Corvel Word" / "corvel-word";
  const fs::path in_data = data / "Corvel Word" / "corvel-word";

  struct Case {
    const char* name;
    std::vector<fs::path> installed;
    std::optional<fs::path> data;
    std::optional<fs::path> found;
  };
  const Case cases[] = {
      {"none installed", {}, data, std::nullopt},
      {"beside wins over the data folder", {beside, programs}, data, beside},
      {"next door, the .. kept", {next_door, programs}, data, next_door},
      {"under Programs", {programs, in_data}, data, programs},
      {"straight in the data folder", {in_data}, data, in_data},
      {"no data folder: only beside and next door", {programs}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for every case keeps programs installed by an earlier one from being found.
    TempDir fresh;
    // Moves a path from under `dir` to the same place under `fresh`. lexically_relative works on
    // the text alone, so the ".." of `next_door` survives, where fs::relative would resolve it.
    auto moved = [&](const fs::path& p) { return fresh.path() / p.lexically_relative(dir.path()); };
    for (const fs::path& path : c.installed) make_file(moved(path));
    std::optional<fs::path> data_folder;
    if (c.data) data_folder = moved(*c.data);
    const auto found = sibling_app_locations_from(WORD_APP, moved(own), data_folder);
    if (c.found) {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->native(), moved(*c.found).native());
    } else {
      EXPECT_FALSE(found) << found->native();
    }
  }
}

// Existence is enough; the search does not ask whether it found a file or a folder.
TEST(StartupSiblingApps, a_folder_with_the_program_name_counts_as_found) {
  TempDir dir;
  fs::create_directories(dir / "bin" / "corvel-word");
  EXPECT_EQ(sibling_app_locations_from(WORD_APP, dir / "bin" / "corvel-pdf", std::nullopt),
            dir / "bin" / "corvel-word");
}

TEST(StartupSiblingApps, an_empty_or_relative_data_folder_is_never_searched) {
  // A program planted under the current folder must not be found through such a base.
  TempDir dir;
  // The current folder belongs to the whole process, so it is put back before the expectations run
  // and before `dir` goes away.
  const fs::path old = fs::current_path();
  fs::current_path(dir.path());
  make_file(dir / "Programs" / "Corvel Word" / "corvel-word");
  make_file(dir / "Corvel Word" / "corvel-word");
  // Nothing exists beside this path or next door to it, which leaves the data folder as the one
  // place that could match.
  const fs::path own = "/nonexistent/bin/corvel-pdf";
  // Joined to an empty base, "Programs/Corvel Word/corvel-word" would be a relative path and would
  // match the file planted above.
  const auto empty = sibling_app_locations_from(WORD_APP, own, fs::path(""));
  const auto relative = sibling_app_locations_from(WORD_APP, own, fs::path("."));
  fs::current_path(old);
  EXPECT_FALSE(empty);
  EXPECT_FALSE(relative);
}

// An own path that is missing or relative ends the search with nothing, although a data folder is
// given.
TEST(StartupSiblingApps, without_an_own_program_nothing_is_found) {
  EXPECT_FALSE(sibling_app_locations_from(WORD_APP, std::nullopt, fs::path("/tmp")));
  EXPECT_FALSE(sibling_app_locations_from(WORD_APP, fs::path("corvel-pdf"), fs::path("/tmp")));
}

TEST(StartupSiblingApps, the_command_starts_the_program_or_opens_a_bundle) {
  using Argv = std::vector<std::string>;
  struct Case {
    const char* app;
    Argv argv;
  };
  // A bundle is a name with the exact extension ".app". "/x/.app" is a bare dot name without an
  // extension and "word.APP" differs in case, so both are started directly. The file stays one
  // argument despite its space, with no quoting.
  const Case cases[] = {
      {"/opt/Corvel Word/corvel-word", {"/opt/Corvel Word/corvel-word", "/tmp/a b.docx"}},
      {"/x/corvel-word.exe", {"/x/corvel-word.exe", "/tmp/a b.docx"}},
      {"/Applications/Corvel Word.app",
       {"open", "-a", "/Applications/Corvel Word.app", "/tmp/a b.docx"}},
      {"/x/.app", {"/x/.app", "/tmp/a b.docx"}},
      {"/x/word.APP", {"/x/word.APP", "/tmp/a b.docx"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdf::shell::open_with_app_command(c.app, "/tmp/a b.docx"), c.argv) << c.app;
  }
  EXPECT_EQ(pdf::shell::DESKTOP_APPS[1].program, "corvel-pdf");
}

}  // namespace
