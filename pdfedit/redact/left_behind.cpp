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

// Finds the JavaScript actions whose script, or the script of an action they chain to through
// /Next, holds a redacted word, and takes them out of their holders.
class ScriptSweep {
 public:
  explicit ScriptSweep(const WordSet& redacted) : redacted_(redacted) {}

  bool holds(QPDFObjectHandle action) {
    qpdf::TreeGuard guard(kMaxWalk);
    return chain_holds(action, guard, 0);
  }

  void action_key(QPDFObjectHandle holder, const char* key) {
    QPDFObjectHandle action = holder.getKey(key);
    if (action.isDictionary() && holds(action)) {
      holder.removeKey(key);
      ++count_;
    }
  }

  // /AA: one action for each trigger.
  void additional_actions(QPDFObjectHandle holder) {
    QPDFObjectHandle actions = holder.getKey("/AA");
    if (!actions.isDictionary()) return;
    for (const auto& trigger : actions.getKeys()) action_key(actions, trigger.c_str());
  }

  int count() const { return count_; }
  // A script taken out of the name tree counts here as it is found.
  bool counted_holds(QPDFObjectHandle action) {
    const bool found = holds(action);
    if (found) ++count_;
    return found;
  }

 private:
  bool chain_holds(QPDFObjectHandle action, qpdf::TreeGuard& guard, int depth) {
    if (!action.isDictionary() || !guard.enter(action, depth)) return false;
    QPDFObjectHandle script = action.getKey("/JS");
    if (script.isString() && holds_any(script.getUTF8Value(), redacted_)) return true;
    if (script.isString() && holds_any(script.getStringValue(), redacted_)) return true;
    if (script.isStream() && stream_holds_any(script, redacted_)) return true;
    QPDFObjectHandle next = action.getKey("/Next");
    if (next.isArray()) {
      for (auto& item : next.aitems())
        if (chain_holds(item, guard, depth + 1)) return true;
      return false;
    }
    return chain_holds(next, guard, depth + 1);
  }

  const WordSet& redacted_;
  int count_ = 0;
};

}  // namespace

bool drop_fields_of_widgets(QPDF& pdf, const ObjectSet& widgets) {
  QPDFObjectHandle acroform = pdf.getRoot().getKey("/AcroForm");
  if (!acroform.isDictionary() || !acroform.getKey("/Fields").isArray()) return false;
  qpdf::TreeGuard guard(kMaxWalk);
  ObjectSet dropped;
  auto kept = pruned_fields(acroform.getKey("/Fields"), widgets, guard, 0, dropped);
  if (!kept) return false;
  acroform.replaceKey("/Fields", *kept);
  // A field left in the calculation order would still be written, with its value.
  QPDFObjectHandle order = acroform.getKey("/CO");
  if (!order.isArray()) return true;
  auto kept_order = QPDFObjectHandle::newArray();
  for (auto& field : order.aitems())
    if (!listed(field, dropped)) kept_order.appendItem(field);
  acroform.replaceKey("/CO", kept_order);
  return true;
}

void drop_xfa(QPDF& pdf, bool fields_dropped, const WordSet& redacted,
              std::vector<std::string>& removed) {
  QPDFObjectHandle acroform = pdf.getRoot().getKey("/AcroForm");
  if (!acroform.isDictionary() || !acroform.hasKey("/XFA")) return;
  QPDFObjectHandle xfa = acroform.getKey("/XFA");
  bool holds = fields_dropped;
  if (xfa.isStream()) {
    holds = holds || stream_holds_any(xfa, redacted);
  } else if (xfa.isArray()) {
    for (auto& packet : xfa.aitems())
      holds = holds || (packet.isStream() && stream_holds_any(packet, redacted));
  }
  if (!holds) return;
  // Without its XFA the form is read from its fields, which no longer hold what was redacted.
  acroform.removeKey("/XFA");
  pdf.getRoot().removeKey("/NeedsRendering");
  removed.push_back("The form's XFA data was removed, as it repeated redacted values.");
}

void drop_scripts(QPDF& pdf, const WordSet& redacted, std::vector<std::string>& removed) {
  if (redacted.empty()) return;
  ScriptSweep sweep(redacted);
  QPDFObjectHandle catalog = pdf.getRoot();
  QPDFObjectHandle names = catalog.getKey("/Names");
  QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/JavaScript") : names;
  if (tree.isDictionary() &&
      qpdf::filter_tree_entries(
          tree, qpdf::TreeKind::Name, kMaxWalk,
          [&](QPDFObjectHandle, QPDFObjectHandle action) -> std::optional<QPDFObjectHandle> {
            if (sweep.counted_holds(action)) return std::nullopt;
            return action;
          }))
    names.removeKey("/JavaScript");
  sweep.action_key(catalog, "/OpenAction");
  sweep.additional_actions(catalog);
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle dict = page.getObjectHandle();
    sweep.additional_actions(dict);
    QPDFObjectHandle annots = dict.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (auto& annot : annots.aitems()) {
      if (!annot.isDictionary()) continue;
      sweep.action_key(annot, "/A");
      sweep.additional_actions(annot);
    }
  }
  QPDFObjectHandle acroform = catalog.getKey("/AcroForm");
  QPDFObjectHandle fields = acroform.isDictionary() ? acroform.getKey("/Fields") : acroform;
  if (fields.isArray()) {
    qpdf::TreeGuard guard(kMaxWalk);
    std::function<void(QPDFObjectHandle, int)> walk = [&](QPDFObjectHandle kids, int depth) {
      for (auto& field : kids.aitems()) {
        if (!field.isDictionary() || !guard.enter(field, depth)) continue;
        sweep.additional_actions(field);
        if (field.getKey("/Kids").isArray()) walk(field.getKey("/Kids"), depth + 1);
      }
    };
    walk(fields, 0);
  }
  if (sweep.count() == 1) {
    removed.push_back("A script that held redacted words was removed.");
  } else if (sweep.count() > 1) {
    removed.push_back(std::to_string(sweep.count()) +
                      " scripts that held redacted words were removed.");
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
