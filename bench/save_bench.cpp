/*
 * Times the save of one generated 500-page text PDF, with its pages in the same order and then
 * reversed with copies.
 */
#include <benchmark/benchmark.h>

#include "bench_pdfs.hpp"
#include "pdfedit/pdfedit.hpp"

namespace {

// Built once, on the first call, which save_with makes before its loop, so generation is not
// timed.
const base::SharedBytes& five_hundred_pages() {
  static const base::SharedBytes bytes = base::share(bench::generate_text_pdf(500));
  return bytes;
}

void save_with(benchmark::State& state, const std::vector<pdfedit::PageEntry>& order) {
  const auto& source = five_hundred_pages();
  for (auto _ : state) {
    auto saved = pdfedit::save_edited_pdf(source, order, {}, {});
    if (!saved) state.SkipWithError(saved.error().c_str());
    benchmark::DoNotOptimize(saved);
  }
}

// The 500 in both orders has to match the page count generated above.
void BM_SaveNoEdit(benchmark::State& state) { save_with(state, bench::same_order(500)); }
void BM_SaveReorder(benchmark::State& state) { save_with(state, bench::reversed_with_copies(500)); }

BENCHMARK(BM_SaveNoEdit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveReorder)->Unit(benchmark::kMillisecond);

}  // namespace
