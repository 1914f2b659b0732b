// One headless frame of the document view with 1,000 marks of every kind on the visible page:
// the painting, the overlay and the pointer steps, with no window and no GPU. Aim: 2 ms of CPU.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include "bench_pdfs.hpp"
#include "headless_frames.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"

namespace {

// Times document_view on a page that carries kMarks marks of twelve kinds in turn. kind_of derives
// a mark's content from its number alone, so each run draws the same page. WhitePages takes the
// place of the real page renderer, which keeps the cost of rendering a PDF page out of the figure.
// marks_frame fills the app, draws three untimed frames and then times the same lambda.
constexpr int kMarks = 1000;
const ImVec2 kDisplay{1200, 900};

// Answers each job with a single opaque white pixel, whatever the job asks for. It keeps nothing
// between jobs, so forget has nothing to drop.
struct WhitePages : pdf::render::PageRenderer {
  std::optional<pdf::render::RgbaImage> render(const pdf::render::RenderJob&) override {
    return pdf::render::RgbaImage{1, 1, {255, 255, 255, 255}};
  }
  void forget() override {}
};

// The kinds repeat every twelve numbers. With 1,000 marks, cases 0 to 3 occur 84 times each and
// the others 83 times.
pdfedit::MarkKind kind_of(int i) {
  using namespace pdfedit;
  const Color ink{0.1f, 0.2f, 0.7f};
  switch (i % 12) {
    case 0: {
      TextEdit edit;
      edit.text = "Replaced words";
      edit.width = 80;
      edit.height = 10;
      edit.font_size = 10;
      return edit;
    }
    case 1: {
      TextBox box;
      TextRun run;
      run.text = "A note typed on the page";
      box.runs = {run};
      box.font_size = 11;
      // Gives the boxes many different angles: number 97 is a text box, as 97 % 12 = 1, and is
      // turned by 97 % 90 = 7.
      box.rotation = static_cast<float>(i % 90);
      return box;
    }
    case 2:
      return Highlight{60, 12, {1, 0.92f, 0.23f}, 0.4f};
    case 3:
      return Strikethrough{60, 12, ink, i % 2 == 0};
    case 4:
      return Ink{{{{0, 0}, {10, 8}, {20, 3}, {30, 12}, {40, 0}}}, ink, 1.5f};
    case 5:
      return Checkbox{10, 10, true, CheckStyle::BallotCheck};
    case 6:
      // Numbers 6, 18, 30, 42 and 54 give 1, 3, 0, 2 and 4, so all five values occur although only
      // every twelfth number comes here.
      return Shape{static_cast<ShapeKind>(i % 5), 40, 25, ink, 1.5f};
    case 7: {
      Stamp stamp;
      stamp.width = 90;
      stamp.height = 30;
      stamp.lines = {"RECEIVED", "15 Dec 2026"};
      stamp.font_size = 10;
      stamp.color = {0.8f, 0.1f, 0.1f};
      stamp.border = true;
      return stamp;
    }
    case 8: {
      Comment comment;
      comment.text = "A comment";
      return comment;
    }
    case 9:
      return Redact{40, 10};
    case 10:
      return Link{60, 12, std::string("https://example.com"), std::nullopt, std::nullopt};
    default: {
      FormField form;
      form.field.width = 80;
      form.field.height = 14;
      form.value = "Typed value";
      form.font_size = 10;
      return form;
    }
  }
}

void marks_frame(benchmark::State& state) {
  ImGuiContext* context = bench::headless_context(kDisplay);

  view_testing::FakeShell shell;  // no window: textures are numbers
  pdf::state::App app;
  auto loaded = pdf::state::load_document(bench::generate_text_pdf(2), std::nullopt, "bench");
  if (!loaded) {
    state.SkipWithError("the document did not load");
    return;
  }
  app.document.emplace(std::move(loaded).value());
  // The queue has to be in place before the first frame, which asks for the page's picture.
  app.render.render_queue = pdf::render::start_paint_worker(
      nullptr, [] { return std::make_unique<WhitePages>(); }, false);
  app.editing.tool = pdf::state::Tool::Link;  // links show too
  const std::uint64_t page = app.document->pages[0].page_key;
  for (int i = 0; i < kMarks; ++i) {
    // The steps 37 and 53 scatter the marks without a random source, and no two of the 1,000 share
    // a position. Mark 20 lands at x = 30 + 740 % 500 = 270 and y = 60 + 1060 % 680 = 440.
    const float x = static_cast<float>(30 + (i * 37) % 500);
    const float y = static_cast<float>(60 + (i * 53) % 680);
    app.document->marks.push_back(
        pdfedit::Mark{static_cast<std::uint64_t>(i + 1), page, x, y, kind_of(i)});
  }
  // Ids are i + 1, so id 2 is the text box made for i = 1, and the frame includes the drawing of a
  // selected mark.
  app.per_document.selected_mark = 2;
  auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(kDisplay);
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
    pdf::view::document_view(app, app.view, shell, false);
    ImGui::End();
    ImGui::Render();
  };
  // The first frames render the page and note the marks' characters.
  for (int i = 0; i < 3; ++i) frame();
  for (auto _ : state) frame();
  // The app is emptied while the shell and the toolkit context both still exist.
  app = pdf::state::App{};
  ImGui::DestroyContext(context);
}

BENCHMARK(marks_frame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
