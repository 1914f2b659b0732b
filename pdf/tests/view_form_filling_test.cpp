#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "pdf/render/mupdf_renderer.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/page_fields.hpp"
#include "pdf/state/tool.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdf/view/form_filling.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "ui/segmented_buttons.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_registry.hpp"

namespace {

const ImVec2 form_display{1000, 800};

// The window's fonts for the words of marks and fields, as the program adds them.
ui::testing::HarnessOptions with_screen_fonts() {
  ui::testing::HarnessOptions options = view_testing::sized(form_display);
  options.add_fonts = [](ImFontAtlas& atlas) { pdf::shell::add_screen_fonts(atlas); };
  return options;
}

base::Bytes corpus_bytes(const char* name) {
  std::ifstream in(pdfedit::testing::corpus_file(name), std::ios::binary);
  return base::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FormTest : ::testing::Test {
  pdf::state::App app;
  pdf::state::DocumentView view;
  view_testing::FakeShell shell;
  ui::testing::FrameHarness harness{[this] { frame(); }, with_screen_fonts()};

  void frame() {
    view_testing::central_window(form_display,
                                 [this] { pdf::view::document_view(app, view, shell, false); });
  }

  void open(base::Bytes bytes) {
    auto loaded = pdf::state::load_document(std::move(bytes), std::nullopt, "form");
    ASSERT_TRUE(loaded) << loaded.error();
    app.document.emplace(std::move(loaded).value());
    pdf::state::set_tool(app, pdf::state::Tool::FillForm);
    harness.run_frames(2);
  }

  // The screen point of a page point on the first page.
  ImVec2 screen_of(float x, float y) {
    const pdf::render::VisiblePage* page = nullptr;
    for (const auto& p : view.visible_pages)
      if (p.index == 0) page = &p;
    EXPECT_TRUE(page);
    if (!page) return {};
    const auto& t = pdf::state::page_geometry(*app.document, 0).transform;
    return {page->rect.x + static_cast<float>(t[0] * x + t[2] * y + t[4]) * view.zoom,
            page->rect.y + static_cast<float>(t[1] * x + t[3] * y + t[5]) * view.zoom};
  }

  pdfedit::Field field(const std::string& id) {
    for (const pdfedit::Field& f : pdf::state::detect_page_fields(*app.document, 0))
      if (f.id == id) return f;
    ADD_FAILURE() << "no field " << id;
    return {};
  }

  void click_field(const std::string& id) {
    const pdfedit::Field f = field(id);
    harness.click_at(screen_of(f.x + f.width / 2, f.y + f.height / 2));
    harness.run_frames(2);
  }

  const pdfedit::FormField* edited() {
    if (!app.per_document.field_edit) return nullptr;
    for (const pdfedit::Mark& m : app.document->marks)
      if (m.id == app.per_document.field_edit->mark)
        return std::get_if<pdfedit::FormField>(&m.kind);
    return nullptr;
  }
};

TEST_F(FormTest, a_click_opens_the_editor_on_the_field_with_its_value) {
  open(corpus_bytes("libreoffice-form_libreoffice-form.pdf"));
  click_field("a0-1");
  ASSERT_TRUE(edited());
  EXPECT_EQ(edited()->field.acro_name, "First Name");
  EXPECT_EQ(edited()->value, "Alice");
  harness.type_text("X");
  harness.run_frames(1);
  // Keyboard focus selects the whole value, so typing replaces it.
  EXPECT_EQ(edited()->value, "X");
}

// While its words are typed a real field keeps the face the saved file gives it: nothing the
// window draws reaches its edge (its own border and background stay in view), and the words
// stand in black at the saved words' place and size, not in the window's face.
TEST_F(FormTest, a_field_being_typed_in_keeps_its_edge_and_sets_its_words_as_saved) {
  const base::Bytes bytes = corpus_bytes("libreoffice-form_libreoffice-form.pdf");
  open(bytes);
  click_field("a0-1");
  ASSERT_TRUE(edited());
  harness.type_text("Hello");
  harness.run_frames(2);
  ASSERT_EQ(edited()->value, "Hello");

  const pdfedit::Field f = field("a0-1");
  const ImRect inner(screen_of(f.x + 1, f.y + f.height - 1), screen_of(f.x + f.width - 1, f.y + 1));
  ImRect near = inner;
  near.Expand(3);
  ImRect edge_inside = inner;
  edge_inside.Expand(0.5f);
  ImRect ink(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
  std::vector<ImU32> ink_colours;
  const ImDrawData* data = harness.draw_data();
  ASSERT_TRUE(data);
  const ImTextureID fonts = ImGui::GetIO().Fonts->TexID;
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    // The document view's window and its scrolling child, not the value bar above the field.
    if (!std::string_view(list._OwnerName ? list._OwnerName : "").starts_with("central")) continue;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback || cmd.TextureId != fonts) continue;  // the page's own picture
      const ImRect clip(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w);
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawVert& v = list.VtxBuffer[list.IdxBuffer[cmd.IdxOffset + i] + cmd.VtxOffset];
        const ImVec2 p{std::clamp(v.pos.x, clip.Min.x, clip.Max.x),
                       std::clamp(v.pos.y, clip.Min.y, clip.Max.y)};
        if (!near.Contains(p)) continue;
        EXPECT_TRUE(edge_inside.Contains(p)) << "drawn at " << p.x << ", " << p.y;
        if (v.uv.x == white.x && v.uv.y == white.y) continue;  // not a glyph
        ink.Add(p);
        ink_colours.push_back(v.col);
      }
    }
  }
  ASSERT_FALSE(ink_colours.empty()) << "the words are drawn";
  // Six corners a quad: the five letters of "Hello", and the caret.
  EXPECT_LE(ink_colours.size(), 6u * 6) << "the words drawn once, by the editor alone";
  for (ImU32 colour : ink_colours) EXPECT_EQ(colour, IM_COL32_BLACK);

  pdfedit::Mark typed{};
  for (const pdfedit::Mark& m : app.document->marks)
    if (m.id == app.per_document.field_edit->mark) typed = m;
  auto saved = pdfedit::save_edited_pdf(base::share(base::Bytes(bytes)),
                                        pdfedit::testing::pages_in_order(1), {typed}, {});
  ASSERT_TRUE(saved) << saved.error();
  const auto word =
      pdfedit::testing::find_pdf_word(pdfedit::testing::pdftotext_words(*saved), "Hello");
  ASSERT_TRUE(word);
  const float zoom = view.zoom;
  EXPECT_NEAR(ink.Min.x, screen_of(word->x0, 0).x, 1.0f * zoom);
  EXPECT_NEAR(ink.Max.x, screen_of(word->x1, 0).x, 1.5f * zoom);
  // pdftotext's box runs from the font's descent to its ascent, counted from the page's top.
  const float page_height = pdf::state::page_geometry(*app.document, 0).height;
  const float box_top = screen_of(0, page_height - word->y0).y;
  const float box_bottom = screen_of(0, page_height - word->y1).y;
  EXPECT_GE(ink.Min.y, box_top - 0.5f * zoom);
  EXPECT_LE(ink.Max.y, box_bottom + 0.5f * zoom);
  // The field is lower than its 11-point words: the saved file cuts them at the edge, so must
  // the window.
  EXPECT_NEAR(ink.Min.y, inner.Min.y, 1.0f);
  EXPECT_NEAR(ink.Max.y, inner.Max.y, 1.0f);
}

TEST_F(FormTest, the_value_bar_is_full_size_above_the_field_and_keeps_an_unchanged_size) {
  open(corpus_bytes("libreoffice-form_libreoffice-form.pdf"));
  click_field("a0-1");
  ASSERT_TRUE(edited());
  for (pdfedit::Mark& m : app.document->marks)
    if (m.id == app.per_document.field_edit->mark)
      std::get<pdfedit::FormField>(m.kind).font_size = 10.5204f;
  harness.run_frames(2);
  ASSERT_TRUE(edited());
  EXPECT_FLOAT_EQ(edited()->font_size, 10.5204f) << "showing a size rounds only the shown one";

  const pdfedit::Field f = field("a0-1");
  const float field_top = screen_of(f.x, f.y + f.height).y;
  for (const char* label : {"Bold", "Italic", "Underline", "Size"}) {
    SCOPED_TRACE(label);
    const ui::WidgetRecord* w = ui::find_widget(label);
    ASSERT_TRUE(w);
    EXPECT_GE(w->rect.height(), ui::SEGMENT_STRIP_HEIGHT);
    EXPECT_LE(w->rect.bottom, field_top) << "the bar covers the field";
  }
}

TEST_F(FormTest, tab_follows_reading_order_and_wraps_round) {
  open(corpus_bytes("libreoffice-form_libreoffice-form.pdf"));
  click_field("a0-1");
  ASSERT_TRUE(edited());
  const int tab = ui::testing::key_code(ImGuiKey_Tab);
  std::vector<std::string> visited{edited()->field.id};
  for (int i = 0; i < 7; ++i) {
    harness.press_key(tab);
    harness.run_frames(2);
    ASSERT_TRUE(edited());
    visited.push_back(edited()->field.id);
  }
  // a0-0 is the thin "Last Name" widget, a field in its own right.
  EXPECT_EQ(visited, (std::vector<std::string>{"a0-1", "a0-0", "a0-2", "a0-5", "a0-6", "a0-7",
                                               "a0-8", "a0-1"}));
  harness.press_key(tab, {.shift = true});
  harness.run_frames(2);
  ASSERT_TRUE(edited());
  EXPECT_EQ(edited()->field.id, "a0-8");
}

TEST_F(FormTest, a_tick_toggles_with_one_undo_step) {
  open(corpus_bytes("libreoffice-form_libreoffice-form.pdf"));
  click_field("a0-6");
  ASSERT_EQ(app.document->marks.size(), 1u);
  EXPECT_EQ(std::get<pdfedit::FormField>(app.document->marks[0].kind).value, "on");
  EXPECT_EQ(app.document->undo.size(), 1u);
  click_field("a0-6");
  EXPECT_EQ(std::get<pdfedit::FormField>(app.document->marks[0].kind).value, "");
  pdf::state::undo_or_redo(app, false);
  ASSERT_EQ(app.document->marks.size(), 1u);
  EXPECT_EQ(std::get<pdfedit::FormField>(app.document->marks[0].kind).value, "on");
  pdf::state::undo_or_redo(app, false);
  EXPECT_TRUE(app.document->marks.empty());
}

TEST_F(FormTest, an_unchanged_edit_leaves_no_mark_and_no_step) {
  open(corpus_bytes("libreoffice-form_libreoffice-form.pdf"));
  click_field("a0-1");
  ASSERT_TRUE(edited());
  harness.click_at(screen_of(400, 300));
  harness.run_frames(2);
  EXPECT_FALSE(app.per_document.field_edit);
  EXPECT_TRUE(app.document->marks.empty());
  EXPECT_TRUE(app.document->undo.empty());
}

TEST_F(FormTest, tab_targets_skip_pages_without_fields_and_blank_pages_have_none) {
  open(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2)));
  pdf::state::Document& document = *app.document;
  document.pages.push_back({pdfedit::Blank{100, 100}, 99, 0});
  EXPECT_TRUE(pdf::state::detect_page_fields(document, 2).empty());
  EXPECT_TRUE(pdf::state::detect_page_fields(document, 3).empty());
  // A field on the second page only: Tab from it, either way, comes back to it.
  pdfedit::Field only;
  only.id = "x";
  document.page_fields[1] = {only};
  for (bool backwards : {false, true}) {
    ASSERT_GE(document.pages.size(), 2u);
    auto target = pdf::view::tab_target(app, document.pages[1].page_key, "x", backwards);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->position, 1u);
    EXPECT_EQ(target->field.id, "x");
  }
  EXPECT_FALSE(pdf::view::tab_target(app, 12345, "x", false));
}

// The page is drawn inline: with the paint worker drawing it at the same moment, MuPDF's shared
// caches now and then keep about 2 KB that LeakSanitizer finds unreachable at exit, which has
// nothing to do with the fields this test is about.
TEST_F(FormTest, new_bytes_drop_the_found_fields) {
  app.render.render_queue =
      pdf::render::start_paint_worker([] {}, pdf::render::make_mupdf_renderer, false);
  open(corpus_bytes("pdflatex-forms_pdflatex-forms.pdf"));
  pdf::state::Document& document = *app.document;
  EXPECT_EQ(pdf::state::detect_page_fields(document, 0).size(), 2u);
  EXPECT_TRUE(document.acro_fields);
  EXPECT_TRUE(document.page_texts.contains(0));
  ASSERT_TRUE(pdf::state::replace_document_bytes(document,
                                                 corpus_bytes("pdflatex-forms_pdflatex-forms.pdf"))
                  .ok());
  EXPECT_FALSE(document.acro_fields);
  EXPECT_TRUE(document.page_fields.empty());
}

}  // namespace
