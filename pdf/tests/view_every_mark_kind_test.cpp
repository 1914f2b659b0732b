#include <gtest/gtest.h>

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>
#include <utility>
#include <variant>

#include "pdf/view/mark_painting.hpp"
#include "pdf/view/select_tool.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/model/mark_kinds.hpp"
#include "pdfedit/model/print.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/picture_files.hpp"
#include "pdfedit/testing/tools.hpp"
#include "ui/testing/frame_harness.hpp"

// Every kind of mark through each place that decides by kind: a kind that one of them passes
// over is saved as nothing, painted as nothing or cannot be picked.

namespace {

using pdfedit::Mark;
using pdfedit::MarkKind;

// One of each kind, placed near the middle of a letter page. A kind added to MarkKind does not
// compile here until it has a sample.
template <class Kind>
Kind sample() {
  using namespace pdfedit;
  if constexpr (std::is_same_v<Kind, TextEdit>) {
    TextEdit edit;
    edit.text = "Replaced words";
    edit.width = 100;
    edit.height = 12;
    edit.font_size = 12;
    return edit;
  } else if constexpr (std::is_same_v<Kind, FormField>) {
    FormField form;
    form.field.kind = FieldKind::Box;
    form.field.x = 200;
    form.field.y = 400;
    form.field.width = 150;
    form.field.height = 14;
    form.field.baseline = 403;
    form.field.font_size = 11;
    form.value = "Typed";
    form.font_size = 11;
    return form;
  } else if constexpr (std::is_same_v<Kind, TextBox>) {
    TextRun run;
    run.text = "Text box";
    TextBox box;
    box.runs = {run};
    box.font_size = 14;
    return box;
  } else if constexpr (std::is_same_v<Kind, Highlight>) {
    return Highlight{120, 16, {1, 1, 0}, 0.4f};
  } else if constexpr (std::is_same_v<Kind, Strikethrough>) {
    return Strikethrough{120, 12, {1, 0, 0}, false};
  } else if constexpr (std::is_same_v<Kind, Ink>) {
    return Ink{{{{0, 0}, {20, 30}, {40, 0}}}, {0.5f, 0, 0.5f}, 2};
  } else if constexpr (std::is_same_v<Kind, Checkbox>) {
    return Checkbox{20, 20, true, CheckStyle::BallotX};
  } else if constexpr (std::is_same_v<Kind, Shape>) {
    return Shape{ShapeKind::Rect, 80, 60, {0, 0, 1}, 2};
  } else if constexpr (std::is_same_v<Kind, Stamp>) {
    Stamp stamp;
    stamp.width = 120;
    stamp.height = 40;
    stamp.lines = {"APPROVED"};
    stamp.font_size = 14;
    stamp.border = true;
    return stamp;
  } else if constexpr (std::is_same_v<Kind, Comment>) {
    return Comment{"a note"};
  } else if constexpr (std::is_same_v<Kind, Redact>) {
    return Redact{100, 20};
  } else if constexpr (std::is_same_v<Kind, Link>) {
    return Link{80, 14, "https://example.com/", std::nullopt, std::nullopt};
  } else if constexpr (std::is_same_v<Kind, Image>) {
    return Image{60, 30, {base::share(pdfedit::testing::make_png(8, 4)), false, 8, 4}};
  } else {
    static_assert(unhandled_kind<Kind>, "a sample of this kind");
  }
}

template <std::size_t... I>
std::vector<Mark> every_kind(std::index_sequence<I...>) {
  return {Mark{I + 1, 1, 200, 400, sample<std::variant_alternative_t<I, MarkKind>>()}...};
}

std::vector<Mark> every_kind() {
  return every_kind(std::make_index_sequence<std::variant_size_v<MarkKind>>());
}

// The unturned 612 x 792 page at the top-left of the screen.
pdf::view::PageTransform letter_page() {
  return pdf::view::PageTransform{{1, 0, 0, -1, 0, 792}, {612, 792}, {0, 0}, 1};
}

struct SavedPage {
  std::size_t annotations = 0;
  std::string content;  // every content stream of the page, one after another
};

SavedPage saved_page(const std::vector<Mark>& marks) {
  auto saved = pdfedit::save_edited_pdf(pdfedit::testing::build_shared_pdf({{}}),
                                        pdfedit::testing::pages_in_order(1), marks, {});
  EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error());
  if (!saved.ok()) return {};
  const auto check = pdfedit::testing::qpdf_check(*saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  auto pdf = pdfedit::testing::parse_test_pdf(*saved);
  if (!pdf) return {};
  QPDFObjectHandle page = pdf->getAllPages().at(0);
  SavedPage out;
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (annots.isArray()) out.annotations = static_cast<std::size_t>(annots.getArrayNItems());
  Pl_Buffer buffer("content");
  QPDFPageObjectHelper(page).pipeContents(&buffer);
  auto data = buffer.getBufferSharedPointer();
  out.content.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  return out;
}

TEST(EveryMarkKind, is_saved_painted_bounded_picked_and_printed) {
  const SavedPage unmarked = saved_page({});
  for (const Mark& mark : every_kind()) {
    const pdfedit::KindTraits traits = pdfedit::traits(mark.kind);
    SCOPED_TRACE(traits.name);

    // Printed through its own printer, not round the variant's.
    EXPECT_NE(::testing::PrintToString(mark).find(std::string("kind: ") + traits.name + " {"),
              std::string::npos);

    const pdfedit::Bounds b = pdfedit::geometry::mark_bounds(mark);
    ASSERT_TRUE(std::isfinite(b.min_x) && std::isfinite(b.max_x) && std::isfinite(b.min_y) &&
                std::isfinite(b.max_y));
    EXPECT_LT(b.min_x, b.max_x);
    EXPECT_LT(b.min_y, b.max_y);
    EXPECT_TRUE(b.min_x >= 0 && b.max_x <= 612 && b.min_y >= 0 && b.max_y <= 792);

    // Saved as more than an empty q Q: drawn into the page or an annotation of its own.
    const SavedPage marked = saved_page({mark});
    if (traits.own_annotation) {
      EXPECT_GT(marked.annotations, unmarked.annotations);
    } else {
      EXPECT_GT(marked.content.size(), unmarked.content.size() + 4) << marked.content;
    }

    // Painted on screen within a few pixels of its bounds.
    const ImRect screen =
        pdf::view::page_rect_to_screen(letter_page(), b.min_x, b.min_y, b.max_x, b.max_y);
    int vertices = 0, outside = 0;
    ui::testing::FrameHarness harness([&] {
      ImDrawList& painter = *ImGui::GetForegroundDrawList();
      const int first = painter.VtxBuffer.Size;
      pdf::view::paint_mark(painter, letter_page(), mark, {});
      for (int i = first; i < painter.VtxBuffer.Size; ++i) {
        const ImVec2 p = painter.VtxBuffer[i].pos;
        ++vertices;
        if (p.x < screen.Min.x - 4 || p.x > screen.Max.x + 4 || p.y < screen.Min.y - 4 ||
            p.y > screen.Max.y + 4)
          ++outside;
      }
    });
    harness.run_frames(1);
    EXPECT_GT(vertices, 0);
    EXPECT_EQ(outside, 0);

    // Picked by a click at its middle; a resize changes it exactly when it has a size handle.
    EXPECT_EQ(pdf::view::hit_test_marks(letter_page(), {&mark}, screen.GetCenter()), mark.id);
    EXPECT_EQ(pdf::view::resize_mark(mark, 10, 10) != mark, traits.resizable);
  }
}

}  // namespace
