#pragma once

// MuPDF contexts: one for each thread that opens documents, made new rather than cloned, so that
// nothing of MuPDF (its store, its font and glyph caches, its error stack) is shared between
// threads. A store compares each new key with the keys of every document it holds, and
// comparing two PDF objects may read, and first reallocate, a document's cross-reference table:
// a store shared by threads of different documents let one thread reallocate the table that
// another was reading.

#include <cstddef>
#include <memory>
#include <string>

#include "base/result.hpp"

extern "C" {
typedef struct fz_context fz_context;
}

namespace pdfedit::mupdf {

// What MuPDF said while one piece of work ran: warnings it printed and errors it threw (even
// those it caught itself and worked around, which often leave a half-drawn page).
struct Diagnostics {
  int warnings = 0;
  int errors = 0;
  std::string first_message;

  bool clean() const { return warnings == 0 && errors == 0; }
  bool operator==(const Diagnostics&) const = default;
};

// What one context's store may hold of decoded pictures, fonts and objects before it lets the
// least used go. Every worker has a store of its own, so this is also what each may add to the
// process's memory at most, beyond the document itself.
inline constexpr std::size_t kStoreBytes = std::size_t{64} << 20;

// What everything MuPDF holds for one context may come to: its store, a page's paths, text and
// decoded pictures. Past it an allocation fails as if the machine had no more, so a few
// kilobytes that inflate into a page of a billion path segments fail that page instead of
// taking the machine's memory. A page scanned at 1200 dpi in colour takes 400 MB decoded.
inline constexpr std::size_t kContextBytes = std::size_t{1} << 30;

// A context with no locks: it, and everything made with it, serves one thread at a time. It may
// be handed to another thread whole (a document opened on a worker, then shown) once the first
// thread is done with it. Every document made with it goes before it does.
class Context {
 public:
  // A context made new, or one that another thread has finished with, emptied of all it held.
  static base::Result<Context> create();

  Context(Context&&) noexcept;
  Context& operator=(Context&&) noexcept;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  fz_context* get() const { return ctx_; }

  // Whether MuPDF was refused memory since the count of warnings and errors started: a failure
  // then is the allowance's, not the file's.
  bool memory_refused() const;

  // Starts a fresh count of warnings and errors; MuPDF folds repeats of one message, so the
  // pending repeat is flushed first or a recurring warning would go unseen.
  void reset_diagnostics();
  const Diagnostics& diagnostics() const;

 private:
  struct Sink;
  Context(fz_context* ctx, std::unique_ptr<Sink> sink);

  fz_context* ctx_ = nullptr;
  std::unique_ptr<Sink> sink_;
};

// While one lives, contexts created (or taken up again) get `bytes` instead of kContextBytes:
// for tests, which cannot afford a gigabyte to show what passing it does.
class ContextAllowance {
 public:
  explicit ContextAllowance(std::size_t bytes);
  ~ContextAllowance();
  ContextAllowance(const ContextAllowance&) = delete;
  ContextAllowance& operator=(const ContextAllowance&) = delete;

 private:
  std::size_t before_;
};

// Empties the context's store. A dropped document's decoded image tiles stay there until the
// store is full (their image is let go without the store noticing), and are never used again;
// what the store held for documents still open is decoded again when next needed.
void empty_store(Context& context);

}  // namespace pdfedit::mupdf
