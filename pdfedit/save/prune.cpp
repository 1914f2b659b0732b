/*
 * Edits a qpdf document in memory so that what stays no longer leads to pages that were left out.
 * One entry point filters the form's field list by walking each field down to the widgets of saved
 * pages. The other works from a set of removed object numbers: it first collects the names that
 * stand for removed pages, then cuts outline items, destinations, links and structure elements
 * with the meaning of each still at hand, and last sweeps everything reachable from the trailer.
 * That order matters, because the sweep wipes the very references by which the earlier steps
 * recognise what to cut.
 */
#include "pdfedit/save/prune.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <functional>
#include <map>

#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/qpdf/trees.hpp"
#include "pdfedit/save/content_placement.hpp"

namespace pdfedit::save {

namespace {

// Depth limit for the outline, name and number trees and the structure tree; the form field search
// has its own, smaller one.
constexpr int kMaxWalk = 64;

using ObjectSet = std::set<QPDFObjGen>;

// Only indirect objects have a number to look up, so a direct object, null included, is not
// counted as removed.
bool is_removed(QPDFObjectHandle object, const ObjectSet& removed) {
  return object.isIndirect() && removed.count(object.getObjGen()) > 0;
}

// The explicit destination an outline item, link or action leads to, if any.
QPDFObjectHandle destination_of(QPDFObjectHandle holder) {
  // /Dest wins over /A when both are there. Null is a harmless answer: DeadEnds finds no removed
  // page in it.
  if (!holder.isDictionary()) return QPDFObjectHandle::newNull();
  if (holder.hasKey("/Dest")) return holder.getKey("/Dest");
  QPDFObjectHandle action = holder.getKey("/A");
  if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo"))
    return action.getKey("/D");
  return QPDFObjectHandle::newNull();
}

// Which destinations lead to a removed page: an explicit one by its page, a named one by what
// its name stood for before the cut.
class DeadEnds {
 public:
  // Names come from two places, the name tree with string keys and the catalog's older dictionary
  // with name keys. The slash is dropped from the latter, so "/Chap1" and the string "Chap1" are
  // one entry in the set, and a link may use either form.
  DeadEnds(QPDFObjectHandle catalog, const ObjectSet& removed) : removed_(removed) {
    QPDFObjectHandle names = catalog.getKey("/Names");
    if (names.isDictionary())
      qpdf::for_each_tree_entry(names.getKey("/Dests"), qpdf::TreeKind::Name, kMaxWalk,
                                [&](QPDFObjectHandle key, QPDFObjectHandle value) {
                                  if (key.isString() && leads_to_removed_page(value))
                                    dead_names_.insert(key.getStringValue());
                                });
    QPDFObjectHandle dests = catalog.getKey("/Dests");
    if (dests.isDictionary())
      for (const auto& key : dests.getKeys())
        if (leads_to_removed_page(dests.getKey(key))) dead_names_.insert(key.substr(1));
  }

  // A name or string is looked up in the set gathered at construction, not in the document, so the
  // answer stays the same after the destinations themselves have been cut.
  bool leads_to_removed(QPDFObjectHandle dest) const {
    if (dest.isDictionary()) dest = dest.getKey("/D");  // a /GoTo action or a destination's value
    if (dest.isName()) return dead_names_.count(dest.getName().substr(1)) > 0;
    if (dest.isString()) return dead_names_.count(dest.getStringValue()) > 0;
    return leads_to_removed_page(dest);
  }

 private:
  bool leads_to_removed_page(QPDFObjectHandle dest) const {
    if (dest.isDictionary()) dest = dest.getKey("/D");  // a named destination's value
    // An explicit destination is an array such as [page /XYZ 0 700 0], and only its first item
    // says where it leads. A plain page number there is a direct integer and does not match.
    return dest.isArray() && dest.getArrayNItems() > 0 &&
           is_removed(dest.getArrayItem(0), removed_);
  }

  // Held by reference: the caller's set must outlive this object.
  const ObjectSet& removed_;
  std::set<std::string> dead_names_;
};

// An item whose target was cut keeps its title and its place, as an edited outline would.
void cut_outline(QPDFObjectHandle outlines, const DeadEnds& dead) {
  qpdf::TreeGuard guard(kMaxWalk);
  std::function<void(QPDFObjectHandle, int)> cut_items = [&](QPDFObjectHandle item, int depth) {
    // Siblings are followed in the loop and only children recurse, so a long flat outline does not
    // deepen the stack. The guard also ends a /Next chain that runs back into itself.
    for (; item.isDictionary() && guard.enter(item, depth); item = item.getKey("/Next")) {
      if (dead.leads_to_removed(destination_of(item))) {
        // Both keys go, since only /Dest was looked at when it was present; an /A left behind
        // would otherwise take over as the target.
        item.removeKey("/Dest");
        item.removeKey("/A");
      }
      cut_items(item.getKey("/First"), depth + 1);
    }
  };
  cut_items(outlines.getKey("/First"), 0);
}

void cut_name_tree(QPDFObjectHandle catalog, const DeadEnds& dead) {
  QPDFObjectHandle names = catalog.getKey("/Names");
  if (!names.isDictionary() || !names.hasKey("/Dests")) return;
  const bool empty = qpdf::filter_tree_entries(
      names.getKey("/Dests"), qpdf::TreeKind::Name, kMaxWalk,
      [&](QPDFObjectHandle, QPDFObjectHandle value) -> std::optional<QPDFObjectHandle> {
        // Returning nothing drops the entry, returning the value keeps it.
        if (dead.leads_to_removed(value)) return std::nullopt;
        return value;
      });
  if (empty) names.removeKey("/Dests");
}

void cut_annotations(QPDF& pdf, const std::vector<QPDFObjGen>& saved_pages, const DeadEnds& dead) {
  std::set<QPDFObjGen> written(saved_pages.begin(), saved_pages.end());
  for (const auto& ref : saved_pages) {
    QPDFObjectHandle page = pdf.getObject(ref);
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    auto kept = QPDFObjectHandle::newArray();
    bool changed = false;
    for (auto& annot : annots.aitems()) {
      if (annot.isDictionary()) {
        // Only links are taken off the page. Another annotation with an action to a removed page
        // stays, and the final sweep makes the page reference in it null.
        if (annot.getKey("/Subtype").isNameAndEquals("/Link") &&
            dead.leads_to_removed(destination_of(annot))) {
          changed = true;
          continue;
        }
        QPDFObjectHandle owner = annot.getKey("/P");
        // A page saved under a new number still has annotations naming the old one: with 3 0 saved
        // as 40 0, /P 3 0 R becomes 40 0 R. This has to come before the sweep, which would simply
        // delete the /P.
        if (owner.isIndirect() && owner.getObjGen() != ref && !written.count(owner.getObjGen()))
          annot.replaceKey("/P", page);
      }
      kept.appendItem(annot);
    }
    // The filtered list is a new array set on this page alone, so an array shared with another
    // page is not altered, and a page that lost no link keeps the array it had.
    if (changed) page.replaceKey("/Annots", kept);
  }
}

// Prunes the structure tree from the kids upward and remembers each indirect element it drops. For
// one run only: the guard remembers the elements met, and a second walk would keep them
// unexamined.
class StructurePruner {
 public:
  explicit StructurePruner(const ObjectSet& removed) : removed_(removed) {}

  void prune(QPDFObjectHandle root) {
    if (!root.isDictionary()) return;
    QPDFObjectHandle kids = root.getKey("/K");
    if (!kids.isNull()) {
      // The kids go first because this walk fills dropped_, which both trees below are filtered
      // by. No page is inherited at the root, hence the null.
      auto kept = prune_kids(kids, QPDFObjectHandle::newNull(), 0);
      if (!kept)
        root.removeKey("/K");
      else
        root.replaceKey("/K", *kept);
    }
    if (root.hasKey("/ParentTree")) prune_parent_tree(root);
    if (root.hasKey("/IDTree")) prune_id_tree(root);
  }

 private:
  bool dropped(QPDFObjectHandle element) const {
    return element.isIndirect() && dropped_.count(element.getObjGen()) > 0;
  }

  // Kids in the form stored (one kid or an array); nothing when none is left.
  std::optional<QPDFObjectHandle> prune_kids(QPDFObjectHandle kids, QPDFObjectHandle page,
                                             int depth) {
    // An array is rebuilt with the kids that stay; one with no kids left, or none to begin with,
    // gives nothing, and the caller then drops the element or the root's /K.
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
    // An integer is a marked-content number on the page inherited from the elements above, so it
    // goes when that page does.
    if (kid.isInteger()) return !is_removed(page, removed_);
    if (!kid.isDictionary()) return true;
    QPDFObjectHandle type = kid.getKey("/Type");
    if (type.isNameAndEquals("/MCR") || type.isNameAndEquals("/OBJR")) {
      // A content or object reference may name its own page, which overrides the inherited one.
      QPDFObjectHandle own = kid.hasKey("/Pg") ? kid.getKey("/Pg") : page;
      return !is_removed(own, removed_);
    }
    return keep_element(kid, page, depth + 1);
  }

  bool keep_element(QPDFObjectHandle element, QPDFObjectHandle page, int depth) {
    // Asked before the guard: an element already dropped and met again through another parent must
    // be refused again, while the guard alone would have it kept.
    if (dropped(element)) return false;
    // Met before, or too deep to look at: kept as it is.
    if (!guard_.enter(element, depth)) return true;
    QPDFObjectHandle own = element.hasKey("/Pg") ? element.getKey("/Pg") : page;
    bool keep;
    QPDFObjectHandle kids = element.getKey("/K");
    // Without kids the element's page decides. With kids only they decide: a paragraph that starts
    // on a removed page and runs on to a saved one keeps its later part.
    if (kids.isNull()) {
      keep = !is_removed(own, removed_);
    } else {
      auto kept = prune_kids(kids, own, depth);
      keep = kept.has_value();
      if (kept) element.replaceKey("/K", *kept);
    }
    // The integer kids that relied on this /Pg are gone by now, so removing it leaves none without
    // a page.
    if (keep && is_removed(own, removed_)) element.removeKey("/Pg");
    // A direct element has no number by which the parent or ID tree could be matched against it.
    if (!keep && element.isIndirect()) dropped_.insert(element.getObjGen());
    return keep;
  }

  // /ParentTree: the elements of removed pages become null in their page's array, and an
  // entry that named a removed element alone goes.
  void prune_parent_tree(QPDFObjectHandle root) {
    QPDFObjectHandle tree = root.getKey("/ParentTree");
    const bool empty = qpdf::filter_tree_entries(
        tree, qpdf::TreeKind::Number, kMaxWalk,
        [&](QPDFObjectHandle, QPDFObjectHandle value) -> std::optional<QPDFObjectHandle> {
          if (!value.isArray()) {
            if (dropped(value)) return std::nullopt;
            return value;
          }
          // An indirect array is changed in place and keeps its object number; a direct one is
          // built anew and handed back to the tree.
          auto target = value.isIndirect() ? value : QPDFObjectHandle::newArray();
          const int n = value.getArrayNItems();
          for (int k = 0; k < n; ++k) {
            QPDFObjectHandle item = value.getArrayItem(k);
            // Null rather than removal, because marked-content numbers index this array: [A B C]
            // without B must be [A null C], or number 2 would no longer find C. The entry stays
            // even if each item becomes null.
            if (dropped(item)) item = QPDFObjectHandle::newNull();
            if (value.isIndirect())
              target.setArrayItem(k, item);
            else
              target.appendItem(item);
          }
          return target;
        });
    if (empty) root.removeKey("/ParentTree");
  }

  void prune_id_tree(QPDFObjectHandle root) {
    const bool empty = qpdf::filter_tree_entries(
        root.getKey("/IDTree"), qpdf::TreeKind::Name, kMaxWalk,
        [&](QPDFObjectHandle, QPDFObjectHandle value) -> std::optional<QPDFObjectHandle> {
          // An ID whose element was dropped goes with it; the walk over /K must have run already.
          if (dropped(value)) return std::nullopt;
          return value;
        });
    if (empty) root.removeKey("/IDTree");
  }

  const ObjectSet& removed_;
  ObjectSet dropped_;
  qpdf::TreeGuard guard_{kMaxWalk};
};

// Whatever still refers to a removed object: /P and /Pg entries go, anything else becomes null.
void null_remaining_references(QPDF& pdf, const ObjectSet& removed) {
  ObjectSet seen;
  // A work list instead of recursion, so deep nesting cannot exhaust the stack. It starts at the
  // trailer, and what cannot be reached from there is left alone.
  std::vector<QPDFObjectHandle> work{pdf.getTrailer()};
  while (!work.empty()) {
    QPDFObjectHandle object = work.back();
    work.pop_back();
    if (object.isStream()) object = object.getDict();
    if (object.isDictionary()) {
      for (const auto& key : object.getKeys()) {
        QPDFObjectHandle value = object.getKey(key);
        // Tested before anything is queued, so the sweep does not enter a removed object and
        // change things through it.
        if (is_removed(value, removed)) {
          if (key == "/P" || key == "/Pg")
            object.removeKey(key);
          else
            object.replaceKey(key, QPDFObjectHandle::newNull());
          continue;
        }
        // Each indirect object is queued once, which ends cycles such as a kid pointing back to
        // its parent. Direct values have no number and are simply followed.
        if (value.isIndirect() && !seen.insert(value.getObjGen()).second) continue;
        if (value.isDictionary() || value.isArray() || value.isStream()) work.push_back(value);
      }
    } else if (object.isArray()) {
      const int n = object.getArrayNItems();
      for (int i = 0; i < n; ++i) {
        QPDFObjectHandle value = object.getArrayItem(i);
        if (is_removed(value, removed)) {
          // Null holds the place, so the items after it keep their index.
          object.setArrayItem(i, QPDFObjectHandle::newNull());
          continue;
        }
        if (value.isIndirect() && !seen.insert(value.getObjGen()).second) continue;
        if (value.isDictionary() || value.isArray() || value.isStream()) work.push_back(value);
      }
    }
  }
}

// Whether fields lead down /Kids to a widget of a saved page. Fields of one form may share
// kids; a kid searched in vain with some levels left is not searched again with as few, so the
// whole form costs a few visits of each object however its fields share.
class WidgetSearch {
 public:
  explicit WidgetSearch(const ObjectSet& kept) : kept_(kept) {}

  bool reaches_kept_widget(QPDFObjectHandle field, int depth) {
    if (is_kept(field)) return true;
    const bool searched_all = qpdf::walk_tree(
        field, depth,
        [&](QPDFObjectHandle node, int level) {
          if (is_kept(node)) return qpdf::Step::Stop;
          // What counts is the levels left, depth - level. With depth 8, a node searched in vain
          // at level 3 had 5 left; met again at level 4 it has 4 and is skipped, but at level 1 it
          // has 7 and is entered, as the search may now reach further down.
          if (node.isIndirect())
            if (auto found = fruitless_.find(node.getObjGen());
                found != fruitless_.end() && found->second >= depth - level)
              return qpdf::Step::Skip;
          return qpdf::Step::Enter;
        },
        "/Kids",
        [&](QPDFObjectHandle node, int level) {
          if (!node.isIndirect()) return;
          // Starts at -1 so that a search with 0 levels left is still recorded; the largest number
          // seen is the one kept.
          int& left = fruitless_.try_emplace(node.getObjGen(), -1).first->second;
          left = std::max(left, depth - level);
        });
    return !searched_all;
  }

 private:
  bool is_kept(QPDFObjectHandle node) const {
    return node.isIndirect() && kept_.count(node.getObjGen()) > 0;
  }

  const ObjectSet& kept_;
  std::map<QPDFObjGen, int> fruitless_;  // levels that were left below a node searched in vain
};

}  // namespace

// Starts a fresh search on each call, so nothing learned about shared kids carries over to the
// next field.
bool field_has_kept_widget(QPDFObjectHandle field, const std::set<QPDFObjGen>& kept,
                           std::uint8_t depth) {
  return WidgetSearch(kept).reaches_kept_widget(field, depth);
}

void set_acroform(QPDFObjectHandle catalog, QPDFObjectHandle acroform) {
  catalog.replaceKey("/AcroForm", acroform);
}

base::Status prune_fields_of_removed_pages(QPDF& pdf, const std::vector<QPDFObjGen>& saved_pages) {
  try {
    QPDFObjectHandle catalog = pdf.getRoot();
    if (!catalog.isDictionary() || !catalog.hasKey("/AcroForm")) return {};
    std::set<QPDFObjGen> kept;
    for (const auto& ref : saved_pages) {
      // A page that cannot be read adds no widgets, and the others are still gathered.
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
    QPDFObjectHandle stored = catalog.getKey("/AcroForm");
    std::vector<QPDFObjectHandle> fields;
    if (stored.isDictionary()) {
      QPDFObjectHandle list = stored.getKey("/Fields");
      if (list.isArray())
        for (auto& field : list.aitems()) fields.push_back(field);
    }
    auto kept_fields = QPDFObjectHandle::newArray();
    bool left_out = false;
    // One search serves the whole list, so what it learns from one field spares work on the next.
    WidgetSearch search(kept);
    for (auto& field : fields) {
      if (search.reaches_kept_widget(field, 8))
        kept_fields.appendItem(field);
      else
        left_out = true;
    }
    // With no field to leave out, the form is not touched at all.
    if (!left_out) return {};
    // An indirect form is edited where it is. A direct one is copied, and the copy is put into the
    // catalog through the trailer's /Root.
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
    // Exceptions end here and come back as a failed status.
    return base::fail(qpdf::describe_failure(e));
  }
}

// Unlike the field pruning above, this catches nothing: an exception from qpdf reaches the caller,
// possibly with some of the cuts already made.
void cut_references_to_removed_pages(QPDF& pdf, const std::vector<QPDFObjGen>& saved_pages,
                                     const std::set<QPDFObjGen>& removed) {
  if (removed.empty()) return;
  QPDFObjectHandle catalog = pdf.getRoot();
  // Named destinations are read before any is cut, so that names of dead ends stay known.
  const DeadEnds dead(catalog, removed);
  QPDFObjectHandle outlines = catalog.getKey("/Outlines");
  if (outlines.isDictionary()) cut_outline(outlines, dead);
  cut_name_tree(catalog, dead);
  QPDFObjectHandle old_dests = catalog.getKey("/Dests");
  if (old_dests.isDictionary())
    for (const auto& key : old_dests.getKeys())
      if (dead.leads_to_removed(old_dests.getKey(key))) old_dests.removeKey(key);
  // An array destination or a /GoTo action, whose /D is read the same way.
  if (dead.leads_to_removed(catalog.getKey("/OpenAction"))) catalog.removeKey("/OpenAction");
  cut_annotations(pdf, saved_pages, dead);
  // Must come before the sweep, which deletes the /Pg entries that tell which elements belong to
  // removed pages.
  StructurePruner(removed).prune(catalog.getKey("/StructTreeRoot"));
  null_remaining_references(pdf, removed);
}

}  // namespace pdfedit::save
