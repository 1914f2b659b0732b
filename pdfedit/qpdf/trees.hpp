#pragma once

// Walks down the trees of a PDF's object graph that hang together by /Kids: name trees (the
// named destinations, the structure tree's /IDTree), number trees (/PageLabels, the structure
// tree's /ParentTree), form fields and page-tree nodes.
//
// A name tree of two leaves, as a file holds it:
//
//   1 0 obj << /Kids [2 0 R 3 0 R] >>                                  the root: no /Limits
//   2 0 obj << /Limits [(a) (c)] /Names [(a) 7 0 R (c) 8 0 R] >>       a leaf: key, value, ...
//   3 0 obj << /Limits [(m) (m)] /Names [(m) 9 0 R] >>
//
// A number tree is the same with integer keys in /Nums. Each node below the root names, in
// /Limits, the first and the last key under it; a node with neither entries nor kids is broken.
//
// Files may list a node twice, under itself or under several parents. Every walk here enters an
// indirect node once, where it first meets it, and goes no deeper than its limit, so its cost
// follows the number of objects and not the number of paths through them.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdfedit::qpdf {

// The rule of every walk over the object graph: a node is entered at most once, and only when
// it lies no deeper than `max_depth` levels below where the walk began (depth 0).
class TreeGuard {
 public:
  explicit TreeGuard(int max_depth) : max_depth_(max_depth) {}
  bool enter(QPDFObjectHandle node, int depth);

 private:
  int max_depth_;
  std::set<QPDFObjGen> entered_;
};

// Nodes that walks on this thread have entered so far; tests read it to check that a walk's
// cost follows the number of objects.
std::uint64_t tree_nodes_entered();

enum class Step {
  Enter,  // go on to this node's kids
  Skip,   // leave its kids out
  Stop,   // end the whole walk
};

using NodeVisit = std::function<Step(QPDFObjectHandle node, int depth)>;

using NodeDone = std::function<void(QPDFObjectHandle node, int depth)>;

// Calls `visit` on `root` (depth 0) and on every dictionary below it through the `kids_key`
// arrays, each node before its kids, kids in order; `done`, when given, once the walk has come
// back from a node's kids (not for a node whose walk was stopped). False when `visit` stopped
// the walk.
bool walk_tree(QPDFObjectHandle root, int max_depth, const NodeVisit& visit,
               const std::string& kids_key = "/Kids", const NodeDone& done = {});

enum class TreeKind {
  Name,    // entries in /Names, string keys
  Number,  // entries in /Nums, integer keys
};

// Calls `visit(key, value)` on every entry of the tree, in walk order.
void for_each_tree_entry(
    QPDFObjectHandle root, TreeKind kind, int max_depth,
    const std::function<void(QPDFObjectHandle key, QPDFObjectHandle value)>& visit);

// What becomes of one entry: nothing drops it, a value keeps it with that value.
using EntryFilter =
    std::function<std::optional<QPDFObjectHandle>(QPDFObjectHandle key, QPDFObjectHandle value)>;

// Passes every entry through `filter`, removes the nodes left with neither entries nor kids,
// and sets /Limits on every node below the root to the first and last key under it. Nodes past
// the depth limit are kept as they are. True when the root itself is left empty: its holder
// should then drop the tree.
bool filter_tree_entries(QPDFObjectHandle root, TreeKind kind, int max_depth,
                         const EntryFilter& filter);

}  // namespace pdfedit::qpdf
