// The command-line rule, the path equality that windows agree on, and the registry file.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdf/frame/startup.hpp"
#include "pdf/shell/window_registry.hpp"

namespace {

using pdf::frame::file_from_arguments;
using pdf::shell::parse_registry_entry;
using pdf::shell::paths_equal;
using pdf::shell::RegistryEntry;

// The first entry is the program itself and is passed over even when it looks like a PDF. After
// that the first argument with an openable extension wins, whatever follows it: "notes.TXT" is
// taken before "lease.pdf". The extension is what follows the last dot of the last path component,
// so "a.pdf.zip" counts as zip, and "docs.pdf/readme" has none.
TEST(StartupCommandLine, takes_the_first_openable_argument_that_is_not_an_option) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    // The expected path byte for byte; no value means that no argument qualifies.
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"nothing after the program", {"corvel-pdf"}, std::nullopt},
      {"the program's own name is never the file", {"/tmp/x.pdf"}, std::nullopt},
      {"an option, then a capital TXT, then a PDF",
       {"corvel-pdf", "--verbose", "notes.TXT", "lease.pdf"},
       "notes.TXT"},
      {"a PDF that begins with a dash is skipped", {"corvel-pdf", "-lease.pdf"}, std::nullopt},
      {"a name that is a dot and pdf has no extension", {"corvel-pdf", ".pdf", "b.Pdf"}, "b.Pdf"},
      {"a name ending in a dot has an empty extension",
       {"corvel-pdf", "lease.", "a/b.docx"},
       "a/b.docx"},
      {"other kinds are passed over", {"corvel-pdf", "a.zip", "b.exe", "c.jpeg"}, "c.jpeg"},
      {"the extension is after the last dot",
       {"corvel-pdf", "a.pdf.zip", "b.tar.gz"},
       std::nullopt},
      {"a folder's dot does not count", {"corvel-pdf", "docs.pdf/readme"}, std::nullopt},
      {"an empty argument is skipped", {"corvel-pdf", "", "x.gif"}, "x.gif"},
      {"bytes that are not UTF-8 do not stop the search",
       {"corvel-pdf", "caf\xE9.xls", "z.png"},
       "caf\xE9.xls"},
  };
  for (const Case& c : cases) {
    const auto file = file_from_arguments(c.arguments);
    // Presence is asserted before the path is read, because an ASSERT leaves the test and so
    // protects the dereference below it.
    if (c.file) {
      ASSERT_TRUE(file.has_value()) << c.name;
      // Comparing native text keeps the lone \xE9 byte as it is, with no conversion that could
      // fail on it.
      EXPECT_EQ(file->native(), *c.file) << c.name;
    } else {
      // The streamed message is evaluated only when the expectation fails, which is when a file
      // exists, so the dereference never meets an empty optional.
      EXPECT_FALSE(file.has_value()) << c.name << ": " << file->native();
    }
  }
}

// Doubled slashes, "." components and a trailing slash drop out before comparing, but ".." stays,
// since resolving it would need the disk. Case counts everywhere, drive letters included, and a
// backslash is an ordinary character: "/home/a\b.pdf" has two components after the root,
// "/home/a/b.pdf" has three.
TEST(StartupPaths, equal_by_component_with_a_backslash_as_part_of_a_name) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"/home/a/lease.pdf", "/home/a/lease.pdf", true},
      {"/home//a/lease.pdf", "/home/a/lease.pdf", true},
      {"/home/a/lease.pdf/", "/home/a/lease.pdf", true},
      {"/home/./a/lease.pdf", "/home/a/lease.pdf", true},
      {"/home/a/Lease.pdf", "/home/a/lease.pdf", false},
      {"/home/a/../a/lease.pdf", "/home/a/lease.pdf", false},
      {"home/a/lease.pdf", "/home/a/lease.pdf", false},
      {"/home/a\\b.pdf", "/home/a/b.pdf", false},
      {"/home/a\\b.pdf", "/home/a\\b.pdf", true},
      {"/home/a\\", "/home/a", false},
      {"C:\\Matters\\lease.pdf", "c:/Matters/lease.pdf", false},
      {"C:\\Matters\\lease.pdf", "c:\\Matters\\lease.pdf", false},
      {"/x/C:/a.pdf", "/x/c:/a.pdf", false},
      {"/ a.pdf", "/a.pdf", false},
      {"", "", true},
      {"", "/", false},
      {".", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths_equal(std::string_view(c.a), std::string_view(c.b)), c.equal)
        << c.a << " vs " << c.b;
    // The swapped call holds the comparison to being symmetric, so it does not matter which
    // window's path comes first.
    EXPECT_EQ(paths_equal(std::string_view(c.b), std::string_view(c.a)), c.equal)
        << c.b << " vs " << c.a;
  }
}

TEST(StartupRegistryFile, is_compact_json_with_the_path_first) {
  // The expected text is a raw string, so its backslashes are part of the JSON: a quote in the
  // path is written as \" and a single backslash as two.
  EXPECT_EQ(pdf::shell::registry_json("/home/a \"b\"/x\\y.pdf", "/run/user/1/w/Ab.sock", "k3y"),
            R"({"path":"/home/a \"b\"/x\\y.pdf","socket":"/run/user/1/w/Ab.sock","secret":"k3y"})");
  EXPECT_EQ(pdf::shell::registry_json("/home/\xC3\xA9t\xC3\xA9.pdf", "/r/s", "k"),
            "{\"path\":\"/home/\xC3\xA9t\xC3\xA9.pdf\",\"socket\":\"/r/s\",\"secret\":\"k\"}");
  // A byte that is not UTF-8, in the path or in the socket, gives no JSON at all instead of an
  // entry that names some other file.
  EXPECT_EQ(pdf::shell::registry_json("/home/caf\xE9.pdf", "/r/s", "k"), std::nullopt);
  EXPECT_EQ(pdf::shell::registry_json("/home/a.pdf", "/r/caf\xE9", "k"), std::nullopt);
  // The entry takes the socket's stem, so "Ab-9_x.sock" is registered in "Ab-9_x.json" and either
  // name leads to the other.
  EXPECT_EQ(pdf::shell::registry_file_path("/cfg/windows", "/run/user/1/w/Ab-9_x.sock"),
            "/cfg/windows/Ab-9_x.json");
}

// An entry that names no socket of a usable form still names its file, so that the hand-off
// can take it away rather than send anything to it.
TEST(StartupRegistryFile, reading_takes_any_order_and_skips_what_does_not_qualify) {
  struct Case {
    const char* text;
    std::optional<RegistryEntry> entry;
  };
  // Socket and secret stand or fall together: where one is unusable, the socket is absent and the
  // secret empty, even if the text held a good "k".
  const RegistryEntry no_socket{"/a.pdf", std::nullopt, ""};
  // A missing or non-text path refuses the whole entry, as does anything but white space after the
  // closing brace. Unknown keys such as "extra" are ignored. The \n in the secret "a\n" is a JSON
  // escape, so the parser sees a real line break and drops the socket.
  const Case cases[] = {
      {R"({"path":"/a.pdf","socket":"/r/w.sock","secret":"k"})",
       RegistryEntry{"/a.pdf", "/r/w.sock", "k"}},
      {R"( {"socket":"/r/w.sock","extra":[1],"secret":"k","path":"/a.pdf"} )",
       RegistryEntry{"/a.pdf", "/r/w.sock", "k"}},
      {R"({"path":"/a.pdf","port":53117,"secret":"k"})", no_socket},
      {R"({"path":"/a.pdf","socket":"w.sock","secret":"k"})", no_socket},
      {R"({"path":"/a.pdf","socket":7,"secret":"k"})", no_socket},
      {R"({"path":"/a.pdf","socket":"/r/w.sock"})", no_socket},
      {R"({"path":"/a.pdf","socket":"/r/w.sock","secret":""})", no_socket},
      {R"({"path":"/a.pdf","socket":"/r/w.sock","secret":"a b"})", no_socket},
      {R"({"path":"/a.pdf","socket":"/r/w.sock","secret":"a\n"})", no_socket},
      {R"({"path":"/a.pdf","socket":"/r/w.sock","secret":7})", no_socket},
      {R"({"path":7,"socket":"/r/w.sock","secret":"k"})", std::nullopt},
      {R"({"socket":"/r/w.sock","secret":"k"})", std::nullopt},
      {R"({"path":"/a.pdf","socket":"/r/w.sock","secret":"k"} x)", std::nullopt},
      {R"({"path":"/a.pdf","socket":"/r/w.sock","secret":"k"}{})", std::nullopt},
      {R"(["/r/w.sock","/a.pdf"])", std::nullopt},
      {"not json", std::nullopt},
      {"", std::nullopt},
      {"{\"path\":\"/caf\xE9.pdf\",\"socket\":\"/r/w.sock\",\"secret\":\"k\"}", std::nullopt},
  };
  // Comparing whole optionals tells a refused text from an entry that merely lacks a socket.
  for (const Case& c : cases) EXPECT_EQ(parse_registry_entry(c.text), c.entry) << c.text;
}

}  // namespace
