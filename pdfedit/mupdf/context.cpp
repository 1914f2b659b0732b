#include "pdfedit/mupdf/context.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "pdfedit/mupdf/glyph_metrics.hpp"

extern "C" {
#include <mupdf/fitz.h>

// MuPDF's own functions behind the stand-ins below, as the link names them.
fz_font* __real_fz_new_base14_font(fz_context* ctx, const char* name);
fz_font* __real_fz_new_cjk_font(fz_context* ctx, int ordering);
int __real_fz_encode_character_with_fallback(fz_context* ctx, fz_font* font, int unicode,
                                             int script, int language, fz_font** out_font);
fz_rect __real_fz_bound_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);
float __real_fz_advance_glyph(fz_context* ctx, fz_font* font, int gid, int wmode);
int __real_fz_encode_character(fz_context* ctx, fz_font* font, int unicode);
}

namespace pdfedit::mupdf {

namespace {

// Recursive, as MuPDF allows: its store compares keys while it holds FZ_LOCK_ALLOC, and
// comparing two PDF dictionaries may read a document's cross-reference table, whose first use
// allocates and so takes FZ_LOCK_ALLOC again on the same thread. With a plain mutex that
// thread waits for itself for ever (a save reading its result back beside an open document
// whose page text filled the store did so).
std::array<std::recursive_mutex, FZ_LOCK_MAX>& lock_table() {
  static std::array<std::recursive_mutex, FZ_LOCK_MAX> table;
  return table;
}

void lock_one(void*, int lock) { lock_table()[static_cast<std::size_t>(lock)].lock(); }
void unlock_one(void*, int lock) { lock_table()[static_cast<std::size_t>(lock)].unlock(); }

// MuPDF fills its caches of the standard, CJK and fallback fonts, shared by every clone, without
// a lock: two threads that meet a font for the first time at once each load it, and the one
// overwritten is never freed. A font's tables of glyph boxes and of the glyphs for each
// character are filled the same way, and fonts are shared: two threads that meet one block of
// a table at once each make it, and one may read it before the other has filled it. The link
// sends MuPDF's calls that fill them through the stand-ins below, which take turns and pass
// MuPDF's answer and errors on as they are. A link without that redirection fails for want of
// the `__real_` functions, so the race cannot come back unseen; loading every font up front
// instead cost each start several milliseconds.
std::recursive_mutex& font_cache_lock() {
  static std::recursive_mutex lock;
  return lock;
}

// MuPDF's errors jump over C++ frames, so the lock is given back in fz_always, not by a guard.
template <class Result, class Call>
Result in_turns(fz_context* ctx, Call call) {
  Result result{};
  fz_var(result);
  font_cache_lock().lock();
  fz_try(ctx) { result = call(); }
  fz_always(ctx) { font_cache_lock().unlock(); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return result;
}

// How many `KeepGlyphMetrics` stand on this thread.
thread_local int keeping_glyph_metrics = 0;

// What they keep of the glyphs met while they stand: each glyph's box in glyph space and its
// advance, which MuPDF asks for again for every glyph it places (and each bounding took a turn
// at the font tables). The fonts are held until the last one goes, so that no other font comes
// to stand at a kept one's address; kept entries are overwritten, never searched for.
struct KeptMetrics {
  struct Advance {
    const fz_font* font = nullptr;
    int gid = 0;
    int wmode = 0;
    float advance = 0;
  };
  struct Box {
    const fz_font* font = nullptr;
    int gid = 0;
    fz_rect box{};
  };
  std::array<Advance, 512> advances{};
  std::array<Box, 512> boxes{};
  std::unordered_map<fz_font*, fz_context*> held;  // with the context that keeps each
};
thread_local KeptMetrics kept;

std::size_t slot_of(const fz_font* font, std::size_t mix, std::size_t slots) {
  return ((reinterpret_cast<std::uintptr_t>(font) >> 4) ^ (mix * 0x9e3779b9u)) % slots;
}

// Called from MuPDF's C frames, so nothing may be thrown: a font that cannot be held is not kept.
bool hold(fz_context* ctx, fz_font* font) {
  try {
    if (!kept.held.try_emplace(font, ctx).second) return true;
  } catch (...) {
    return false;
  }
  fz_keep_font(ctx, font);
  return true;
}

void let_go_of_kept() {
  for (auto [font, ctx] : kept.held) fz_drop_font(ctx, font);
  kept.held.clear();
  kept.advances.fill({});
  kept.boxes.fill({});
}

fz_rect bound_in_turns(fz_context* ctx, fz_font* font, int gid, fz_matrix trm) {
  return in_turns<fz_rect>(ctx, [&] { return __real_fz_bound_glyph(ctx, font, gid, trm); });
}

// MuPDF's turning of a box through a matrix, done here for the upright, unsheared placings of
// most text with MuPDF's own steps and sums, so that the answer is the same to the bit.
fz_rect turned(fz_rect r, fz_matrix m) {
  if (m.b != 0 || m.c != 0) return fz_transform_rect(r, m);
  if (m.a < 0) std::swap(r.x0, r.x1);
  if (m.d < 0) std::swap(r.y0, r.y1);
  return {r.x0 * m.a + r.y0 * m.c + m.e, r.x0 * m.b + r.y0 * m.d + m.f,
          r.x1 * m.a + r.y1 * m.c + m.e, r.x1 * m.b + r.y1 * m.d + m.f};
}

// MuPDF bounds a glyph by turning its box in glyph space through the matrix, so turning the
// kept box gives its very answer. A box with no area or no end is not kept: MuPDF's turning may
// treat it apart.
fz_rect kept_bound(fz_context* ctx, fz_font* font, int gid, fz_matrix trm) {
  KeptMetrics::Box& slot =
      kept.boxes[slot_of(font, static_cast<std::size_t>(gid), kept.boxes.size())];
  if (slot.font == font && slot.gid == gid) return turned(slot.box, trm);
  const fz_rect box = bound_in_turns(ctx, font, gid, fz_identity);
  if (fz_is_empty_rect(box) || fz_is_infinite_rect(box) ||
      !std::isfinite(box.x0 + box.y0 + box.x1 + box.y1))
    return bound_in_turns(ctx, font, gid, trm);
  if (hold(ctx, font)) slot = {font, gid, box};
  return turned(box, trm);
}

}  // namespace
}  // namespace pdfedit::mupdf

using pdfedit::mupdf::in_turns;

extern "C" {
fz_font* __wrap_fz_new_base14_font(fz_context* ctx, const char* name) {
  return in_turns<fz_font*>(ctx, [&] { return __real_fz_new_base14_font(ctx, name); });
}

fz_font* __wrap_fz_new_cjk_font(fz_context* ctx, int ordering) {
  return in_turns<fz_font*>(ctx, [&] { return __real_fz_new_cjk_font(ctx, ordering); });
}

int __wrap_fz_encode_character_with_fallback(fz_context* ctx, fz_font* font, int unicode,
                                             int script, int language, fz_font** out_font) {
  return in_turns<int>(ctx, [&] {
    return __real_fz_encode_character_with_fallback(ctx, font, unicode, script, language, out_font);
  });
}

fz_rect __wrap_fz_bound_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm) {
  if (pdfedit::mupdf::keeping_glyph_metrics > 0)
    return pdfedit::mupdf::kept_bound(ctx, font, gid, trm);
  return pdfedit::mupdf::bound_in_turns(ctx, font, gid, trm);
}

float __wrap_fz_advance_glyph(fz_context* ctx, fz_font* font, int gid, int wmode) {
  using pdfedit::mupdf::kept;
  if (pdfedit::mupdf::keeping_glyph_metrics == 0)
    return __real_fz_advance_glyph(ctx, font, gid, wmode);
  auto& slot = kept.advances[pdfedit::mupdf::slot_of(
      font, static_cast<std::size_t>(gid) * 2 + (wmode != 0), kept.advances.size())];
  if (slot.font == font && slot.gid == gid && slot.wmode == wmode) return slot.advance;
  const float advance = __real_fz_advance_glyph(ctx, font, gid, wmode);
  if (pdfedit::mupdf::hold(ctx, font)) slot = {font, gid, wmode, advance};
  return advance;
}

int __wrap_fz_encode_character(fz_context* ctx, fz_font* font, int unicode) {
  return in_turns<int>(ctx, [&] { return __real_fz_encode_character(ctx, font, unicode); });
}
}

namespace pdfedit::mupdf {
namespace {

// Lives for the whole process: clones share its store and must not outlive it.
fz_context* base_context() {
  static fz_context* base = [] {
    static fz_locks_context locks{nullptr, lock_one, unlock_one};
    fz_context* ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
    if (!ctx) return ctx;
    fz_set_warning_callback(ctx, nullptr, nullptr);
    fz_set_error_callback(ctx, nullptr, nullptr);
    fz_try(ctx) { fz_register_document_handlers(ctx); }
    fz_catch(ctx) {
      fz_drop_context(ctx);
      return static_cast<fz_context*>(nullptr);
    }
    return ctx;
  }();
  return base;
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
  fz_context* base = base_context();
  if (!base) return base::fail("The PDF renderer could not start.");
  fz_context* ctx = fz_clone_context(base);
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

KeepGlyphMetrics::KeepGlyphMetrics() { ++keeping_glyph_metrics; }
KeepGlyphMetrics::~KeepGlyphMetrics() {
  if (--keeping_glyph_metrics == 0) let_go_of_kept();
}

}  // namespace pdfedit::mupdf
