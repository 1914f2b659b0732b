/*
 * Checks the page attributes that a save works from: rotation, page box, which pages a scope picks
 * and the rectangle a crop leaves. The tests of stored attributes use page_with to place raw keys
 * on a page or on the tree root, then ask by object id, so they show when the page's own value
 * wins and when the parent chain is followed. The scope and crop tests are plain arithmetic and
 * need no PDF.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdfedit/model/page_tree_depth.hpp"
#include "pdfedit/save/page_attributes.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

namespace pdfedit::save {
namespace {

// One page whose dictionary gets `page_keys` and whose parent (the root) gets `root_keys`.
std::shared_ptr<QPDF> page_with(const std::string& page_keys, const std::string& root_keys = "") {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
  auto page = pdf->getAllPages().at(0);
  // The built page has its own /MediaBox. Without this, no case could show what happens when a box
  // is missing.
  page.removeKey("/MediaBox");
  auto extra = QPDFObjectHandle::parse("<< " + page_keys + " >>");
  for (const auto& key : extra.getKeys()) page.replaceKey(key, extra.getKey(key));
  auto root = pdf->getRoot().getKey("/Pages");
  auto up = QPDFObjectHandle::parse("<< " + root_keys + " >>");
  for (const auto& key : up.getKeys()) root.replaceKey(key, up.getKey(key));
  return pdf;
}

QPDFObjGen first_page(QPDF& pdf) { return pdf.getAllPages().at(0).getObjGen(); }

TEST(SavePageAttributes, rotation_from_page_or_ancestors) {
  struct Case {
    std::string page, root;
    std::uint16_t expected;
  };
  // Turns are brought into 0 to 359: -90 + 360 = 270 and 450 - 360 = 90. A fraction is dropped, a
  // string counts as 0, and 45 is kept as it is. The page's own 0 beats the root's 90.
  const Case cases[] = {
      {"/Rotate -90", "", 270},
      {"/Rotate 450", "", 90},
      {"/Rotate 90.7", "", 90},
      {"/Rotate (x)", "", 0},
      {"", "/Rotate 180", 180},
      {"/Rotate 45", "", 45},
      {"", "", 0},
      {"/Rotate 0", "/Rotate 90", 0},
  };
  for (const auto& c : cases) {
    auto pdf = page_with(c.page, c.root);
    EXPECT_EQ(page_rotation(*pdf, first_page(*pdf)), c.expected) << c.page << " | " << c.root;
  }
}

TEST(SavePageAttributes, parent_chain_too_deep_or_not_a_reference_gives_nothing) {
  auto pdf = page_with("", "/Rotate 90");
  auto page = pdf->getAllPages().at(0);
  auto root = pdf->getRoot().getKey("/Pages");
  // More nodes between the page and the root's key than any page tree is read.
  QPDFObjectHandle below = page;
  // None of these nodes has a /Rotate, and the last one leads to the root that has 90. A walk
  // without a limit would return 90, so the 0 below proves that it stops.
  for (int i = 0; i < kPageTreeDepth + 10; ++i) {
    auto node = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages >>"));
    below.replaceKey("/Parent", node);
    below = node;
  }
  below.replaceKey("/Parent", root);
  EXPECT_EQ(page_rotation(*pdf, page.getObjGen()), 0);
  // Here the parent is written inline, not as a reference, so its /Rotate must not be used.
  page.replaceKey("/Parent", QPDFObjectHandle::parse("<< /Rotate 90 >>"));
  EXPECT_EQ(inherited_page_attribute(*pdf, page.getObjGen(), "/Rotate"), std::nullopt);
}

TEST(SavePageAttributes, page_box_prefers_crop_box_and_normalises) {
  struct Case {
    std::string page;
    Bounds expected;
  };
  // Swapped corners are put in order. A /CropBox with three numbers gives the default 612 by 792
  // box, not the /MediaBox, while one that is no array is passed over for the /MediaBox. An entry
  // that is not a number reads as 0.
  const Case cases[] = {
      {"/MediaBox [612 792 0 0]", {0, 0, 612, 792}},
      {"/MediaBox [0 0 595 842] /CropBox [10 10 585 832]", {10, 10, 585, 832}},
      {"/MediaBox [0 0 595 842] /CropBox [0 0 100]", {0, 0, 612, 792}},
      {"/MediaBox [0 0 595 842] /CropBox /Name", {0, 0, 595, 842}},
      {"/MediaBox [0 0 (x) 842]", {0, 0, 0, 842}},
      {"", {0, 0, 612, 792}},
  };
  for (const auto& c : cases) {
    auto pdf = page_with(c.page);
    EXPECT_EQ(page_box(*pdf, first_page(*pdf)), c.expected) << c.page;
  }
}

TEST(SavePageAttributes, page_scope) {
  // Indexes count from 0 but odd and even count from 1: OddPages without the first page gives
  // indexes 2, 4 and 6, which are pages 3, 5 and 7. The set {1, 4} holds indexes and matters only
  // for ThesePages.
  auto chosen = [](PageScope scope, bool skip_first) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < 7; ++i)
      if (page_in_scope(i, scope, skip_first, {1, 4})) out.push_back(i);
    return out;
  };
  EXPECT_EQ(chosen(PageScope::OddPages, true), (std::vector<std::uint64_t>{2, 4, 6}));
  EXPECT_EQ(chosen(PageScope::EvenPages, false), (std::vector<std::uint64_t>{1, 3, 5}));
  EXPECT_EQ(chosen(PageScope::EveryPage, true), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(chosen(PageScope::ThesePages, false), (std::vector<std::uint64_t>{1, 4}));
}

TEST(SavePageAttributes, crop_follows_the_turned_page) {
  CropSettings crop;
  // The top is the edge the reader sees. Turned by 90 it is the stored left edge, so x becomes 20
  // and the width 612 - 20 = 592. Turned by 180 it is the stored bottom, so y becomes 20.
  crop.top = 20;
  EXPECT_EQ(crop_rectangle({0, 0, 612, 792}, 90, crop), (Rect{20, 0, 592, 792}));
  EXPECT_EQ(crop_rectangle({0, 0, 612, 792}, 0, crop), (Rect{0, 0, 612, 772}));
  EXPECT_EQ(crop_rectangle({0, 0, 612, 792}, 180, crop), (Rect{0, 20, 612, 772}));
  crop = {};
  crop.left = 100;
  crop.right = 100;
  // What is left must be at least 72 points: 271.9 - 200 = 71.9 is refused, and 272 - 200 = 72
  // just passes.
  EXPECT_EQ(crop_rectangle({0, 0, 271.9f, 792}, 0, crop), std::nullopt);
  EXPECT_TRUE(crop_rectangle({0, 0, 272, 792}, 0, crop).has_value());
}

}  // namespace
}  // namespace pdfedit::save
