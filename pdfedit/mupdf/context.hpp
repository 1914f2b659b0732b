#pragma once

// MuPDF contexts: one per thread, each cloned from a process-wide base context that holds the
// locks, the shared store and the document handlers.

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

// A context for the calling thread. Never hand it, or anything made with it, to another thread.
class Context {
 public:
  static base::Result<Context> create();

  Context(Context&&) noexcept;
  Context& operator=(Context&&) noexcept;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  fz_context* get() const { return ctx_; }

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

// Empties MuPDF's store, which every context shares. A dropped document's decoded image tiles
// stay there until the store is full (their image is let go without the store noticing), and
// are never used again; what the store held for documents still open is decoded again when
// next needed.
void empty_store(Context& context);

}  // namespace pdfedit::mupdf
