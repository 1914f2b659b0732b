/*
 * Takes a Word document that arrives as bytes and either writes it where the user chooses or puts
 * it in a private temporary folder and opens it. take_word_result picks the path by job kind. On
 * both paths the name is first cut to a single file name ending in .docx, and the file is written
 * before a program is started on it. A failed write ends in app.frame.notice and a success in the
 * ribbon's status text; after a save, a program that does not start goes unreported.
 */
#include "pdf/frame/word_results.hpp"

#include <filesystem>
#include <optional>
#include <system_error>

#include "pdf/shell/sibling_apps.hpp"
#include "pdf/state/file_actions.hpp"
#include "pdf/state/opening.hpp"
#include "pdf/state/saving.hpp"
#include "pdfedit/text/white_space.hpp"
#include "platform/default_apps.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace fs = std::filesystem;

namespace pdf::frame {
namespace {

constexpr const char* kFallbackName = "Document.docx";

// Only `text` is lowered, so `ending` must be passed in lower case: "A.PDF" matches ".pdf", but
// nothing matches ".PDF".
bool ends_with_ascii_ci(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  text.remove_prefix(text.size() - ending.size());
  for (std::size_t k = 0; k < ending.size(); ++k) {
    char c = text[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[k]) return false;
  }
  return true;
}

// The document's name without a final ".pdf" in any case, as a Word name; "Document.docx" when
// nothing is left.
std::string open_name_from_document(const state::App& app) {
  if (!app.document) return kFallbackName;
  const std::string plain = platform::one_file_name(app.document->name, "");
  std::string_view name = pdfedit::text::trim_white_space(plain);
  if (ends_with_ascii_ci(name, ".pdf")) {
    name.remove_suffix(4);
    // White space can sit before the ending, so the rest is trimmed again: "Report .PDF" leaves
    // "Report " and then "Report".
    name = pdfedit::text::trim_white_space(name);
  }
  if (name.empty()) return kFallbackName;
  return std::string(name) + ".docx";
}

}  // namespace

std::string word_result_name(std::string_view name) {
  std::string one = platform::one_file_name(name, kFallbackName);
  // `trimmed` is a view into `one`, so its end measured from the start of `one` is the length to
  // keep: for "  a.docx " that is 2 + 6 = 8, which drops only the last space.
  const std::string_view trimmed = pdfedit::text::trim_white_space(one);
  if (trimmed.empty()) return kFallbackName;
  // Only the end is cut: leading spaces are the server's and harmless.
  one.resize(static_cast<std::size_t>(trimmed.data() + trimmed.size() - one.data()));
  if (one.empty()) return kFallbackName;
  if (!ends_with_ascii_ci(one, ".docx")) one += ".docx";
  return one;
}

void save_word_result(state::App& app, const base::Bytes& bytes, std::string_view file_name) {
  if (!app.desktop.dialogs) return;
  std::string proposed(file_name);
  // The document's name stands in only for an empty server name; with neither, the dialog gets no
  // proposed name.
  if (proposed.empty() && app.document) proposed = state::word_file_name(app.document->name);
  platform::SaveFileRequest request;
  if (!proposed.empty()) request.file_name = word_result_name(proposed);
  request.filters = {{"Word document", {"docx"}}};
  if (app.document && app.document->path && app.document->path->has_parent_path())
    request.folder = app.document->path->parent_path();
  const std::optional<fs::path> chosen = app.desktop.dialogs->save_file(request);
  if (!chosen) return;
  if (std::error_code ec = platform::write_file_atomically(*chosen, bytes)) {
    app.frame.notice = state::not_saved_sentence(*chosen, ec, false);
    return;
  }
  app.ribbon.status_text = "Saved " + platform::file_name_of(*chosen);
  // The file is saved whether or not a program shows it.
  if (app.desktop.spawner) (void)platform::open_with_default_app(*app.desktop.spawner, *chosen);
}

void open_word_result(state::App& app, const base::Bytes& bytes, std::string_view file_name) {
  // A blank server name takes the document's name here, because word_result_name would turn it
  // into the fallback.
  const std::string name = pdfedit::text::is_blank(file_name) ? open_name_from_document(app)
                                                              : word_result_name(file_name);
  const std::optional<fs::path> folder = platform::private_temp_dir("Corvel PDF to Word");
  if (!folder) {
    app.frame.notice =
        "Could not make the Word document. The private temporary folder could not be made.";
    return;
  }
  state::remove_stale_temp_files(*folder);
  const fs::path target = platform::file_in_folder(*folder, name, kFallbackName);
  if (std::error_code ec = platform::write_file_atomically(target, bytes)) {
    app.frame.notice = "Could not make the Word document. " + ec.message();
    return;
  }
  // The file is already written, so the early returns from here on leave it in the folder.
  if (!app.desktop.spawner) {
    app.frame.notice = "Word did not open. No program can be started from here.";
    return;
  }
  const std::optional<fs::path> word =
      app.desktop.find_app ? app.desktop.find_app(shell::WORD_APP) : std::nullopt;
  // The default program is tried only when Word is not found; a Word that is found but does not
  // start ends with a notice.
  if (word) {
    auto child = app.desktop.spawner->spawn(shell::open_with_app_command(*word, target));
    if (!child) {
      app.frame.notice = "Word did not open. " + child.error();
      return;
    }
    state::child_window_waiter(std::move(child).value());
  } else if (base::Status opened = platform::open_with_default_app(*app.desktop.spawner, target);
             !opened) {
    app.frame.notice = "Word did not open. " + opened.error();
    return;
  }
  // An earlier notice is cleared only once a program has been started.
  app.frame.notice.reset();
  app.ribbon.status_text = name + " is opening in Word. Use Save as there to keep it.";
}

void take_word_result(state::App& app, state::ToolJobKind kind, cloud::ServerFile file) {
  if (kind == state::ToolJobKind::OpenInWord) {
    open_word_result(app, file.bytes, file.file_name);
  } else {
    save_word_result(app, file.bytes, file.file_name);
  }
}

}  // namespace pdf::frame
