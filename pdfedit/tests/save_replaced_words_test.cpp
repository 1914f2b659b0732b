/*
 * Saves PDFs in which an amount or a word is replaced, then asks outside tools what text each page
 * still holds. The amount files put the old words at one fixed spot, so the single edit made by
 * amount_edit fits them all, whether the words lie in the page's own content or in a form. The
 * main rule tested is that content shared by several pages loses the words only where the page key
 * carries a mark. The shared cases therefore check both sides: old words gone and new ones present
 * on edited pages, and the reverse on the others.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// How the pages of an amount file hold their content.
enum class Sharing { one_page, two_pages_one_content, one_page_listed_twice };

// One line "Amount: $10,000 due" on the baseline 700, a line "$10,001 below" under the amount,
// and a bar and a picture drawn across the amount itself.
base::Bytes amount_page(Sharing sharing = Sharing::one_page) {
  QPDF pdf;
  pdf.emptyPDF();
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  // A single grey sample is enough; the matrix in the page content stretches it to 30 by 4 points.
  auto picture = pdf.newStream(std::string("\x80", 1));
  picture.replaceDict(QPDFObjectHandle::parse(
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 >>"));
  auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
  auto resources = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> >>");
  resources.getKey("/Font").replaceKey("/F1", font);
  resources.getKey("/XObject").replaceKey("/Im1", picture);
  page.replaceKey("/Resources", resources);
  // The amount is split over two strings of one TJ, so removing it means clearing both. The -20
  // between them opens a gap of 20 / 1000 × 12 = 0.24 points. The bar at y 703 to 705 and the
  // picture at 705 to 709 cross the digits, and the "$10,001" line sits only 14 points lower, so a
  // removal that reaches too far takes one of them along.
  page.replaceKey("/Contents", pdf.newStream("BT /F1 12 Tf 72 700 Td (Amount:) Tj ET\n"
                                             "BT /F1 12 Tf 150 700 Td [($10,)-20(000)] TJ ET\n"
                                             "BT /F1 12 Tf 220 700 Td (due) Tj ET\n"
                                             "BT /F1 12 Tf 150 686 Td ($10,001 below) Tj ET\n"
                                             "0.5 g 150 703 30 2 re f\n"
                                             "q 30 0 0 4 150 705 cm /Im1 Do Q\n"));
  QPDFObjectHandle first = pdf.makeIndirectObject(page);
  QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(first), false);
  if (sharing == Sharing::two_pages_one_content) {
    QPDFObjectHandle second = page.shallowCopy();  // the same content and resources objects
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(second)),
                                        false);
  } else if (sharing == Sharing::one_page_listed_twice) {
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    // Written straight into the page tree so that both entries are the very same object, not a
    // copy; /Count then has to be raised by hand to match.
    root.replaceKey("/Kids",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{first, first}));
    root.replaceKey("/Count", QPDFObjectHandle::newInteger(2));
  }
  return testing::write_test_pdf(pdf);
}

// Replaces the amount at its own baseline start, (150, 700). The width must cover the old words
// and no more: in Helvetica at 12 points "$10,000" takes about 43.37, and with the gap 43.61, so
// the edit ends near x 193.6, well short of "due" at 220.
Mark amount_edit(std::uint64_t page_key) {
  const float width =
      fonts::text_width(fonts::standard_font(0, false, false), fonts::no_face, "$10,000", 12) +
      0.24f;  // the TJ's gap
  TextEdit edit{"$1,000", width, 12, 12, Helvetica{}, false, false, {0, 0, 0}, std::nullopt};
  return Mark{1, page_key, 150, 700, edit};
}

int count_of(const std::string& text, const std::string& word) {
  int n = 0;
  // Moves on by one character after each hit, so overlapping hits count too: "000" is found twice
  // in "0000". "$1,000" is not part of "$10,000", so the old and new amounts are never mistaken
  // for each other.
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

TEST(ReplacedWords, only_the_covered_glyphs_leave_the_page) {
  const base::Bytes source = amount_page();
  auto saved = save_edited_pdf(base::share(base::Bytes(source)), testing::pages_in_order(1),
                               {amount_edit(1)}, {});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  const std::string text = testing::pdftotext(*saved);
  EXPECT_EQ(count_of(text, "$10,000"), 0) << text;
  // If only the first string of the TJ were removed, its second, "000", would make this two.
  EXPECT_EQ(count_of(text, "000"), 1) << text;  // of the new words
  for (const char* word : {"Amount:", "due", "$1,000", "$10,001 below"})
    EXPECT_EQ(count_of(text, word), 1) << word << "\n" << text;
  // The picture and the bar across the words are still drawn, under the new words' white
  // cover: look for the bar's own grey and place, since the cover's fill passes a look for any.
  const std::string images = testing::read_with(*saved, {"pdfimages", "-list", "{}"});
  EXPECT_NE(images.find("gray"), std::string::npos) << images;
  // The trace lists drawing calls instead of pixels, so what lies hidden under the cover still
  // shows up.
  const std::string drawn =
      testing::read_with(*saved, {"mutool", "draw", "-q", "-F", "trace", "-o", "-", "{}", "1"});
  EXPECT_NE(drawn.find("colorspace=\"DeviceGray\" color=\".5\""), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("<fill_image"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("<moveto x=\"150\" y=\"703\"/>"), std::string::npos) << drawn;
}

TEST(ReplacedWords, words_leave_only_the_use_of_a_shared_page_that_replaced_them) {
  // Both entries show the first page of the file; only their page keys, 1 and 2, tell the uses
  // apart.
  const std::vector<PageEntry> twice{{FilePage{0}, 1, 0}, {FilePage{0}, 2, 0}};
  struct Case {
    const char* name;
    Sharing sharing;
    std::vector<PageEntry> pages;
    std::set<std::uint64_t> edited;  // page keys, which are the page numbers here
  } cases[] = {
      {"a page used twice, the later use edited", Sharing::one_page, twice, {2}},
      {"a page used twice, the first use edited", Sharing::one_page, twice, {1}},
      {"a page used twice, both uses edited", Sharing::one_page, twice, {1, 2}},
      {"a page used three times, the middle use edited",
       Sharing::one_page,
       {{FilePage{0}, 1, 0}, {FilePage{0}, 2, 0}, {FilePage{0}, 3, 0}},
       {2}},
      {"a page used twice and turned",
       Sharing::one_page,
       {{FilePage{0}, 1, 1}, {FilePage{0}, 2, 0}},
       {1}},
      {"two file pages sharing one content stream",
       Sharing::two_pages_one_content,
       testing::pages_in_order(2),
       {2}},
      {"one page object listed twice in the file",
       Sharing::one_page_listed_twice,
       testing::pages_in_order(2),
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Mark> marks;
    for (std::uint64_t key : c.edited) marks.push_back(amount_edit(key));
    auto saved = save_edited_pdf(base::share(amount_page(c.sharing)), c.pages, marks, {});
    ASSERT_TRUE(saved) << saved.error();
    const auto check = testing::qpdf_check(*saved);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    // The line break at the end makes the number match whole, so 2 pages cannot pass for 20.
    EXPECT_NE(testing::read_with(*saved, {"pdfinfo", "{}"})
                  .find("Pages:           " + std::to_string(c.pages.size()) + "\n"),
              std::string::npos);
    for (std::size_t n = 1; n <= c.pages.size(); ++n) {
      const std::string text = testing::pdftotext(*saved, static_cast<int>(n), static_cast<int>(n));
      const bool edited = c.edited.count(c.pages[n - 1].page_key) > 0;
      // An unedited page must still have the old amount and must not show the new one, which
      // catches an edit that leaks through the shared content as well as one that is lost.
      EXPECT_EQ(count_of(text, "$10,000"), edited ? 0 : 1) << "page " << n << "\n" << text;
      EXPECT_EQ(count_of(text, "$1,000"), edited ? 1 : 0) << "page " << n << "\n" << text;
      for (const char* word : {"Amount:", "due", "$10,001 below"})
        EXPECT_EQ(count_of(text, word), 1) << "page " << n << " " << word << "\n" << text;
    }
  }
}

// Two pages drawing one form that holds the amount line, for words that are not the page's own.
base::Bytes amount_form_pages() {
  QPDF pdf;
  pdf.emptyPDF();
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  // One stream object serves both pages, and "due" sits in it beside the amount. Taking the words
  // out of the form itself would change both pages, and dropping the whole form would lose "due".
  auto form =
      pdf.newStream(std::string("BT /F1 12 Tf 150 700 Td [($10,)-20(000)] TJ ET\n"
                                "BT /F1 12 Tf 220 700 Td (due) Tj ET\n"));
  form.replaceDict(QPDFObjectHandle::parse(
      "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << >> >> >>"));
  // The form looks up /F1 in its own resources, not the page's, so the font has to be entered here
  // too.
  form.getDict().getKey("/Resources").getKey("/Font").replaceKey("/F1", font);
  for (int n = 0; n < 2; ++n) {
    auto page = QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 612 792] >>");
    auto resources = QPDFObjectHandle::parse("<< /Font << >> /XObject << >> >>");
    resources.getKey("/Font").replaceKey("/F1", font);
    resources.getKey("/XObject").replaceKey("/Fm1", form);
    page.replaceKey("/Resources", resources);
    // The form is drawn without any scaling or shift, so its words land at the same page
    // coordinates as in amount_page and amount_edit fits unchanged.
    page.replaceKey("/Contents",
                    pdf.newStream("BT /F1 12 Tf 72 700 Td (Amount:) Tj ET\nq /Fm1 Do Q\n"));
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }
  return testing::write_test_pdf(pdf);
}

// The same file with every offset its cross-reference table gives wrong, as a file cut and
// mended by hand may come: readers rebuild the table by scanning, and a rewrite cannot be
// appended to it.
base::Bytes with_broken_offsets(base::Bytes bytes) {
  std::string text(bytes.begin(), bytes.end());
  const auto at = text.rfind("startxref");
  if (at != std::string::npos) {
    // Raises the number after the last startxref by 7, say from 1234 to 1241, so that it no longer
    // leads to the start of the table. The number may gain a digit, as 995 does in becoming 1002;
    // that is harmless, because only the end of the file comes after it. Bytes without a startxref
    // come back unchanged.
    const auto number = text.find_first_of("0123456789", at);
    const auto end = text.find_first_not_of("0123456789", number);
    text.replace(number, end - number, std::to_string(std::stoul(text.substr(number)) + 7));
  }
  return base::Bytes(text.begin(), text.end());
}

// However the save comes to the rewritten content, the words leave the edited use and stay on
// the others, and what is written reads cleanly.
TEST(ReplacedWords, words_leave_forms_removed_pages_and_damaged_files_alike) {
  struct Case {
    const char* name;
    base::Bytes source;
    std::vector<PageEntry> pages;
    std::uint64_t edited;  // page key
  } cases[] = {
      {"a form drawn on two pages, the first edited", amount_form_pages(),
       testing::pages_in_order(2), 1},
      {"a form drawn on two pages, the second edited", amount_form_pages(),
       testing::pages_in_order(2), 2},
      {"the other page removed in the same save",
       amount_page(Sharing::two_pages_one_content),
       {{FilePage{1}, 2, 0}},
       2},
      {"a file whose offsets are all wrong", with_broken_offsets(amount_page()),
       testing::pages_in_order(1), 1},
      {"a shared page in a file whose offsets are all wrong",
       with_broken_offsets(amount_page()),
       {{FilePage{0}, 1, 0}, {FilePage{0}, 2, 0}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto saved =
        save_edited_pdf(base::share(base::Bytes(c.source)), c.pages, {amount_edit(c.edited)}, {});
    ASSERT_TRUE(saved) << saved.error();
    const auto check = testing::qpdf_check(*saved);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    for (std::size_t n = 1; n <= c.pages.size(); ++n) {
      const std::string text = testing::pdftotext(*saved, static_cast<int>(n), static_cast<int>(n));
      // Compares page keys, not positions: where the other page is removed, key 2 ends up on page
      // 1 of the saved file.
      const bool edited = c.pages[n - 1].page_key == c.edited;
      EXPECT_EQ(count_of(text, "$10,000"), edited ? 0 : 1) << "page " << n << "\n" << text;
      EXPECT_EQ(count_of(text, "$1,000"), edited ? 1 : 0) << "page " << n << "\n" << text;
      // The "$10,001 below" line is not checked here, because the form file does not have it.
      for (const char* word : {"Amount:", "due"})
        EXPECT_EQ(count_of(text, word), 1) << "page " << n << " " << word << "\n" << text;
    }
  }
}

TEST(ReplacedWords, a_corpus_page_used_twice_loses_the_word_on_the_edited_use_only) {
  std::ifstream in(
      testing::corpus_file("trivial-libre-office-writer_002-trivial-libre-office-writer.pdf"),
      std::ios::binary);
  const base::Bytes source{std::istreambuf_iterator<char>(in), {}};
  // A file that cannot be opened reads as no bytes, so this stops the test before the word search.
  ASSERT_FALSE(source.empty());
  const auto word = testing::find_pdf_word(testing::pdftotext_words(source), "dolor", 1);
  ASSERT_TRUE(word);
  const float page_height = 841.89f;
  const float height = word->y1 - word->y0;
  TextEdit edit{"pain", word->x1 - word->x0, height,      height * 0.8f, Helvetica{}, false,
                false,  {0, 0, 0},           std::nullopt};
  // The baseline sits about a fifth of the box above its bottom.
  const Mark mark{1, 2, word->x0, page_height - word->y1 + 0.2f * height, edit};
  const std::vector<PageEntry> twice{{FilePage{0}, 1, 0}, {FilePage{0}, 2, 0}};
  auto saved = save_edited_pdf(base::share(base::Bytes(source)), twice, {mark}, {});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  auto count_on = [](const std::vector<testing::PdfWord>& words, int page) {
    // Only a word that is exactly "dolor" counts; one with a comma attached does not, either
    // before or after the save.
    return std::count_if(words.begin(), words.end(), [page](const testing::PdfWord& w) {
      return w.page == page && w.text == "dolor";
    });
  };
  const auto before = count_on(testing::pdftotext_words(source), 1);
  const auto after = testing::pdftotext_words(*saved);
  EXPECT_EQ(count_on(after, 1), before);
  // The word may occur more than once on the page, so exactly one fewer is expected, not none.
  EXPECT_EQ(count_on(after, 2), before - 1);
  EXPECT_TRUE(testing::find_pdf_word(after, "pain", 2));
  EXPECT_FALSE(testing::find_pdf_word(after, "pain", 1));
}

}  // namespace
}  // namespace pdfedit
