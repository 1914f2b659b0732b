/*
 * Opens files the user picks, and makes edited copies of the open document to email or to save to
 * a matter's files. Both kinds of copy go through start_handed_save in two stages: the first works
 * from a captured Copied and has no access to App, and it returns a step that receives App and
 * shows the outcome. Failures at either stage end up as text in app.frame.notice. Helpers settle
 * file names and clear old copies from the temporary folder.
 */
#include "pdf/state/file_actions.hpp"

#include <chrono>
#include <system_error>

#include "pdf/state/app.hpp"
#include "pdf/state/handed_saves.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/opening.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/process.hpp"

namespace fs = std::filesystem;

namespace pdf::state {
namespace {

constexpr const char* kMakingCopy = "Making the copy…";

constexpr const char* MAIL_MISSING =
    "Corvel Mail is not on this computer. Install it from the Corvel Launcher, or use Save a "
    "copy and attach it in your email.";

}  // namespace

platform::OpenFileRequest open_files_request() {
  platform::OpenFileRequest request;
  platform::FileFilter openable{"PDF, Word, Excel, PowerPoint, Numbers, Pages, Keynote or picture",
                                {}};
  // The first filter lists every openable kind together; the second narrows the choice to PDF.
  for (std::string_view kind : platform::OPENABLE_KINDS) openable.extensions.emplace_back(kind);
  request.filters = {std::move(openable), {"PDF document", {"pdf"}}};
  return request;
}

void open_chosen_file(App& app) {
  if (!app.desktop.dialogs) return;
  const std::optional<fs::path> chosen = app.desktop.dialogs->open_file(open_files_request());
  if (!chosen) return;
  // Without a window the file is opened directly through open_file.
  if (app.desktop.window) {
    open_path(app, *app.desktop.window, *chosen);
  } else {
    open_file(app, *chosen);
  }
}

// Bytes are read as unsigned char so that those of 0x80 and above, as in accented UTF-8 names, are
// not taken for negative values and mistaken for control characters.
std::string one_file_name(std::string_view name) {
  // A name with control characters in it is not the user's; the copy gets a plain one.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return "Document.pdf";
  }
  return platform::one_file_name(name, "Document.pdf");
}

// Repeated endings are all stripped: "Report.pdf.pdf" becomes "Report.docx".
std::string word_file_name(std::string_view name) {
  while (name.ends_with(".pdf")) name.remove_suffix(4);
  return std::string(name) + ".docx";
}

// Clears out copies more than 24 hours old; newer ones stay, since a mail program may still need
// them. This is best effort: a folder that cannot be read ends the sweep, an entry that fails is
// passed over, and neither stops the new copy from being made.
void remove_stale_temp_files(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return;
  const auto now = fs::file_time_type::clock::now();
  // Advanced with increment(ec) because the plain ++ of a range-based loop would throw on a read
  // error.
  for (auto it = fs::begin(entries); it != fs::end(entries); it.increment(ec)) {
    if (ec) return;
    std::error_code entry_ec;
    // Real folders are skipped. A link to a folder is not, and fs::remove takes away the link
    // itself, not what it points to.
    if (it->is_directory(entry_ec) && !it->is_symlink(entry_ec)) continue;
    const auto written = it->last_write_time(entry_ec);
    // A write time in the future, as after a clock change, also leaves the file in place.
    if (entry_ec || now < written || now - written <= std::chrono::hours(24)) continue;
    fs::remove(it->path(), entry_ec);
  }
}

namespace {

// The document as it stands now, for a save whose bytes go elsewhere.
struct Copied {
  // Captured by value in the save closures, so the first stage reads this rather than the App's
  // document.
  JobOrigin origin;
  std::string file_name;
};

Copied copy_of(const Document& document) {
  return {job_origin(document), platform::with_pdf_extension(document.name)};
}

base::Result<base::Bytes> edited_bytes(const Copied& copy,
                                       const pdfedit::redact::RedactionHooks& hooks) {
  const JobOrigin& o = copy.origin;
  return pdfedit::save_edited_pdf(o.bytes, o.pages, o.marks, o.edits, hooks);
}

// The copy to send, made and written into the private folder on the save worker.
base::Result<fs::path> write_copy_to_send(const Copied& copy,
                                          const pdfedit::redact::RedactionHooks& hooks) {
  auto edited = edited_bytes(copy, hooks);
  if (!edited) return base::fail("Could not make the copy to send. " + edited.error());
  const std::optional<fs::path> folder = platform::private_temp_dir("Corvel PDF to send");
  if (!folder) {
    return base::fail(
        "Could not make the copy to send. The private temporary folder could not be made.");
  }
  // Runs before the write, so each new copy to send also tidies away the old ones.
  remove_stale_temp_files(*folder);
  const fs::path file =
      platform::file_in_folder(*folder, one_file_name(copy.file_name), "Document.pdf");
  if (std::error_code ec = platform::write_file_atomically(file, *edited))
    return base::fail("Could not make the copy to send. " + ec.message());
  return file;
}

// Reports a failed start in the notice. On success it hands the child process to
// child_window_waiter, clears any earlier notice and puts the file's name in the ribbon's status
// text.
void open_new_email(App& app, const fs::path& mail, const fs::path& file, const std::string& name) {
  if (!app.desktop.spawner) {
    app.frame.notice = "Corvel Mail did not open. No program can be started from here.";
    return;
  }
  auto child = app.desktop.spawner->spawn(shell::open_with_app_command(mail, file));
  if (!child) {
    app.frame.notice = "Corvel Mail did not open. " + child.error();
    return;
  }
  child_window_waiter(std::move(child).value());
  app.ribbon.status_text = "A new email with " + name + " is opening in Corvel Mail.";
  app.frame.notice.reset();
}

}  // namespace

void email_it(App& app) {
  if (!app.document) {
    app.frame.notice = "Could not make the copy to send. Open a PDF first.";
    return;
  }
  // Looked for first: without the mail program, no copy is made at all.
  const std::optional<fs::path> mail =
      app.desktop.find_app ? app.desktop.find_app(shell::MAIL_APP) : std::nullopt;
  if (!mail) {
    app.frame.notice = MAIL_MISSING;
    return;
  }
  start_handed_save(app, HandedSaveKind::email, kMakingCopy,
                    [copy = copy_of(*app.document),
                     mail = *mail](const pdfedit::redact::RedactionHooks& hooks) -> FrameStep {
                      // Kept behind a shared pointer so that copying the returned step does not
                      // copy the result. A failed result is carried along too, and becomes a
                      // notice once the step has an App to write to.
                      auto file =
                          std::make_shared<base::Result<fs::path>>(write_copy_to_send(copy, hooks));
                      // The same one_file_name call names the written file, so the status text
                      // starts from the same cleaned name.
                      return [file, mail, name = one_file_name(copy.file_name)](App& a) {
                        if (!*file) {
                          a.frame.notice = file->error();
                          return;
                        }
                        open_new_email(a, mail, **file, name);
                      };
                    });
}

void save_to_files(App& app) {
  // Sign-in is checked before the document, so a signed-out user with nothing open is told about
  // signing in first.
  if (!std::holds_alternative<cloud::SignedInUser>(app.account.user)) {
    app.frame.notice = "Sign in to Corvel on Home to save to a matter's files.";
    return;
  }
  if (!app.document) {
    app.frame.notice = "Could not make the copy to save. Open a PDF first.";
    return;
  }
  start_handed_save(
      app, HandedSaveKind::save_to_files, kMakingCopy,
      [copy = copy_of(*app.document)](const pdfedit::redact::RedactionHooks& hooks) -> FrameStep {
        auto edited = std::make_shared<base::Result<base::Bytes>>(edited_bytes(copy, hooks));
        return [edited, name = copy.file_name](App& a) {
          if (!*edited) {
            a.frame.notice = "Could not make the copy to save. " + edited->error();
            return;
          }
          // Moves the bytes out of the shared result, so this step is good for one run; a second
          // would hand on a moved-from value.
          open_save_to(a, name, base::share(std::move(**edited)));
        };
      });
}

}  // namespace pdf::state
