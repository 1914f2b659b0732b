#include "pdfedit/redact/left_behind.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <optional>

#include "pdfedit/qpdf/trees.hpp"

namespace pdfedit::redact {

namespace {

constexpr int kMaxWalk = 64;

bool listed(QPDFObjectHandle object, const ObjectSet& set) {
  return object.isIndirect() && set.count(object.getObjGen()) > 0;
}

// The fields left of `fields`; fields that lost every widget go into `dropped`. Nothing when
// nothing changed.
std::optional<QPDFObjectHandle> pruned_fields(QPDFObjectHandle fields, const ObjectSet& widgets,
                                              qpdf::TreeGuard& guard, int depth,
                                              ObjectSet& dropped) {
  auto kept = QPDFObjectHandle::newArray();
  bool changed = false;
  for (auto& field : fields.aitems()) {
    if (listed(field, widgets)) {
      changed = true;
      dropped.insert(field.getObjGen());
      continue;
    }
    if (field.isDictionary() && field.getKey("/Kids").isArray() && guard.enter(field, depth)) {
      auto kids = pruned_fields(field.getKey("/Kids"), widgets, guard, depth + 1, dropped);
      if (kids) {
        changed = true;
        if (kids->getArrayNItems() == 0) {
          if (field.isIndirect()) dropped.insert(field.getObjGen());
          continue;
        }
        field.replaceKey("/Kids", *kids);
      }
    }
    kept.appendItem(field);
  }
  if (!changed) return std::nullopt;
  return kept;
}

void replace_string(QPDFObjectHandle holder, const std::string& key, const WordSet& redacted) {
  QPDFObjectHandle value = holder.getKey(key);
  if (!value.isString()) return;
  const std::string text = value.getUTF8Value();
  if (holds_any(text, redacted))
    holder.replaceKey(key, QPDFObjectHandle::newUnicodeString(replace_redacted(text, redacted)));
}

void replace_in_outline(QPDFObjectHandle catalog, const WordSet& redacted) {
  QPDFObjectHandle outlines = catalog.getKey("/Outlines");
  if (!outlines.isDictionary()) return;
  qpdf::TreeGuard guard(kMaxWalk);
  std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle item, int depth) {
    for (; item.isDictionary() && guard.enter(item, depth); item = item.getKey("/Next")) {
      replace_string(item, "/Title", redacted);
      walk(item.getKey("/First"), depth + 1);
    }
  };
  walk(outlines.getKey("/First"), 0);
}

// A stream that cannot be decoded cannot be shown to be clean either.
bool stream_holds_any(QPDFObjectHandle stream, const WordSet& redacted) {
  try {
    auto data = stream.getStreamData(qpdf_dl_all);
    return holds_any(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                     redacted);
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

void drop_fields_of_widgets(QPDF& pdf, const ObjectSet& widgets) {
  QPDFObjectHandle acroform = pdf.getRoot().getKey("/AcroForm");
  if (!acroform.isDictionary() || !acroform.getKey("/Fields").isArray()) return;
  qpdf::TreeGuard guard(kMaxWalk);
  ObjectSet dropped;
  auto kept = pruned_fields(acroform.getKey("/Fields"), widgets, guard, 0, dropped);
  if (!kept) return;
  acroform.replaceKey("/Fields", *kept);
  // A field left in the calculation order would still be written, with its value.
  QPDFObjectHandle order = acroform.getKey("/CO");
  if (!order.isArray()) return;
  auto kept_order = QPDFObjectHandle::newArray();
  for (auto& field : order.aitems())
    if (!listed(field, dropped)) kept_order.appendItem(field);
  acroform.replaceKey("/CO", kept_order);
}

void drop_structure(QPDF& pdf) {
  QPDFObjectHandle catalog = pdf.getRoot();
  catalog.removeKey("/StructTreeRoot");
  catalog.removeKey("/MarkInfo");
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle dict = page.getObjectHandle();
    dict.removeKey("/StructParents");
    QPDFObjectHandle annots = dict.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems())
      if (annot.isDictionary()) annot.removeKey("/StructParent");
  }
}

void unlink_dropped(QPDFObjectHandle note, const ObjectSet& dropped) {
  for (const char* key : {"/IRT", "/Popup"})
    if (listed(note.getKey(key), dropped)) note.removeKey(key);
}

void trim_resources_of_other_pages(QPDF& pdf, const ObjectSet& redacted_pages) {
  QPDFPageDocumentHelper pages(pdf);
  for (auto& page : pages.getAllPages()) {
    QPDFObjectHandle dict = page.getObjectHandle();
    if (redacted_pages.count(dict.getObjGen())) continue;
    QPDFObjectHandle resources = dict.getKey("/Resources");
    if (!resources.isDictionary()) continue;
    // Trimmed in a copy of its own, so that a page sharing the dictionary keeps what it uses.
    auto own = resources.shallowCopy();
    for (const auto& key : own.getKeys()) {
      QPDFObjectHandle kind = own.getKey(key);
      if (kind.isDictionary()) own.replaceKey(key, kind.shallowCopy());
    }
    dict.replaceKey("/Resources", own);
    try {
      page.removeUnreferencedResources();
    } catch (const std::exception&) {
      // Content qpdf cannot read: what it uses is unknown, so its resources stay.
    }
  }
}

void replace_copies(QPDF& pdf, const std::vector<QPDFObjectHandle>& kept_notes,
                    const WordSet& redacted) {
  if (redacted.empty()) return;
  QPDFObjectHandle catalog = pdf.getRoot();
  replace_in_outline(catalog, redacted);
  QPDFObjectHandle info = pdf.getTrailer().getKey("/Info");
  if (info.isDictionary())
    for (const auto& key : info.getKeys()) replace_string(info, key, redacted);
  for (QPDFObjectHandle note : kept_notes) {
    for (const char* key : {"/Contents", "/T", "/RC"}) replace_string(note, key, redacted);
    if (note.getKey("/RC").isStream() && stream_holds_any(note.getKey("/RC"), redacted))
      note.removeKey("/RC");
  }
  QPDFObjectHandle metadata = catalog.getKey("/Metadata");
  if (metadata.isStream() && stream_holds_any(metadata, redacted)) catalog.removeKey("/Metadata");
}

}  // namespace pdfedit::redact
