#include "pdf/state/file_actions.hpp"

#include <chrono>
#include <system_error>

#include "pdf/state/app.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/opening.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"

namespace fs = std::filesystem;

namespace pdf::state {
namespace {

constexpr const char* MAIL_MISSING =
    "Corvel Mail is not on this computer. Install it from the Corvel Launcher, or use Save a "
    "copy and attach it in your email.";

}  // namespace

platform::OpenFileRequest open_files_request() {
  platform::OpenFileRequest request;
  platform::FileFilter openable{"PDF, Word, Excel, PowerPoint, Numbers, Pages, Keynote or picture",
                                {}};
  for (std::string_view kind : platform::OPENABLE_KINDS) openable.extensions.emplace_back(kind);
  request.filters = {std::move(openable), {"PDF document", {"pdf"}}};
  return request;
}

void open_chosen_file(App& app) {
  if (!app.dialogs) return;
  const std::optional<fs::path> chosen = app.dialogs->open_file(open_files_request());
  if (!chosen) return;
  if (app.window) {
    open_path(app, *app.window, *chosen);
  } else {
    open_file(app, *chosen);
  }
}

std::string one_file_name(std::string_view name) {
  // A name with control characters in it is not the user's; the copy gets a plain one.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return "Document.pdf";
  }
  return platform::one_file_name(name, "Document.pdf");
}

std::string word_file_name(std::string_view name) {
  while (name.ends_with(".pdf")) name.remove_suffix(4);
  return std::string(name) + ".docx";
}

void remove_stale_temp_files(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return;
  const auto now = fs::file_time_type::clock::now();
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(ec)) {
    if (ec) return;
    std::error_code entry_ec;
    if (it->is_directory(entry_ec) && !it->is_symlink(entry_ec)) continue;
    const auto written = it->last_write_time(entry_ec);
    if (entry_ec || now < written || now - written <= std::chrono::hours(24)) continue;
    fs::remove(it->path(), entry_ec);
  }
}

void email_it(App& app) {
  auto edited = edited_pdf_bytes(app);
  if (!edited) {
    app.notice = "Could not make the copy to send. " + edited.error();
    return;
  }
  const std::optional<fs::path> mail = app.find_app ? app.find_app(shell::MAIL_APP) : std::nullopt;
  if (!mail) {
    app.notice = MAIL_MISSING;
    return;
  }
  const std::optional<fs::path> folder = platform::private_temp_dir("Corvel PDF to send");
  if (!folder) {
    app.notice = "Could not make the copy to send. The private temporary folder could not be made.";
    return;
  }
  remove_stale_temp_files(*folder);
  const std::string name = one_file_name(edited->file_name);
  const fs::path file = platform::file_in_folder(*folder, name, "Document.pdf");
  if (std::error_code ec = platform::write_file_atomically(file, edited->bytes)) {
    app.notice = "Could not make the copy to send. " + ec.message();
    return;
  }
  if (!app.spawner) {
    app.notice = "Corvel Mail did not open. No program can be started from here.";
    return;
  }
  auto child = app.spawner->spawn(shell::open_with_app_command(*mail, file));
  if (!child) {
    app.notice = "Corvel Mail did not open. " + child.error();
    return;
  }
  child_window_waiter(std::move(child).value());
  app.status_text = "A new email with " + name + " is opening in Corvel Mail.";
  app.notice.reset();
}

void save_to_files(App& app) {
  if (!std::holds_alternative<cloud::SignedInUser>(app.account.user)) {
    app.notice = "Sign in to Corvel on Home to save to a matter's files.";
    return;
  }
  auto edited = edited_pdf_bytes(app);
  if (!edited) {
    app.notice = "Could not make the copy to save. " + edited.error();
    return;
  }
  open_save_to(app, edited->file_name, base::share(std::move(edited->bytes)));
}

}  // namespace pdf::state
