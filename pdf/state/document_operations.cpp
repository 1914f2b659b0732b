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

bool confirm_redaction_warning(App& app) {
  if (app.settings.skip_redact_warning) return true;
  if (!app.ask) return false;
  QuestionAnswer answer = app.ask(
      "Redacting removes the words for good",
      "When you save, what you black out is taken out of the file, and the page is saved as a "
      "picture whose text can no longer be selected. It cannot be put back.",
      "Redact");
  if (!answer.confirmed) return false;
  if (!answer.do_not_ask_again) return true;
  app.settings.skip_redact_warning = true;
  if (!shell::save_settings(app.settings).ok()) {
    app.notice =
        "Could not keep that choice on this computer, so you will be asked again next time.";
  }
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
    if (!picture.bytes) continue;
    auto size = picture_size(*picture.bytes);
    if (!size) continue;
    list.emplace_back(i, pdfedit::signature::Picture{pdfedit::ImageData{
                             picture.bytes, size->jpeg, size->width, size->height}});
  }
  return list;
}

}  // namespace pdf::state
