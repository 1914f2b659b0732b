// One headless frame of the comment window over a note with 1,000 to 50,000 replies, beside the
// Comments tab, scrolled to the middle of the replies. Aim: the same CPU per frame whatever the
// number of replies.

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "bench_pdfs.hpp"
#include "headless_frames.hpp"
#include "pdf/panels/comment_window.hpp"
#include "pdf/panels/comments_list.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "ui/dialog_window.hpp"
#include "ui/widget_registry.hpp"

namespace {

// Builds one document whose single comment carries the asked number of replies, then times a
// lambda that draws the side list and the comment window from the same app. Five untimed frames
// come first: three so that the window exists and its scroll range is known, and two more after
// the scroll is set. The widgets recorded at the end are counted into rows_drawn, which shows
// whether the drawn rows grow with the replies.
const ImVec2 kDisplay{1200, 900};

void comment_window_frame(benchmark::State& state) {
  ImGuiContext* context = bench::headless_context(kDisplay);

  pdf::state::App app;
  auto loaded = pdf::state::load_document(bench::generate_text_pdf(1), std::nullopt, "bench");
  if (!loaded) {
    state.SkipWithError("the document did not load");
    return;
  }
  app.document.emplace(std::move(loaded).value());
  pdfedit::Comment comment{"Please check the date in clause 4.", "Ann", std::nullopt, {}};
  // Replies 0, 5, 10 and so on get a longer text, so the rows need not share one height.
  for (std::int64_t i = 0; i < state.range(0); ++i)
    comment.thread.replies.push_back({"r" + std::to_string(i),
                                      "Reply " + std::to_string(i) +
                                          (i % 5 == 0 ? ": agreed, with the change to the "
                                                        "second paragraph as we discussed"
                                                      : ""),
                                      "Bob", std::nullopt});
  const auto id = pdf::state::add_mark(*app.document, app.document->pages[0].page_key, 50, 60,
                                       std::move(comment));
  app.per_document.editing_mark = *id;
  auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({240, kDisplay.y});
    ImGui::Begin("side");
    pdf::panels::comments_tab_list(app);
    ImGui::End();
    pdf::panels::comment_window(app);
    ImGui::Render();
  };
  for (int i = 0; i < 3; ++i) frame();
  // The lookup gives null if no such window was drawn; the scroll is then skipped. A new scroll
  // position takes effect at the window's next Begin.
  if (ImGuiWindow* window =
          ImGui::FindWindowByName(ui::dialog_window_name("Comment", "mark").c_str()))
    ImGui::SetScrollY(window, window->ScrollMax.y / 2);
  for (int i = 0; i < 2; ++i) frame();
  for (auto _ : state) frame();
  std::size_t rows = 0;
  // Each comparison adds 1 or 0, so a reply row counts by its delete button.
  for (const ui::WidgetRecord& record : ui::recorded_widgets())
    rows += record.label == "Delete this reply";
  state.counters["rows_drawn"] = static_cast<double>(rows);
  // The state is dropped while the toolkit context still exists.
  app = pdf::state::App{};
  ImGui::DestroyContext(context);
}

BENCHMARK(comment_window_frame)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(50'000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
