// open_close_tool FILE CYCLES   the program's window opening, scrolling through and closing FILE
// CYCLES times in one process; prints the resident size after the first and after the last
// close, in MB, as "FIRST LAST", and each close's on standard error.
// Everything is the program's own: its window and frames (run it under a display), its open,
// the document view scrolled page by page with the side panel's thumbnails following, every
// page's picture and thumbnail made by its render worker, then the ribbon's Close back to
// Home. Each close is measured once the work it left (Home's pictures of recent files) is done.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/background.hpp"
#include "pdf/frame/startup.hpp"
#include "pdf/frame/update.hpp"
#include "pdf/ribbon/document_menu.hpp"
#include "pdf/shell/font_fallback.hpp"
#include "pdf/shell/look.hpp"
#include "pdf/state/open.hpp"
#include "platform/memory.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A page whose picture and thumbnail have not come within this time stops the run.
constexpr auto kPageLimit = std::chrono::seconds(30);
// Frames drawn on Home after a close, so that what it shows is made before the measure.
constexpr int kHomeFrames = 10;

double resident_mb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

enum class Step { Open, Loading, Scrolling, Close, Home, Done };

class OpenCloseApp final : public pdf::shell::FrameApp {
 public:
  // `status` becomes 0 once every cycle was measured and printed.
  OpenCloseApp(std::filesystem::path path, int cycles, int& status)
      : path_(std::move(path)),
        cycles_(cycles),
        status_(status),
        definitions_(pdf::shell::load_ui_fonts()) {
    pdf::shell::add_liberation_families(definitions_);
  }

  void prepare_fonts(ImFontAtlas& atlas, float screen_scale) override {
    fonts_ = pdf::frame::add_window_fonts(definitions_, atlas, screen_scale);
  }

  void update(pdf::shell::Shell& shell) override {
    pdf::frame::update(app_, shell, hooks_);
    step(shell);
    // Every frame is followed by the next, as a user scrolling and clicking keeps them coming.
    shell.request_repaint();
  }

 private:
  void step(pdf::shell::Shell& shell) {
    switch (step_) {
      case Step::Open:
        pdf::state::open_file(app_, path_);
        step_ = Step::Loading;
        return;
      case Step::Loading:
        if (app_.jobs.opening) return;
        if (!app_.document) return fail(shell, "the file did not open");
        app_.panels.side_panel_open = true;
        app_.panels.side_tab = 0;
        page_ = 0;
        show_page();
        step_ = Step::Scrolling;
        return;
      case Step::Scrolling:
        if (!page_done()) {
          if (Clock::now() - page_asked_ > kPageLimit)
            return fail(shell, "page " + std::to_string(page_ + 1) + " did not arrive");
          return;
        }
        if (++page_ < app_.document->pages.size()) return show_page();
        step_ = Step::Close;
        return;
      case Step::Close:
        pdf::ribbon::close_document(app_);
        if (app_.document) return fail(shell, "the document did not close");
        home_frames_ = 0;
        step_ = Step::Home;
        return;
      case Step::Home:
        if (++home_frames_ < kHomeFrames) return;
        if (!base::wait_for_background_work(std::chrono::seconds(30)))
          return fail(shell, "the work after the close did not end");
        if (home_frames_ < 2 * kHomeFrames) return;  // what that work sent is taken in
        after_close_.push_back(resident_mb());
        std::fprintf(stderr, "  close %zu: %.1f MB\n", after_close_.size(), after_close_.back());
        if (static_cast<int>(after_close_.size()) < cycles_) {
          step_ = Step::Open;
          return;
        }
        std::printf("%.1f %.1f\n", after_close_.front(), after_close_.back());
        status_ = 0;
        step_ = Step::Done;
        shell.close();
        return;
      case Step::Done:
        return;
    }
  }

  void show_page() {
    app_.per_document.scroll_request = pdf::state::ScrollRequest{page_, std::nullopt};
    page_asked_ = Clock::now();
  }

  // The page's picture is in the view and its thumbnail in the side panel, or it cannot be made.
  bool page_done() const {
    const pdf::state::Document& document = *app_.document;
    const std::uint64_t key = document.pages[page_].page_key;
    if (document.failed_pages.contains(key)) return true;
    return app_.render.page_textures.contains(key) && app_.render.thumbnail_textures.contains(key);
  }

  void fail(pdf::shell::Shell& shell, const std::string& why) {
    std::cerr << why << "\n";
    step_ = Step::Done;
    shell.close();
  }

  std::filesystem::path path_;
  int cycles_;
  int& status_;
  std::vector<double> after_close_;
  pdf::shell::FontDefinitions definitions_;
  pdf::shell::UiFonts fonts_;
  pdf::state::App app_;
  pdf::frame::FrameHooks hooks_;
  Step step_ = Step::Open;
  std::size_t page_ = 0;
  Clock::time_point page_asked_;
  int home_frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: open_close_tool FILE CYCLES\n";
    return 2;
  }
  platform::keep_freed_memory_for_reuse();  // as the program does
  pdf::shell::install_system_font_resolver();
  const int cycles = std::atoi(argv[2]);
  if (cycles < 1) return 2;
  int status = 1;
  const base::Status ran =
      pdf::shell::run(pdf::shell::WindowOptions{},
                      [&](pdf::shell::Shell&) -> std::unique_ptr<pdf::shell::FrameApp> {
                        pdf::shell::apply_look(ImGui::GetStyle());
                        return std::make_unique<OpenCloseApp>(argv[1], cycles, status);
                      });
  if (!ran) {
    std::cerr << ran.error() << "\n";
    return 1;
  }
  return status;
}
