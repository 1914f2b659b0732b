#include "pdfedit/save/prune.hpp"

#include <qpdf/QPDF.hh>

#include <functional>

#include "pdfedit/save/page_content.hpp"

namespace pdfedit::save {

namespace {

constexpr int kMaxWalk = 64;

using ObjectSet = std::set<QPDFObjGen>;

bool is_removed(QPDFObjectHandle object, const ObjectSet& removed) {
  return object.isIndirect() && removed.count(object.getObjGen()) > 0;
}

// The explicit destination an outline item, link or action leads to, if any.
QPDFObjectHandle destination_of(QPDFObjectHandle holder) {
  if (!holder.isDictionary()) return QPDFObjectHandle::newNull();
  if (holder.hasKey("/Dest")) return holder.getKey("/Dest");
  QPDFObjectHandle action = holder.getKey("/A");
  if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
    return action.getKey("/D");
  return QPDFObjectHandle::newNull();
}

bool leads_to_removed(QPDFObjectHandle dest, const ObjectSet& removed) {
  if (dest.isDictionary()) dest = dest.getKey("/D");  // a named destination's value
  return dest.isArray() && dest.getArrayNItems() > 0 && is_removed(dest.getArrayItem(0), removed);
}

void cut_outline(QPDFObjectHandle item, const ObjectSet& removed, ObjectSet& seen, int depth) {
  while (item.isDictionary() && depth < kMaxWalk) {
    if (item.isIndirect() && !seen.insert(item.getObjGen()).second) return;
    if (leads_to_removed(destination_of(item), removed)) {
      item.removeKey("/Dest");
      item.removeKey("/A");
    }
    cut_outline(item.getKey("/First"), removed, seen, depth + 1);
    item = item.getKey("/Next");
  }
}

void cut_name_tree(QPDFObjectHandle node, const ObjectSet& removed, ObjectSet& seen, int depth) {
  if (!node.isDictionary() || depth > kMaxWalk) return;
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
  QPDFObjectHandle names = node.getKey("/Names");
  if (names.isArray()) {
    auto kept = QPDFObjectHandle::newArray();
    bool changed = false;
    const int n = names.getArrayNItems();
    for (int i = 0; i + 1 < n; i += 2) {
      if (leads_to_removed(names.getArrayItem(i + 1), removed)) {
        changed = true;
        continue;
      }
      kept.appendItem(names.getArrayItem(i));
      kept.appendItem(names.getArrayItem(i + 1));
    }
    if (changed) node.replaceKey("/Names", kept);
  }
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (kids.isArray())
    for (auto& kid : kids.aitems()) cut_name_tree(kid, removed, seen, depth + 1);
}

void cut_annotations(QPDF& pdf, const std::vector<QPDFObjGen>& saved_pages,
                     const ObjectSet& removed) {
  std::set<QPDFObjGen> written(saved_pages.begin(), saved_pages.end());
  for (const auto& ref : saved_pages) {
    QPDFObjectHandle page = pdf.getObject(ref);
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    auto kept = QPDFObjectHandle::newArray();
    bool changed = false;
    for (auto& annot : annots.aitems()) {
      if (annot.isDictionary()) {
        if (annot.getKey("/Subtype").isNameAndEquals("/Link") &&
            leads_to_removed(destination_of(annot), removed)) {
          changed = true;
          continue;
        }
        QPDFObjectHandle owner = annot.getKey("/P");
        if (owner.isIndirect() && owner.getObjGen() != ref && !written.count(owner.getObjGen()))
          annot.replaceKey("/P", page);
      }
      kept.appendItem(annot);
    }
    if (changed) page.replaceKey("/Annots", kept);
  }
}

class StructurePruner {
 public:
  explicit StructurePruner(const ObjectSet& removed) : removed_(removed) {}

  void prune(QPDFObjectHandle root) {
    if (!root.isDictionary()) return;
    QPDFObjectHandle kids = root.getKey("/K");
    if (!kids.isNull()) {
      auto kept = prune_kids(kids, QPDFObjectHandle::newNull(), 0);
      if (!kept)
        root.removeKey("/K");
      else
        root.replaceKey("/K", *kept);
    }
    prune_number_tree(root.getKey("/ParentTree"), 0);
    prune_id_tree(root.getKey("/IDTree"), 0);
  }

 private:
  bool dropped(QPDFObjectHandle element) const {
    return element.isIndirect() && dropped_.count(element.getObjGen()) > 0;
  }

  // Kids in the form stored (one kid or an array); nothing when none is left.
  std::optional<QPDFObjectHandle> prune_kids(QPDFObjectHandle kids, QPDFObjectHandle page,
                                             int depth) {
    if (kids.isArray()) {
      auto kept = QPDFObjectHandle::newArray();
      for (auto& kid : kids.aitems())
        if (keep_kid(kid, page, depth)) kept.appendItem(kid);
      if (kept.getArrayNItems() == 0) return std::nullopt;
      return kept;
    }
    if (keep_kid(kids, page, depth)) return kids;
    return std::nullopt;
  }

  bool keep_kid(QPDFObjectHandle kid, QPDFObjectHandle page, int depth) {
    if (kid.isInteger()) return !is_removed(page, removed_);
    if (!kid.isDictionary()) return true;
    QPDFObjectHandle type = kid.getKey("/Type");
    if (type.isNameAndEquals("/MCR") || type.isNameAndEquals("/OBJR")) {
      QPDFObjectHandle own = kid.hasKey("/Pg") ? kid.getKey("/Pg") : page;
      return !is_removed(own, removed_);
    }
    return keep_element(kid, page, depth + 1);
  }

  bool keep_element(QPDFObjectHandle element, QPDFObjectHandle page, int depth) {
    if (element.isIndirect()) {
      if (dropped_.count(element.getObjGen())) return false;
      if (!seen_.insert(element.getObjGen()).second) return true;
    }
    if (depth > kMaxWalk) return true;
    QPDFObjectHandle own = element.hasKey("/Pg") ? element.getKey("/Pg") : page;
    bool keep;
    QPDFObjectHandle kids = element.getKey("/K");
    if (kids.isNull()) {
      keep = !is_removed(own, removed_);
    } else {
      auto kept = prune_kids(kids, own, depth);
      keep = kept.has_value();
      if (kept) element.replaceKey("/K", *kept);
    }
    if (keep && is_removed(own, removed_)) element.removeKey("/Pg");
    if (!keep && element.isIndirect()) dropped_.insert(element.getObjGen());
    return keep;
  }

  void prune_number_tree(QPDFObjectHandle node, int depth) {
    if (!node.isDictionary() || depth > kMaxWalk) return;
    QPDFObjectHandle nums = node.getKey("/Nums");
    if (nums.isArray()) {
      auto kept = QPDFObjectHandle::newArray();
      const int n = nums.getArrayNItems();
      for (int i = 0; i + 1 < n; i += 2) {
        QPDFObjectHandle value = nums.getArrayItem(i + 1);
        if (value.isArray() && !value.isIndirect()) {
          auto cleaned = QPDFObjectHandle::newArray();
          for (auto& item : value.aitems())
            cleaned.appendItem(dropped(item) ? QPDFObjectHandle::newNull() : item);
          value = cleaned;
        } else if (value.isArray()) {
          for (int k = 0; k < value.getArrayNItems(); ++k)
            if (dropped(value.getArrayItem(k))) value.setArrayItem(k, QPDFObjectHandle::newNull());
        } else if (dropped(value)) {
          continue;
        }
        kept.appendItem(nums.getArrayItem(i));
        kept.appendItem(value);
      }
      node.replaceKey("/Nums", kept);
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray())
      for (auto& kid : kids.aitems()) prune_number_tree(kid, depth + 1);
  }

  void prune_id_tree(QPDFObjectHandle node, int depth) {
    if (!node.isDictionary() || depth > kMaxWalk) return;
    QPDFObjectHandle names = node.getKey("/Names");
    if (names.isArray()) {
      auto kept = QPDFObjectHandle::newArray();
      const int n = names.getArrayNItems();
      for (int i = 0; i + 1 < n; i += 2) {
        if (dropped(names.getArrayItem(i + 1))) continue;
        kept.appendItem(names.getArrayItem(i));
        kept.appendItem(names.getArrayItem(i + 1));
      }
      node.replaceKey("/Names", kept);
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray())
      for (auto& kid : kids.aitems()) prune_id_tree(kid, depth + 1);
  }

  const ObjectSet& removed_;
  ObjectSet dropped_;
  ObjectSet seen_;
};

// Whatever still refers to a removed object: /P and /Pg entries go, anything else becomes null.
void null_remaining_references(QPDF& pdf, const ObjectSet& removed) {
  ObjectSet seen;
  std::vector<QPDFObjectHandle> work{pdf.getTrailer()};
  while (!work.empty()) {
    QPDFObjectHandle object = work.back();
    work.pop_back();
    if (object.isStream()) object = object.getDict();
    if (object.isDictionary()) {
      for (const auto& key : object.getKeys()) {
        QPDFObjectHandle value = object.getKey(key);
        if (is_removed(value, removed)) {
          if (key == "/P" || key == "/Pg")
            object.removeKey(key);
          else
            object.replaceKey(key, QPDFObjectHandle::newNull());
          continue;
        }
        if (value.isIndirect() && !seen.insert(value.getObjGen()).second) continue;
        if (value.isDictionary() || value.isArray() || value.isStream()) work.push_back(value);
      }
    } else if (object.isArray()) {
      const int n = object.getArrayNItems();
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle value = object.getArrayItem(i);
        if (is_removed(value, removed)) {
          object.setArrayItem(i, QPDFObjectHandle::newNull());
          continue;
        }
        if (value.isIndirect() && !seen.insert(value.getObjGen()).second) continue;
        if (value.isDictionary() || value.isArray() || value.isStream()) work.push_back(value);
      }
    }
  }
}

}  // namespace

bool field_has_kept_widget(QPDFObjectHandle field, const std::set<QPDFObjGen>& kept,
                           std::uint8_t depth) {
  if (field.isIndirect() && kept.count(field.getObjGen())) return true;
  if (depth == 0) return false;
  if (!field.isDictionary()) return false;
  QPDFObjectHandle kids = field.getKey("/Kids");
  if (!kids.isArray()) return false;
  for (auto& kid : kids.aitems())
    if (field_has_kept_widget(kid, kept, depth - 1)) return true;
  return false;
}

void set_acroform(QPDFObjectHandle catalog, QPDFObjectHandle acroform) {
  catalog.replaceKey("/AcroForm", acroform);
}

base::Status prune_fields_of_removed_pages(QPDF& pdf, const std::vector<QPDFObjGen>& saved_pages) {
  try {
    std::set<QPDFObjGen> kept;
    for (const auto& ref : saved_pages) {
      try {
        QPDFObjectHandle page = pdf.getObject(ref);
        if (!page.isDictionary()) continue;
        QPDFObjectHandle annots = page.getKey("/Annots");
        if (!annots.isArray()) continue;
        for (auto& annot : annots.aitems())
          if (annot.isIndirect()) kept.insert(annot.getObjGen());
      } catch (const std::exception&) {
      }
    }
    QPDFObjectHandle catalog = pdf.getRoot();
    if (!catalog.isDictionary() || !catalog.hasKey("/AcroForm")) return {};
    QPDFObjectHandle stored = catalog.getKey("/AcroForm");
    std::vector<QPDFObjectHandle> fields;
    if (stored.isDictionary()) {
      QPDFObjectHandle list = stored.getKey("/Fields");
      if (list.isArray())
        for (auto& field : list.aitems()) fields.push_back(field);
    }
    auto kept_fields = QPDFObjectHandle::newArray();
    bool left_out = false;
    for (auto& field : fields) {
      if (field_has_kept_widget(field, kept, 8))
        kept_fields.appendItem(field);
      else
        left_out = true;
    }
    if (!left_out) return {};
    if (stored.isIndirect()) {
      stored.replaceKey("/Fields", kept_fields);
    } else {
      auto copy = resolved_dictionary_or_empty(stored);
      copy.replaceKey("/Fields", kept_fields);
      QPDFObjectHandle root = pdf.getTrailer().getKey("/Root");
      if (!root.isIndirect()) throw std::runtime_error("The document catalog is missing.");
      set_acroform(root, copy);
    }
    return {};
  } catch (const std::exception& e) {
    return base::fail(e.what());
  }
}

void cut_references_to_removed_pages(QPDF& pdf, const std::vector<QPDFObjGen>& saved_pages,
                                     const std::set<QPDFObjGen>& removed) {
  if (removed.empty()) return;
  QPDFObjectHandle catalog = pdf.getRoot();
  ObjectSet seen;
  QPDFObjectHandle outlines = catalog.getKey("/Outlines");
  if (outlines.isDictionary()) cut_outline(outlines.getKey("/First"), removed, seen, 0);
  QPDFObjectHandle names = catalog.getKey("/Names");
  if (names.isDictionary()) cut_name_tree(names.getKey("/Dests"), removed, seen, 0);
  QPDFObjectHandle old_dests = catalog.getKey("/Dests");
  if (old_dests.isDictionary())
    for (const auto& key : old_dests.getKeys())
      if (leads_to_removed(old_dests.getKey(key), removed)) old_dests.removeKey(key);
  QPDFObjectHandle open = catalog.getKey("/OpenAction");
  // An array destination or a /GoTo action, whose /D is read the same way.
  if (leads_to_removed(open, removed)) catalog.removeKey("/OpenAction");
  cut_annotations(pdf, saved_pages, removed);
  StructurePruner(removed).prune(catalog.getKey("/StructTreeRoot"));
  null_remaining_references(pdf, removed);
}

}  // namespace pdfedit::save
