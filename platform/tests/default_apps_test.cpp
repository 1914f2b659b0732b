/*
 * Checks how opening files, opening web addresses and handling the default PDF application turn
 * into xdg-open and xdg-mime command lines. Most cases queue exit codes and output in a fake
 * spawner, then compare the recorded argument vectors with the expected ones. The openers show up
 * in spawned(), the xdg-mime calls in ran(), because the fake keeps the two kinds of call apart.
 * The last case runs the real tool in a temporary home.
 */
#include "platform/default_apps.hpp"

#include <gtest/gtest.h>

#include "platform/testing/fake_spawner.hpp"
#include "platform/tests/helpers.hpp"

namespace platform {
namespace {

using Argvs = std::vector<std::vector<std::string>>;

TEST(OpenWithDefaultApp, passes_an_absolute_path_to_the_opener) {
  testing::FakeSpawner spawner;
  ASSERT_TRUE(open_with_default_app(spawner, "/home/ann/Letter.docx"));
  // Passed on as it stands, a name with a leading dash would look like an option to xdg-open.
  // Joined to the current directory it starts with a slash, for example /work/-x.docx.
  ASSERT_TRUE(open_with_default_app(spawner, "-x.docx"));
  const std::string relative = (std::filesystem::current_path() / "-x.docx").string();
  EXPECT_EQ(spawner.spawned(),
            (Argvs{{"xdg-open", "/home/ann/Letter.docx"}, {"xdg-open", relative}}));

  spawner.fail_with("Could not start xdg-open.");
  EXPECT_FALSE(open_with_default_app(spawner, "/home/ann/Letter.docx"));
}

TEST(OpenWebAddress, opens_only_web_addresses) {
  struct Case {
    std::string address;
    bool opened;
  };
  const Case cases[] = {
      {"https://corvel.example/auth/desktop?app=pdf&port=1", true},
      {"HTTP://127.0.0.1:8080/", true},
      {"file:///etc/passwd", false},
      {"--help", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    testing::FakeSpawner spawner;
    EXPECT_EQ(open_web_address(spawner, c.address).ok(), c.opened) << c.address;
    // A refused address must leave no spawn at all, not just a failed result. An accepted one is
    // passed on unchanged, capital letters included.
    EXPECT_EQ(spawner.spawned(), (c.opened ? Argvs{{"xdg-open", c.address}} : Argvs{}));
  }
}

TEST(DefaultPdfApp, is_asked_and_set_through_xdg_mime) {
  testing::FakeSpawner spawner;
  // The tool ends its answer with a line break, which the query has to strip. The empty output
  // queued next is a successful query that names no application.
  spawner.queue_run_answer({0, "corvel-pdf.desktop\n"});
  spawner.queue_run_answer({0, ""});
  spawner.queue_run_answer({0, ""});
  EXPECT_EQ(*query_default_pdf_app(spawner), "corvel-pdf.desktop");
  EXPECT_EQ(*query_default_pdf_app(spawner), "");
  EXPECT_TRUE(set_default_pdf_app(spawner, "corvel-pdf.desktop"));
  EXPECT_EQ(spawner.ran(),
            (Argvs{{"xdg-mime", "query", "default", "application/pdf"},
                   {"xdg-mime", "query", "default", "application/pdf"},
                   {"xdg-mime", "default", "corvel-pdf.desktop", "application/pdf"}}));
}

TEST(DefaultPdfApp, failures_of_xdg_mime_are_failures) {
  testing::FakeSpawner spawner;
  // The output looks like a good answer, so only the exit code 2 can make this query fail.
  spawner.queue_run_answer({2, "corvel-pdf.desktop\n"});
  spawner.queue_run_answer({4, ""});
  EXPECT_FALSE(query_default_pdf_app(spawner));
  EXPECT_FALSE(set_default_pdf_app(spawner, "corvel-pdf.desktop"));
  EXPECT_FALSE(set_default_pdf_app(spawner, "--help"));
  spawner.fail_with("Could not start xdg-mime.");
  EXPECT_FALSE(query_default_pdf_app(spawner));
  // Four calls give three runs: the name "--help" was refused before any run, while the run that
  // could not start was still recorded by the fake.
  EXPECT_EQ(spawner.ran().size(), 3u);
}

// The real tool, in a home of its own: what we set is what it answers.
TEST(DefaultPdfApp, round_trips_through_the_real_xdg_mime) {
  tests::TempDir home;
  std::filesystem::create_directories(home / "data" / "applications");
  for (const char* id : {"corvel-pdf.desktop", "other-pdf.desktop"}) {
    tests::write_text(home / "data" / "applications" / id,
                      "[Desktop Entry]\nType=Application\nName=PDF\nExec=true %f\n"
                      "MimeType=application/pdf;\n");
  }
  // The home and both XDG folders point into the temporary directory, so the set does not change
  // the defaults of the account running the test.
  tests::ScopedEnv env_home("HOME", home.path().string()),
      config("XDG_CONFIG_HOME", (home / "config").string()),
      data("XDG_DATA_HOME", (home / "data").string()), desktop("XDG_CURRENT_DESKTOP", "");
  PosixSpawner spawner;
  auto set = set_default_pdf_app(spawner, "other-pdf.desktop");
  auto query = query_default_pdf_app(spawner);

  EXPECT_TRUE(set) << set.error();
  ASSERT_TRUE(query) << query.error();
  EXPECT_EQ(*query, "other-pdf.desktop");
}

}  // namespace
}  // namespace platform
