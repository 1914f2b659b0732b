// The Insert, Mark up and Pages tabs' groups: the tools that work on the page, the Sign and
// stamp drop-downs, the picture choice, certificates, redaction and the page windows.

#include <imgui.h>

#include <algorithm>
#include <string>

#include "pdf/ribbon/group_buttons.hpp"
#include "pdf/ribbon/groups.hpp"
#include "pdf/shell/settings.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/document_windows.hpp"
#include "pdf/state/outline.hpp"
#include "pdf/state/picture_loading.hpp"
#include "platform/files.hpp"
#include "ui/buttons.hpp"

namespace pdf::ribbon {
namespace {

using state::Tool;

// Signature and Stamp open their drop-down; choosing an entry there chooses the tool.
void menu_button(state::App& app, Tool tool, state::RibbonMenu menu, std::string_view icon,
                 std::string_view caption, std::string_view hover_text) {
  // Lit while its tool is in use, not while its menu is open.
  const ui::Interaction button =
      ui::ribbon_button(icon, caption, hover_text, app.editing.tool == tool, true, true);
  if (!button.clicked) return;
  // With the tool already in use a click puts it down and goes back to Select, and the menu is
  // left as it was.
  if (app.editing.tool == tool) {
    state::set_tool(app, Tool::Select);
    return;
  }
  if (app.ribbon.open_menu == menu) {
    app.ribbon.open_menu.reset();
  } else {
    app.ribbon.open_menu = menu;
  }
  // The anchor is stored as left, top, width and height, not as two corners. It is refreshed on
  // each click that gets here, so the menu follows the button if the ribbon's layout has moved.
  const ui::WidgetRect& r = button.rect;
  app.ribbon.menu_anchor = {r.left, r.top, r.width(), r.height()};
}

// Switches to the Image tool, asks for a file, decodes it and leaves the picture as the pending
// placement for the next click on the page. A click while the tool is on puts it down instead.
void choose_picture(state::App& app) {
  if (app.editing.tool == Tool::Image) {
    state::set_tool(app, Tool::Select);
    return;
  }
  state::set_tool(app, Tool::Image);
  // The tool is already switched here, so without a file dialog, or when the user cancels it,
  // Image stays selected and no new picture is set.
  if (!app.desktop.dialogs) return;
  platform::OpenFileRequest request;
  request.filters = {{"Image", {"png", "jpg", "jpeg", "webp"}}};
  const std::optional<std::filesystem::path> path = app.desktop.dialogs->open_file(request);
  if (!path) return;
  base::Result<base::Bytes> bytes = platform::read_file(*path);
  std::optional<pdfedit::ImageData> image;
  // A file that cannot be read and one that cannot be decoded both leave `image` empty and end in
  // the same notice.
  if (bytes) image = state::picture_from_file_bytes(std::move(bytes).value());
  if (!image) {
    app.frame.notice = "That image could not be opened. Choose a PNG, JPEG or WebP.";
    return;
  }
  // The size is worked out before the picture is moved into the placement on the next line.
  const PlacedSize size = picture_placement_size(image->pixel_width, image->pixel_height);
  app.per_document.pending_placement =
      state::placement::Picture{std::move(*image), size.width, size.height};
  // A notice left by an earlier failed choice would no longer be true.
  app.frame.notice.reset();
}

// Fills a new dialog completely before storing it. The signature starts as a kept one if the
// settings hold any, else as signed by hand.
void open_certify(state::App& app, state::CertificateKind kind, const std::string& today) {
  state::CertifyDialog dialog;
  dialog.form = state::new_certificate_form(kind, today);
  dialog.signature_source = app.settings.signatures.empty() ? state::SignatureSource::ByHand
                                                            : state::SignatureSource::Kept;
  // A window already open starts over.
  app.dialogs.certify = std::move(dialog);
}

// Redact is the one tool here that needs a warning confirmed before it is selected. While
// confirm_redaction_warning returns false the tool does not change; it is handed this same
// function along with the app. Putting the tool down asks nothing.
void choose_redact(state::App& app) {
  if (app.editing.tool == Tool::Redact) {
    state::set_tool(app, Tool::Select);
    return;
  }
  if (!state::confirm_redaction_warning(app, choose_redact)) return;
  state::set_tool(app, Tool::Redact);
}

}  // namespace

// Takes 0.75 of the pixel width, kept between 1 and 200, and scales the height by the same ratio.
// A picture of 100 by 50 pixels becomes 75 by 37.5, and one of 1000 by 500 becomes 200 by 100.
// Only the width is limited, so 100 by 1000 gives 75 by 750. The divisor is at least 1, so a width
// of zero does not divide by zero.
PlacedSize picture_placement_size(std::uint32_t pixel_width, std::uint32_t pixel_height) {
  const float width = std::min(200.0f, std::max(1.0f, 0.75f * static_cast<float>(pixel_width)));
  const float height = static_cast<float>(pixel_height) * width /
                       static_cast<float>(std::max<std::uint32_t>(pixel_width, 1));
  return {width, height};
}

void add_text_group(state::App& app) {
  tool_button(app, Tool::TextBox, "TextT", "Text box", "Type new text anywhere on the page");
  tool_button(app, Tool::TickBox, "CheckSquare", "Tick box",
              "Tick or cross a box, or add an empty one");
}

void sign_and_stamp_group(state::App& app) {
  menu_button(app, Tool::Signature, state::RibbonMenu::Signature, "PenNib", "Signature",
              "Your saved signature or initials, or draw new ones");
  menu_button(app, Tool::Stamp, state::RibbonMenu::Stamp, "Stamp", "Stamp",
              "RECEIVED, APPROVED, PAID, a date or your name");
}

void links_group(state::App& app) {
  // Link stays on when clicked again: a second box is drawn the same way.
  if (action_button("Link", "Link", "A box that opens a web address or goes to another page",
                    app.editing.tool == Tool::Link)) {
    state::set_tool(app, Tool::Link);
  }
}

// Uses a plain action button because a click has to open the file dialog as well as switch the
// tool.
void pictures_group(state::App& app) {
  if (action_button("Image", "Image", "A logo, a photo or a scanned stamp",
                    app.editing.tool == Tool::Image)) {
    choose_picture(app);
  }
}

// `today` is passed on as ready text for the new form. Both buttons open the same dialog and
// differ only in the kind of certificate.
void certify_group(state::App& app, const std::string& today) {
  if (action_button("Certificate", "Annexure certificate",
                    "The witness certificate on an affidavit's annexure")) {
    open_certify(app, state::CertificateKind::Annexure, today);
  }
  if (action_button("IdentificationCard", "Certified copy",
                    "Certify a copy of an ID or another original as true")) {
    open_certify(app, state::CertificateKind::CertifiedCopy, today);
  }
}

void mark_text_group(state::App& app) {
  tool_button(app, Tool::Highlight, "Highlighter", "Highlight",
              "Drag across words to highlight them");
  // strike_underline_buttons
  tool_button(app, Tool::Strikethrough, "TextStrikethrough", "Strikethrough",
              "Drag across words to strike them out");
  ImGui::SameLine();
  tool_button(app, Tool::Underline, "TextUnderline", "Underline",
              "Drag across words to underline them");
}

void draw_group(state::App& app) {
  tool_button(app, Tool::Draw, "Pencil", "Draw", "A freehand pen");
  tool_button(app, Tool::Shapes, "Shapes", "Shapes",
              "Shapes, lines and arrows: a box, circle, line or arrow, in a colour you choose");
}

void comments_group(state::App& app) {
  tool_button(app, Tool::Comment, "ChatText", "Comment", "A sticky note any PDF reader shows");
}

void redact_group(state::App& app) {
  // Goes through choose_redact and not straight to the tool, so that the warning comes first.
  if (action_button("Rectangle", "Redact", "Black out text so it is removed from the file",
                    app.editing.tool == Tool::Redact)) {
    choose_redact(app);
  }
  // redact_pages_list_buttons; each click starts its window over.
  if (action_button("Files", "Redact pages", "Black out whole pages, chosen by number",
                    app.dialogs.redact_pages.has_value())) {
    // current_page counts from 0 while the window takes page numbers as people read them, so index
    // 4 is filled in as "5".
    app.dialogs.redact_pages = std::to_string(app.per_document.current_page + 1);
  }
  ImGui::SameLine();
  if (action_button("ListBullets", "Redact a list", "Black out every word or phrase on a list",
                    app.dialogs.redact_list.has_value())) {
    app.dialogs.redact_list = state::RedactListWindow{};
  }
}

void pages_group(state::App& app) {
  // The button stands before the document test because evaluating it is what draws it. With the
  // order reversed it would vanish while no document is open; as written it shows and its click
  // does nothing.
  if (action_button("Crop", "Crop pages", "Take a margin off each side of the pages",
                    app.dialogs.crop_settings.has_value()) &&
      app.document) {
    // Starts from the crop already in the document's edits, so opening the window again shows the
    // current margins.
    app.dialogs.crop_settings = app.document->edits.crop.value_or(state::default_crop_settings());
  }
  // As with Crop pages, the button is drawn first and the document is tested only on a click.
  if (action_button("Files", "Manage pages", "Reorder, rotate, insert, remove or split pages",
                    app.dialogs.manage_pages.has_value()) &&
      app.document) {
    // Unapplied changes of a window already open are dropped.
    app.dialogs.manage_pages = state::open_manage_pages(*app.document);
    state::start_outline_read(app);
  }
}

// Needs only the flag, so it takes that and not the whole app. A click sets it and never clears
// it, so clicking while the window is open does not close it.
void every_page_group(bool& number_and_watermark_open) {
  if (action_button("ListNumbers", "Number and watermark",
                    "Page numbers, Bates numbers, a watermark, or a header and footer",
                    number_and_watermark_open)) {
    number_and_watermark_open = true;
  }
}

}  // namespace pdf::ribbon
