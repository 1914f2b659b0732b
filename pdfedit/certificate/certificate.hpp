#pragma once

// The wording and the lines of a witness certificate on an annexure or exhibit, or of a
// certified copy, built from the details the user gives.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pdfedit::certificate {

enum class CertificateKind : std::uint8_t { Annexure, Exhibit, CertifiedCopy };

// The details a certificate is worded from. Every field is kept whatever the kind, so switching
// the kind only hides fields.
struct CertificateForm {
  std::string marked;
  std::string referred_to;
  std::string deponent;
  std::string oath;
  std::string place;
  std::string date;
  std::string copy_of;
  std::string page_count;
  std::string witness;
  std::string qualification;
  std::string practising_number;
  CertificateKind kind = CertificateKind::Annexure;
  bool operator==(const CertificateForm&) const = default;
};

CertificateForm new_certificate_form(CertificateKind kind, std::string date);

// Whether a change from `before` to `after` touches what the wording is built from.
bool wording_details_differ(const CertificateForm& before, const CertificateForm& after);

// The sentence built from the details.
std::string certificate_wording(const CertificateForm& form);

// The certificate's paragraphs, the signing line of 54 full stops among them.
std::vector<std::string> certificate_lines(const CertificateForm& form, const std::string& wording);

// Text with white space taken off both ends.
std::string trimmed(std::string_view text);

}  // namespace pdfedit::certificate
