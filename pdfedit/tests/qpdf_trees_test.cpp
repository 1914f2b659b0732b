/*
 * Tests the walks over PDF trees, where a file may list one node many times or let a node list
 * itself. The first tests build small trees in an empty QPDF and call the filter and the walk
 * directly. The last one builds whole files, saves each without its second page and counts the
 * nodes entered on the way. That count is held against the number of objects in the file, so it
 * catches work that grows with the paths through a tree.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <string>
#include <vector>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/qpdf/trees.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::qpdf {
namespace {

QPDFObjectHandle parse(QPDF& pdf, const std::string& text) {
  return QPDFObjectHandle::parse(&pdf, text);
}

// Collects the keys in the order the walk meets them, so a comparison checks their order too.
std::vector<std::string> keys_of(QPDFObjectHandle root) {
  std::vector<std::string> keys;
  for_each_tree_entry(root, TreeKind::Name, 64, [&](QPDFObjectHandle key, QPDFObjectHandle) {
    keys.push_back(key.getStringValue());
  });
  return keys;
}

TEST(QpdfTrees, filtering_removes_emptied_nodes_and_sets_limits_from_what_is_left) {
  QPDF pdf;
  pdf.emptyPDF();
  // This leaf hangs directly from the root, the other one below a middle node. When the other
  // loses all its entries, the removal has to carry on upwards through the middle node.
  auto leaf_a =
      pdf.makeIndirectObject(parse(pdf, "<< /Limits [(a) (c)] /Names [(a) 1 (b) 2 (c) 3] >>"));
  auto leaf_m = pdf.makeIndirectObject(parse(pdf, "<< /Limits [(m) (n)] /Names [(m) 4 (n) 5] >>"));
  auto middle = pdf.makeIndirectObject(parse(pdf, "<< /Limits [(m) (n)] >>"));
  middle.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{leaf_m}));
  auto root = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  root.replaceKey("/Kids",
                  QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{leaf_a, middle}));

  // Makes a filter that takes out the named keys: nullopt removes an entry, a returned value stays
  // as the entry's value. The names are captured by copy, because the filter is used after this
  // call has ended.
  auto drop = [](std::vector<std::string> gone) {
    return [gone](QPDFObjectHandle key, QPDFObjectHandle value) -> std::optional<QPDFObjectHandle> {
      for (const auto& name : gone)
        if (key.getStringValue() == name) return std::nullopt;
      return value;
    };
  };
  // The result says whether the tree is now empty: false here, where b and c remain, and true
  // further down once they go too.
  EXPECT_FALSE(filter_tree_entries(root, TreeKind::Name, 64, drop({"a", "m", "n"})));
  EXPECT_EQ(keys_of(root), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(root.getKey("/Kids").getArrayNItems(), 1);  // the middle node lost its only leaf
  // The lower limit moves from a to b with the first key that is left.
  EXPECT_EQ(leaf_a.getKey("/Limits").unparse(), "[ (b) (c) ]");
  // The root of such a tree carries no /Limits, so filtering must not give it any.
  EXPECT_FALSE(root.hasKey("/Limits"));

  EXPECT_TRUE(filter_tree_entries(root, TreeKind::Name, 64, drop({"b", "c"})));
}

TEST(QpdfTrees, number_tree_limits_are_numbers_and_a_shared_kid_is_filtered_once) {
  QPDF pdf;
  pdf.emptyPDF();
  auto leaf = pdf.makeIndirectObject(parse(pdf, "<< /Limits [0 9] /Nums [0 (x) 4 (y) 9 (z)] >>"));
  auto root = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  root.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{leaf, leaf}));
  int calls = 0;
  filter_tree_entries(
      root, TreeKind::Number, 64,
      [&](QPDFObjectHandle key, QPDFObjectHandle value) -> std::optional<QPDFObjectHandle> {
        ++calls;
        if (key.getIntValue() == 0) return std::nullopt;
        return value;
      });
  // The leaf holds three entries and is listed twice; six calls would mean that it was filtered
  // once for each listing.
  EXPECT_EQ(calls, 3);
  // With key 0 gone, the limits are the remaining first and last keys, written as integers and not
  // as strings.
  EXPECT_EQ(leaf.getKey("/Limits").unparse(), "[ 4 9 ]");
}

TEST(QpdfTrees, a_walk_enters_each_node_once_and_stops_at_its_depth) {
  QPDF pdf;
  pdf.emptyPDF();
  // A chain of 12 nodes, each listing the next twice and itself once.
  std::vector<QPDFObjectHandle> chain;
  // Each node holds its own position in the chain, which is also its distance from the start, so
  // the visitor can check the depth it is given.
  for (int i = 0; i < 12; ++i)
    chain.push_back(pdf.makeIndirectObject(parse(pdf, "<< /N " + std::to_string(i) + " >>")));
  // Followed blindly, the double listing would double the visits at each level and the node's
  // listing of itself would never end. The last node gets no /Kids.
  for (int i = 0; i + 1 < 12; ++i)
    chain[i].replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                     chain[i + 1], chain[i], chain[i + 1]}));
  std::vector<long long> seen;
  ASSERT_GE(chain.size(), 1u);
  // The depth limit is inclusive and the start has depth 0, so six nodes are entered and the one
  // at depth 6 is not, though the chain goes on to 11.
  walk_tree(chain[0], 5, [&](QPDFObjectHandle node, int depth) {
    EXPECT_EQ(node.getKey("/N").getIntValue(), depth);
    seen.push_back(depth);
    return Step::Enter;
  });
  EXPECT_EQ(seen, (std::vector<long long>{0, 1, 2, 3, 4, 5}));

  int visits = 0;
  // Stop ends the whole walk and makes it return false. Nodes 0, 1, 2 and 3 are visited, the last
  // of them being the one that stops it.
  EXPECT_FALSE(walk_tree(chain[0], 64, [&](QPDFObjectHandle node, int) {
    ++visits;
    return node.getKey("/N").getIntValue() == 3 ? Step::Stop : Step::Enter;
  }));
  EXPECT_EQ(visits, 4);
}

// Saves `source` without its second page and gives how many nodes the save's walks entered.
std::uint64_t nodes_entered_saving_first_page(const base::SharedBytes& source) {
  // The counter keeps running from one save to the next, so only the difference belongs to this
  // save.
  const std::uint64_t before = tree_nodes_entered();
  // Only the first page is listed, which drops the second. The files below tie their trees to that
  // second page, so the save has to deal with them.
  auto saved = save_edited_pdf(source, {{FilePage{0}, 1, 0}}, {}, {});
  EXPECT_TRUE(saved.ok()) << saved.error();
  if (saved.ok()) {
    EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  }
  return tree_nodes_entered() - before;
}

TEST(QpdfTrees, saves_of_files_that_list_a_node_many_times_visit_each_object_a_few_times) {
  // A form field that lists itself ten times in /Kids, beside its own widget on page 2.
  {
    auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(2)));
    auto page = pdf->getAllPages()[1];
    // Field and widget are one dictionary, so the form's /Fields, the page's /Annots and the
    // field's own /Kids all name the same object.
    auto field = pdf->makeIndirectObject(
        parse(*pdf, "<< /FT /Tx /T (loop) /Type /Annot /Subtype /Widget /Rect [0 0 9 9] >>"));
    auto kids = QPDFObjectHandle::newArray();
    for (int i = 0; i < 10; ++i) kids.appendItem(field);
    field.replaceKey("/Kids", kids);
    field.replaceKey("/P", page);
    page.replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{field}));
    auto form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{field}));
    pdf->getRoot().replaceKey("/AcroForm", form);
    // Counted once everything is made, so the bound follows the objects and not the listings.
    // Following the ten listings anew at each level would enter 10, then 100, then 1,000 nodes.
    const auto objects = pdf->getObjectCount();
    auto source = base::share(testing::write_test_pdf(*pdf));
    EXPECT_LE(nodes_entered_saving_first_page(source), 4 * objects);
  }
  // Two hundred fields that all list one node, which lists fifty widgets of page 2.
  {
    auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(2)));
    auto widgets = QPDFObjectHandle::newArray();
    for (int i = 0; i < 50; ++i)
      widgets.appendItem(pdf->makeIndirectObject(
          parse(*pdf, "<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] >>")));
    QPDFObjectHandle page = pdf->getAllPages()[1];
    page.replaceKey("/Annots", widgets);
    auto shared = pdf->makeIndirectObject(parse(*pdf, "<< /T (shared) >>"));
    shared.replaceKey("/Kids", widgets);
    auto fields = QPDFObjectHandle::newArray();
    // Going through the shared node again for each field would enter 200 times 50, or 10,000
    // widgets. The 251 objects made here allow only about a thousand entries.
    for (int i = 0; i < 200; ++i) {
      auto field = pdf->makeIndirectObject(parse(*pdf, "<< /FT /Tx >>"));
      field.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{shared}));
      fields.appendItem(field);
    }
    auto form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", fields);
    pdf->getRoot().replaceKey("/AcroForm", form);
    const auto objects = pdf->getObjectCount();
    auto source = base::share(testing::write_test_pdf(*pdf));
    EXPECT_LE(nodes_entered_saving_first_page(source), 4 * objects);
  }
  // A structure tree, parent tree and ID tree whose every level lists the level below twice,
  // thirty levels down to an element of page 2.
  {
    auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(2)));
    auto gone = pdf->getAllPages()[1];
    // The element belongs to the dropped page through /Pg. It is the target of all three trees,
    // and its /ID is the key under which the ID tree lists it.
    auto element = pdf->makeIndirectObject(parse(*pdf, "<< /S /P /K 0 /ID (e) >>"));
    element.replaceKey("/Pg", gone);
    auto number_leaf = pdf->makeIndirectObject(parse(*pdf, "<< /Limits [0 0] >>"));
    number_leaf.replaceKey("/Nums", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                        QPDFObjectHandle::newInteger(0), element}));
    auto name_leaf = pdf->makeIndirectObject(parse(*pdf, "<< /Limits [(e) (e)] >>"));
    name_leaf.replaceKey("/Names", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                       QPDFObjectHandle::newString("e"), element}));
    // Puts a node above `below` that lists it twice under the given key. The third argument is any
    // further dictionary text: limits for the number and name trees, the element type for the
    // structure tree.
    auto twice = [&](QPDFObjectHandle below, const char* key, const char* limits) {
      auto node = pdf->makeIndirectObject(parse(*pdf, std::string("<< ") + limits + " >>"));
      node.replaceKey(key, QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{below, below}));
      return node;
    };
    QPDFObjectHandle k = element, numbers = number_leaf, names = name_leaf;
    // Thirty doublings give 2 to the power of 30, over a billion, paths to one leaf, while each
    // tree gains only thirty nodes. A walk that does not remember where it has been would not
    // finish in reasonable time.
    for (int level = 0; level < 30; ++level) {
      k = twice(k, "/K", "/S /Div");
      // The node made last, at level 29, becomes the root of its tree and therefore gets no
      // /Limits.
      numbers = twice(numbers, "/Kids", level + 1 < 30 ? "/Limits [0 0]" : "");
      names = twice(names, "/Kids", level + 1 < 30 ? "/Limits [(e) (e)]" : "");
    }
    auto root = pdf->makeIndirectObject(parse(*pdf, "<< /Type /StructTreeRoot >>"));
    root.replaceKey("/K", k);
    root.replaceKey("/ParentTree", numbers);
    root.replaceKey("/IDTree", names);
    pdf->getRoot().replaceKey("/StructTreeRoot", root);
    const auto objects = pdf->getObjectCount();
    auto source = base::share(testing::write_test_pdf(*pdf));
    EXPECT_LE(nodes_entered_saving_first_page(source), 4 * objects);
  }
}

}  // namespace
}  // namespace pdfedit::qpdf
