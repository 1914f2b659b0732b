/*
 * Builds a three-page form whose fields reach their pages in different ways, then removes pages
 * and checks which fields are left. The pruning is called directly on an open document first, with
 * the form held inline and as its own object, and then through a whole save. The save also has to
 * leave no trace of the removed page, which a forgotten reference from a field would keep in the
 * file.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/save/prune.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::save {
namespace {

// Three pages; a text field with its widget on page 3, a radio group with buttons on pages 1
// and 3, a field with no widget at all, and a widget nine levels of /Kids down on page 1.
std::shared_ptr<QPDF> form_pdf(bool acroform_inline) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(3)));
  auto pages = pdf->getAllPages();
  // Links the widget and its page both ways, /P to the page and /Annots back to the widget, as a
  // real form does.
  auto widget = [&](QPDFObjectHandle page, const std::string& extra) {
    auto w = pdf->makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Annot /Subtype /Widget /Rect [0 0 10 10] " + extra + " >>"));
    w.replaceKey("/P", page);
    if (!page.hasKey("/Annots")) page.replaceKey("/Annots", QPDFObjectHandle::newArray());
    page.getKey("/Annots").appendItem(w);
    return w;
  };
  auto text = widget(pages[2], "/FT /Tx /T (gone)");
  auto radio = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /FT /Btn /T (choice) >>"));
  auto kids = QPDFObjectHandle::newArray();
  kids.appendItem(widget(pages[0], ""));
  kids.appendItem(widget(pages[2], ""));
  radio.replaceKey("/Kids", kids);
  auto orphan = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /FT /Tx /T (orphan) >>"));
  QPDFObjectHandle deep = widget(pages[0], "");
  // Wraps the widget from the inside out: each round makes a new parent of the last one, and the
  // outermost ends up in /Fields.
  for (int level = 0; level < 9; ++level) {
    auto parent = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /T (deep) >>"));
    parent.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{deep}));
    deep = parent;
  }
  auto fields =
      QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{text, radio, orphan, deep});
  auto form = QPDFObjectHandle::newDictionary();
  form.replaceKey("/Fields", fields);
  pdf->getRoot().replaceKey("/AcroForm", acroform_inline ? form : pdf->makeIndirectObject(form));
  return pdf;
}

// Lists the top-level fields only; names further down in /Kids do not appear.
std::vector<std::string> field_names(QPDF& pdf) {
  std::vector<std::string> out;
  for (auto& field : pdf.getRoot().getKey("/AcroForm").getKey("/Fields").aitems())
    out.push_back(field.getKey("/T").getUTF8Value());
  return out;
}

TEST(SavePruneFields, only_fields_with_a_widget_on_a_kept_page_stay) {
  for (bool inline_form : {false, true}) {
    auto pdf = form_pdf(inline_form);
    auto stored = pdf->getRoot().getKey("/AcroForm");
    const auto number = stored.getObjGen();
    auto pages = pdf->getAllPages();
    ASSERT_GE(pages.size(), 1u);
    ASSERT_TRUE(prune_fields_of_removed_pages(*pdf, {pages[0].getObjGen()}).ok());
    // The text field's widget is on page 3 and the orphan has none, so both go, while choice stays
    // for its button on page 1. The deep field goes too, although its widget is on page 1: nine
    // levels of /Kids are expected to be more than the search follows.
    EXPECT_EQ(field_names(*pdf), std::vector<std::string>{"choice"}) << inline_form;
    auto now = pdf->getRoot().getKey("/AcroForm");
    EXPECT_EQ(now.isIndirect(), !inline_form);
    if (!inline_form) {
      // A form that is its own object must be changed under the same number, so that other
      // references to it still hold.
      EXPECT_EQ(now.getObjGen(), number);
    }
    // The radio group stays whole.
    EXPECT_EQ(now.getKey("/Fields").getArrayItem(0).getKey("/Kids").getArrayNItems(), 2);
  }
}

TEST(SavePruneFields, saving_without_the_page_drops_its_field_from_the_file) {
  auto pdf = form_pdf(false);
  auto source = base::share(testing::write_test_pdf(*pdf));
  auto saved = save_edited_pdf(source, {{FilePage{0}, 1, 0}, {FilePage{1}, 2, 0}}, {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  auto out = testing::parse_test_pdf(*saved);
  EXPECT_EQ(field_names(*out), std::vector<std::string>{"choice"});
  // The radio button of the removed page no longer names that page.
  auto kids = out->getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0).getKey("/Kids");
  EXPECT_FALSE(kids.getArrayItem(1).hasKey("/P"));
  int page_objects = 0;
  // Counts page objects anywhere in the file, not just in the page tree, since a page still
  // referred to from a button would be written out as well.
  for (auto& object : out->getAllObjects())
    if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page")) ++page_objects;
  EXPECT_EQ(page_objects, 2);
}

TEST(SavePruneFields, no_form_no_change) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
  // No page is kept and there is no form: the call must succeed without adding an empty /AcroForm.
  EXPECT_TRUE(prune_fields_of_removed_pages(*pdf, {}).ok());
  EXPECT_FALSE(pdf->getRoot().hasKey("/AcroForm"));
}

}  // namespace
}  // namespace pdfedit::save
