/*
 * Runs the desktop's xdg-open and xdg-mime tools through the given spawner, with each argument
 * passed as a separate string. Opening reports success as soon as the tool has started, while
 * querying and setting the default wait up to ten seconds and judge by the exit code.
 */
#include "platform/default_apps.hpp"

#include <chrono>

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view PDF_TYPE = "application/pdf";
constexpr auto MIME_TIMEOUT = 10s;

// The opener may stay until the application it started ends, so it is waited for elsewhere.
base::Status start_opener(ProcessSpawner& spawner, std::vector<std::string> argv) {
  TRY_ASSIGN(auto child, spawner.spawn(argv));
  // The detached waiter takes over the child, so a later failure of the opener does not reach the
  // caller.
  start_waiter(std::move(child)).detach();
  return {};
}

bool starts_with_ascii_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

base::Status open_with_default_app(ProcessSpawner& spawner, const std::filesystem::path& file) {
  // An absolute path never reads as an option of the opener.
  std::error_code ec;
  // Does not check that the file exists; a missing one is still handed to the opener.
  std::filesystem::path absolute = std::filesystem::absolute(file, ec);
  if (ec || file.empty()) return base::fail("That file could not be opened.");
  return start_opener(spawner, {"xdg-open", absolute.string()});
}

base::Status open_web_address(ProcessSpawner& spawner, std::string_view address) {
  // Besides refusing schemes such as file:, this ensures that the argument cannot start with a
  // dash.
  if (!starts_with_ascii_ci(address, "https://") && !starts_with_ascii_ci(address, "http://"))
    return base::fail("That web address could not be opened.");
  return start_opener(spawner, {"xdg-open", std::string(address)});
}

base::Result<std::string> query_default_pdf_app(ProcessSpawner& spawner) {
  TRY_ASSIGN(CapturedRun run,
             spawner.run_and_capture({"xdg-mime", "query", "default", std::string(PDF_TYPE)},
                                     MIME_TIMEOUT));
  if (run.exit_code != 0) return base::fail("The default PDF application could not be found.");
  // Keeps the first line, or the whole output when there is no newline: "a.desktop\r\n" is cut to
  // "a.desktop\r" and then loses the "\r".
  std::string id = run.output.substr(0, run.output.find('\n'));
  while (!id.empty() && (id.back() == ' ' || id.back() == '\r' || id.back() == '\t')) id.pop_back();
  return id;
}

base::Status set_default_pdf_app(ProcessSpawner& spawner, std::string_view desktop_id) {
  // xdg-mime would read an id with a leading dash as an option. The empty test comes first because
  // front() needs a character.
  if (desktop_id.empty() || desktop_id.front() == '-')
    return base::fail("The default PDF application could not be set.");
  TRY_ASSIGN(
      CapturedRun run,
      spawner.run_and_capture(
          {"xdg-mime", "default", std::string(desktop_id), std::string(PDF_TYPE)}, MIME_TIMEOUT));
  if (run.exit_code != 0) return base::fail("The default PDF application could not be set.");
  return {};
}

}  // namespace platform
