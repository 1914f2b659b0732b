/*
 * Tests the text of a certificate made from the details in its form: the sentence that certifies,
 * the lines that hold it together with the signing line, and which details count as changing that
 * sentence. The forms start from new_certificate_form and change a few fields, so a case shows
 * only what differs from the defaults.
 */
#include <gtest/gtest.h>

#include "pdfedit/certificate/certificate.hpp"

namespace pdfedit::certificate {
namespace {

TEST(CertificateWording, is_built_from_the_details_of_each_kind) {
  struct Case {
    const char* name;
    CertificateForm form;
    const char* wording;
  };
  CertificateForm start = new_certificate_form(CertificateKind::Annexure, "5 March 2025");
  CertificateForm sydney = start;
  sydney.place = "Sydney";
  CertificateForm blank = start;
  // A date of blanks counts as none, and no place is set here either, so the sentence stops after
  // "sworn" with no "at" or "on" left behind.
  blank.date = "  ";
  CertificateForm exhibit = start;
  exhibit.kind = CertificateKind::Exhibit;
  exhibit.marked = " B ";
  exhibit.referred_to = "";
  exhibit.deponent = " Jo Citizen ";
  exhibit.oath = "affirmed";
  CertificateForm copy = new_certificate_form(CertificateKind::CertifiedCopy, "5 March 2025");
  CertificateForm passport = copy;
  passport.copy_of = " passport";
  passport.page_count = "2";
  // Singular or plural goes by the trimmed text and not by its number: " 1 " gives "1 page", but
  // "01" gives "01 pages" and "two" gives "two pages".
  CertificateForm one = copy;
  one.page_count = " 1 ";
  CertificateForm zero_one = copy;
  zero_one.page_count = "01";
  CertificateForm two = copy;
  two.page_count = "two";
  const std::vector<Case> cases = {
      {"start, Sydney", sydney,
       "This is the annexure marked \"A\" referred to in the affidavit of [name] sworn at Sydney "
       "on 5 March 2025."},
      {"no place or date", blank,
       "This is the annexure marked \"A\" referred to in the affidavit of [name] sworn."},
      {"exhibit", exhibit,
       "This is the exhibit marked \"B\" referred to in the affidavit of Jo Citizen affirmed on "
       "5 March 2025."},
      {"copy", copy,
       "I certify that this document is a true and correct copy of the original, which I have "
       "sighted."},
      {"passport", passport,
       "I certify that this passport, consisting of 2 pages, is a true and correct copy of the "
       "original, which I have sighted."},
      {"1 page", one,
       "I certify that this document, consisting of 1 page, is a true and correct copy of the "
       "original, which I have sighted."},
      {"01", zero_one,
       "I certify that this document, consisting of 01 pages, is a true and correct copy of the "
       "original, which I have sighted."},
      {"two", two,
       "I certify that this document, consisting of two pages, is a true and correct copy of the "
       "original, which I have sighted."},
  };
  for (const Case& c : cases) EXPECT_EQ(certificate_wording(c.form), c.wording) << c.name;
}

TEST(CertificateLines, hold_the_signing_line_and_only_the_details_given) {
  const std::string dots(54, '.');
  CertificateForm annexure = new_certificate_form(CertificateKind::Annexure, "5 March 2025");
  EXPECT_EQ(certificate_lines(annexure, "W"),
            (std::vector<std::string>{"W", "", "Before me:", "", "", dots}));
  annexure.witness = " Sam Lee ";
  annexure.qualification = "Solicitor";
  // The wording is passed through as given, so " W " keeps its blanks, while the witness's name is
  // trimmed. In the call before, the details not yet given added no line.
  EXPECT_EQ(certificate_lines(annexure, " W "),
            (std::vector<std::string>{" W ", "", "Before me:", "", "", dots, "Sam Lee",
                                      "Solicitor"}));

  // A certified copy has no "Before me:" line and adds the practising number and a dated line
  // below the dots; a date of blanks drops that last line.
  CertificateForm copy = new_certificate_form(CertificateKind::CertifiedCopy, " 5 March 2025 ");
  copy.practising_number = "000123";
  EXPECT_EQ(certificate_lines(copy, "W"),
            (std::vector<std::string>{"W", "", "", dots, "000123", "Date: 5 March 2025"}));
  copy.date = " ";
  EXPECT_EQ(certificate_lines(copy, "W"), (std::vector<std::string>{"W", "", "", dots, "000123"}));
}

TEST(CertificateWording, only_the_worded_details_count_as_a_change) {
  const CertificateForm form = new_certificate_form(CertificateKind::Annexure, "today");
  // Pointers to members let one loop change one field at a time on a fresh copy, so no result
  // depends on a field changed earlier. These three show up in certificate_lines and must not
  // count.
  for (auto field : {&CertificateForm::witness, &CertificateForm::qualification,
                     &CertificateForm::practising_number}) {
    CertificateForm changed = form;
    changed.*field = "x";
    EXPECT_FALSE(wording_details_differ(form, changed));
  }
  for (auto field : {&CertificateForm::marked, &CertificateForm::referred_to,
                     &CertificateForm::deponent, &CertificateForm::oath, &CertificateForm::place,
                     &CertificateForm::date, &CertificateForm::copy_of,
                     &CertificateForm::page_count}) {
    CertificateForm changed = form;
    changed.*field = "x";
    EXPECT_TRUE(wording_details_differ(form, changed));
  }
  // The kind counts as well, since it decides between "annexure" and "exhibit" in the sentence.
  CertificateForm kind = form;
  kind.kind = CertificateKind::Exhibit;
  EXPECT_TRUE(wording_details_differ(form, kind));
}

}  // namespace
}  // namespace pdfedit::certificate
