/*
 * Checks that values typed into AcroForm fields end up in the right dictionaries and are drawn
 * properly. The first tests call write_form_field_values on a small in-memory Form and compare /V,
 * /AS and the appearance streams as exact text. The later ones pass typed values as marks to
 * save_edited_pdf and read the saved bytes with pypdf, qpdf, MuPDF and poppler, so the result does
 * not rest on the project's own reader. Those tests need the external programs, and some need the
 * corpus files.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdfedit/forms/field_detection.hpp"
#include "pdfedit/forms/form_values.hpp"
#include "pdfedit/forms/tick_symbol.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::forms {
namespace {

// A document of two pages whose widgets are given as dictionary bodies; "@F" in a body is
// replaced by a reference to the shared parent field made from `parent` (when given).
struct Form {
  // The handles below refer to objects of this document. Members are destroyed in reverse order,
  // so being declared first keeps the document alive until the handles are gone.
  std::shared_ptr<QPDF> pdf = std::make_shared<QPDF>();
  std::vector<QPDFObjectHandle> widgets;
  std::optional<QPDFObjectHandle> parent;

  Form(const std::vector<std::pair<int, std::string>>& widget_bodies,
       const std::string& parent_body = "") {
    pdf->emptyPDF();
    std::vector<QPDFObjectHandle> pages;
    // Two pages let the kids of one field sit on different pages. The page numbers in the widget
    // bodies are indexes into `pages`, so they are 0 or 1.
    for (int i = 0; i < 2; ++i) {
      pages.push_back(pdf->makeIndirectObject(
          QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 300 300] /Annots [] >>")));
      pdf->addPage(pages.back(), false);
    }
    QPDFObjectHandle fields = QPDFObjectHandle::newArray();
    if (!parent_body.empty()) {
      parent = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< " + parent_body + " >>"));
      fields.appendItem(*parent);
    }
    for (const auto& [page, body] : widget_bodies) {
      std::string text = body;
      // The marker is cut out of the text and the link is set as /Parent after parsing. A body
      // with the marker needs a `parent_body`, since `parent` is read below without a test.
      const bool under_parent = text.find("@F") != std::string::npos;
      if (under_parent) text.replace(text.find("@F"), 2, "");
      // The document is passed to the parser so that references in a body, such as 1 0 R, can be
      // read.
      QPDFObjectHandle widget = pdf->makeIndirectObject(
          QPDFObjectHandle::parse(pdf.get(), "<< /Type /Annot /Subtype /Widget " + text + " >>"));
      if (under_parent) {
        widget.replaceKey("/Parent", *parent);
        // A missing key reads as a null object, which is not an array, so the first kid creates
        // /Kids and later ones are added to it.
        if (!parent->getKey("/Kids").isArray())
          parent->replaceKey("/Kids", QPDFObjectHandle::newArray());
        // The handle that getKey returns shares the array with the dictionary, so appending here
        // changes the parent itself. The /Annots array below is extended in the same way.
        parent->getKey("/Kids").appendItem(widget);
      }
      pages[page].getKey("/Annots").appendItem(widget);
      // /Fields lists only the roots of the field tree; a widget with a parent is reached through
      // the parent's /Kids.
      if (!under_parent) fields.appendItem(widget);
      widgets.push_back(widget);
    }
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", fields);
    pdf->getRoot().replaceKey("/AcroForm", form);
  }

  // A key that is absent gives the text null, and the tests compare with that word to see whether
  // a value was written.
  std::string key(std::size_t widget, const char* name) {
    return widgets[widget].getKey(name).unparse();
  }
  std::string parent_key(const char* name) { return parent->getKey(name).unparse(); }
  // Gives the decoded content of the normal appearance, or an empty string when /N is not a
  // stream, as with the dictionary of states of a check box.
  std::string appearance(std::size_t widget) {
    QPDFObjectHandle normal = widgets[widget].getKey("/AP").getKey("/N");
    if (!normal.isStream()) return "";
    auto data = normal.getStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  bool needs_appearances() {
    return pdf->getRoot().getKey("/AcroForm").getKey("/NeedAppearances").isBool();
  }
};

// The tests that use this look at the state names Off and Ja; object 1 merely gives each name
// something to refer to.
const std::string kCheckAppearances = "/AP << /N << /Off 1 0 R /Ja 1 0 R >> >>";

TEST(FormValues, check_boxes_take_the_on_state_only_for_on) {
  struct Case {
    const char* what;
    std::string widget;
    std::string value;
    std::string state;
  };
  // The comparison with "on" is exact, so other spellings switch the box off. Without appearances
  // there is no state name to take over, and /Yes is used.
  const std::vector<Case> cases = {
      {"on with appearances", kCheckAppearances, "on", "/Ja"},
      {"on without appearances", "", "on", "/Yes"},
      {"capitalised", kCheckAppearances, "On", "/Off"},
      {"yes", kCheckAppearances, "yes", "/Off"},
      {"true", kCheckAppearances, "true", "/Off"},
      {"empty", kCheckAppearances, "", "/Off"},
  };
  for (const Case& c : cases) {
    Form form({{0, "/T (Agree) /FT /Btn /Rect [0 0 10 10] " + c.widget}});
    // The result says that the field was found, not that the box is ticked: the cases that end in
    // /Off expect true as well.
    EXPECT_TRUE(write_form_field_values(*form.pdf, "Agree", c.value, 10)) << c.what;
    EXPECT_EQ(form.key(0, "/AS"), c.state) << c.what;
    EXPECT_EQ(form.key(0, "/V"), c.state) << c.what;
  }
}

TEST(FormValues, a_kid_without_the_on_state_stays_off) {
  Form form({{0, "@F /Rect [0 0 10 10] " + kCheckAppearances},
             {1, "@F /Rect [0 0 10 10] /AP << /N << /Off 1 0 R /Other 1 0 R >> >>"}},
            "/T (Agree) /FT /Btn");
  EXPECT_TRUE(write_form_field_values(*form.pdf, "Agree", "on", 10));
  EXPECT_EQ(form.key(0, "/AS"), "/Ja");
  // The second kid's own on state is /Other. Giving it /Ja would select an appearance that its /N
  // does not have, so it stays off although the field's value is /Ja.
  EXPECT_EQ(form.key(1, "/AS"), "/Off");
  EXPECT_EQ(form.parent_key("/V"), "/Ja");
}

TEST(FormValues, the_value_goes_on_the_field_dictionary_that_holds_it) {
  struct Case {
    const char* what;
    std::string widget;
    std::string parent;
    bool on_widget;
  };
  // The holder is the dictionary with the /T. A kid without a name is only a view of its parent's
  // field, while a widget with its own /T is a field in its own right below the parent.
  const std::vector<Case> cases = {
      {"kid of a named parent", "@F /Rect [0 0 10 10]", "/T (Name) /FT /Tx", false},
      {"widget with its own name and a parent", "@F /T (Name) /Rect [0 0 10 10]", "/T (x)", true},
      {"no parent", "/T (Name) /FT /Tx /Rect [0 0 10 10]", "", true},
  };
  for (const Case& c : cases) {
    Form form({{0, c.widget}}, c.parent);
    // Only the second case has both a parent and a name on the widget, so only there is the full
    // name joined from two parts, "x.Name".
    const std::string name = c.parent.empty() || !c.on_widget ? "Name" : "x.Name";
    EXPECT_TRUE(write_form_field_values(*form.pdf, name, "v", 10)) << c.what;
    EXPECT_EQ(form.key(0, "/V") != "null", c.on_widget) << c.what;
    if (form.parent) EXPECT_EQ(form.parent_key("/V") != "null", !c.on_widget) << c.what;
  }
  // A direct parent dictionary cannot be shared, so the widget keeps the value.
  Form direct({{0, "/Rect [0 0 10 10] /Parent << /T (Name) /FT /Tx >>"}});
  EXPECT_TRUE(write_form_field_values(*direct.pdf, "Name", "v", 10));
  // The value is stored as UTF-16 with its byte order mark: feff, then 0076 for "v".
  EXPECT_EQ(direct.key(0, "/V"), "<feff0076>");
}

TEST(FormValues, text_appearances_follow_the_field_shape) {
  struct Case {
    const char* what;
    std::string rect;
    std::string flags;
    std::string value;
    std::string content;
  };
  // The clip 1 1 98 18 is the 100 by 20 field less one point on each side. The comparison is on
  // the whole text, so even a change in how numbers are written, such as 6.3999996, fails it. In
  // <612062> the 20 between a and b is the blank that took the place of the line break. In the
  // multi-line case the hex spells "first line of words" and the second line is missing.
  const std::vector<Case> cases = {
      {"one line", "[0 0 100 20]", "", "Hi",
       "/Tx BMC q 1 1 98 18 re W n BT /Helv 10 Tf 0 g 1 0 0 1 2 6.3999996 Tm <4869> Tj ET Q "
       "EMC"},
      {"line breaks become blanks", "[0 0 100 20]", "", "a\nb",
       "/Tx BMC q 1 1 98 18 re W n BT /Helv 10 Tf 0 g 1 0 0 1 2 6.3999996 Tm <612062> Tj ET Q "
       "EMC"},
      {"corners given backwards", "[100 20 0 0]", "", "Hi",
       "/Tx BMC q 1 1 98 18 re W n BT /Helv 10 Tf 0 g 1 0 0 1 2 6.3999996 Tm <4869> Tj ET Q "
       "EMC"},
      {"multi-line drops what falls below", "[0 0 100 20]", "/Ff 4096",
       "first line of words second line of words",
       "/Tx BMC q 1 1 98 18 re W n BT /Helv 10 Tf 0 g 1 0 0 1 2 8 Tm "
       "<6669727374206C696E65206F6620776F726473> Tj ET Q EMC"},
  };
  for (const Case& c : cases) {
    Form form({{0, "/T (Name) /FT /Tx " + c.flags + " /Rect " + c.rect}});
    EXPECT_TRUE(write_form_field_values(*form.pdf, "Name", c.value, 10)) << c.what;
    EXPECT_EQ(form.appearance(0), c.content) << c.what;
    // Each of these values can be drawn completely, so readers are not asked to make the
    // appearance themselves.
    EXPECT_FALSE(form.needs_appearances()) << c.what;
  }
}

TEST(FormValues, an_auto_sized_value_keeps_its_size_or_shrinks_to_fit_across) {
  struct Case {
    const char* what;
    std::string body;
    std::string value;
    std::string size;  // the Tf operand of the appearance
  };
  // A size of 0 in /DA means automatic, and 16 is the size passed to the call. The long name is
  // about 14.08 times its font size wide, some 225 points at 16, so a width of 96 gives 96 / 14.08
  // = 6.82. Multi-line text can wrap instead of shrinking. With 9 in /DA the 16 passed in is drawn
  // without shrinking.
  const std::vector<Case> cases = {
      {"fits", "/DA (/Helv 0 Tf 0 g) /Rect [0 0 200 20]", "Hi", "/Helv 16 Tf"},
      {"too long for its line", "/DA (/Helv 0 Tf 0 g) /Rect [0 0 100 20]",
       "Jonathan Smithers-Worthington", "/Helv 6.82"},  // 96 across, the field less 4
      {"multi-line keeps its size", "/DA (/Helv 0 Tf 0 g) /Ff 4096 /Rect [0 0 100 20]",
       "Jonathan Smithers-Worthington", "/Helv 16 Tf"},
      {"a fixed size is kept", "/DA (/Helv 9 Tf 0 g) /Rect [0 0 100 20]",
       "Jonathan Smithers-Worthington", "/Helv 16 Tf"},
  };
  for (const Case& c : cases) {
    Form form({{0, "/T (Name) /FT /Tx " + c.body}});
    EXPECT_TRUE(write_form_field_values(*form.pdf, "Name", c.value, 16)) << c.what;
    // The search is for the beginning of the operand, so "/Helv 6.82" also matches a size written
    // with more decimals.
    EXPECT_NE(form.appearance(0).find(c.size), std::string::npos)
        << c.what << ": " << form.appearance(0);
  }
}

TEST(FormValues, text_appearances_draw_the_fields_own_background_and_border) {
  const std::string text =
      "/Tx BMC q 1 1 98 18 re W n BT /Helv 10 Tf 0 g 1 0 0 1 2 6.3999996 Tm <4869> Tj ET Q EMC";
  struct Case {
    const char* what;
    std::string look;  // the widget's /MK and border keys
    std::string drawn_first;
  };
  // The number of colour components picks the operator: one gives g or G, three rg or RG, four K,
  // and none draws nothing. The background fills the whole 100 by 20, while the border is moved in
  // by half its width so that the stroke stays inside: width 3 gives 1.5 1.5 97 17. Each part has
  // its own q and Q, so its colour and dashes do not reach the text that follows.
  const std::vector<Case> cases = {
      {"background and border, width 1 by default", "/MK << /BG [1 1 0.8] /BC [0 0 1] >>",
       "q 1 1 0.8 rg 0 0 100 20 re f Q q 0 0 1 RG 1 w 0.5 0.5 99 19 re S Q "},
      {"grey and CMYK, width from the border style",
       "/MK << /BG [0.9] /BC [0 0 0 1] >> /BS << /W 2 >>",
       "q 0.9 g 0 0 100 20 re f Q q 0 0 0 1 K 2 w 1 1 98 18 re S Q "},
      {"dashed", "/MK << /BC [1 0 0] >> /BS << /W 1 /S /D /D [2 1] >>",
       "q 1 0 0 RG 1 w [2 1 ] 0 d 0.5 0.5 99 19 re S Q "},
      {"underlined", "/MK << /BC [0] >> /BS << /S /U >>", "q 0 G 1 w 0 0.5 m 100 0.5 l S Q "},
      {"width from /Border", "/MK << /BC [0] >> /Border [0 0 3]",
       "q 0 G 3 w 1.5 1.5 97 17 re S Q "},
      {"no border width draws no border", "/MK << /BC [0] >> /Border [0 0 0]", ""},
      {"transparent colours draw nothing", "/MK << /BG [] /BC [] >>", ""},
      {"no /MK", "", ""},
  };
  for (const Case& c : cases) {
    Form form({{0, "/T (Name) /FT /Tx /Rect [0 0 100 20] " + c.look}});
    EXPECT_TRUE(write_form_field_values(*form.pdf, "Name", "Hi", 10)) << c.what;
    EXPECT_EQ(form.appearance(0), c.drawn_first + text) << c.what;
  }
}

TEST(FormValues, values_other_readers_must_draw_ask_them_to) {
  Form cyrillic({{0, "/T (Name) /FT /Tx /Rect [0 0 100 20]"}});
  EXPECT_TRUE(write_form_field_values(*cyrillic.pdf, "Name", "\xD0\x96x", 10));
  EXPECT_EQ(cyrillic.key(0, "/V"), "<feff04160078>");
  // The field's font cannot show the Cyrillic letter, so the appearance has a question mark, 3F,
  // before the x, 78. The value in /V keeps the real letter, and a reader that redraws the field
  // can show it.
  EXPECT_NE(cyrillic.appearance(0).find("<3F78>"), std::string::npos);
  EXPECT_TRUE(cyrillic.needs_appearances());

  // The first widget's Rect has three numbers: it keeps its old look, the other is drawn.
  Form short_rect({{0, "@F /Rect [0 0 100] /AP << /N 1 0 R >>"}, {1, "@F /Rect [0 0 100 20]"}},
                  "/T (Name) /FT /Tx");
  // One widget that cannot be drawn does not make the call fail; the value is still written and
  // the other widget gets its appearance.
  EXPECT_TRUE(write_form_field_values(*short_rect.pdf, "Name", "Hi", 10));
  EXPECT_EQ(short_rect.key(0, "/AP"), "<< /N 1 0 R >>");
  EXPECT_NE(short_rect.appearance(1), "");
  EXPECT_TRUE(short_rect.needs_appearances());
}

TEST(FormValues, every_field_of_a_merged_name_gets_the_value) {
  // These are two separate root fields with the same full name, not two kids of one field, so each
  // needs its own /V.
  Form form(
      {{0, "/T (Name) /FT /Tx /Rect [0 0 100 20]"}, {1, "/T (Name) /FT /Tx /Rect [0 0 50 20]"}});
  EXPECT_TRUE(write_form_field_values(*form.pdf, "Name", "Hi", 10));
  for (std::size_t w = 0; w < 2; ++w) {
    EXPECT_EQ(form.key(w, "/V"), "<feff00480069>") << w;
    EXPECT_NE(form.appearance(w), "") << w;
  }
  ASSERT_GE(form.widgets.size(), 2u);
  // The box starts at the origin and has this widget's own width of 50, which shows that the first
  // widget's appearance was not reused.
  EXPECT_EQ(form.widgets[1].getKey("/AP").getKey("/N").getDict().getKey("/BBox").unparse(),
            "[ 0 0 50 20 ]");
}

TEST(FormValues, an_unknown_name_changes_nothing) {
  Form form({{0, "/T (Name) /FT /Tx /Rect [0 0 100 20]"}});
  const base::Bytes before = testing::write_test_pdf(*form.pdf);
  EXPECT_FALSE(write_form_field_values(*form.pdf, "Other", "Hi", 10));
  // Names are matched with their case, so "name" does not find "Name".
  EXPECT_FALSE(write_form_field_values(*form.pdf, "name", "Hi", 10));
  // Comparing bytes relies on write_test_pdf giving the same output for an unchanged document.
  EXPECT_EQ(testing::write_test_pdf(*form.pdf), before);
}

// The saved file as another reader sees it: the field's value and each widget's appearance box.
std::string fields_seen_by_pypdf(const base::Bytes& pdf) {
  const char* program = R"(
import sys
from pypdf import PdfReader
r = PdfReader(sys.argv[1])
for name, f in sorted(r.get_fields().items()):
    print(name, f.get("/V"))
for page in r.pages:
    for a in page.get("/Annots") or []:
        a = a.get_object()
        n = a["/AP"]["/N"].get_object()
        print(list(n["/BBox"]), n.get_data().decode())
)";
  // The "{}" is the place for the path of the PDF. With -c, Python numbers the arguments after the
  // program from 1, so the script finds it in sys.argv[1]. A widget without /AP would raise an
  // error there and show as a nonzero exit code.
  auto run = testing::run_tool_on(pdf, {"/usr/bin/python3", "-c", program, "{}"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.output;
}

TEST(FormValues, a_saved_text_field_reads_back_in_other_programs) {
  // The kids are on different pages but have the same size, 100 by 20, so one expected line serves
  // for both.
  Form form({{0, "@F /Rect [20 30 120 50]"}, {1, "@F /Rect [20 30 120 50]"}}, "/T (Name) /FT /Tx");
  const base::SharedBytes source = base::share(testing::write_test_pdf(*form.pdf));
  FormField value;
  value.field.acro_name = "Name";
  value.value = "Hi";
  value.font_size = 10;
  // The mark names page 1 only, yet the kid on page 2 must change too, because the value belongs
  // to the field they share.
  const std::vector<Mark> marks = {{1, 1, 20, 30, value}};
  auto saved = save_edited_pdf(source, testing::pages_in_order(2), marks, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto check = testing::qpdf_check(*saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  const std::string line =
      "/Tx BMC q 1 1 98 18 re W n BT /Helv 10 Tf 0 g 1 0 0 1 2 6.3999996 Tm <4869> Tj ET Q EMC";
  // The field is listed once, since the kids have no names of their own, and then one appearance
  // follows for each page. The box is 0, 0, 100, 20 although the widget lies at 20, 30.
  EXPECT_EQ(fields_seen_by_pypdf(*saved),
            "Name Hi\n[0, 0, 100, 20] " + line + "\n[0, 0, 100, 20] " + line + "\n");
}

TEST(FormValues, a_choice_field_selects_the_option_of_its_new_value_or_none) {
  struct Case {
    const char* body;
    const char* value;
    const char* seen;  // /V and /I as pypdf reads them
  };
  // An option given as a pair has the stored value first and the shown text second: typing "South"
  // stores s with index 1. Blanks around the word and its case are ignored, so " east " selects
  // East. When a field takes free text that is none of its options, /I is removed, since the old
  // index would still point at another option.
  const Case cases[] = {
      {"/Opt [(North) (South) (East)] /I [0]", "East", "East [2]"},
      {"/Opt [[(n) (North)] [(s) (South)]] /I [0]", "s", "s [1]"},
      {"/Opt [(North) (South)]", "South", "South None"},  // no /I, none added
      // Typed as the option is shown, or in another case: the option's value is kept.
      {"/Opt [[(n) (North)] [(s) (South)]] /I [0]", "South", "s [1]"},
      {"/Opt [(North) (South) (East)] /I [0]", " east ", "East [2]"},
      // None of the options: the field offers only those, so it stays as it was.
      {"/Opt [(North) (South)] /V (North) /I [0]", "Elsewhere", "North [0]"},
      {"/Opt [(North) (South)] /I [1]", "Elsewhere", "None [1]"},
      // A field that takes words of the user's own keeps them.
      {"/Ff 393216 /Opt [(North) (South)] /I [1]", "Elsewhere", "Elsewhere None"},
      {"", "Elsewhere", "Elsewhere None"},  // no options at all
  };
  const char* program = R"(
import sys
from pypdf import PdfReader
r = PdfReader(sys.argv[1])
f = r.trailer["/Root"]["/AcroForm"]["/Fields"][0].get_object()
i = f.get("/I")
print(f.get("/V"), None if i is None else list(i))
)";
  for (const Case& c : cases) {
    // Adds the combo box flag, 131072, unless the body brings its own /Ff, as a dictionary must
    // not have the same key twice. The body's 393216 is that flag plus 262144, which makes the
    // field editable.
    const std::string flags =
        std::string(c.body).find("/Ff") == std::string::npos ? "/Ff 131072 " : "";
    Form form({{0, "/T (Region) /FT /Ch " + flags + "/Rect [20 30 120 50] " + c.body}});
    const base::SharedBytes source = base::share(testing::write_test_pdf(*form.pdf));
    // The position 0, 0 has no bearing on the result: the value finds its field by name.
    const std::vector<Mark> marks = {{1, 1, 0, 0, testing::typed_value("Region", c.value)}};
    auto saved = save_edited_pdf(source, testing::pages_in_order(2), marks, {});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0) << c.body;
    const std::string run = testing::read_with(*saved, {"/usr/bin/python3", "-c", program, "{}"});
    EXPECT_EQ(run, std::string(c.seen) + "\n") << c.body;
  }
}

TEST(FormValues, a_thin_real_field_the_page_offers_takes_the_typed_value_into_the_form) {
  // "Last Name" is 3.85 points high.
  std::ifstream in(testing::corpus_file("libreoffice-form_libreoffice-form.pdf"), std::ios::binary);
  const base::SharedBytes source = base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
  std::vector<Field> real;
  for (const auto& [page, field] : read_acro_fields(source)) real.push_back(field);
  std::optional<Field> thin;
  // The field is taken from the list offered for the page and not straight from `real`, so the
  // test also fails if the thin field is left out of that list.
  for (const Field& field : find_page_fields(real, {}, 0))
    if (field.acro_name == "Last Name") thin = field;
  ASSERT_TRUE(thin);
  FormField typed;
  typed.field = *thin;
  // A word the form does not contain elsewhere, so finding it in the page text would mean that it
  // was drawn there.
  typed.value = "Zebedee";
  typed.font_size = thin->font_size;
  auto saved =
      save_edited_pdf(source, testing::pages_in_order(1), {{1, 1, thin->x, thin->y, typed}}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  const char* program = R"(
import sys
from pypdf import PdfReader
r = PdfReader(sys.argv[1])
print(r.get_fields()["Last Name"].get("/V"))
print("Zebedee" in r.pages[0].extract_text())
)";
  const std::string run = testing::read_with(*saved, {"/usr/bin/python3", "-c", program, "{}"});
  EXPECT_EQ(run, "Zebedee\nFalse\n");  // in the field, not written on the page
}

TEST(FormValues, corpus_forms_keep_a_typed_name_and_a_tick) {
  struct Case {
    const char* file;
    const char* text_field;
    const char* check_box;
    const char* seen;
  };
  const std::vector<Case> cases = {
      {"libreoffice-form_libreoffice-form.pdf", "Last Name", "gdpr",
       "Last Name Émile Zoë\ngdpr /Yes\n"},
      {"pdflatex-forms_pdflatex-forms.pdf", "Name", "Check", "Name Émile Zoë\nCheck /Yes\n"},
  };
  // The names come in as arguments, so one script serves both forms; they follow the path and are
  // therefore sys.argv[2] and sys.argv[3].
  const char* program = R"(
import sys
from pypdf import PdfReader
f = PdfReader(sys.argv[1]).get_fields()
print(sys.argv[2], f[sys.argv[2]].get("/V"))
print(sys.argv[3], f[sys.argv[3]].get("/V"))
)";
  for (const Case& c : cases) {
    std::ifstream in(testing::corpus_file(c.file), std::ios::binary);
    const base::SharedBytes source =
        base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
    // The accented letters lie outside ASCII, so they test both the stored value and the encoding
    // of the font that draws it.
    const std::vector<Mark> marks = {{1, 1, 0, 0, testing::typed_value(c.text_field, "Émile Zoë")},
                                     {2, 1, 0, 0, testing::typed_value(c.check_box, "on")}};
    auto saved = save_edited_pdf(source, testing::pages_in_order(1), marks, {});
    ASSERT_TRUE(saved.ok()) << c.file << saved.error();
    auto check = testing::qpdf_check(*saved);
    EXPECT_EQ(check.exit_code, 0) << c.file << check.output;
    const std::string run = testing::read_with(
        *saved, {"/usr/bin/python3", "-c", program, "{}", c.text_field, c.check_box});
    EXPECT_EQ(run, c.seen) << c.file;
    // The appearance spells the name too: its font's encoding must carry the accents.
    for (const std::string& text :
         {testing::read_with(*saved, {"mutool", "draw", "-q", "-F", "txt", "-o", "-", "{}", "1"}),
          testing::pdftotext(*saved, 1, 1)})
      EXPECT_NE(text.find("Émile Zoë"), std::string::npos) << c.file << "\n" << text;
    // Only the exit code counts here and the picture is thrown away: both programs must be able to
    // draw the saved page.
    for (std::vector<std::string> renderer :
         {std::vector<std::string>{"mutool", "draw", "-q", "-o", "/dev/null", "{}"},
          std::vector<std::string>{"pdftoppm", "-r", "30", "{}", "/dev/null"}}) {
      auto drawn = testing::run_tool_on(*saved, renderer);
      ASSERT_GE(renderer.size(), 1u);
      EXPECT_EQ(drawn.exit_code, 0) << c.file << " " << renderer[0] << drawn.output;
    }
  }
}

// A form of one check box "Box" at [100 100 120 120] on page 1, whose drawing of the ticked
// state shows the ZapfDingbats character `drawn` while its /MK /CA names `caption`.
base::SharedBytes check_box_form(char drawn, char caption) {
  Form form({{0, std::string("/T (Box) /FT /Btn /MK << /CA (") + caption +
                     ") >> /Rect [100 100 120 120]"}});
  // Makes a form XObject as large as the widget, 20 by 20, so it is drawn without scaling. The
  // font is in the stream's own resources, which lets /ZaDb be found without a /DR in the form.
  auto stream = [&](const std::string& content) {
    QPDFObjectHandle made = QPDFObjectHandle::newStream(form.pdf.get(), content);
    made.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    made.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    made.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 20 20]"));
    made.getDict().replaceKey(
        "/Resources",
        QPDFObjectHandle::parse("<< /Font << /ZaDb << /Type /Font /Subtype /Type1 /BaseFont "
                                "/ZapfDingbats >> >> >>"));
    return made;
  };
  QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
  // The drawing and the /MK caption are set apart on purpose: when they differ, a test can tell
  // which of the two decided the mark.
  normal.replaceKey("/Yes",
                    stream(std::string("q BT /ZaDb 16 Tf 0 g 3 4 Td (") + drawn + ") Tj ET Q"));
  normal.replaceKey("/Off", stream(""));
  QPDFObjectHandle looks = QPDFObjectHandle::newDictionary();
  looks.replaceKey("/N", normal);
  form.widgets[0].replaceKey("/AP", looks);
  // The box starts unticked, so a mark in the saved file can only come from the value written by
  // the save.
  form.widgets[0].replaceKey("/AS", QPDFObjectHandle::newName("/Off"));
  return base::share(testing::write_test_pdf(*form.pdf));
}

base::SharedBytes corpus_bytes(const char* file) {
  std::ifstream in(testing::corpus_file(file), std::ios::binary);
  return base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
}

// A ticked box is saved with its own drawing of the ticked state, and the screen draws the mark
// that drawing shows (`tick_shape` of the field's `tick_symbol`). Drawn by another reader, a
// cross reaches the box's upper left corner and a check mark does not. A reader that makes the
// drawing itself (the value asks it to) draws the caption: poppler for the pdflatex form, whose
// own drawing is empty and MuPDF draws nothing.
TEST(FormValues, a_saved_tick_shows_the_mark_the_screen_draws) {
  struct Case {
    const char* what;
    base::SharedBytes source;
    const char* check_box;
    TickShape shape;
    testing::Renderer reader;
  };
  // In ZapfDingbats the character 4 is a check mark and 8 a cross. The last two cases give the
  // drawing and the caption opposite marks, and the drawing must win. The second case has nothing
  // in its drawing, so there the caption decides.
  const std::vector<Case> cases = {
      {"office form: drawn check, caption cross",
       corpus_bytes("libreoffice-form_libreoffice-form.pdf"), "gdpr", TickShape::Check,
       testing::Renderer::Mutool},
      {"pdflatex form: empty drawing, caption check",
       corpus_bytes("pdflatex-forms_pdflatex-forms.pdf"), "Check", TickShape::Check,
       testing::Renderer::Poppler},
      {"drawn cross, caption check", check_box_form('8', '4'), "Box", TickShape::Cross,
       testing::Renderer::Mutool},
      {"drawn check, caption cross", check_box_form('4', '8'), "Box", TickShape::Check,
       testing::Renderer::Mutool},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Field> box;
    for (const PageField& f : read_acro_fields(c.source))
      if (f.second.acro_name == c.check_box) box = f.second;
    ASSERT_TRUE(box);
    // This is the screen's side of the comparison; the pixels below are the other reader's side,
    // and both must agree with the expected shape.
    EXPECT_EQ(tick_shape(box->tick_symbol), c.shape);
    const std::vector<Mark> marks = {{1, 1, 0, 0, testing::typed_value(c.check_box, "on")}};
    auto saved = save_edited_pdf(c.source, testing::pages_in_order(1), marks, {});
    ASSERT_TRUE(saved.ok()) << saved.error();
    auto drawn = testing::draw_page(*saved, 1, c.reader, 288);
    ASSERT_TRUE(drawn);
    // For the box at 100, 100 with side 20, u 0.2 and v 0.8 is the point 104, 116. A point counts
    // as inked when its colour is not near white, whatever the colour of the mark.
    auto inked = [&](float u, float v) {  // u, v from 0 to 1 across the box, v upwards
      return !testing::near_colour(drawn->at(box->x + u * box->width, box->y + v * box->height),
                                   {255, 255, 255}, 90);
    };
    // The corner area starts a fifth of the way in, which keeps it off an outline along the box's
    // edge. The middle is needed as well: a missing mark leaves the corner empty too and would
    // otherwise pass as a check mark.
    bool corner = false, middle = false;
    for (float u = 0.2f; u <= 0.35f; u += 0.025f)
      for (float v = 0.65f; v <= 0.8f; v += 0.025f) corner = corner || inked(u, v);
    for (float d = 0.3f; d <= 0.7f; d += 0.025f)
      for (float e = 0.3f; e <= 0.7f; e += 0.025f) middle = middle || inked(d, e);
    EXPECT_TRUE(middle) << "the box is ticked";
    EXPECT_EQ(corner, c.shape == TickShape::Cross);
  }
}

}  // namespace
}  // namespace pdfedit::forms
