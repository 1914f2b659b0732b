// The self-update: version texts, the strict feed, installed.json, and whole checks against a
// fake release server with a real archive and install script.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "launcher/installed_versions.hpp"
#include "launcher/release_feed.hpp"
#include "launcher/update_worker.hpp"
#include "net/testing/fake_tls_server.hpp"
#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace launcher {
namespace {

using namespace std::chrono_literals;

TEST(ReleaseVersion, reads_and_compares_as_published) {
  struct Case {
    const char* text;
    std::vector<std::uint64_t> numbers;
  };
  // "V1.2" gives {0, 2} because only lower-case "v" is dropped and "V1" is then not all digits.
  // The empty text still yields one piece, hence {0}. The 21-digit number does not fit 64 bits and
  // reads as 0, but the piece after it is still read.
  const Case reads[] = {
      {"v1.2.3", {1, 2, 3}},
      {"vv1.2", {1, 2}},
      {"1.2.3-beta", {1, 2, 3}},
      {"2.0-rc1", {2, 0, 0}},
      {"1.2.3.4", {1, 2, 3}},
      {"V1.2", {0, 2}},
      {"", {0}},
      {"1..2", {1, 0, 2}},
      {"1.2.", {1, 2, 0}},
      {"123456789012345678901.1", {0, 1}},
  };
  for (const Case& c : reads) EXPECT_EQ(parse_release_version(c.text), c.numbers) << c.text;

  struct Order {
    const char* published;
    const char* running;
    bool newer;
  };
  // Suffixes do not rank: "1.2.3-beta" and "1.2.3" both read as {1, 2, 3}, so neither is newer.
  // "V1.2" counts as 0.2, which is why it beats 0.1 and loses to 0.3.
  const Order orders[] = {
      {"v1.2.3", "1.2.3", false}, {"1.2", "1.2.0", false},     {"0.1.34", "0.1.33", true},
      {"0.2", "0.1.99", true},    {"0.1.33", "0.1.34", false}, {"1.2.3-beta", "1.2.3", false},
      {"V1.2", "0.1", true},      {"V1.2", "0.3", false},
  };
  for (const Order& o : orders)
    EXPECT_EQ(is_newer_version(o.published, o.running), o.newer) << o.published << " " << o.running;
}

constexpr const char* kFile = R"({"url":"https://x/a.tar.gz","size":3,"sha256":"ab"})";

// `more` goes in front of the "pdf" member, so it must bring its own trailing comma.
std::string feed_with(const std::string& pdf_entry, const std::string& more = "") {
  return R"({"apps":{)" + more + R"("pdf":)" + pdf_entry + "}}";
}

TEST(ReleaseFeed, one_malformed_record_anywhere_makes_it_unreadable) {
  const std::string good =
      std::string(R"({"version":"v0.1.34","linux":{"install":)") + kFile + "}}";
  struct Case {
    std::string text;
    bool readable;
  };
  // The cases change one thing at a time around `good`, which is readable by itself. A missing
  // size, a negative size, a null version and a key given twice inside a record each spoil the
  // feed, even when the fault lies in an application other than "pdf". A member the readers do not
  // look for, such as "whatever", does no harm. The last case repeats "apps" itself, which is not
  // excused in the way a repeated application key is.
  const Case cases[] = {
      {feed_with(good), true},
      {feed_with(good, R"("word":{"mac":null},)"), false},  // word without version
      {feed_with(R"({"version":"1","linux":{"install":{"url":"u","sha256":"s"}}})"), false},
      {feed_with(R"({"version":"1","version":"2"})"), false},
      {feed_with(good, R"("notes":{"version":"1","whatever":[1,2]},)"), true},
      {feed_with(good) + " x", false},
      {feed_with(R"({"version":null})"), false},
      {feed_with(R"({"version":"1","linux":{"install":{"url":"u","size":-1,"sha256":"s"}}})"),
       false},
      {R"({"apps":null})", false},
      {R"({})", true},
      {R"({"apps":{},"apps":{}})", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_release_feed(c.text).has_value(), c.readable) << c.text;
}

// The second "pdf" entry replaces the first as a whole, so the version is "2". Its null "linux"
// reads like an absent one, and its "windows" has builds but no `install`, which callers must
// check for separately.
TEST(ReleaseFeed, later_app_key_wins_and_null_means_no_builds) {
  const auto feed = read_release_feed(
      R"({"apps":{"pdf":{"version":"1"},"pdf":{"version":"2","linux":null,"windows":{"download":)" +
      std::string(kFile) + "}}}}");
  ASSERT_TRUE(feed);
  const AppRelease& pdf = feed->apps.at("pdf");
  EXPECT_EQ(pdf.version, "2");
  EXPECT_FALSE(builds_for(pdf, Platform::Linux));
  ASSERT_TRUE(builds_for(pdf, Platform::Windows));
  EXPECT_FALSE(builds_for(pdf, Platform::Windows)->install);
}

// `folder` is initialised from `temp_dir`, so the two must stay declared in this order.
class TempFolder : public ::testing::Test {
 protected:
  base::testing::TempDir temp_dir{"update"};
  fs::path folder = temp_dir.path();
};

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the text is on file
  // before the caller goes on to read it or run tar over it.
  std::ofstream(path, std::ios::binary) << text;
}

using InstalledJson = TempFolder;

TEST_F(InstalledJson, keeps_other_apps_and_starts_afresh_from_a_broken_record) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  // The members come out in name order because the record is a std::map: mail, pdf, word. A value
  // that is not text, anything after the closing brace, or a byte that is not valid UTF-8 makes
  // the old record unreadable, and then only "pdf" is left.
  const Case cases[] = {
      {std::nullopt, "{\n  \"pdf\": \"v0.1.34\"\n}"},
      {R"({"word":"1.0","mail":"2.0","pdf":"0.1"})",
       "{\n  \"mail\": \"2.0\",\n  \"pdf\": \"v0.1.34\",\n  \"word\": \"1.0\"\n}"},
      {R"({"word":1})", "{\n  \"pdf\": \"v0.1.34\"\n}"},
      {R"({"word":"1"} x)", "{\n  \"pdf\": \"v0.1.34\"\n}"},
      {"\xff", "{\n  \"pdf\": \"v0.1.34\"\n}"},
  };
  for (const Case& c : cases) {
    const fs::path family = folder / "family";
    // Each case starts with no family folder at all, so the case without an earlier record also
    // shows that recording creates the folder.
    fs::remove_all(family);
    if (c.before) write_text(family / "installed.json", *c.before);
    record_installed_version(family, "pdf", "v0.1.34");
    EXPECT_EQ(read_text(family / "installed.json"), c.after) << c.before.value_or("(none)");
  }
  EXPECT_EQ(write_installed_versions({}), "{}");
  EXPECT_EQ(read_installed_versions(R"({"a":"1","a":"2"})")->at("a"), "2");
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    // High half first, then low half: the byte 0xab becomes "ab", and the 32 bytes of a SHA-256
    // become 64 digits.
    text += kHex[sum[i] >> 4];
    text += kHex[sum[i] & 15];
  }
  return text;
}

// A whole check: a feed and an archive served over TLS, a family folder and an install
// location of the test's own, and the system's tar and sh.
class UpdateCheckRun : public TempFolder {
 protected:
  net::testing::FakeTlsServer fake;
  platform::PosixSpawner spawner;
  std::string archive;
  std::string feed;
  std::string saved_releases;
  std::string saved_config;

  // Points the check at this test's own server and folder through the environment. The handlers
  // capture `this` and read `feed` and `archive` when a request arrives, so a test may change
  // either after SetUp and the next request serves the new content.
  void SetUp() override {
    if (const char* v = std::getenv("CORVEL_RELEASES")) saved_releases = v;
    if (const char* v = std::getenv("XDG_CONFIG_HOME")) saved_config = v;
    // family_folder appends "corvel" to this variable on Linux, which gives the path that family()
    // returns.
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    setenv("CORVEL_RELEASES", (fake.base() + "/feed").c_str(), 1);
    archive = make_archive({"corvel-pdf-0.1.34"});
    fake.server().Get("/feed", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(feed, "application/json");
    });
    fake.server().Get("/build.tar.gz", [this](const httplib::Request&, httplib::Response& r) {
      r.set_content(archive, "application/gzip");
    });
    fake.server().Get("/stall", [](const httplib::Request&, httplib::Response& r) {
      r.set_chunked_content_provider("application/gzip",
                                     [](std::size_t offset, httplib::DataSink& sink) {
                                       if (offset == 0) sink.write("x", 1);
                                       std::this_thread::sleep_for(300ms);
                                       return offset < 20;  // then gives up the connection
                                     });
    });
  }
  // The environment belongs to the whole process, so without this later tests would look for the
  // feed on a server that is gone.
  void TearDown() override {
    if (saved_releases.empty())
      unsetenv("CORVEL_RELEASES");
    else
      setenv("CORVEL_RELEASES", saved_releases.c_str(), 1);
    if (saved_config.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", saved_config.c_str(), 1);
    TempFolder::TearDown();
  }

  fs::path marker() const { return folder / "marker"; }
  fs::path family() const { return folder / "config" / "corvel"; }

  // Each top-level folder holds an install.sh that writes its argument into the marker.
  std::string make_archive(const std::vector<std::string>& tops) {
    const fs::path source = folder / "source";
    fs::remove_all(source);
    std::vector<std::string> argv = {"/usr/bin/tar", "-czf", (folder / "a.tar.gz").string(), "-C",
                                     source.string()};
    for (const std::string& top : tops) {
      // The script quotes "$1" because the install folder, "Corvel PDF", has a space in it. It
      // prints no line break, so the marker can be compared with the folder's path exactly.
      write_text(source / top / "install.sh", "printf '%s' \"$1\" > '" + marker().string() + "'\n");
      argv.push_back(top);
    }
    EXPECT_TRUE(spawner.run_and_capture(argv));
    return read_text(folder / "a.tar.gz");
  }

  // The build as published; its size is the archive's unless given.
  void publish(const std::string& url, const std::string& digest,
               std::optional<std::uint64_t> size = std::nullopt) {
    feed = R"({"apps":{"pdf":{"version":"v0.1.34","linux":{"install":{"url":")" + url +
           R"(","size":)" + std::to_string(size.value_or(archive.size())) + R"(,"sha256":")" +
           digest + R"("}}}}})";
  }

  // A check that would succeed once a good build is published: the running version 0.1.33 is older
  // than the published v0.1.34. The cap is 1 MiB (1 << 20 bytes), which the case with a body past
  // the cap exceeds by one byte, and the low-speed limits are short so that a stalled download
  // ends within the test's patience.
  UpdateCheck check() {
    UpdateCheck check;
    check.app = {"pdf", "Corvel PDF", "corvel-pdf", false};
    check.running_version = "0.1.33";
    check.install_location = folder / "Programs" / "Corvel PDF" / "corvel-pdf";
    check.platform = Platform::Linux;
    check.client = fake.settings();
    check.limits.connect_timeout = 2s;
    check.limits.low_speed_bytes = 100;
    check.limits.low_speed_time = 1s;
    check.limits.cap = 1 << 20;
    check.spawner = &spawner;
    return check;
  }

  // The iterator throws when the updates folder does not exist, so callers that may have stopped
  // before it was made must test for it first.
  bool updates_hold_only_the_lock() const {
    for (const auto& entry : fs::directory_iterator(family() / "updates"))
      if (entry.path().filename() != "update.lock") return false;
    return true;
  }
};

TEST_F(UpdateCheckRun, installs_a_verified_build_and_records_it_once) {
  publish(fake.base() + "/build.tar.gz", sha256_hex(archive));
  std::vector<std::string> sent;
  std::vector<std::chrono::seconds> slept;
  // The two functions stand in for sending the news and for sleeping, so the wait of 20 seconds is
  // recorded and not spent. One entry in each list shows that the worker returned after a single
  // check and reported the version once.
  update_worker(
      check(), [&](std::string v) { sent.push_back(std::move(v)); },
      [&](std::chrono::seconds s) { slept.push_back(s); });
  EXPECT_EQ(sent, std::vector<std::string>{"v0.1.34"});
  EXPECT_EQ(slept, std::vector<std::chrono::seconds>{20s});
  // install_linux hands the script the parent of the install location, so the marker holds the
  // folder and not the program's path.
  EXPECT_EQ(read_text(marker()), (folder / "Programs" / "Corvel PDF").string());
  EXPECT_TRUE(updates_hold_only_the_lock());
  EXPECT_EQ(read_text(family() / "installed.json"), "{\n  \"pdf\": \"v0.1.34\"\n}");
}

TEST_F(UpdateCheckRun, an_upper_case_digest_matches) {
  std::string digest = sha256_hex(archive);
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  publish(fake.base() + "/build.tar.gz", digest);
  EXPECT_EQ(run_update_check(check()), "v0.1.34");
}

TEST_F(UpdateCheckRun, runs_nothing_when_the_build_cannot_be_trusted) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // Most cases leave all but one thing right, so that the intended rule does the refusing. The
  // file and http addresses carry the correct digest and size, which leaves the scheme as the
  // reason. The archive with two top-level folders passes both download checks and fails only in
  // install_linux. A digest with a space added is 65 characters against 64. Publishing one byte
  // less than the archive stops the download in its sink, and one byte more is noticed after the
  // body has ended.
  const Case cases[] = {
      {"tampered", [&] { publish(fake.base() + "/build.tar.gz", sha256_hex(archive + "x")); }},
      {"digest with a trailing space",
       [&] { publish(fake.base() + "/build.tar.gz", sha256_hex(archive) + " "); }},
      {"file address",
       [&] { publish("file://" + (folder / "a.tar.gz").string(), sha256_hex(archive)); }},
      {"http address",
       [&] {
         publish("http://127.0.0.1:" + std::to_string(fake.port()) + "/build.tar.gz",
                 sha256_hex(archive));
       }},
      {"two top-level entries",
       [&] {
         archive = make_archive({"one", "two"});
         publish(fake.base() + "/build.tar.gz", sha256_hex(archive));
       }},
      {"address ending in /..",
       [&] { publish(fake.base() + "/build.tar.gz/..", sha256_hex(archive)); }},
      {"stall", [&] { publish(fake.base() + "/stall", sha256_hex("x")); }},
      {"body past the cap",
       [&] {
         archive = std::string((1 << 20) + 1, 'x');
         publish(fake.base() + "/build.tar.gz", sha256_hex(archive));
       }},
      // A mirror may serve another body that a stolen or reused digest matches.
      {"body longer than published",
       [&] { publish(fake.base() + "/build.tar.gz", sha256_hex(archive), archive.size() - 1); }},
      {"body shorter than published",
       [&] { publish(fake.base() + "/build.tar.gz", sha256_hex(archive), archive.size() + 1); }},
      {"more than the disk holds",
       [&] {
         publish(fake.base() + "/build.tar.gz", sha256_hex(archive), std::uint64_t{1} << 62);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases replace `archive`, so it is built again before each one; otherwise the cases
    // after them would start from that leftover.
    archive = make_archive({"corvel-pdf-0.1.34"});
    c.arrange();
    EXPECT_EQ(run_update_check(check()), std::nullopt);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_FALSE(fs::exists(family() / "installed.json"));
    if (fs::exists(family() / "updates")) {
      EXPECT_TRUE(updates_hold_only_the_lock());
    }
  }
}

// A broken mirror that never ends its body: the download stops right past the published size,
// and one the disk cannot hold is not even asked for.
TEST_F(UpdateCheckRun, the_download_stops_past_the_published_size) {
  // The handlers run on the server's threads while the test reads these counters, so they are
  // atomic.
  std::atomic<std::uint64_t> served{0};
  std::atomic<int> asked{0};
  fake.server().Get("/endless", [&](const httplib::Request&, httplib::Response& r) {
    ++asked;
    r.set_chunked_content_provider("application/gzip", [&](std::size_t, httplib::DataSink& sink) {
      static const std::string piece(64 * 1024, 'x');
      if (served >= (std::uint64_t{512} << 20)) return false;  // bounded, whatever happens
      if (!sink.write(piece.data(), piece.size())) return false;
      served += piece.size();
      return true;
    });
  });
  net::StreamLimits limits = check().limits;
  // With the cap at 2 GiB, far above the 512 MiB the server will send, only the published size can
  // end the download early.
  limits.cap = std::uint64_t{2} << 30;
  const fs::path updates = folder / "updates";
  // download_build writes into this folder but does not create it.
  fs::create_directories(updates);
  struct Case {
    const char* name;
    std::uint64_t size;
    std::string sentence;
    bool asked;
  };
  // With 100,000 bytes published, the sink refuses the first bytes that take the total past that
  // number; with 0 published, it refuses the very first ones. A size of 2^62 bytes fails the
  // free-space test before any request, so `asked` is false.
  const Case cases[] = {
      {"a small build", 100'000,
       "The download did not match what was published, so it was not installed. Try again.", true},
      {"a build announced as 0 bytes", 0,
       "The download did not match what was published, so it was not installed. Try again.", true},
      {"a build larger than the disk", std::uint64_t{1} << 62,
       "There is not enough free space on this computer for the update.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    served = 0;
    asked = 0;
    const File file{fake.base() + "/endless", c.size, sha256_hex("")};
    const auto got = download_build(fake.settings(), limits, file, updates, "build.tar.gz");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.sentence);
    EXPECT_EQ(asked > 0, c.asked);
    // What the sockets had in flight when the download stopped, and no more.
    EXPECT_LT(served.load(), std::uint64_t{16} << 20);
    EXPECT_FALSE(fs::exists(updates / "build.tar.gz"));
  }
}

TEST_F(UpdateCheckRun, a_feed_address_of_another_scheme_is_never_fetched) {
  setenv("CORVEL_RELEASES", ("http://127.0.0.1:" + std::to_string(fake.port()) + "/feed").c_str(),
         1);
  // The build itself is good, so the feed's address is the only reason to refuse. The missing
  // family folder shows that the check ends before it prepares anything on disk.
  publish(fake.base() + "/build.tar.gz", sha256_hex(archive));
  EXPECT_EQ(run_update_check(check()), std::nullopt);
  EXPECT_FALSE(fs::exists(family()));
}

TEST_F(UpdateCheckRun, a_second_check_gives_up_while_another_holds_the_folder) {
  publish(fake.base() + "/build.tar.gz", sha256_hex(archive));
  fs::create_directories(family() / "updates");
  // `held` has to stay in scope until the check has returned. The published build is good, so the
  // lock alone makes the check give up.
  const auto held = platform::FileLock::take(family() / "updates" / "update.lock", true, 0ms);
  ASSERT_TRUE(held);
  EXPECT_EQ(run_update_check(check()), std::nullopt);
  EXPECT_FALSE(fs::exists(marker()));
}

}  // namespace
}  // namespace launcher
