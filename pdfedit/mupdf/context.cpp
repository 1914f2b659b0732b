#include "pdfedit/mupdf/context.hpp"

#include <utility>

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfedit::mupdf {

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

base::Result<Context> Context::create(std::size_t store_bytes) {
  constexpr const char* kCannotStart = "The PDF renderer could not start.";
  fz_context* ctx = fz_new_context(nullptr, nullptr, store_bytes);
  if (!ctx) return base::fail(kCannotStart);
  auto sink = std::make_unique<Sink>();
  fz_set_warning_callback(ctx, &Sink::on_warning, sink.get());
  fz_set_error_callback(ctx, &Sink::on_error, sink.get());
  bool registered = true;
  fz_try(ctx) { fz_register_document_handlers(ctx); }
  fz_catch(ctx) { registered = false; }
  if (!registered) {
    fz_drop_context(ctx);
    return base::fail(kCannotStart);
  }
  return Context(ctx, std::move(sink));
}

Context::Context(fz_context* ctx, std::unique_ptr<Sink> sink) : ctx_(ctx), sink_(std::move(sink)) {}

Context::Context(Context&& other) noexcept
    : ctx_(std::exchange(other.ctx_, nullptr)), sink_(std::move(other.sink_)) {}

Context& Context::operator=(Context&& other) noexcept {
  if (this != &other) {
    if (ctx_) fz_drop_context(ctx_);
    ctx_ = std::exchange(other.ctx_, nullptr);
    sink_ = std::move(other.sink_);
  }
  return *this;
}

Context::~Context() {
  if (ctx_) fz_drop_context(ctx_);
}

void Context::reset_diagnostics() {
  fz_flush_warnings(ctx_);
  sink_->seen = Diagnostics{};
}

const Diagnostics& Context::diagnostics() const { return sink_->seen; }

void empty_store(Context& context) { fz_empty_store(context.get()); }

}  // namespace pdfedit::mupdf
