/*
 * Fetches a published build, verifies it and installs it in the way each platform needs.
 * download_build streams the body into the updates folder and returns its path only when both size
 * and SHA-256 match; install_update repeats neither test, so it must be given that path. It then
 * hands over to one installer per platform, and these run outside programs through
 * run_install_command, which sets a time limit and wants exit code 0. Failures travel back as
 * sentences in a base::Result, and a successful install returns the path of the program or bundle.
 */
#include "launcher/update_install.hpp"

#include <openssl/evp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <system_error>

#include "base/text.hpp"

namespace fs = std::filesystem;

namespace launcher {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPiece = 256 * 1024;
// A command that never ends would hold the worker for good.
constexpr auto kCommandLimit = std::chrono::milliseconds(30min);

std::optional<fs::path> variable_folder(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return fs::path(value);
}

// Two lower-case digits a byte, so a SHA-256 gives 64 characters, the length download_build
// expects of the published text.
std::string hex_digest(const unsigned char* digest, unsigned length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

// Lets a unique_ptr free the digest context on every early return of download_build.
struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

base::Result<fs::path> install_windows(const UpdateApp& app, const fs::path& download,
                                       const fs::path& location, const std::string& base,
                                       platform::ProcessSpawner& spawner) {
  std::error_code error;
  // The installer is not told `location`, so the path returned is built from LOCALAPPDATA instead:
  // the application's title as folder, then the program's name with ".exe".
  if (app.installer) {
    if (auto ran = run_install_command(spawner, {download.string(), "/S"}, base); !ran)
      return ran.failure();
    const auto local = variable_folder("LOCALAPPDATA");
    if (!local) return base::fail(base);
    return *local / app.title / (app.program + ".exe");
  }
  fs::create_directories(location.parent_path(), error);
  if (error) return base::fail(base);
  // "corvel-pdf.exe" becomes "corvel-pdf.old.exe". Windows refuses to overwrite a program that is
  // running but lets it be renamed, so the old one is moved out of the way before the copy.
  fs::path aside = location;
  aside.replace_extension("old.exe");
  // An error here is not looked at, and the next call overwrites it: usually there is simply no
  // earlier file to remove.
  fs::remove(aside, error);
  if (fs::exists(location, error)) {
    fs::rename(location, aside, error);
    if (error) return base::fail(base + ". Close it and try again.");
  }
  fs::copy_file(download, location, fs::copy_options::overwrite_existing, error);
  if (error) return base::fail(base);
  return location;
}

base::Result<fs::path> install_mac(const UpdateApp& app, const fs::path& download,
                                   const fs::path& updates, const fs::path& location,
                                   const std::string& base, platform::ProcessSpawner& spawner) {
  const fs::path unpacked = updates / "unpacked";
  // Files left from an earlier run would otherwise mix with the new ones, because ditto merges
  // into a folder that already exists.
  remove_quietly(unpacked);
  if (auto ran = run_install_command(
          spawner, {"/usr/bin/ditto", "-x", "-k", download.string(), unpacked.string()}, base);
      !ran) {
    return ran.failure();
  }
  const fs::path bundle = unpacked / (app.title + ".app");
  std::error_code error;
  if (!fs::exists(bundle, error))
    return base::fail(base + ": the download held no " + app.title + ".");
  fs::create_directories(location.parent_path(), error);
  if (error) return base::fail(base);
  // Removed first for the same reason: merged into the old bundle, the new one would keep files
  // that it no longer ships.
  remove_quietly(location);
  if (auto ran = run_install_command(spawner,
                                     {"/usr/bin/ditto", bundle.string(), location.string()}, base);
      !ran) {
    return ran.failure();
  }
  return location;
}

// The archive holds one folder with an install script, which is given the install folder.
base::Result<fs::path> install_linux(const fs::path& download, const fs::path& updates,
                                     const fs::path& location, const std::string& base,
                                     platform::ProcessSpawner& spawner) {
  const fs::path unpacked = updates / "unpacked";
  remove_quietly(unpacked);
  std::error_code error;
  // tar's -C needs a folder that exists, whereas ditto creates its destination.
  fs::create_directories(unpacked, error);
  if (error) return base::fail(base);
  // GNU tar refuses absolute and ".." member names unless told otherwise.
  if (auto ran = run_install_command(
          spawner, {"/usr/bin/tar", "-xzf", download.string(), "-C", unpacked.string()}, base);
      !ran) {
    return ran.failure();
  }
  // The error_code forms keep a failed listing from throwing; the loop ends and `error` is tested
  // afterwards. is_directory follows links, so a link to a folder has to be ruled out separately.
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(unpacked, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  // Which entry comes first is up to the file system: only a lone folder says what to run.
  if (error || entries.size() != 1 || fs::is_symlink(entries[0]) || !fs::is_directory(entries[0]))
    return base::fail(base);
  const fs::path script = entries[0] / "install.sh";
  if (auto ran = run_install_command(
          spawner, {"/bin/sh", script.string(), location.parent_path().string()}, base);
      !ran) {
    return ran.failure();
  }
  return location;
}

}  // namespace

std::optional<fs::path> home_folder() {
  if (auto home = variable_folder("HOME")) return home;
  return variable_folder("USERPROFILE");
}

// On Linux, XDG_CONFIG_HOME=/x gives /x/corvel; without it, HOME=/home/u gives
// /home/u/.config/corvel. None means that the variables needed are not set, and the callers must
// handle that.
std::optional<fs::path> family_folder(Platform platform) {
  switch (platform) {
    case Platform::Windows:
      if (auto data = variable_folder("APPDATA")) return *data / "Corvel";
      return std::nullopt;
    case Platform::Mac:
      if (auto home = home_folder()) return *home / "Library/Application Support/Corvel";
      return std::nullopt;
    case Platform::Linux:
      break;
  }
  if (auto config = variable_folder("XDG_CONFIG_HOME")) return *config / "corvel";
  if (auto home = home_folder()) return *home / ".config" / "corvel";
  return std::nullopt;
}

// The program's name is part of the file name, so applications that share an updates folder do not
// write over each other's download.
std::string download_file_name(const UpdateApp& app, Platform platform) {
  switch (platform) {
    case Platform::Windows:
      return app.program + "-update.exe";
    case Platform::Mac:
      return app.program + "-update.zip";
    case Platform::Linux:
      break;
  }
  return app.program + "-update.tar.gz";
}

base::Result<fs::path> download_build(const net::ClientSettings& client,
                                      const net::StreamLimits& limits, const File& file,
                                      const fs::path& updates, const std::string& name) {
  const fs::path target = updates / name;
  constexpr std::string_view kNotPublished =
      "The download did not match what was published, so it was not installed. Try again.";
  // A disk that cannot take the build is found before a byte is fetched, not when it is full.
  std::error_code space_error;
  const fs::space_info space = fs::space(updates, space_error);
  // When the free space cannot be read the download goes ahead, and a full disk then shows up as a
  // failed write.
  if (!space_error && file.size > space.available)
    return base::fail("There is not enough free space on this computer for the update.");
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
    return base::fail("The download could not be saved.");
  std::ofstream out;
  bool opened = false;
  bool write_failed = false;
  bool past_size = false;
  std::uint64_t received = 0;
  std::string piece;
  piece.reserve(kPiece);
  // Digest and file are fed from the same piece, so the digest covers exactly the bytes handed to
  // the file. Clearing the string keeps its reserved memory for the next round.
  const auto flush = [&] {
    if (piece.empty()) return true;
    EVP_DigestUpdate(digest.get(), piece.data(), piece.size());
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    piece.clear();
    return static_cast<bool>(out);
  };
  // The file is made once the answer starts, so a refused request leaves nothing behind.
  const auto sink = [&](std::string_view bytes) {
    if (!opened) {
      out.open(target, std::ios::binary | std::ios::trunc);
      opened = true;
    }
    if (!out) {
      write_failed = true;
      return false;
    }
    // A body longer than published is not the build, whatever its digest: it stops here.
    received += bytes.size();
    if (received > file.size) {
      past_size = true;
      return false;
    }
    // Collects the incoming bytes into full pieces: with an empty piece, 300 KiB arriving at once
    // writes 256 KiB and keeps 44 KiB for later.
    while (!bytes.empty()) {
      const std::size_t take = std::min(bytes.size(), kPiece - piece.size());
      piece.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (piece.size() == kPiece && !flush()) {
        write_failed = true;
        return false;
      }
    }
    return true;
  };
  const net::StreamOutcome outcome = net::stream_get(client, file.url, limits, sink);
  if (outcome == net::StreamOutcome::no_answer)
    return base::fail("The download could not start. Check the internet connection and try again.");
  const auto given_up = [&](std::string_view sentence) {
    out.close();
    remove_quietly(target);
    return base::fail(std::string(sentence));
  };
  // This comes before the test for a failed sink, because the sink also returns false for a body
  // that is too long and that case has its own sentence.
  if (past_size) return given_up(kNotPublished);
  if (outcome == net::StreamOutcome::sink_failed || write_failed)
    return given_up("The download could not be saved.");
  if (outcome != net::StreamOutcome::complete)
    return given_up("The download stopped part way. Try again.");
  if (received != file.size) return given_up(kNotPublished);
  if (!opened) out.open(target, std::ios::binary | std::ios::trunc);  // an empty body
  // The last piece is seldom full, so it is still in memory here; without this flush both the file
  // and the digest would lack the end of the body.
  if (!out || !flush()) return base::fail("The download could not be saved.");
  out.close();
  // The stream has a buffer of its own, so a write error may appear only on closing.
  if (!out) return base::fail("The download could not be saved.");
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &length);
  const std::string got = hex_digest(sum, length);
  // Upper-case digests are accepted, but the length must agree: 64 digits followed by a space are
  // 65 characters and are refused.
  if (got.size() != file.sha256.size() || !base::equal_ignoring_ascii_case(got, file.sha256)) {
    remove_quietly(target);
    return base::fail(std::string(kNotPublished));
  }
  return target;
}

base::Result<fs::path> install_update(platform::ProcessSpawner& spawner, const UpdateApp& app,
                                      Platform platform, const fs::path& download,
                                      const fs::path& updates, const fs::path& install_location) {
  const std::string base = app.title + " could not be installed";
  switch (platform) {
    case Platform::Windows:
      return install_windows(app, download, install_location, base, spawner);
    case Platform::Mac:
      return install_mac(app, download, updates, install_location, base, spawner);
    case Platform::Linux:
      break;
  }
  return install_linux(download, updates, install_location, base, spawner);
}

base::Status run_install_command(platform::ProcessSpawner& spawner,
                                 const std::vector<std::string>& argv, const std::string& what) {
  // A command that could not be run and one that ended with a code other than 0 are reported
  // alike.
  const auto ran = spawner.run_and_capture(argv, kCommandLimit);
  if (!ran || ran.value().exit_code != 0) return base::fail(what + " could not be finished.");
  return {};
}

}  // namespace launcher
