#pragma once

// Work over many pages of one document on a pool of workers (base/pool.hpp), each opening the
// shared bytes in a MuPDF context of its own, the results handed on in the order of the pages
// asked for. A worker whose context or document cannot be made takes no page; when none can,
// nothing is handed on and the caller sees fewer pages than it asked for.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "base/pool.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"

namespace pdfedit::mupdf {

// What one worker costs beyond the bytes all share: its parse of the document, up to a full
// store, and a page or two of results. The parse is taken as the file's size, as a file of
// many small objects parses to about that.
inline std::size_t worker_bytes(const base::SharedBytes& bytes) {
  return kStoreBytes + (bytes ? bytes->size() : 0);
}

template <class T>
struct PagesInOrder {
  // Turns one page (an index of the document) into its result, on the worker's thread.
  using PageWork = std::function<T(const Document& document, std::uint64_t page)>;

  base::SharedBytes bytes;
  std::vector<std::uint64_t> pages;
  // None: as many as the pages, the cores and memory allow (base::pool_workers).
  std::optional<std::size_t> workers;
  // Called once on each worker's thread with its document open; gives that worker's work, which
  // may keep what it learns between its pages (a font read once).
  std::function<PageWork()> make_worker;
  std::function<bool(std::uint64_t page, T&& result)> deliver;
  std::function<bool()> stop;
  std::function<void(std::size_t done, std::size_t total)> progress;
};

// Gives how many pages were handed on, from the first of `pages`.
template <class T>
std::size_t run_pages_in_order(const PagesInOrder<T>& run) {
  base::InOrder<T> pool;
  pool.count = run.pages.size();
  pool.workers =
      run.workers ? *run.workers : base::pool_workers(run.pages.size(), worker_bytes(run.bytes));
  pool.make_worker = [&run]() -> typename base::InOrder<T>::Work {
    auto context = Context::create();
    if (!context) return nullptr;
    // Both stay with this worker's function; the document, declared last, goes first.
    struct Open {
      Context context;
      std::optional<Document> document;
    };
    auto open = std::make_shared<Open>(Open{std::move(*context), std::nullopt});
    auto document = Document::open(open->context, run.bytes);
    if (!document) return nullptr;
    open->document.emplace(std::move(*document));
    typename PagesInOrder<T>::PageWork work = run.make_worker ? run.make_worker() : nullptr;
    if (!work) return nullptr;
    return [open, work = std::move(work), &run](std::size_t item) {
      return work(*open->document, run.pages[item]);
    };
  };
  pool.deliver = [&run](std::size_t item, T&& result) {
    return !run.deliver || run.deliver(run.pages[item], std::move(result));
  };
  pool.stop = run.stop;
  pool.progress = run.progress;
  return base::run_in_order(pool);
}

// Every page of the document, 0 .. count - 1.
inline std::vector<std::uint64_t> all_pages(int count) {
  std::vector<std::uint64_t> pages;
  for (int i = 0; i < count; ++i) pages.push_back(static_cast<std::uint64_t>(i));
  return pages;
}

}  // namespace pdfedit::mupdf
