#include "pdfedit/pages/insert_pages.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <exception>
#include <regex>
#include <set>
#include <string>

#include "pdfedit/model/page_tree_depth.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/qpdf/trees.hpp"

namespace pdfedit {
namespace {

constexpr const char* kOwnUnreadable = "This PDF could not be read to add pages to it.";
constexpr const char* kOtherUnreadable = "That file is not a PDF, or it is damaged.";
constexpr const char* kLocked = "That PDF is password protected, so its pages cannot be added.";
constexpr int kMaxFieldDepth = 64;

// Sets on the page every inheritable key it takes from its ancestors, nearest first.
void settle_inherited_keys(QPDFObjectHandle page) {
  for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
    if (page.hasKey(key)) continue;
    QPDFObjectHandle node = page;
    std::set<QPDFObjGen> seen;
    for (int depth = 0; depth <= kPageTreeDepth; ++depth) {
      QPDFObjectHandle parent = node.getKey("/Parent");
      if (!parent.isIndirect() || !parent.isDictionary() || !seen.insert(parent.getObjGen()).second)
        break;
      if (parent.hasKey(key)) {
        page.replaceKey(key, parent.getKey(key));
        break;
      }
      node = parent;
    }
  }
  if (!page.hasKey("/Rotate")) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(0));
  if (!page.hasKey("/Resources"))
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
}

QPDFObjectHandle form_of(QPDF& pdf) {
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  return form.isDictionary() ? form : QPDFObjectHandle::newNull();
}

std::vector<QPDFObjectHandle> top_fields(QPDFObjectHandle form) {
  std::vector<QPDFObjectHandle> fields;
  if (!form.isDictionary()) return fields;
  QPDFObjectHandle list = form.getKey("/Fields");
  if (!list.isArray()) return fields;
  for (int i = 0; i < list.getArrayNItems(); ++i) fields.push_back(list.getArrayItem(i));
  return fields;
}

std::string field_name(QPDFObjectHandle field) {
  if (!field.isDictionary()) return {};
  QPDFObjectHandle name = field.getKey("/T");
  return name.isString() ? name.getUTF8Value() : std::string();
}

// The font names of every /DA string of the form and its fields, e.g. "Helv" of "/Helv 0 Tf".
std::set<std::string> da_font_names(QPDFObjectHandle form) {
  static const std::regex font_operand(R"(/([^\s/\[\]()<>{}%]+)\s+[-+0-9.]+\s+Tf)");
  std::set<std::string> names;
  auto collect = [&](QPDFObjectHandle node) {
    QPDFObjectHandle da = node.getKey("/DA");
    if (!da.isString()) return;
    const std::string text = da.getStringValue();
    for (std::sregex_iterator it(text.begin(), text.end(), font_operand), end; it != end; ++it)
      names.insert("/" + (*it)[1].str());
  };
  collect(form);
  for (QPDFObjectHandle field : top_fields(form)) {
    qpdf::walk_tree(field, kMaxFieldDepth, [&](QPDFObjectHandle node, int) {
      collect(node);
      return qpdf::Step::Enter;
    });
  }
  return names;
}

// Brings an object of the other file over; a direct one is first made indirect there, since
// only indirect objects are copied with what they reference.
QPDFObjectHandle bring_over(QPDF& own, QPDF& other, QPDFObjectHandle value) {
  if (value.isScalar() || value.isNull()) return value;
  return own.copyForeignObject(value.isIndirect() ? value : other.makeIndirectObject(value));
}

// Joins the other file's fields (already copied) to the document's form, renaming clashes, and
// carries what those fields need to be drawn.
void join_forms(QPDF& own, QPDF& other, QPDFObjectHandle other_form,
                const std::vector<QPDFObjectHandle>& added) {
  QPDFObjectHandle own_form = form_of(own);
  QPDFObjectHandle form = own_form.isDictionary() ? own_form.shallowCopy()
                                                  : QPDFObjectHandle::newDictionary();
  QPDFObjectHandle fields = QPDFObjectHandle::newArray();
  std::set<std::string> taken;
  for (QPDFObjectHandle field : top_fields(own_form)) {
    fields.appendItem(field);
    taken.insert(field_name(field));
  }
  for (QPDFObjectHandle field : added) {
    const std::string name = field_name(field);
    if (!name.empty() && !taken.insert(name).second) {
      std::string renamed;
      for (int n = 2; !taken.insert(renamed = name + "_" + std::to_string(n)).second; ++n) {
      }
      field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(renamed));
    }
    fields.appendItem(field);
  }
  form.replaceKey("/Fields", fields);

  QPDFObjectHandle need = other_form.getKey("/NeedAppearances");
  if (need.isBool() && need.getBoolValue()) form.replaceKey("/NeedAppearances", need);
  if (!form.getKey("/DA").isString() && other_form.getKey("/DA").isString())
    form.replaceKey("/DA", other_form.getKey("/DA"));

  QPDFObjectHandle other_fonts = other_form.getKey("/DR").getKey("/Font");
  if (other_fonts.isDictionary()) {
    QPDFObjectHandle resources = form.getKey("/DR");
    resources = resources.isDictionary() ? resources.shallowCopy()
                                         : QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = resources.getKey("/Font");
    fonts = fonts.isDictionary() ? fonts.shallowCopy() : QPDFObjectHandle::newDictionary();
    for (const std::string& name : da_font_names(other_form)) {
      if (!fonts.hasKey(name) && other_fonts.hasKey(name))
        fonts.replaceKey(name, bring_over(own, other, other_fonts.getKey(name)));
    }
    resources.replaceKey("/Font", fonts);
    form.replaceKey("/DR", resources);
  }
  own.getRoot().replaceKey("/AcroForm", form);
}

base::Result<MergedPages> merge(QPDF& own, QPDF& other, std::vector<EditableItem> items) {
  QPDFPageDocumentHelper own_pages(own);
  const std::uint64_t first = own.getAllPages().size();

  const std::vector<QPDFObjectHandle> pages = other.getAllPages();
  if (pages.empty()) return base::fail("That PDF has no pages.");
  for (QPDFObjectHandle page : pages) settle_inherited_keys(page);

  // The other form's pieces are copied by their foreign handles, so every later copy of an
  // object already copied with a page gives that same copy.
  QPDFObjectHandle other_form = form_of(other);
  for (QPDFObjectHandle page : pages) {
    own_pages.addPage(QPDFPageObjectHelper(page), false);
  }
  std::vector<QPDFObjectHandle> added_fields;
  for (QPDFObjectHandle field : top_fields(other_form)) {
    if (field.isIndirect()) added_fields.push_back(own.copyForeignObject(field));
  }
  if (!added_fields.empty()) join_forms(own, other, other_form, added_fields);

  TRY_ASSIGN(base::Bytes bytes, qpdf::write_pdf(own));
  return MergedPages{std::move(bytes), first, pages.size(), std::move(items)};
}

}  // namespace

base::Result<MergedPages> merge_pdf_pages(const base::SharedBytes& document,
                                          const base::SharedBytes& other) {
  EditableItems taken = read_editable_items(other, false);
  const base::SharedBytes source = taken.stripped ? *taken.stripped : other;

  auto own = qpdf::parse_pdf(document, "document");
  if (!own) return base::fail(kOwnUnreadable);
  bool needs_password = false;
  auto added = qpdf::parse_pdf(source, "added file", &needs_password);
  if (!added) return base::fail(needs_password ? kLocked : kOtherUnreadable);
  try {
    if ((*added)->getTrailer().hasKey("/Encrypt")) return base::fail(kLocked);
    return merge(**own, **added, std::move(taken.items));
  } catch (const std::exception& e) {
    return base::fail(qpdf::describe_failure(e));
  }
}

}  // namespace pdfedit
