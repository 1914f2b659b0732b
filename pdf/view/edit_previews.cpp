/*
 * Shows pages with edited words by rebuilding them in the background and drawing the rebuilt
 * picture. draw_edit_preview hashes a page's TextEdit marks and, when the hash differs from the
 * stored EditPreview, asks for a rebuild; the worker answers through a channel that
 * drain_edit_previews empties. The resulting one-page PDF then goes through the ordinary render
 * queue under a key made by preview_key, and its texture is drawn once it matches the scale and
 * turn. The state between calls lives in app.per_document.edit_previews, which keep_edit_previews
 * trims to the pages still wanted.
 */
#include "pdf/view/edit_previews.hpp"

#include <imgui.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <thread>
#include <variant>

#include "base/background.hpp"
#include "pdf/render/mupdf_renderer.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/view/document_view.hpp"
#include "pdfedit/model/print.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"

namespace pdf::view {

namespace {

constexpr std::uint64_t kPreviewBit = std::uint64_t{1} << 63;

// One deleter serves both OpenSSL types; the overload is picked by the pointer held.
struct MacFree {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
  void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};

// None when the crypto library offers no SipHash.
std::optional<std::uint64_t> siphash_1_3(std::string_view bytes) {
  // Fetched once and kept for the life of the process. A failed fetch is remembered too, so each
  // later call returns none at once.
  static const std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "SIPHASH", nullptr));
  if (!mac) return std::nullopt;
  std::unique_ptr<EVP_MAC_CTX, MacFree> context(EVP_MAC_CTX_new(mac.get()));
  if (!context) return std::nullopt;
  std::array<unsigned char, 16> key{};
  // OSSL_PARAM entries hold pointers to these variables, not their values, so they must stay alive
  // until EVP_MAC_init has read them.
  std::size_t size = 8;
  unsigned int c_rounds = 1, d_rounds = 3;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
      OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
      OSSL_PARAM_construct_end(),
  };
  std::array<unsigned char, 8> out{};
  std::size_t written = 0;
  // These calls return 1 on success. Any failure, or a length other than 8, gives none, and
  // edit_hash falls back to another hash.
  if (EVP_MAC_init(context.get(), key.data(), key.size(), params) != 1 ||
      EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) != 1 ||
      EVP_MAC_final(context.get(), out.data(), &written, out.size()) != 1 || written != 8)
    return std::nullopt;
  std::uint64_t hash = 0;
  // The first byte is the least significant: bytes 01 02 followed by zeros give 513.
  for (std::size_t i = 0; i < 8; ++i) hash |= std::uint64_t{out[i]} << (8 * i);
  return hash;
}

void start_rebuild(state::App& app, std::uint64_t key, const pdfedit::FilePage& source,
                   std::vector<pdfedit::Mark> marks, std::uint64_t hash, shell::Shell& shell) {
  // The channel is made with the first rebuild and reused by later ones, so results of different
  // pages arrive in one place.
  if (!app.render.preview_sender || !app.render.preview_results) {
    auto [sender, receiver] = base::channel<state::PreviewResult>();
    app.render.preview_sender.emplace(std::move(sender));
    app.render.preview_results.emplace(std::move(receiver));
  }
  PreviewRebuild rebuild{app.document->bytes, pdfedit::PageEntry{source, key, 0}, std::move(marks),
                         hash};
  base::run_in_background(edit_preview_worker, std::move(rebuild), *app.render.preview_sender,
                          shell.repainter());
}

// A texture of another turn or scale does not count. Scales are compared through zoom_milli, the
// same measure the caller uses, rather than as raw floats.
ImTextureID preview_texture(const state::App& app, std::uint64_t key, std::uint8_t rotation,
                            std::uint32_t milli) {
  auto found = app.render.page_textures.find(key);
  if (found == app.render.page_textures.end() || found->second.rotation != rotation ||
      render::zoom_milli(found->second.zoom) != milli)
    return nullptr;
  return found->second.texture;
}

}  // namespace

std::uint64_t preview_key(std::uint64_t page_key, std::uint64_t hash) {
  // The page key is rotated left by 17 bits, mixed with the hash, and the top bit is forced on.
  // Key 1 with hash 5 gives 131072 ^ 5 = 131077, plus the top bit.
  return (((page_key << 17) | (page_key >> 47)) ^ hash) | kPreviewBit;
}

std::uint64_t edit_hash(const std::vector<pdfedit::Mark>& marks, std::uint64_t source_index) {
  std::ostringstream printed;
  // Every digit a float holds, so that any move of a mark moves the hash.
  printed.precision(std::numeric_limits<float>::max_digits10);
  printed << '[';
  for (std::size_t i = 0; i < marks.size(); ++i) printed << (i ? ", " : "") << marks[i];
  printed << ']';
  std::string bytes = std::move(printed).str();
  bytes.push_back(static_cast<char>(0xFF));
  // Index 258 is appended as the bytes 02 01 and six zeros.
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((source_index >> (8 * i)) & 0xFF));
  if (auto hash = siphash_1_3(bytes)) return *hash;
  // std::hash may differ between runs of the program, which does no harm here: the hashes are
  // compared only in memory.
  return std::hash<std::string>{}(bytes);
}

std::vector<pdfedit::Mark> page_text_edits(const state::App& app, std::uint64_t page_key) {
  std::vector<pdfedit::Mark> out;
  if (!app.document) return out;
  for (const pdfedit::Mark& mark : app.document->marks) {
    // Leaving out the mark being typed keeps each keystroke from changing the hash. Once typing
    // ends the mark counts again, the hash changes and a rebuild follows.
    if (mark.page == page_key && std::holds_alternative<pdfedit::TextEdit>(mark.kind) &&
        app.per_document.editing_mark != mark.id)
      out.push_back(mark);
  }
  return out;
}

void edit_preview_worker(PreviewRebuild rebuild, base::Sender<state::PreviewResult> results,
                         shell::Repainter repainter) {
  // The bytes start as null and are set only when the save succeeds, so a failure is sent as well.
  // Without it the page would stay marked as running.
  state::PreviewResult result{rebuild.page.page_key, rebuild.hash, nullptr};
  // Only the page's own words change: nothing cropped, stamped, labelled or redacted.
  auto saved = pdfedit::save_edited_pdf(rebuild.bytes, {rebuild.page}, rebuild.marks,
                                        pdfedit::DocumentEdits{});
  if (saved) result.bytes = base::share(std::move(*saved));
  // Sent before the repaint is requested, so the frame this wakes finds the result waiting.
  results.send(std::move(result));
  repainter.request_repaint();
}

void drain_edit_previews(state::App& app) {
  if (!app.render.preview_results) return;
  while (std::optional<state::PreviewResult> result = app.render.preview_results->try_recv()) {
    auto entry = app.per_document.edit_previews.find(result->page_key);
    if (entry == app.per_document.edit_previews.end()) continue;  // the page left the view
    // Cleared before the hash is compared, as an outdated result also means that the page's worker
    // is done.
    entry->second.running = false;
    // An outdated result is dropped; the next frame starts a rebuild of the newest marks.
    if (entry->second.hash != result->hash) continue;
    entry->second.bytes = std::move(result->bytes);
    entry->second.failed = !entry->second.bytes;
  }
}

// Needs an open document and a valid position. Each path without a finished, matching picture
// returns false, so the caller falls back to the page's own one.
bool draw_edit_preview(state::App& app, shell::Shell& shell, std::size_t position,
                       const render::Rect& page, float scale, std::uint8_t rotation) {
  state::Document& document = *app.document;
  const pdfedit::PageEntry& entry = document.pages[position];
  const auto* source = std::get_if<pdfedit::FilePage>(&entry.origin);
  if (!source) return false;
  std::vector<pdfedit::Mark> marks = page_text_edits(app, entry.page_key);
  if (marks.empty()) return false;
  const std::uint64_t hash = edit_hash(marks, source->index);

  state::EditPreview& preview = app.per_document.edit_previews[entry.page_key];
  // The second half catches an entry with the right hash but nothing to show for it. If the marks
  // go from A to B while A is being rebuilt, the entry takes hash B and stays running; A's result
  // clears that flag and is dropped, and the next call starts B here.
  if (preview.hash != hash || (!preview.bytes && !preview.failed && !preview.running)) {
    // The running flag is carried over, since the worker for the older hash is still out and a
    // second must not start beside it.
    if (preview.hash != hash) preview = state::EditPreview{hash, nullptr, false, preview.running};
    if (!preview.running) {
      preview.running = true;
      start_rebuild(app, entry.page_key, *source, std::move(marks), hash, shell);
    }
    return false;
  }
  if (!preview.bytes) return false;

  const std::uint64_t key = preview_key(entry.page_key, hash);
  // A preview that could not be rendered is not asked for again at frame rate.
  if (document.failed_pages.contains(key)) return false;
  const std::uint32_t milli = render::zoom_milli(scale);
  ImTextureID texture = preview_texture(app, key, rotation, milli);
  if (!texture) {
    if (!app.render.render_queue) {
      shell::Repainter repainter = shell.repainter();
      app.render.render_queue =
          render::start_mupdf_paint_workers([repainter] { repainter.request_repaint(); });
    }
    // The page index is 0 because the rebuilt PDF has just this one page.
    render::request_page_render(*app.render.render_queue, render::RenderOwner::Page, preview.bytes,
                                0, key, rotation, scale);
    // Only a queue without a thread has it now; a threaded one's arrives by a later frame.
    if (app.render.render_queue->workers.empty()) collect_rendered_pages(app, shell);
    texture = preview_texture(app, key, rotation, milli);
  }
  if (!texture) return false;
  ImGui::GetWindowDrawList()->AddImage(texture, {page.x, page.y}, {page.right(), page.bottom()});
  return true;
}

void keep_edit_previews(state::App& app, std::vector<std::uint64_t>& kept) {
  // Copied before the loop, which appends picture keys to kept; those must not be taken for page
  // keys.
  const std::set<std::uint64_t> pages(kept.begin(), kept.end());
  for (auto it = app.per_document.edit_previews.begin();
       it != app.per_document.edit_previews.end();) {
    if (!pages.contains(it->first)) {
      it = app.per_document.edit_previews.erase(it);
      continue;
    }
    if (it->second.bytes) kept.push_back(preview_key(it->first, it->second.hash));
    ++it;
  }
}

}  // namespace pdf::view
