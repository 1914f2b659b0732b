/*
 * Draws the form for a certificate and turns the filled form into a placement. The sections run
 * anew each frame and edit the CertifyDialog in place. Their order matters: the details are edited
 * before the wording is built from them, and the wording and signature then decide whether the
 * form is ready. certify_window puts the form in a scrolling area and reports through `place`,
 * `keep` and its return value, without closing anything itself. apply_certify_window then acts on
 * those results, and is where the dialog is closed.
 */
#include "pdf/dialogs/certify_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <limits>

#include "pdf/dialogs/signature_pad.hpp"
#include "pdf/dialogs/signature_window.hpp"
#include "pdf/state/signature_painting.hpp"
#include "pdfedit/certificate/certificate.hpp"
#include "ui/buttons.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/segmented_buttons.hpp"
#include "ui/widget_paint.hpp"
#include "ui/wrapped_text_box.hpp"

namespace pdf::dialogs {

namespace {

using pdfedit::certificate::CertificateForm;
using pdfedit::certificate::CertificateKind;
using state::SignatureSource;

constexpr float kContentWidth = 440;
constexpr float kPadHeight = 120;

// Wrapped grey text painted straight to the draw list. The position is read before the dummy,
// which reserves the measured space and moves the cursor on.
void note(std::string_view text, float size = 12) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float wrap = kContentWidth;
  const ImVec2 extent = ui::paint::text_size(text, size, nullptr, wrap);
  ImGui::Dummy(extent);
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, text, size,
                       ui::hex_colour(ui::palette::slate_500), nullptr, wrap);
}

ui::Segment segment(const char* caption, bool selected) {
  ui::SegmentText text;
  text.text = caption;
  text.size = 12.5f;
  return {text, caption, selected};
}

void kind_section(CertificateForm& form) {
  ui::section_heading("What it is");
  // The order must match the segments below, because the clicked index picks from this array:
  // index 2 is the certified copy.
  const CertificateKind kinds[] = {CertificateKind::Annexure, CertificateKind::Exhibit,
                                   CertificateKind::CertifiedCopy};
  const auto clicked = ui::segmented_buttons(
      {segment("Annexure", form.kind == kinds[0]), segment("Exhibit", form.kind == kinds[1]),
       segment("Certified copy", form.kind == kinds[2])},
      136);
  if (clicked) form.kind = kinds[*clicked];
}

void details_section(CertificateForm& form) {
  ui::section_heading("Details");
  // The two layouts share `witness`, `qualification` and `date`, so what is typed there carries
  // over when the kind changes. The fields that are not shown keep their values too.
  if (form.kind == CertificateKind::CertifiedCopy) {
    ui::labelled_text_field("Copy of", form.copy_of, "passport");
    ui::labelled_text_field("Number of pages (optional)", form.page_count, "2");
    ui::labelled_text_field("Certified by", form.witness, "Alex Morgan");
    ui::labelled_text_field("Their qualification", form.qualification, "Solicitor");
    ui::labelled_text_field("Registration or practising number (optional)", form.practising_number,
                            "000123");
    ui::labelled_text_field("Date", form.date, "");
    return;
  }
  ui::labelled_text_field("Marked", form.marked, "A");
  ui::labelled_choice("Referred to in the", form.referred_to, "cert-doc",
                      {"affidavit", "statutory declaration"});
  ui::labelled_text_field("Deponent", form.deponent, "Jordan Lee");
  ui::labelled_choice("Sworn, affirmed or declared", form.oath, "cert-oath",
                      {"sworn", "affirmed", "declared"});
  ui::labelled_text_field("At", form.place, "Sydney");
  ui::labelled_text_field("On", form.date, "");
  ui::labelled_text_field("Witness", form.witness, "Alex Morgan");
  ui::labelled_text_field("Witness qualification", form.qualification, "Solicitor");
}

std::string wording_section(state::CertifyDialog& dialog) {
  ui::section_heading("Wording");
  // `custom_wording` holds a value only after the user has edited the text. Until then the wording
  // is rebuilt from the form each frame, so it follows the details.
  std::string shown =
      dialog.custom_wording.value_or(pdfedit::certificate::certificate_wording(dialog.form));
  const float height = ImGui::GetTextLineHeight() * 4 + ImGui::GetStyle().FramePadding.y * 2;
  // Stored only when the box reports an edit. Storing it on every frame would freeze the built
  // wording the first time it was shown.
  if (ui::wrapped_text_box("##wording", shown, {-FLT_MIN, height})) dialog.custom_wording = shown;
  record_last_item("Wording", ui::WidgetRole::text_field, true, false);
  if (dialog.custom_wording) {
    if (ui::plain_button("Go back to the wording built from the details").clicked) {
      dialog.custom_wording.reset();
      // This frame's result has to be rebuilt as well, or the wording just dropped would be
      // returned once more.
      shown = pdfedit::certificate::certificate_wording(dialog.form);
    }
  }
  return shown;
}

std::optional<pdfedit::Signature> signature_section(state::App& app, state::CertifyDialog& dialog,
                                                    const KeptList& kept, bool can_keep) {
  ui::section_heading("Signature");
  struct Source {
    const char* caption;
    SignatureSource source;
  };
  // The choices vary: with nothing kept, index 1 is the pad and not a kept signature. A click is
  // therefore looked up in `sources` and never read as a fixed number.
  std::vector<Source> sources{{"Sign it by hand", SignatureSource::ByHand}};
  if (!kept.empty()) sources.push_back({"Your signature", SignatureSource::Kept});
  sources.push_back({"Make one here", SignatureSource::Pad});
  std::vector<ui::Segment> segments;
  for (const Source& s : sources)
    segments.push_back(segment(s.caption, dialog.signature_source == s.source));
  // The row stays 408 wide whatever the number of choices: three take 136 each and two take 204.
  if (auto clicked = ui::segmented_buttons(segments, 408.0f / static_cast<float>(sources.size()))) {
    // Leaving a source ends any capture on the pad, but a click on the source already chosen
    // leaves it running.
    if (sources[*clicked].source != dialog.signature_source) state::end_capture(dialog.pad);
    dialog.signature_source = sources[*clicked].source;
  }
  switch (dialog.signature_source) {
    case SignatureSource::ByHand:
      note("The dotted line is left for a pen once it is printed.");
      return std::nullopt;
    case SignatureSource::Kept: {
      // The index may be left over from a longer list: 5 with three signatures kept becomes 2. An
      // empty list gives 0, which the test after the tiles turns into no signature.
      dialog.kept_index = std::min(dialog.kept_index, kept.empty() ? 0 : kept.size() - 1);
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
      for (std::size_t n = 0; n < kept.size(); ++n) {
        if (n > 0) ImGui::SameLine();
        if (state::signature_tile(app, "Signature " + std::to_string(n + 1), kept[n].second, 128,
                                  56, n == dialog.kept_index)
                .clicked)
          dialog.kept_index = n;
      }
      ImGui::PopStyleVar();
      if (dialog.kept_index < kept.size()) return kept[dialog.kept_index].second;
      return std::nullopt;
    }
    case SignatureSource::Pad: {
      const float width = ImGui::GetContentRegionAvail().x;
      signature_pad(app, dialog.pad, width, kPadHeight);
      // Read from the pad every frame, with the same width and height it was drawn at, so the
      // result is in step with what the pad holds now.
      std::optional<pdfedit::Signature> made =
          state::take_signature_from_pad(dialog.pad, width, kPadHeight);
      // Disabling the box does not untick it, so certify_window tests `can_keep` again before it
      // keeps a signature.
      ImGui::BeginDisabled(!can_keep);
      ImGui::Checkbox("Save for next time", &dialog.save_for_next_time);
      ImGui::EndDisabled();
      record_last_item("Save for next time", ui::WidgetRole::toggle, can_keep,
                       dialog.save_for_next_time);
      ImGui::SameLine(kContentWidth - 60);
      ImGui::BeginDisabled(!made);
      if (ui::plain_button("Clear").clicked) {
        state::clear_signature_pad(dialog.pad);
        // The signature was taken before the button was drawn. Without this reset, the cleared one
        // would still be returned for this frame.
        made.reset();
      }
      ImGui::EndDisabled();
      if (!can_keep) note(keep_limit_text());
      return made;
    }
  }
  return std::nullopt;
}

void pages_section(state::CertifyDialog& dialog, std::size_t page_count) {
  ui::section_heading("Pages");
  const bool range = std::holds_alternative<state::PageRange>(dialog.scope);
  const auto clicked = ui::segmented_buttons(
      {segment("The page I click", std::holds_alternative<state::ThisPage>(dialog.scope)),
       segment("Every page", std::holds_alternative<state::EveryPage>(dialog.scope)),
       segment("Some pages", range)},
      136);
  // An empty optional equals none of these numbers, so a frame without a click leaves the scope
  // alone.
  if (clicked == 0) dialog.scope = state::ThisPage{};
  if (clicked == 1) dialog.scope = state::EveryPage{};
  if (clicked == 2) {
    dialog.scope = state::PageRange{1, page_count};
    // The boxes are filled only the first time. If they already hold 2 and 4, the full range set
    // above is narrowed to 2 to 4 further down, in the same frame.
    if (dialog.range_from.empty()) {
      dialog.range_from = "1";
      dialog.range_to = std::to_string(page_count);
    }
  }
  // The scope is tested again and `range` not reused, so the boxes appear in the same frame as the
  // click that asks for them.
  if (std::holds_alternative<state::PageRange>(dialog.scope)) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Pages");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(44);
    ImGui::InputText("##range-from", &dialog.range_from);
    record_last_item("Pages from", ui::WidgetRole::text_field, true, false);
    ImGui::SameLine();
    ImGui::TextUnformatted("to");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(44);
    ImGui::InputText("##range-to", &dialog.range_to);
    record_last_item("Pages to", ui::WidgetRole::text_field, true, false);
    ImGui::SameLine();
    const std::string of = "of " + std::to_string(page_count);
    note(of, 12.5f);
    // A half-typed or out-of-range entry changes nothing: while a box is empty, the last accepted
    // range stays in force.
    if (auto typed = typed_page_range(dialog.range_from, dialog.range_to, page_count))
      dialog.scope = *typed;
  }
  note("Click the page once: the certificate goes in the same place on each of them.");
}

// Accepts digits with spaces around them and one leading plus, so " +7 " gives 7. Empty text, "-1"
// and "2.5" give none.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  const std::string t = pdfedit::certificate::trimmed(text);
  std::string_view digits = t;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. The largest value ends in 5, so when the digits so
    // far are 1844674407370955161, a final 5 still fits and a final 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

}  // namespace

// Both ends count from 1 and must lie within the document: with 12 pages, "0" and "13" are each
// refused, and one refused end refuses the pair.
std::optional<state::PageRange> typed_page_range(std::string_view from, std::string_view to,
                                                 std::size_t page_count) {
  const auto first = whole_number(from), last = whole_number(to);
  auto inside = [&](std::optional<std::uint64_t> n) { return n && *n >= 1 && *n <= page_count; };
  if (!inside(first) || !inside(last)) return std::nullopt;
  return state::PageRange{*first, *last};
}

CertificateFormOutput certificate_form(state::App& app, state::CertifyDialog& dialog,
                                       std::size_t page_count, const KeptList& kept,
                                       bool can_keep) {
  // Copied before any section can edit the form, so the comparison after the details sees exactly
  // what this frame changed.
  const CertificateForm before = dialog.form;
  note(dialog.form.kind == CertificateKind::CertifiedCopy
           ? "Check the wording, and who may certify, against what the receiving body asks for "
             "before you place it."
           : "Check the wording against the form your court requires before you place it.");
  kind_section(dialog.form);
  details_section(dialog.form);
  // A rewritten wording follows the details again once they change what it says.
  if (pdfedit::certificate::wording_details_differ(before, dialog.form))
    dialog.custom_wording.reset();
  CertificateFormOutput out;
  out.wording = wording_section(dialog);
  out.signature = signature_section(app, dialog, kept, can_keep);
  if (dialog.form.kind == CertificateKind::CertifiedCopy && page_count >= 2)
    pages_section(dialog, page_count);
  // Wording made only of spaces counts as missing.
  const bool worded = !pdfedit::certificate::trimmed(out.wording).empty();
  // Signing by hand needs no signature here, as the line is left for a pen; the other two sources
  // must have produced one.
  out.ready = worded && (dialog.signature_source == SignatureSource::ByHand || out.signature);
  ui::add_space(10);
  if (!out.ready) note(worded ? "Make the signature first." : "Write the wording first.");
  return out;
}

const char* certify_title(CertificateKind kind) {
  switch (kind) {
    case CertificateKind::CertifiedCopy:
      return "Certified copy";
    case CertificateKind::Exhibit:
      return "Certify an exhibit";
    default:
      return "Certify an annexure";
  }
}

bool certify_window(state::App& app, state::CertifyDialog& dialog, std::size_t page_count,
                    const KeptList& kept, bool can_keep,
                    std::optional<state::CertificatePlacement>& place,
                    std::optional<pdfedit::Signature>& keep) {
  ui::dialog_heading(certify_title(dialog.form.kind));
  // As tall as the form, up to the screen less room for the heading and buttons.
  const float tallest = std::max(ImGui::GetIO().DisplaySize.y - 190, 200.0f);
  // This storage and the key below are taken before the child opens, because inside it ImGui would
  // give the child's own storage and a different ID.
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID height_key = ImGui::GetID("certificate-form-height");
  // Uses the form's height as measured on the previous frame. On a screen 800 high the limit is
  // 610: a form of 450 gets 450 and one of 900 gets 610 and scrolls. With nothing measured yet,
  // the first frame uses the limit.
  const float height = std::min(storage.GetFloat(height_key, tallest), tallest);
  // The scrollbar's width is added on top, so the form keeps its full content width when the bar
  // appears.
  ImGui::BeginChild("certificate-form", {kContentWidth + ImGui::GetStyle().ScrollbarSize, height});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 6});
  ImGui::PushItemWidth(kContentWidth);
  const CertificateFormOutput out = certificate_form(app, dialog, page_count, kept, can_keep);
  ImGui::PopItemWidth();
  ImGui::PopStyleVar();
  // The cursor now stands below the last item, which gives the content's height for the next
  // frame. It has to be read before the child ends.
  storage.SetFloat(height_key, ImGui::GetCursorPosY());
  ImGui::EndChild();

  const std::optional<std::size_t> button =
      ui::dialog_buttons({"Place on the page", out.ready}, {"Cancel"});
  if (button == 0 && out.ready) {
    // Only a signature freshly made on the pad is put forward for keeping; a kept one is in the
    // list already, and signing by hand makes none.
    if (dialog.signature_source == SignatureSource::Pad && dialog.save_for_next_time && can_keep)
      keep = out.signature;
    state::end_capture(dialog.pad);
    place = state::CertificatePlacement{
        out.signature, pdfedit::certificate::certificate_lines(dialog.form, out.wording),
        dialog.scope};
  }
  // True means cancelled only. Acceptance is told by `place` being filled, so the caller must look
  // at both.
  return button == 1;
}

void apply_certify_window(state::App& app, bool cancelled, bool escaped,
                          std::optional<state::CertificatePlacement> place,
                          const std::optional<pdfedit::Signature>& keep) {
  // Does nothing when the dialog is already closed, so it may be called on frames without one.
  if (!app.dialogs.certify) return;
  if (place) {
    state::end_capture(app.dialogs.certify->pad);
    state::place_certificate(app, std::move(*place), keep);
  }
  // The move above empties the placement inside the optional, not the optional itself, so `place`
  // still tests true and the dialog closes after placing.
  if (place || cancelled || escaped) {
    // The pad lives inside the dialog, so it has to be dropped before the reset destroys it.
    state::drop_signature_pad(app.dialogs.certify->pad);
    app.dialogs.certify.reset();
  }
}

}  // namespace pdf::dialogs
