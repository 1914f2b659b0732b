#include "pdfedit/mupdf/context.hpp"

#include <mutex>
#include <utility>
#include <vector>

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfedit::mupdf {

namespace {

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
  fz_context* ctx = fz_new_context(nullptr, nullptr, kStoreBytes);
  if (!ctx) return nullptr;
  bool registered = true;
  fz_try(ctx) { fz_register_document_handlers(ctx); }
  fz_catch(ctx) { registered = false; }
  if (!registered) {
    fz_drop_context(ctx);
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
  if (!idle_contexts().keep(ctx)) fz_drop_context(ctx);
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
}

const Diagnostics& Context::diagnostics() const { return sink_->seen; }

void empty_store(Context& context) { fz_empty_store(context.get()); }

}  // namespace pdfedit::mupdf
