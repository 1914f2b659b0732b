/*
 * Adds the pages of one PDF after those of another with merge_pdf_pages and checks what the added
 * pages bring along: form fields, inherited attributes, links and the program's own text boxes.
 * Some tests read the merged bytes directly, others first pass them through save_edited_pdf, as an
 * edited document would be. Two ways of counting pages meet here: qpdf's page lists and the merge
 * result count from 0, marks and the command line tools from 1. The last test goes through the
 * merges that are refused and their sentences.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <fstream>
#include <iterator>
#include <set>

#include "pdfedit/pages/insert_pages.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

using testing::read_corpus;

// For tests that need only the bytes of a merge. A failure is reported here and gives empty bytes,
// so callers check for those before they parse.
base::SharedBytes merged_bytes(const base::SharedBytes& document, const base::SharedBytes& other) {
  auto merged = merge_pdf_pages(document, other);
  EXPECT_TRUE(merged.ok()) << merged.error();
  return base::share(merged.ok() ? std::move(merged->bytes) : base::Bytes{});
}

// The fields as pypdf lists them, with their values: "name=value" a line.
std::string pypdf_fields(const base::Bytes& pdf) {
  // Sorting by name makes the output independent of the order in the file. A field without /V
  // prints None, one whose value is an empty text prints nothing after the equals sign.
  const char* program = R"(
import sys
from pypdf import PdfReader
for name, f in sorted(PdfReader(sys.argv[1]).get_fields().items()):
    print(name + "=" + str(f.get("/V")))
)";
  auto run = testing::run_tool_on(pdf, {"/usr/bin/python3", "-c", program, "{}"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.output;
}

TEST(InsertPages, a_corpus_form_added_to_a_corpus_file_saves_clean_with_its_fields) {
  const auto document = read_corpus("pdflatex-4-pages_pdflatex-4-pages.pdf");
  auto merged = merge_pdf_pages(document, read_corpus("pdflatex-forms_pdflatex-forms.pdf"));
  ASSERT_TRUE(merged.ok()) << merged.error();
  // The document has four pages, so the form's single page gets index 4, which is page 5 for the
  // tools below.
  EXPECT_EQ(merged->first, 4u);
  EXPECT_EQ(merged->count, 1u);

  // The merged bytes are moved out here, so nothing after this may read them from the merge
  // result.
  auto saved =
      save_edited_pdf(base::share(std::move(merged->bytes)), testing::pages_in_order(5), {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  const auto check = testing::qpdf_check(*saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(testing::pdfinfo_field(testing::pdfinfo(*saved).output, "Pages"), "5");
  EXPECT_EQ(pypdf_fields(*saved), "Check=/Off\nName=\nSubmit=None\n");
  // The added page is drawn as in its own file.
  EXPECT_NE(testing::pdftotext(*saved, 5, 5).find("Name"), std::string::npos);
}

TEST(InsertPages, a_form_added_twice_keeps_two_typed_values_apart) {
  const auto form = read_corpus("pdflatex-forms_pdflatex-forms.pdf");
  // The result of the inner merge is the document of the outer one, so the two copies of the form
  // become pages 5 and 6.
  const auto twice =
      merged_bytes(merged_bytes(read_corpus("pdflatex-4-pages_pdflatex-4-pages.pdf"), form), form);
  ASSERT_FALSE(twice->empty());
  auto pdf = testing::parse_test_pdf(*twice);
  std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
  ASSERT_EQ(pages.size(), 6u);
  // Were both pages one object, a value typed on one would show on the other as well.
  EXPECT_NE(pages[4].getObjGen(), pages[5].getObjGen());

  // The second number of a mark is its page, counted from 1. The second copy is reached through
  // the names with _2 that the merge gave its fields; with equal names the two would be one field
  // with one value. The "on" typed into Check_2 is stored as /Yes.
  const std::vector<Mark> marks = {{1, 5, 0, 0, testing::typed_value("Name", "Alice")},
                                   {2, 6, 0, 0, testing::typed_value("Name_2", "Bob")},
                                   {3, 6, 0, 0, testing::typed_value("Check_2", "on")}};
  auto saved = save_edited_pdf(twice, testing::pages_in_order(6), marks, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  EXPECT_EQ(pypdf_fields(*saved),
            "Check=/Off\nCheck_2=/Yes\nName=Alice\nName_2=Bob\nSubmit=None\nSubmit_2=None\n");
  // Page 5 is the first copy, so it must show its own value and not the one typed into the second.
  EXPECT_NE(testing::pdftotext(*saved, 5, 5).find("Alice"), std::string::npos);
  EXPECT_EQ(testing::pdftotext(*saved, 5, 5).find("Bob"), std::string::npos);
}

// Two pages under an intermediate node that holds their size, resources and turn; the second
// page has its own size. The font is named only in the node's resources.
base::SharedBytes inheriting_pdf() {
  QPDF pdf;
  pdf.emptyPDF();
  auto font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
  auto root = pdf.getRoot().getKey("/Pages");
  auto node = pdf.makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Pages /MediaBox [0 0 300 400] /Rotate 90 /Count 2 /Kids [] >>"));
  // Text parsed without its QPDF cannot hold references to objects, so the font is put in as a
  // handle afterwards.
  auto resources = QPDFObjectHandle::parse("<< /Font << >> >>");
  resources.getKey("/Font").replaceKey("/FN", font);
  node.replaceKey("/Resources", resources);
  node.replaceKey("/Parent", root);
  for (const char* own : {"", "/MediaBox [0 0 200 100]"}) {
    auto page = pdf.makeIndirectObject(
        QPDFObjectHandle::parse(std::string("<< /Type /Page ") + own + " >>"));
    // The content draws with /FN, which the page itself does not define, so it depends on the
    // resources of the node above.
    page.replaceKey("/Contents", pdf.newStream("BT /FN 12 Tf 20 50 Td (Inherited) Tj ET"));
    page.replaceKey("/Parent", node);
    node.getKey("/Kids").appendItem(page);
  }
  // The root has one kid but a /Count of 2, because the count is of the pages below and not of the
  // direct kids.
  root.replaceKey("/Kids", QPDFObjectHandle::newArray({node}));
  root.replaceKey("/Count", QPDFObjectHandle::newInteger(2));
  return base::share(testing::write_test_pdf(pdf));
}

TEST(InsertPages, added_pages_keep_what_they_inherited_from_their_own_tree) {
  const auto other = inheriting_pdf();
  {
    // Guards the test itself: if the page already stated its size, the checks below would pass
    // without anything having been inherited.
    auto before = testing::parse_test_pdf(*other);
    QPDFObjectHandle first = before->getAllPages().at(0);
    ASSERT_FALSE(first.hasKey("/MediaBox"));  // the fixture inherits
  }
  const auto merged =
      merged_bytes(base::share(testing::build_pdf(testing::numbered_pages(3))), other);
  ASSERT_FALSE(merged->empty());
  EXPECT_EQ(testing::qpdf_check(*merged).exit_code, 0);
  auto pdf = testing::parse_test_pdf(*merged);
  // The document's own three pages come first, so the added ones are at 3 and 4.
  std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
  ASSERT_EQ(pages.size(), 5u);
  // Each added page now states its size itself. The nearest value wins: the second page keeps its
  // own 200 by 100 and does not take the node's 300 by 400.
  EXPECT_EQ(pages[3].getKey("/MediaBox").unparseResolved(), "[ 0 0 300 400 ]");
  EXPECT_EQ(pages[4].getKey("/MediaBox").unparseResolved(), "[ 0 0 200 100 ]");
  // Neither page states a turn or a font of its own, so both must have received them from the
  // node.
  for (int i : {3, 4}) {
    EXPECT_EQ(pages[i].getKey("/Rotate").getIntValue(), 90) << i;
    EXPECT_TRUE(pages[i].getKey("/Resources").getKey("/Font").hasKey("/FN")) << i;
    // Now hung from the document's own root, not from a copy of the other file's node.
    EXPECT_EQ(pages[i].getKey("/Parent").getObjGen(), pdf->getRoot().getKey("/Pages").getObjGen());
  }
  // The document's own pages, which had no /Rotate up their tree, are left as they were.
  EXPECT_NE(testing::pdftotext(*merged, 4, 4).find("Inherited"), std::string::npos);
}

TEST(InsertPages, a_page_without_a_turn_anywhere_gets_rotate_0) {
  const auto merged = merged_bytes(base::share(testing::build_pdf(testing::numbered_pages(1))),
                                   base::share(testing::build_pdf(testing::numbered_pages(1))));
  ASSERT_FALSE(merged->empty());
  auto pdf = testing::parse_test_pdf(*merged);
  QPDFObjectHandle added = pdf->getAllPages().at(1);
  // The type is checked first, because qpdf gives 0 as the integer of a value that is not one. An
  // explicit 0 keeps the page from taking up a /Rotate that stands higher in the tree it is added
  // to.
  ASSERT_TRUE(added.getKey("/Rotate").isInteger());
  EXPECT_EQ(added.getKey("/Rotate").getIntValue(), 0);
}

TEST(InsertPages, a_web_link_on_an_added_page_survives) {
  const auto merged = merged_bytes(read_corpus("pdflatex-4-pages_pdflatex-4-pages.pdf"),
                                   read_corpus("libre-office-link_libre-office-link.pdf"));
  ASSERT_FALSE(merged->empty());
  auto saved = save_edited_pdf(merged, testing::pages_in_order(5), {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // Index 4 is the added page after the document's four. A page without annotations prints
  // nothing, so a lost link shows as a difference in the output and not as an error of the script.
  const char* program = R"(
import sys
from pypdf import PdfReader
for a in PdfReader(sys.argv[1]).pages[4].get("/Annots") or []:
    a = a.get_object()
    print(a["/Subtype"], a["/A"]["/URI"])
)";
  const std::string run = testing::read_with(*saved, {"/usr/bin/python3", "-c", program, "{}"});
  EXPECT_EQ(run, "/Link https://martin-thoma.com/\n");
}

TEST(InsertPages, the_programs_own_text_box_comes_back_as_an_item_of_its_page) {
  TextRun run;
  run.text = "Kept apart";
  TextBox box;
  box.runs = {run};
  box.font_size = 12;
  // The box goes on page 2 of its file, and the save writes it in a form that the merge can read
  // back as an item.
  auto with_box = save_edited_pdf(base::share(testing::build_pdf(testing::numbered_pages(2))),
                                  testing::pages_in_order(2), {{1, 2, 72, 500, box}}, {});
  ASSERT_TRUE(with_box.ok()) << with_box.error();
  auto merged = merge_pdf_pages(base::share(testing::build_pdf(testing::numbered_pages(3))),
                                base::share(std::move(*with_box)));
  ASSERT_TRUE(merged.ok()) << merged.error();
  ASSERT_EQ(merged->items.size(), 1u);
  // The index is that of the page within the added file, counted from 0. In the merged document
  // the same page is the fifth, as the text check below uses it.
  EXPECT_EQ(merged->items[0].page_index, 1u);
  EXPECT_TRUE(std::holds_alternative<TextBox>(merged->items[0].kind));
  // Taken off the page: it comes back as a mark, so the page must not draw it a second time.
  EXPECT_EQ(testing::pdftotext(merged->bytes, 5, 5).find("Kept apart"), std::string::npos);
}

TEST(InsertPages, files_that_cannot_be_added_say_why) {
  const auto document = base::share(testing::build_pdf(testing::numbered_pages(2)));
  // Written beside the file, in the folder of its own that goes with it.
  const std::string encrypted_openly = testing::read_with(
      testing::build_pdf(testing::numbered_pages(1)),
      {"sh", "-c", "qpdf --encrypt '' owner 256 -- \"$0\" \"$0.enc\" && cat \"$0.enc\"", "{}"});
  // A PDF that can be written and parsed but has no pages, so it is refused for that reason and
  // not as damaged.
  QPDF empty;
  empty.emptyPDF();
  // The document is `own` and the file whose pages are added is `other`. The last row swaps the
  // two roles, so its sentence is about the document and not about the file to be added.
  const struct {
    const char* what;
    base::SharedBytes own;
    base::SharedBytes other;
    const char* sentence;
  } cases[] = {
      {"a file that needs a password", document,
       read_corpus("libreoffice-writer-password_libreoffice-writer-password.pdf"),
       "That PDF is password protected, so its pages cannot be added."},
      {"an encrypted file that opens without one", document,
       base::share(std::string_view(encrypted_openly)),
       "That PDF is password protected, so its pages cannot be added."},
      {"a text file", document, base::share(std::string_view("Dear Sir,\nplease find...\n")),
       "That file is not a PDF, or it is damaged."},
      {"a file without pages", document, base::share(testing::write_test_pdf(empty)),
       "That PDF has no pages."},
      {"a document that cannot be read", base::share(std::string_view("not a pdf")), document,
       "This PDF could not be read to add pages to it."},
  };
  // An encrypted file is refused even if it opens without a password, with the same sentence as
  // one that needs it.
  for (const auto& c : cases) {
    auto merged = merge_pdf_pages(c.own, c.other);
    // A merge that goes through ends the test here, since it would have no error to compare.
    ASSERT_FALSE(merged.ok()) << c.what;
    EXPECT_EQ(merged.error(), c.sentence) << c.what;
  }
}

}  // namespace
}  // namespace pdfedit
