/*
 * Composes a certificate's sentence from a form and lays out the lines that go with it. Blank
 * optional details drop out together with the words that introduce them, and others fall back to a
 * default, so the sentence still reads whole. The lines take the wording as an argument instead of
 * composing it, so the caller decides which text heads them.
 */
#include "pdfedit/certificate/certificate.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace pdfedit::certificate {

namespace {

std::string or_default(std::string_view text, std::string_view fallback) {
  std::string t = trimmed(text);
  return t.empty() ? std::string(fallback) : t;
}

void add_optional(std::vector<std::string>& lines, std::string_view text) {
  std::string t = trimmed(text);
  if (!t.empty()) lines.push_back(std::move(t));
}

}  // namespace

std::string trimmed(std::string_view text) { return std::string(base::trim_ascii(text)); }

CertificateForm new_certificate_form(CertificateKind kind, std::string date) {
  CertificateForm form;
  form.marked = "A";
  form.referred_to = "affidavit";
  form.oath = "sworn";
  form.date = std::move(date);
  form.kind = kind;
  return form;
}

// Compares the fields certificate_wording reads and leaves out the witness details, which appear
// only in the lines. Values are compared untrimmed, so an added space counts as a difference. A
// field newly used in the wording must be added here as well.
bool wording_details_differ(const CertificateForm& a, const CertificateForm& b) {
  return a.kind != b.kind || a.marked != b.marked || a.referred_to != b.referred_to ||
         a.deponent != b.deponent || a.oath != b.oath || a.place != b.place || a.date != b.date ||
         a.copy_of != b.copy_of || a.page_count != b.page_count;
}

std::string certificate_wording(const CertificateForm& form) {
  if (form.kind == CertificateKind::CertifiedCopy) {
    const std::string copy = trimmed(form.copy_of);
    const std::string pages = trimmed(form.page_count);
    std::string page_part;
    // The count is text: "1" gives "1 page", "3" gives "3 pages", and a blank one leaves the
    // phrase out.
    if (pages == "1") {
      page_part = ", consisting of 1 page,";
    } else if (!pages.empty()) {
      page_part = ", consisting of " + pages + " pages,";
    }
    return "I certify that " + (copy.empty() ? std::string("this document") : "this " + copy) +
           page_part + " is a true and correct copy of the original, which I have sighted.";
  }
  const std::string place = trimmed(form.place);
  const std::string date = trimmed(form.date);
  // A new annexure form dated "1 May" gives: This is the annexure marked "A" referred to in the
  // affidavit of [name] sworn on 1 May.
  return "This is the " +
         std::string(form.kind == CertificateKind::Annexure ? "annexure" : "exhibit") +
         " marked \"" + or_default(form.marked, "A") + "\" referred to in the " +
         or_default(form.referred_to, "affidavit") + " of " + or_default(form.deponent, "[name]") +
         " " + form.oath + (place.empty() ? "" : " at " + place) +
         (date.empty() ? "" : " on " + date) + ".";
}

std::vector<std::string> certificate_lines(const CertificateForm& form,
                                           const std::string& wording) {
  const std::string dots(54, '.');
  std::vector<std::string> lines{wording, ""};
  if (form.kind == CertificateKind::CertifiedCopy) {
    // Together with the empty line already after the wording, this leaves two blank lines above
    // the dots.
    lines.insert(lines.end(), {"", dots});
    add_optional(lines, form.witness);
    add_optional(lines, form.qualification);
    add_optional(lines, form.practising_number);
    // The date gets its own line here because the certified copy's wording does not mention it,
    // while the other kinds carry it in their sentence.
    if (const std::string date = trimmed(form.date); !date.empty())
      lines.push_back("Date: " + date);
  } else {
    lines.insert(lines.end(), {"Before me:", "", "", dots});
    add_optional(lines, form.witness);
    add_optional(lines, form.qualification);
  }
  return lines;
}

}  // namespace pdfedit::certificate
