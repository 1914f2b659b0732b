/*
 * Cuts the structure tree in two passes. The first walks the elements depth first from the root,
 * handing each its inherited page, shortens /K in place and collects the object numbers of the
 * elements it removes. The second filters the parent tree and the ID tree against that collection,
 * so it can only run once the walk is complete. If the walk leaves the root nothing, the tree goes
 * whole and the second pass is skipped.
 */
#include "pdfedit/redact/kept_structure.hpp"

#include <qpdf/QPDF.hh>

#include <vector>

#include "pdfedit/qpdf/trees.hpp"

namespace pdfedit::redact {

namespace {

constexpr int kMaxDepth = 64;

// Matching is by object number, so a direct object or a null never counts as listed.
bool listed(QPDFObjectHandle object, const ObjectSet& set) {
  return object.isIndirect() && set.count(object.getObjGen()) > 0;
}

// Counts the holder's direct kids only; a kid that merely lost kids of its own still counts as
// kept.
enum class Left { all, some, none };

class Pruner {
 public:
  // Both sets are held by reference and must outlive the pruner.
  Pruner(const ObjectSet& pages, const ObjectSet& annotations)
      : pages_(pages), annotations_(annotations), guard_(kMaxDepth) {}

  // Prunes the kids of `holder` (an element, or the tree's root) in place.
  Left prune_kids(QPDFObjectHandle holder, QPDFObjectHandle page, int depth) {
    QPDFObjectHandle kids = holder.getKey("/K");
    std::vector<QPDFObjectHandle> items;
    if (kids.isArray()) {
      items = kids.getArrayAsVector();
    } else if (!kids.isNull()) {
      items.push_back(kids);
    }
    // An element that had no kids to begin with goes only if its page was redacted. The root
    // starts with a null page, so an empty tree stays.
    if (items.empty()) return on_redacted(page) ? Left::none : Left::all;
    std::vector<QPDFObjectHandle> kept;
    bool lost = false;
    for (auto& item : items) {
      if (keep(item, page, depth)) {
        kept.push_back(item);
      } else {
        lost = true;
      }
    }
    if (!lost) return Left::all;
    // The holder is left unedited here, as its caller removes it whole.
    if (kept.empty()) return Left::none;
    if (kids.isArray()) {
      holder.replaceKey("/K", QPDFObjectHandle::newArray(kept));
    } else {
      holder.replaceKey("/K", kept.front());
    }
    // What stands for the whole element may read the words of the part that went.
    for (const char* key : {"/ActualText", "/Alt", "/E"}) holder.removeKey(key);
    return Left::some;
  }

  const ObjectSet& dropped() const { return dropped_; }

 private:
  bool on_redacted(QPDFObjectHandle page) const { return listed(page, pages_); }

  static QPDFObjectHandle page_of(QPDFObjectHandle dict, QPDFObjectHandle inherited) {
    QPDFObjectHandle own = dict.getKey("/Pg");
    return own.isIndirect() ? own : inherited;
  }

  // A bare integer belongs to the inherited page: with page 4 0 redacted, an element with /Pg 4 0
  // R and /K [0 1] loses both kids, comes back as none and is dropped itself.
  bool keep(QPDFObjectHandle item, QPDFObjectHandle page, int depth) {
    if (item.isInteger()) return !on_redacted(page);
    if (!item.isDictionary()) return true;
    QPDFObjectHandle type = item.getKey("/Type");
    if (type.isNameAndEquals("/MCR")) return !on_redacted(page_of(item, page));
    if (type.isNameAndEquals("/OBJR"))
      return !on_redacted(page_of(item, page)) && !listed(item.getKey("/Obj"), annotations_);
    // An element met a second time, or too deep, stays as it is.
    if (!guard_.enter(item, depth)) return true;
    if (prune_kids(item, page_of(item, page), depth + 1) != Left::none) return true;
    // Only an indirect element can be recognised later from the other trees, so a direct one needs
    // no record.
    if (item.isIndirect()) dropped_.insert(item.getObjGen());
    return false;
  }

  const ObjectSet& pages_;
  const ObjectSet& annotations_;
  qpdf::TreeGuard guard_;
  ObjectSet dropped_;
};

// A parent-tree value is an element, or an array of the elements that own each marked-content
// id of one page.
std::optional<QPDFObjectHandle> kept_parent(QPDFObjectHandle value, const ObjectSet& dropped) {
  if (listed(value, dropped)) return std::nullopt;
  if (value.isArray()) {
    // The position in the array is the marked-content id, so a dropped owner becomes null instead
    // of being erased: if 11 0 goes, [10 0 R 11 0 R 12 0 R] becomes [10 0 R null 12 0 R].
    for (int i = 0; i < value.getArrayNItems(); ++i)
      if (listed(value.getArrayItem(i), dropped))
        value.setArrayItem(i, QPDFObjectHandle::newNull());
  }
  return value;
}

void drop_tree(QPDFObjectHandle catalog) {
  catalog.removeKey("/StructTreeRoot");
  catalog.removeKey("/MarkInfo");
}

}  // namespace

void note_structure_keys(QPDFObjectHandle page, std::set<long long>& keys) {
  if (page.getKey("/StructParents").isInteger())
    keys.insert(page.getKey("/StructParents").getIntValue());
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (!annots.isArray()) return;
  for (auto& annot : annots.aitems())
    if (annot.isDictionary() && annot.getKey("/StructParent").isInteger())
      keys.insert(annot.getKey("/StructParent").getIntValue());
}

void prune_structure(QPDF& pdf, const ObjectSet& redacted_pages, const std::set<long long>& keys,
                     const ObjectSet& dropped_annotations,
                     const std::vector<QPDFObjectHandle>& kept_notes) {
  // Done ahead of the early returns, so the notes lose their key even when there is no tree or all
  // of it goes.
  for (QPDFObjectHandle note : kept_notes) note.removeKey("/StructParent");
  QPDFObjectHandle catalog = pdf.getRoot();
  QPDFObjectHandle root = catalog.getKey("/StructTreeRoot");
  if (!root.isDictionary()) return;
  Pruner pruner(redacted_pages, dropped_annotations);
  if (pruner.prune_kids(root, QPDFObjectHandle::newNull(), 0) == Left::none) {
    drop_tree(catalog);
    return;
  }
  const ObjectSet& dropped = pruner.dropped();
  QPDFObjectHandle parents = root.getKey("/ParentTree");
  if (parents.isDictionary()) {
    const bool empty = qpdf::filter_tree_entries(
        parents, qpdf::TreeKind::Number, kMaxDepth,
        [&](QPDFObjectHandle key, QPDFObjectHandle value) -> std::optional<QPDFObjectHandle> {
          // A noted key loses its entry whatever the value is; other entries are checked element
          // by element.
          if (key.isInteger() && keys.count(key.getIntValue())) return std::nullopt;
          return kept_parent(value, dropped);
        });
    if (empty) root.removeKey("/ParentTree");
  }
  QPDFObjectHandle ids = root.getKey("/IDTree");
  if (ids.isDictionary()) {
    const bool empty = qpdf::filter_tree_entries(
        ids, qpdf::TreeKind::Name, kMaxDepth,
        [&](QPDFObjectHandle, QPDFObjectHandle value) -> std::optional<QPDFObjectHandle> {
          if (listed(value, dropped)) return std::nullopt;
          return value;
        });
    if (empty) root.removeKey("/IDTree");
  }
}

}  // namespace pdfedit::redact
