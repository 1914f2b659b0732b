#pragma once

// The save written into a file as it is produced, rather than returned as bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/redact/redact_saved.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"

namespace pdfedit::save {

class DraftFile;

// A file the save writes into as it goes, so that a large document is never held whole in
// memory a second time: it can be emptied for another try and read back.
class SaveSink {
 public:
  virtual ~SaveSink() = default;
  virtual base::Status append(std::span<const std::uint8_t> bytes) = 0;
  // Empties it for a fresh write.
  virtual base::Status restart() = 0;
  // Everything appended since the last restart; valid until the next call.
  virtual base::Result<std::span<const std::uint8_t>> written() = 0;
  // An empty file of the save's own for a draft it reads back before writing here (the
  // redaction's), gone with the object whatever ends the save; null where the sink has no room
  // for one, and the draft is then held in memory.
  virtual std::unique_ptr<DraftFile> draft_file() { return nullptr; }
};

// Written as a sink is; then read back a piece at a time rather than mapped whole.
class DraftFile : public SaveSink {
 public:
  // Up to `into.size()` bytes from `offset`, fewer only at the end; throws when the file
  // cannot be read.
  virtual std::size_t read_at(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

}  // namespace pdfedit::save

namespace pdfedit {

// The save of `save_edited_pdf` written into `sink` as it is produced and read back from there
// before it counts as done: for a document too large to hold twice. Gives the save's report; on
// failure the sink holds nothing to keep.
base::Result<SaveReport> save_edited_pdf_into(save::SaveSink& sink, const base::SharedBytes& source,
                                              const std::vector<PageEntry>& pages,
                                              const std::vector<Mark>& marks,
                                              const DocumentEdits& edits,
                                              const redact::RedactionHooks& hooks = {});

}  // namespace pdfedit
