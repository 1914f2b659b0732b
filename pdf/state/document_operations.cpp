/*
 * Saves the open document to bytes, holds redaction back until the user has confirmed it, and
 * turns kept signatures into ones that can be shown. The confirmation has two routes: a desktop
 * dialog that answers within the call, or a question in the window whose answer comes later and
 * reruns the caller's action. Either route can set skip_redact_warning, which lets later calls
 * pass without a question.
 */
#include "pdf/state/document_operations.hpp"

#include "pdf/shell/settings.hpp"
#include "pdf/state/picture_size.hpp"
#include "pdfedit/pdfedit.hpp"
#include "platform/files.hpp"

namespace pdf::state {

base::Result<EditedPdf> edited_pdf_bytes(const App& app) {
  if (!app.document) return base::fail("Open a PDF first.");
  const Document& document = *app.document;
  TRY_ASSIGN(base::Bytes bytes, pdfedit::save_edited_pdf(document.bytes, document.pages,
                                                         document.marks, document.edits));
  return EditedPdf{std::move(bytes), platform::with_pdf_extension(document.name)};
}

namespace {

constexpr const char* kRedactionTitle = "Redacting removes the words for good";
constexpr const char* kRedactionText =
    "When you save, what you black out is taken out of the file, and the page is saved as a "
    "picture whose text can no longer be selected. It cannot be put back.";

// Holds for this window even when it cannot be kept.
void never_ask_again(App& app) {
  app.settings.skip_redact_warning = true;
  if (!shell::save_settings(app.settings).ok()) {
    app.frame.notice =
        "Could not keep that choice on this computer, so you will be asked again next time.";
  }
}

}  // namespace

bool confirm_redaction_warning(App& app, std::function<void(App&)> again) {
  // The second flag is set around the `again` call below, so when `again` comes back through this
  // function it passes here instead of asking a second time.
  if (app.settings.skip_redact_warning || app.frame.redaction_warning_answered) return true;
  if (!app.desktop.ask) return false;
  const QuestionAnswer answer = app.desktop.ask(kRedactionTitle, kRedactionText, "Redact");
  if (answer.not_shown) {
    app.frame.window_question =
        WindowQuestion{kRedactionTitle,
                       kRedactionText,
                       {"Redact", "Do not ask again", "Cancel"},
                       [again = std::move(again)](App& a, std::size_t pressed) {
                         // Buttons count from 0 in the order listed: 0 redacts, 1 also stores the
                         // choice, and 2 cancels without touching either flag.
                         if (pressed > 1) return;
                         if (pressed == 1) never_ask_again(a);
                         a.frame.redaction_warning_answered = true;
                         if (again) again(a);
                         // The answer covers this one action; a later call asks again unless the
                         // choice was stored.
                         a.frame.redaction_warning_answered = false;
                       }};
    return false;
  }
  if (!answer.confirmed) return false;
  if (answer.do_not_ask_again) never_ask_again(app);
  return true;
}

std::vector<std::pair<std::size_t, pdfedit::Signature>> kept_signature_list(const App& app,
                                                                            bool initials) {
  const auto& kept = initials ? app.settings.initials : app.settings.signatures;
  std::vector<std::pair<std::size_t, pdfedit::Signature>> list;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (const auto* drawn = std::get_if<pdfedit::saved_signature::Drawn>(&kept[i])) {
      list.emplace_back(i, pdfedit::signature::Strokes{drawn->strokes});
      continue;
    }
    const auto& picture = std::get<pdfedit::saved_signature::Picture>(kept[i]);
    // A picture without bytes, or whose size cannot be read, is left out while `i` still counts
    // it: with three kept entries and an unreadable second one, the list holds positions 0 and 2.
    if (!picture.bytes) continue;
    auto size = picture_size(*picture.bytes);
    if (!size) continue;
    list.emplace_back(i, pdfedit::signature::Picture{pdfedit::ImageData{
                             picture.bytes, size->jpeg, size->width, size->height}});
  }
  return list;
}

}  // namespace pdf::state
