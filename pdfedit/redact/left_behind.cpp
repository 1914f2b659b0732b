#include "pdfedit/redact/left_behind.hpp"

// [SECTION] Fields of dropped widgets
// [SECTION] Redacted words in the document's strings
// [SECTION] Named destinations
// [SECTION] Scripts that hold redacted words
// [SECTION] What the redaction drops and trims

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "pdfedit/qpdf/trees.hpp"

namespace pdfedit::redact {

namespace {

constexpr int kMaxWalk = 64;

// [SECTION] Fields of dropped widgets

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

// [SECTION] Redacted words in the document's strings

// Strings naming a place rather than saying something: their words run together.
bool names_an_address(const std::string& key) {
  return key == "/URI" || key == "/F" || key == "/UF" || key == "/DOS" || key == "/Mac" ||
         key == "/Unix" || key == "/Base";
}

// The string without the redacted phrases, or nothing when it holds none.
std::optional<QPDFObjectHandle> cleaned_string(const std::string& key, QPDFObjectHandle value,
                                               Redacted& redacted) {
  const std::string text = value.getUTF8Value();
  std::string now = redacted.replace(text);
  if (names_an_address(key) && redacted.address_holds(now)) now = "[redacted]";
  if (now == text) return std::nullopt;
  return QPDFObjectHandle::newUnicodeString(now);
}

// Every string of `object` and of the direct dictionaries and arrays it holds, however deep.
void replace_in_strings(QPDFObjectHandle object, Redacted& redacted, int depth) {
  if (depth > kMaxWalk) return;
  if (object.isDictionary()) {
    // A signature's bytes are no words, and changing them breaks nothing a redaction keeps.
    if (object.hasKey("/ByteRange")) return;
    for (const auto& key : object.getKeys()) {
      QPDFObjectHandle value = object.getKey(key);
      if (value.isString()) {
        if (auto now = cleaned_string(key, value, redacted)) object.replaceKey(key, *now);
      } else if (!value.isIndirect() && (value.isDictionary() || value.isArray())) {
        replace_in_strings(value, redacted, depth + 1);
      }
    }
  } else if (object.isArray()) {
    for (int i = 0; i < object.getArrayNItems(); ++i) {
      QPDFObjectHandle item = object.getArrayItem(i);
      if (item.isString()) {
        if (auto now = cleaned_string("", item, redacted)) object.setArrayItem(i, *now);
      } else if (!item.isIndirect() && (item.isDictionary() || item.isArray())) {
        replace_in_strings(item, redacted, depth + 1);
      }
    }
  }
}

std::string stream_text(QPDFObjectHandle stream) {
  auto data = stream.getStreamData(qpdf_dl_all);
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// The words of XML markup: its text and attribute values, not its element and attribute names,
// so "<xmp:Rating>" holds no "xmp".
std::string xml_words(const std::string& xml) {
  std::string out;
  bool in_tag = false;
  char quote = 0;
  for (char c : xml) {
    if (!in_tag) {
      if (c == '<') {
        in_tag = true;
        out += ' ';
      } else {
        out += c;
      }
    } else if (quote) {
      if (c == quote) {
        quote = 0;
        out += ' ';
      } else {
        out += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      in_tag = false;
      out += ' ';
    }
  }
  return out;
}

// [SECTION] Named destinations

// A name not yet in `taken`: `wanted`, or `wanted` with a number after it.
std::string free_name(const std::string& wanted, std::set<std::string>& taken) {
  std::string name = wanted;
  for (int n = 2; !taken.insert(name).second; ++n) name = wanted + " " + std::to_string(n);
  return name;
}

// Named destinations whose names hold a redacted word get names without it, and every link,
// bookmark and action that goes to them follows. The name tree is written anew, flat, as its
// keys must stay sorted.
void rename_destinations(QPDF& pdf, Redacted& redacted) {
  QPDFObjectHandle catalog = pdf.getRoot();
  std::map<std::string, std::string> renamed_strings;  // tree keys, as their bytes
  std::map<std::string, std::string> renamed_names;    // /Dests keys, with their slash
  QPDFObjectHandle names = catalog.getKey("/Names");
  QPDFObjectHandle tree = names.isDictionary() ? names.getKey("/Dests") : names;
  if (tree.isDictionary()) {
    std::vector<std::pair<std::string, QPDFObjectHandle>> entries;
    bool any = false;
    qpdf::for_each_tree_entry(tree, qpdf::TreeKind::Name, kMaxWalk,
                              [&](QPDFObjectHandle key, QPDFObjectHandle value) {
                                if (!key.isString()) return;
                                entries.emplace_back(key.getStringValue(), value);
                                any = any || redacted.holds(key.getUTF8Value());
                              });
    if (any) {
      std::set<std::string> taken;
      for (const auto& entry : entries)
        if (!redacted.holds(QPDFObjectHandle::newString(entry.first).getUTF8Value()))
          taken.insert(entry.first);
      std::map<std::string, QPDFObjectHandle> sorted;
      for (const auto& [key, value] : entries) {
        std::string now = key;
        const std::string text = QPDFObjectHandle::newString(key).getUTF8Value();
        if (redacted.holds(text)) {
          now = free_name(
              QPDFObjectHandle::newUnicodeString(redacted.replace(text)).getStringValue(), taken);
          renamed_strings.emplace(key, now);
        }
        sorted.emplace(now, value);
      }
      auto flat = QPDFObjectHandle::newArray();
      for (const auto& [key, value] : sorted) {
        flat.appendItem(QPDFObjectHandle::newString(key));
        flat.appendItem(value);
      }
      auto fresh = QPDFObjectHandle::newDictionary();
      fresh.replaceKey("/Names", flat);
      names.replaceKey("/Dests", pdf.makeIndirectObject(fresh));
    }
  }
  QPDFObjectHandle dests = catalog.getKey("/Dests");
  if (dests.isDictionary()) {
    std::set<std::string> taken;
    for (const auto& key : dests.getKeys())
      if (!redacted.holds(key.substr(1))) taken.insert(key);
    for (const auto& key : dests.getKeys()) {
      if (!redacted.holds(key.substr(1))) continue;
      const std::string now = free_name("/" + redacted.replace(key.substr(1)), taken);
      dests.replaceKey(now, dests.getKey(key));
      dests.removeKey(key);
      renamed_names.emplace(key, now);
    }
  }
  if (renamed_strings.empty() && renamed_names.empty()) return;
  auto follow = [&](QPDFObjectHandle holder, const char* key) {
    QPDFObjectHandle target = holder.getKey(key);
    if (target.isString()) {
      auto found = renamed_strings.find(target.getStringValue());
      if (found != renamed_strings.end())
        holder.replaceKey(key, QPDFObjectHandle::newString(found->second));
    } else if (target.isName()) {
      auto found = renamed_names.find(target.getName());
      if (found != renamed_names.end())
        holder.replaceKey(key, QPDFObjectHandle::newName(found->second));
    }
  };
  // Links and bookmarks name their destination in /Dest, go-to actions in /D; both may be direct
  // dictionaries inside another object, such as a link's action or a /Next chain.
  std::function<void(QPDFObjectHandle, int)> visit = [&](QPDFObjectHandle object, int depth) {
    if (depth > kMaxWalk) return;
    if (object.isArray()) {
      for (auto& item : object.aitems())
        if (!item.isIndirect()) visit(item, depth + 1);
      return;
    }
    if (!object.isDictionary()) return;
    follow(object, "/Dest");
    if (object.getKey("/S").isNameAndEquals("/GoTo")) follow(object, "/D");
    for (const auto& key : object.getKeys()) {
      QPDFObjectHandle value = object.getKey(key);
      if (!value.isIndirect() && (value.isDictionary() || value.isArray())) visit(value, depth + 1);
    }
  };
  for (QPDFObjectHandle object : pdf.getAllObjects())
    visit(object.isStream() ? object.getDict() : object, 0);
  visit(pdf.getTrailer(), 0);
}

// [SECTION] Scripts that hold redacted words

// A stream that cannot be decoded cannot be shown to be clean either.
bool stream_holds(QPDFObjectHandle stream, Redacted& redacted, bool xml = false) {
  try {
    const std::string text = stream_text(stream);
    return redacted.holds(xml ? xml_words(text) : text);
  } catch (const std::exception&) {
    return true;
  }
}

// Finds the JavaScript actions whose script, or the script of an action they chain to through
// /Next, holds a redacted word, and takes them out of their holders.
class ScriptSweep {
 public:
  explicit ScriptSweep(Redacted& redacted) : redacted_(redacted) {}

  bool holds(QPDFObjectHandle action) {
    qpdf::TreeGuard guard(kMaxWalk);
    address_ = false;
    return chain_holds(action, guard, 0);
  }

  void action_key(QPDFObjectHandle holder, const char* key) {
    QPDFObjectHandle action = holder.getKey(key);
    if (action.isDictionary() && holds(action)) {
      holder.removeKey(key);
      ++(address_ ? addresses_ : count_);
    }
  }

  int addresses() const { return addresses_; }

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
    if (found) ++(address_ ? addresses_ : count_);
    return found;
  }

 private:
  bool chain_holds(QPDFObjectHandle action, qpdf::TreeGuard& guard, int depth) {
    if (!action.isDictionary() || !guard.enter(action, depth)) return false;
    QPDFObjectHandle script = action.getKey("/JS");
    if (script.isString() && redacted_.holds(script.getUTF8Value())) return true;
    if (script.isString() && redacted_.holds(script.getStringValue())) return true;
    if (script.isStream() && stream_holds(script, redacted_)) return true;
    // A web address, or a file another action opens, names what it leads to.
    for (const char* key : {"/URI", "/F"}) {
      QPDFObjectHandle address = action.getKey(key);
      QPDFObjectHandle named = address.isDictionary() ? address.getKey("/F") : address;
      if (named.isString() && (redacted_.holds(named.getUTF8Value()) ||
                               redacted_.address_holds(named.getUTF8Value()))) {
        address_ = true;
        return true;
      }
    }
    QPDFObjectHandle next = action.getKey("/Next");
    if (next.isArray()) {
      for (auto& item : next.aitems())
        if (chain_holds(item, guard, depth + 1)) return true;
      return false;
    }
    return chain_holds(next, guard, depth + 1);
  }

  Redacted& redacted_;
  int count_ = 0;
  int addresses_ = 0;
  bool address_ = false;  // the last action found held the word in an address
};

}  // namespace

// [SECTION] What the redaction drops and trims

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

void drop_xfa(QPDF& pdf, bool fields_dropped, Redacted& redacted,
              std::vector<std::string>& removed) {
  QPDFObjectHandle acroform = pdf.getRoot().getKey("/AcroForm");
  if (!acroform.isDictionary() || !acroform.hasKey("/XFA")) return;
  QPDFObjectHandle xfa = acroform.getKey("/XFA");
  bool holds = fields_dropped;
  if (xfa.isStream()) {
    holds = holds || stream_holds(xfa, redacted, true);
  } else if (xfa.isArray()) {
    for (auto& packet : xfa.aitems())
      holds = holds || (packet.isStream() && stream_holds(packet, redacted, true));
  }
  if (!holds) return;
  // Without its XFA the form is read from its fields, which no longer hold what was redacted.
  acroform.removeKey("/XFA");
  pdf.getRoot().removeKey("/NeedsRendering");
  removed.push_back("The form's XFA data was removed, as it repeated redacted values.");
}

void drop_scripts(QPDF& pdf, Redacted& redacted, std::vector<std::string>& removed) {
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
  if (sweep.addresses() == 1) {
    removed.push_back("A link whose address held redacted words was removed.");
  } else if (sweep.addresses() > 1) {
    removed.push_back(std::to_string(sweep.addresses()) +
                      " links whose addresses held redacted words were removed.");
  }
  if (sweep.count() == 1) {
    removed.push_back("A script that held redacted words was removed.");
  } else if (sweep.count() > 1) {
    removed.push_back(std::to_string(sweep.count()) +
                      " scripts that held redacted words were removed.");
  }
}

void replace_in_direct_strings(QPDFObjectHandle object, Redacted& redacted) {
  replace_in_strings(object, redacted, 0);
}

void unlink_dropped(QPDFObjectHandle note, const ObjectSet& dropped) {
  for (const char* key : {"/IRT", "/Popup"})
    if (listed(note.getKey(key), dropped)) note.removeKey(key);
}

void note_shared_resources(QPDFObjectHandle page, ObjectSet& shared) {
  QPDFObjectHandle resources = page.getKey("/Resources");
  if (!resources.isDictionary()) return;
  if (resources.isIndirect()) shared.insert(resources.getObjGen());
  for (const auto& key : resources.getKeys()) {
    QPDFObjectHandle kind = resources.getKey(key);
    if (kind.isIndirect() && kind.isDictionary()) shared.insert(kind.getObjGen());
  }
}

namespace {

bool shares_resources(QPDFObjectHandle resources, const ObjectSet& shared) {
  if (resources.isIndirect() && shared.count(resources.getObjGen())) return true;
  for (const auto& key : resources.getKeys()) {
    QPDFObjectHandle kind = resources.getKey(key);
    if (kind.isIndirect() && shared.count(kind.getObjGen())) return true;
  }
  return false;
}

}  // namespace

void trim_resources_of_other_pages(QPDF& pdf, const ObjectSet& redacted_pages,
                                   const ObjectSet& shared) {
  if (shared.empty()) return;
  QPDFPageDocumentHelper pages(pdf);
  for (auto& page : pages.getAllPages()) {
    QPDFObjectHandle dict = page.getObjectHandle();
    if (redacted_pages.count(dict.getObjGen())) continue;
    QPDFObjectHandle resources = dict.getKey("/Resources");
    // Only a dictionary a redacted page used as well can name what that page drew.
    if (!resources.isDictionary() || !shares_resources(resources, shared)) continue;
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

void replace_copies(QPDF& pdf, Redacted& redacted, const FaceHolds& face_holds) {
  if (redacted.empty()) return;
  rename_destinations(pdf, redacted);
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (!dict.isDictionary()) continue;
    // Any object may carry an XMP packet of its own.
    QPDFObjectHandle metadata = dict.getKey("/Metadata");
    if (metadata.isStream() && stream_holds(metadata, redacted, true)) dict.removeKey("/Metadata");
    if (dict.getKey("/RC").isStream() && stream_holds(dict.getKey("/RC"), redacted, true))
      dict.removeKey("/RC");
    // A face that shows a phrase gives it back; the reader draws the annotation anew from what
    // is left of its text.
    if (dict.hasKey("/Rect") && dict.getKey("/AP").isDictionary() && face_holds(object))
      dict.removeKey("/AP");
    replace_in_strings(dict, redacted, 0);
  }
}

}  // namespace pdfedit::redact
