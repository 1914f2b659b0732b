/*
 * Two recursive walks go down a tree of dictionaries, one to look and one to filter. Both ask a
 * TreeGuard before entering a node, so a cycle or a shared indirect node ends in a refusal rather
 * than a second visit. The looking walk passes over a refused node and carries on. The filtering
 * walk works from the leaves up: each node filters its entries, then its kids, and returns a Span
 * from which its parent decides whether to keep it and how far its own /Limits reach.
 */
#include "pdfedit/qpdf/trees.hpp"

#include <map>
#include <utility>

namespace pdfedit::qpdf {

namespace {

// Only ever grows, so the cost of one walk is the difference between two readings on the same
// thread.
thread_local std::uint64_t nodes_entered = 0;

const char* entries_key(TreeKind kind) { return kind == TreeKind::Name ? "/Names" : "/Nums"; }

bool usable_key(TreeKind kind, QPDFObjectHandle key) {
  return kind == TreeKind::Name ? key.isString() : key.isInteger();
}

// Both keys must have passed usable_key. Strings compare by their raw bytes, not as decoded text.
bool key_less(TreeKind kind, QPDFObjectHandle a, QPDFObjectHandle b) {
  if (kind == TreeKind::Number) return a.getIntValue() < b.getIntValue();
  return a.getStringValue() < b.getStringValue();
}

bool walk_below(QPDFObjectHandle node, int depth, TreeGuard& guard, const NodeVisit& visit,
                const std::string& kids_key, const NodeDone& done) {
  // A refused node returns true, since false would end the walk for its siblings too.
  if (!node.isDictionary() || !guard.enter(node, depth)) return true;
  const Step step = visit(node, depth);
  if (step == Step::Stop) return false;
  if (step == Step::Enter) {
    // The kids are read after the visit, so a change the visitor makes to them is followed.
    QPDFObjectHandle kids = node.getKey(kids_key);
    if (kids.isArray())
      for (auto& kid : kids.aitems())
        if (!walk_below(kid, depth + 1, guard, visit, kids_key, done)) return false;
  }
  if (done) done(node, depth);
  return true;
}

// What a node holds once filtered: whether it is empty and the keys it spans. `known` is false
// for a node the walk did not enter (past the limit, or one it is still inside).
struct Span {
  bool known = true;
  bool empty = false;
  std::optional<std::pair<QPDFObjectHandle, QPDFObjectHandle>> limits;
};

class EntryPruner {
 public:
  EntryPruner(TreeKind kind, int max_depth, const EntryFilter& filter)
      : kind_(kind), guard_(max_depth), filter_(filter) {}

  Span prune(QPDFObjectHandle node, int depth) {
    if (!node.isDictionary()) return {true, true, std::nullopt};
    if (!guard_.enter(node, depth)) {
      // A node already finished under another parent answers with its stored Span, so both parents
      // drop it if it is empty. One without a stored Span is too deep or still being walked, and
      // its parent keeps it.
      if (node.isIndirect())
        if (auto found = done_.find(node.getObjGen()); found != done_.end()) return found->second;
      return {false, false, std::nullopt};
    }
    Span span;
    bool limits_known = true;
    const bool has_entries = prune_entries(node, span);
    bool has_kids = false;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) {
      auto kept = QPDFObjectHandle::newArray();
      bool changed = false;
      for (auto& kid : kids.aitems()) {
        Span below = prune(kid, depth + 1);
        if (below.known && below.empty) {
          changed = true;
          continue;
        }
        kept.appendItem(kid);
        if (!below.known)
          limits_known = false;
        else if (below.limits)
          widen(span, below.limits->first, below.limits->second);
      }
      if (changed) node.replaceKey("/Kids", kept);
      has_kids = kept.getArrayNItems() > 0;
    }
    span.empty = !has_entries && !has_kids;
    // With a kid of unknown span the old /Limits stay, as the computed ones could be too narrow. A
    // root gets /Limits only if it already had them.
    if (limits_known && span.limits && (depth > 0 || node.hasKey("/Limits")))
      node.replaceKey("/Limits", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                     span.limits->first, span.limits->second}));
    // Stored only after the kids are done, which is how a node met inside itself is told from a
    // finished one.
    if (node.isIndirect()) done_[node.getObjGen()] = span;
    return span;
  }

 private:
  void widen(Span& span, QPDFObjectHandle low, QPDFObjectHandle high) {
    if (!span.limits) {
      span.limits = {low, high};
      return;
    }
    // Takes the smallest and largest key, so entries out of order are still covered: (a)-(c)
    // widened by (m)-(m) gives (a)-(m).
    if (key_less(kind_, low, span.limits->first)) span.limits->first = low;
    if (key_less(kind_, span.limits->second, high)) span.limits->second = high;
  }

  // Filters the node's own entries; true when some are left.
  bool prune_entries(QPDFObjectHandle node, Span& span) {
    QPDFObjectHandle entries = node.getKey(entries_key(kind_));
    if (!entries.isArray()) return false;
    const int n = entries.getArrayNItems();
    auto kept = QPDFObjectHandle::newArray();
    // An odd count means a last key without a value: of 5 items the loop takes pairs 0 and 2, and
    // the rewritten array loses item 4.
    bool changed = n % 2 != 0;
    for (int i = 0; i + 1 < n; i += 2) {
      QPDFObjectHandle key = entries.getArrayItem(i);
      QPDFObjectHandle value = entries.getArrayItem(i + 1);
      auto result = filter_(key, value);
      if (!result) {
        changed = true;
        continue;
      }
      if (!result->isSameObjectAs(value)) changed = true;
      kept.appendItem(key);
      kept.appendItem(*result);
      // A key of the wrong type stays with its value but has no say in /Limits.
      if (usable_key(kind_, key)) widen(span, key, key);
    }
    if (changed) node.replaceKey(entries_key(kind_), kept);
    return kept.getArrayNItems() > 0;
  }

  TreeKind kind_;
  TreeGuard guard_;
  const EntryFilter& filter_;
  std::map<QPDFObjGen, Span> done_;
};

}  // namespace

bool TreeGuard::enter(QPDFObjectHandle node, int depth) {
  // Depth is tested before the node is recorded, so one refused as too deep can still be entered
  // by a shorter path.
  if (depth > max_depth_) return false;
  if (node.isIndirect() && !entered_.insert(node.getObjGen()).second) return false;
  ++nodes_entered;
  return true;
}

std::uint64_t tree_nodes_entered() { return nodes_entered; }

bool walk_tree(QPDFObjectHandle root, int max_depth, const NodeVisit& visit,
               const std::string& kids_key, const NodeDone& done) {
  TreeGuard guard(max_depth);
  return walk_below(root, 0, guard, visit, kids_key, done);
}

void for_each_tree_entry(
    QPDFObjectHandle root, TreeKind kind, int max_depth,
    const std::function<void(QPDFObjectHandle key, QPDFObjectHandle value)>& visit) {
  walk_tree(root, max_depth, [&](QPDFObjectHandle node, int) {
    QPDFObjectHandle entries = node.getKey(entries_key(kind));
    if (entries.isArray()) {
      const int n = entries.getArrayNItems();
      for (int i = 0; i + 1 < n; i += 2)
        visit(entries.getArrayItem(i), entries.getArrayItem(i + 1));
    }
    return Step::Enter;
  });
}

bool filter_tree_entries(QPDFObjectHandle root, TreeKind kind, int max_depth,
                         const EntryFilter& filter) {
  Span span = EntryPruner(kind, max_depth, filter).prune(root, 0);
  return span.known && span.empty;
}

}  // namespace pdfedit::qpdf
