#include "pdfedit/mupdf/context.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfedit::mupdf {

namespace {

std::atomic<std::size_t> g_allowance{kContextBytes};

// What one context's allocations come to, counted as the C library counts them. A context
// serves one thread at a time, but it passes between threads: the counts are atomic.
struct Allowance {
  std::atomic<std::size_t> used{0};
  std::atomic<std::size_t> most{kContextBytes};
  std::atomic<bool> refused{false};

  bool room_for(std::size_t more) {
    const std::size_t now = used.load(std::memory_order_relaxed);
    const std::size_t limit = most.load(std::memory_order_relaxed);
    if (now <= limit && more <= limit - now) return true;
    refused.store(true, std::memory_order_relaxed);
    return false;
  }
};

void* counted_malloc(void* user, size_t size) {
  auto* allowance = static_cast<Allowance*>(user);
  if (!allowance->room_for(size)) return nullptr;
  void* block = std::malloc(size);
  if (block) allowance->used.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
  return block;
}

void* counted_realloc(void* user, void* old, size_t size) {
  if (!old) return counted_malloc(user, size);
  auto* allowance = static_cast<Allowance*>(user);
  const std::size_t before = malloc_usable_size(old);
  if (size > before && !allowance->room_for(size - before)) return nullptr;
  void* block = std::realloc(old, size);
  if (!block) return nullptr;  // the old block stands
  allowance->used.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
  allowance->used.fetch_sub(before, std::memory_order_relaxed);
  return block;
}

void counted_free(void* user, void* block) {
  if (!block) return;
  static_cast<Allowance*>(user)->used.fetch_sub(malloc_usable_size(block),
                                                std::memory_order_relaxed);
  std::free(block);
}

Allowance* allowance_of(fz_context* ctx) { return static_cast<Allowance*>(ctx->alloc.user); }

// The context is freed through its own allowance, which goes after it.
void drop_context(fz_context* ctx) {
  Allowance* allowance = allowance_of(ctx);
  fz_drop_context(ctx);
  delete allowance;
}

// Making a context costs about 3 ms of one core (MuPDF clears a large table for its store and
// reads its colour profiles), and an open or a save makes several. A context its thread is done
// with waits here, its store and glyph cache emptied so that nothing of its documents is left
// in it, until another thread takes it whole: no two threads ever hold one at once.
class IdleContexts {
 public:
  fz_context* take() {
    std::lock_guard hold(mutex_);
    if (idle_.empty()) return nullptr;
    fz_context* ctx = idle_.back();
    idle_.pop_back();
    return ctx;
  }
  // False when enough wait already: the caller drops it.
  bool keep(fz_context* ctx) {
    std::lock_guard hold(mutex_);
    if (idle_.size() >= kMostIdle) return false;
    try {
      idle_.push_back(ctx);
    } catch (...) {
      return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kMostIdle = 10;  // a redaction's page workers and the save's own
  std::mutex mutex_;
  std::vector<fz_context*> idle_;
};

// Never destroyed: threads may give their contexts back while the process ends.
IdleContexts& idle_contexts() {
  static auto* contexts = new IdleContexts;
  return *contexts;
}

fz_context* new_context() {
  auto* allowance = new (std::nothrow) Allowance;
  if (!allowance) return nullptr;
  fz_alloc_context counted{allowance, counted_malloc, counted_realloc, counted_free};
  fz_context* ctx = fz_new_context(&counted, nullptr, kStoreBytes);
  if (!ctx) {
    delete allowance;
    return nullptr;
  }
  bool registered = true;
  fz_try(ctx) { fz_register_document_handlers(ctx); }
  fz_catch(ctx) { registered = false; }
  if (!registered) {
    drop_context(ctx);
    return nullptr;
  }
  return ctx;
}

void give_back(fz_context* ctx) {
  fz_flush_warnings(ctx);
  fz_set_warning_callback(ctx, nullptr, nullptr);
  fz_set_error_callback(ctx, nullptr, nullptr);
  fz_empty_store(ctx);
  fz_purge_glyph_cache(ctx);
  if (!idle_contexts().keep(ctx)) drop_context(ctx);
}

}  // namespace

struct Context::Sink {
  Diagnostics seen;

  static void on_warning(void* user, const char* message) {
    auto* sink = static_cast<Sink*>(user);
    ++sink->seen.warnings;
    sink->note(message);
  }
  static void on_error(void* user, const char* message) {
    auto* sink = static_cast<Sink*>(user);
    ++sink->seen.errors;
    sink->note(message);
  }
  void note(const char* message) {
    if (seen.first_message.empty() && message) seen.first_message = message;
  }
};

base::Result<Context> Context::create() {
  fz_context* ctx = idle_contexts().take();
  if (!ctx) ctx = new_context();
  if (!ctx) return base::fail("The PDF renderer could not start.");
  Allowance* allowance = allowance_of(ctx);
  allowance->most.store(g_allowance.load(std::memory_order_relaxed), std::memory_order_relaxed);
  allowance->refused.store(false, std::memory_order_relaxed);
  auto sink = std::make_unique<Sink>();
  fz_set_warning_callback(ctx, &Sink::on_warning, sink.get());
  fz_set_error_callback(ctx, &Sink::on_error, sink.get());
  return Context(ctx, std::move(sink));
}

Context::Context(fz_context* ctx, std::unique_ptr<Sink> sink) : ctx_(ctx), sink_(std::move(sink)) {}

Context::Context(Context&& other) noexcept
    : ctx_(std::exchange(other.ctx_, nullptr)), sink_(std::move(other.sink_)) {}

Context& Context::operator=(Context&& other) noexcept {
  if (this != &other) {
    if (ctx_) give_back(ctx_);
    ctx_ = std::exchange(other.ctx_, nullptr);
    sink_ = std::move(other.sink_);
  }
  return *this;
}

Context::~Context() {
  if (ctx_) give_back(ctx_);
}

void Context::reset_diagnostics() {
  fz_flush_warnings(ctx_);
  sink_->seen = Diagnostics{};
  allowance_of(ctx_)->refused.store(false, std::memory_order_relaxed);
}

bool Context::memory_refused() const {
  return allowance_of(ctx_)->refused.load(std::memory_order_relaxed);
}

ContextAllowance::ContextAllowance(std::size_t bytes) : before_(g_allowance.exchange(bytes)) {}
ContextAllowance::~ContextAllowance() { g_allowance.store(before_); }

const Diagnostics& Context::diagnostics() const { return sink_->seen; }

void empty_store(Context& context) { fz_empty_store(context.get()); }

}  // namespace pdfedit::mupdf
