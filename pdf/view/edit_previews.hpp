#pragma once

// Pages whose words were edited (TextEdit marks) are shown as they will be saved: each is
// rebuilt in the background by the real save pipeline, as a one-page PDF, and that page's
// picture replaces the page's own one with the marks painted over it.
//
// A rebuild is keyed by a hash of the page's TextEdit marks, so any change of them asks for a
// new one and an outdated result is dropped. At most one rebuild of a page runs at a time: a
// TextEdit drag changes the hash every frame, and a rebuild parses the whole source, so while
// one runs the newer hashes wait, and when it ends a rebuild of the newest starts. A failed
// rebuild, or a preview picture that failed to render, is not tried again until the marks
// change; the page keeps its own picture meanwhile.

#include <cstdint>
#include <vector>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "pdf/render/page_layout.hpp"
#include "pdf/shell/repainter.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace pdf::shell {
class Shell;
}

namespace pdf::state {
struct App;
struct PreviewResult;
}  // namespace pdf::state

namespace pdf::view {

// The key the rebuilt page's picture is rendered and kept under; real page keys never have the
// top bit set, so the two never meet.
std::uint64_t preview_key(std::uint64_t page_key, std::uint64_t hash);

// SipHash-1-3 with both keys zero over the marks' printed form, the byte 0xFF and the source
// page index as 8 bytes, least significant first.
std::uint64_t edit_hash(const std::vector<pdfedit::Mark>& marks, std::uint64_t source_index);

// The page's TextEdit marks in document order, without the one whose words are being typed.
std::vector<pdfedit::Mark> page_text_edits(const state::App& app, std::uint64_t page_key);

// What one rebuild is given; it owns all of it.
struct PreviewRebuild {
  base::SharedBytes bytes;
  pdfedit::PageEntry page;  // without turns
  std::vector<pdfedit::Mark> marks;
  std::uint64_t hash = 0;
};

// Runs the save pipeline on the one page and sends the result; run on a thread of its own.
void edit_preview_worker(PreviewRebuild rebuild, base::Sender<state::PreviewResult> results,
                         shell::Repainter repainter);

// Files the results that arrived; each ends its page's running rebuild.
void drain_edit_previews(state::App& app);

// For the visible page at `position`: starts a rebuild when its marks changed, and draws the
// rebuilt picture over `page` when there is one at this scale and turn. False when the page's
// own picture is to be drawn (with the TextEdit marks painted over it).
bool draw_edit_preview(state::App& app, shell::Shell& shell, std::size_t position,
                       const render::Rect& page, float scale, std::uint8_t rotation);

// Forgets the previews of pages not in `kept` and adds the kept previews' picture keys to it.
void keep_edit_previews(state::App& app, std::vector<std::uint64_t>& kept);

}  // namespace pdf::view
