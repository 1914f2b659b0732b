// Time to the first page's picture and the throughput of rendering every page, at 100 % (1.4
// pixels per point), on a generated 500-page file and a real 117-page one.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bench_pdfs.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"

namespace {

constexpr float kHundredPercent = 1.4f;

base::SharedBytes generated() {
  static const base::SharedBytes bytes = base::share(bench::generate_text_pdf(500));
  return bytes;
}

base::SharedBytes corpus() {
  static const base::SharedBytes bytes = [] {
    // The corpus lies beside the project's root, which holds this file's folder.
    const auto root = std::filesystem::path(__FILE__).parent_path().parent_path();
    std::ifstream in(
        root.parent_path() / "shared" / "corpus" / "pdflatex-geotopo_GeoTopo-komprimiert.pdf",
        std::ios::binary);
    return base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
  }();
  return bytes;
}

base::SharedBytes source(int which) { return which == 0 ? generated() : corpus(); }

// Context, parse and the first page, as a worker that has just started does.
void first_page(benchmark::State& state) {
  const auto bytes = source(static_cast<int>(state.range(0)));
  pdfedit::mupdf::RenderOptions options;
  options.scale = kHundredPercent;
  for (auto _ : state) {
    auto context = pdfedit::mupdf::Context::create();
    auto document = pdfedit::mupdf::Document::open(*context, bytes);
    auto image = document->render_page(0, options);
    if (!image) state.SkipWithError("the first page did not render");
    benchmark::DoNotOptimize(image);
  }
}

// Every page of one parsed document, one after another, as the worker serves a scroll.
void render_all(benchmark::State& state) {
  const auto bytes = source(static_cast<int>(state.range(0)));
  auto context = pdfedit::mupdf::Context::create();
  auto document = pdfedit::mupdf::Document::open(*context, bytes);
  pdfedit::mupdf::RenderOptions options;
  options.scale = kHundredPercent;
  const int pages = document->page_count();
  for (auto _ : state) {
    for (int page = 0; page < pages; ++page) {
      auto image = document->render_page(page, options);
      benchmark::DoNotOptimize(image);
    }
  }
  state.SetItemsProcessed(state.iterations() * pages);
}

}  // namespace

// Argument 0: the generated 500-page file; 1: the 117-page corpus file.
BENCHMARK(first_page)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(render_all)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
