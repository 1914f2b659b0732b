/*
 * Pins how the edit model compares, copies, prints and checks its values. Equality goes member by
 * member with float rules, copies share picture bytes but own their strings and lists, and
 * printing gives exact text. Some tests chain these: a clone is taken, compared, then changed to
 * see that the comparison or the source reacts as it must. The finite check covers what equality
 * cannot tell, since an infinite coordinate equals itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/model/finite.hpp"

namespace pdfedit {
namespace {

Mark highlight_at(float x, float y) { return Mark{1, 1, x, y, Highlight{10, 5, {1, 1, 0}, 0.4f}}; }

ImageData picture(base::SharedBytes bytes) { return ImageData{std::move(bytes), true, 2, 3}; }

// One row of the table; the name is printed on a mismatch, along with both values.
struct EqualityCase {
  const char* name;
  MarkKind a;
  MarkKind b;
  bool equal;
};

TEST(ModelEquality, KindsCompareMemberWise) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  base::SharedBytes bytes = base::share(base::Bytes{1, 2, 3});
  // Comparing raw bytes would get the first two rows wrong: 0 and -0 differ in bits yet are equal,
  // while a NaN with the same bits is not. A run without a family stays distinct from one naming
  // Helvetica even though the box itself is set to Helvetica. Pictures loaded separately are equal
  // by content, so comparing pointers is not enough.
  const EqualityCase cases[] = {
      {"zero and minus zero", Highlight{0.0f, 1, {}, 1}, Highlight{-0.0f, 1, {}, 1}, true},
      {"NaN never equals itself", Highlight{nan, 1, {}, 1}, Highlight{nan, 1, {}, 1}, false},
      {"underline is not strike-through", Strikethrough{10, 2, {}, true},
       Strikethrough{10, 2, {}, false}, false},
      {"variants differ before fields", Redact{10, 2}, Highlight{10, 2, {}, 0}, false},
      {"embedded family index counts", TextBox{{}, 12, Embedded{2}, {}, TextAlign::Left, 0, false},
       TextBox{{}, 12, Embedded{3}, {}, TextAlign::Left, 0, false}, false},
      {"missing run family is not Helvetica",
       TextBox{{TextRun{"a", false, false, false, std::nullopt, std::nullopt}}, 12, Helvetica{}},
       TextBox{{TextRun{"a", false, false, false, Helvetica{}, std::nullopt}}, 12, Helvetica{}},
       false},
      {"link without any target", Link{10, 5, std::nullopt, std::nullopt, std::nullopt},
       Link{10, 5, std::nullopt, std::nullopt, std::nullopt}, true},
      {"link target page", Link{10, 5, std::nullopt, 2, std::nullopt},
       Link{10, 5, std::nullopt, std::nullopt, std::nullopt}, false},
      {"picture shared", Image{10, 10, picture(bytes)}, Image{10, 10, picture(bytes)}, true},
      {"picture loaded twice", Image{10, 10, picture(base::share(base::Bytes{1, 2, 3}))},
       Image{10, 10, picture(base::share(base::Bytes{1, 2, 3}))}, true},
      {"picture bytes differ", Image{10, 10, picture(base::share(base::Bytes{1, 2, 3}))},
       Image{10, 10, picture(base::share(base::Bytes{1, 2, 4}))}, false},
      {"picture size differs first", Image{10, 10, picture(bytes)},
       Image{10, 10, ImageData{bytes, true, 2, 4}}, false},
      {"comment reply author", Comment{"x", {}, {}, Thread{{Reply{"kq-r1", "ok", "Ann", {}}}}},
       Comment{"x", {}, {}, Thread{{Reply{"kq-r1", "ok", std::nullopt, {}}}}}, false},
  };
  for (const EqualityCase& c : cases) {
    EXPECT_EQ(mark_kind_eq(c.a, c.b), c.equal) << c.name << "\n" << c.a << "\n" << c.b;
  }
}

TEST(ModelEquality, MarkPositionsCompareAsNumbers) {
  EXPECT_EQ(highlight_at(0.0f, 0.0f), highlight_at(-0.0f, -0.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Mark odd = highlight_at(nan, 0);
  // Comparing an object with itself must still look at its fields; a shortcut on equal addresses
  // would break this.
  EXPECT_NE(odd, odd);
}

TEST(ModelEquality, EditsTellAnEmptyLabelListFromNone) {
  DocumentEdits none;
  DocumentEdits empty;
  // Sets the optional to an empty list, which is a value of its own and must survive cloning.
  empty.page_labels.emplace();
  EXPECT_FALSE(document_edits_eq(none, empty));
  EXPECT_TRUE(document_edits_eq(empty, document_edits_clone(empty)));

  DocumentEdits nested;
  nested.bookmarks = {{Bookmark{1, "One", {Bookmark{2, "Inner", {}, std::nullopt}}, std::nullopt}}};
  // The later change lies one level down, so equality has to follow the children; a clone that
  // shared them would change both sides and leave them equal.
  DocumentEdits other = document_edits_clone(nested);
  EXPECT_TRUE(document_edits_eq(nested, other));
  ASSERT_TRUE(other.bookmarks);
  ASSERT_EQ(other.bookmarks->size(), 1u);
  ASSERT_EQ((*other.bookmarks)[0].children.size(), 1u);
  (*other.bookmarks)[0].children[0].title = "Changed";
  EXPECT_FALSE(document_edits_eq(nested, other));
}

TEST(ModelClone, SharesPictureBytes) {
  base::SharedBytes bytes = base::share(base::Bytes(1000, 7));
  MarkKind kind = Image{10, 10, picture(bytes)};
  MarkKind copy = mark_kind_clone(kind);
  // The same address shows that the 1000 bytes are held once, not copied.
  EXPECT_EQ(std::get<Image>(copy).image.bytes.get(), bytes.get());
  EXPECT_TRUE(mark_kind_eq(kind, copy));

  DocumentEdits edits;
  edits.stamps.watermark = Watermark{};
  edits.stamps.watermark->picture = picture(bytes);
  DocumentEdits edits_copy = document_edits_clone(edits);
  EXPECT_EQ(edits_copy.stamps.watermark->picture->bytes.get(), bytes.get());

  Signature signature = signature::Picture{picture(bytes)};
  Signature replaced = signature::Strokes{};
  // Assigning across alternatives must drop the strokes and take the picture, still sharing its
  // bytes.
  replaced = signature;
  EXPECT_EQ(std::get<signature::Picture>(replaced).image.bytes.get(), bytes.get());
}

TEST(ModelClone, OwnsStringsAndLists) {
  MarkKind kind = Stamp{100,
                        40,
                        {"APPROVED"},
                        12,
                        {},
                        true,
                        StampAlign::Centre,
                        true,
                        StampSignature{{{Point{0, 0}, Point{1, 0.5f}}}, 0.5f}};
  MarkKind copy = mark_kind_clone(kind);
  ASSERT_EQ(std::get<Stamp>(copy).lines.size(), 1u);
  ASSERT_TRUE(std::get<Stamp>(copy).signature);
  ASSERT_EQ(std::get<Stamp>(copy).signature->strokes.size(), 1u);
  // Both changes go to the copy; the source must keep its text and its two points.
  std::get<Stamp>(copy).lines[0] = "REJECTED";
  std::get<Stamp>(copy).signature->strokes[0].push_back(Point{1, 1});
  EXPECT_EQ(std::get<Stamp>(kind).lines[0], "APPROVED");
  EXPECT_EQ(std::get<Stamp>(kind).signature->strokes[0].size(), 2u);
}

TEST(ModelPrint, NamesTheVariantAndFieldsInOrder) {
  std::ostringstream out;
  out << Mark{3, 2, 1.5f, 4, Strikethrough{10, 2, {0, 0, 0}, true}};
  // Whole floats print without a fraction: 4, not 4.0.
  EXPECT_EQ(out.str(),
            "Mark { id: 3, page: 2, x: 1.5, y: 4, kind: Strikethrough { width: 10, height: 2, "
            "color: [0, 0, 0], under: true } }");
  std::ostringstream font;
  font << FontChoice{Embedded{4}} << ' ' << TextRun{"hi", true, false, false, std::nullopt, 9.0f};
  // An unset optional prints as None, a set one as Some(9).
  EXPECT_EQ(font.str(),
            "Embedded(4) TextRun { text: \"hi\", bold: true, italic: false, underline: false, "
            "family: None, size: Some(9) }");
}

TEST(ModelFinite, RefusesMarksPlacedAtNoNumber) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(has_finite_geometry(highlight_at(1, 2)));
  EXPECT_FALSE(has_finite_geometry(highlight_at(nan, 2)));
  EXPECT_FALSE(has_finite_geometry(highlight_at(1, inf)));
  // From here on the position is finite, so the refusal has to come from inside the kind: a width,
  // a stroke point, the optional height on the target page.
  EXPECT_FALSE(has_finite_geometry(Mark{1, 1, 0, 0, Shape{ShapeKind::Line, nan, 1, {}, 1}}));
  EXPECT_FALSE(has_finite_geometry(Mark{1, 1, 0, 0, Ink{{{Point{0, 0}, Point{inf, 1}}}, {}, 1}}));
  EXPECT_FALSE(has_finite_geometry(Mark{1, 1, 0, 0, Link{10, 10, {}, 1, nan}}));
}

}  // namespace
}  // namespace pdfedit
