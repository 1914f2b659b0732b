#pragma once

// The work on a document that can take longer than a frame, each on a worker of its own: reading
// a file into a document, saving the document to a file, and reading every page's words for
// Find. The frame starts them, keeps their handles in the application object and takes their
// answers from channels. A worker is given copies (the path, shared bytes, the page order, marks
// and edits) and never touches the application object. A document a worker builds is parsed
// with that worker's MuPDF context and handed over whole once the worker let go of it; nothing
// MuPDF made is ever used by two threads at once.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "base/result.hpp"
#include "pdf/state/open_document.hpp"
#include "pdf/state/load.hpp"
#include "pdfedit/model/edit_model.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdf::state {

// The document as a job found it when it started: a job's answer is applied only to that same
// document (same bytes) while it has not been changed since.
struct JobOrigin {
  base::SharedBytes bytes;
  std::vector<pdfedit::PageEntry> pages;
  std::uint64_t next_page_key = 0;
  std::vector<pdfedit::Mark> marks;
  pdfedit::DocumentEdits edits;
};

JobOrigin job_origin(const Document& document);

// The same document (same bytes) with no change made since the job started.
bool unchanged_since(const Document& document, const JobOrigin& origin);

// Tells a worker to end once its owner lets go of it: the flag the worker watches is set when
// this is dropped or assigned over.
class StopWhenDropped {
 public:
  StopWhenDropped() = default;
  explicit StopWhenDropped(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  StopWhenDropped(StopWhenDropped&&) noexcept = default;
  StopWhenDropped& operator=(StopWhenDropped&& other) noexcept {
    if (this != &other) {
      halt();
      flag_ = std::move(other.flag_);
    }
    return *this;
  }
  ~StopWhenDropped() { halt(); }

  // The flag as the worker holds it: expired once the worker has let go of it too.
  std::weak_ptr<std::atomic<bool>> watched() const { return flag_; }

 private:
  void halt() {
    if (flag_) flag_->store(true);
  }
  std::shared_ptr<std::atomic<bool>> flag_;
};

// The first page can be drawn while the rest of the file is read: page 0 of `bytes`, which will
// have `page_key` and `geometry` in the document.
struct FirstPicture {
  base::SharedBytes bytes;
  std::uint64_t page_key = 0;
  PageGeometry geometry;
  // Let go once the picture is drawn, or will not be: the open worker waits for that before
  // it reads the rest, so that page 1 does not share the processor with that reading.
  std::shared_ptr<const void> drawn;
};

// What the open worker sends: at most one first picture, then the document or the sentence
// saying why it could not be opened.
using OpenMessage = std::variant<FirstPicture, base::Result<Document>>;

// A file being read into a document. Dropping it cancels the open: the worker's reading stops
// at its next piece of input, and its answer goes nowhere.
struct OpenJob {
  std::filesystem::path path;
  std::string name;
  std::string status;  // what the status line said when the open started
  base::Receiver<OpenMessage> answers;
  bool first_picture_asked = false;  // the first page's picture was asked of the render queue
  StopWhenDropped stop;
};

// The reading of an opened document's own items, under way on the open worker after the
// document was shown. Dropped with the document, it stops the reading.
struct ItemsBeingRead {
  base::Receiver<base::Result<LaterReading>> answer;
  StopWhenDropped stop;
};

// How far a save has come, for the status line: pages done of the pages the work has, both 0
// while the work has no pages to count. Written by the save worker, read by the frame.
struct SaveProgress {
  std::atomic<std::uint64_t> pages_done{0};
  std::atomic<std::uint64_t> pages_total{0};
};

// What the save worker sends: first the save's report once the file was written, or the
// sentence why not ("Not saved. ..."); then, when the file was written and the save was not
// stopped, the document read back from the written bytes.
using SaveMessage = std::variant<base::Result<pdfedit::SaveReport>, base::Result<Document>>;

// A save to a local file under way. The worker joins when the job is dropped, so the window
// (and the program) never ends while a file is half written; a cancel is asked through `stop`,
// which the worker reads as its stop, and the worker still answers. The document as it was is
// shared with the worker: a copy of thousands of replies costs as much as a part of the save.
struct SaveJob {
  std::filesystem::path target;
  std::shared_ptr<const JobOrigin> origin;
  std::shared_ptr<SaveProgress> progress;
  std::optional<base::Receiver<SaveMessage>> answer;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::string status;            // the status line this job last set
  bool close_when_done = false;  // the window was asked to close while the save ran
  std::jthread worker;           // last: joined first when the job goes
};

// The file of a save that has ended, being read back on the save's worker, to become the open
// document if nothing has changed since the save began. Dropping it stops the reading.
struct SaveReadBack {
  std::shared_ptr<const JobOrigin> origin;
  base::Receiver<SaveMessage> answer;
  std::jthread worker;
  StopWhenDropped stop;  // after the worker, so that the stop is asked before it is joined
};

// The status line of a save: "Saving…" or what `status` says, with the pages done once the
// work counts them.
std::string save_status(const std::string& status, const SaveProgress& progress);

struct App;

// What the frame does with the answer of a handed-on save, run there once the worker is done.
using FrameStep = std::function<void(App&)>;

// Which command a handed-on save serves.
enum class HandedSaveKind : std::uint8_t { upload, email, save_to_files, pages };

// A save whose bytes go elsewhere than to the document's own file: back to the workspace, into
// an e-mail, a matter's files, or the files Manage pages makes. Its worker runs the save from
// the document's state when the command was given and answers with the step the frame takes
// next; the worker joins when the job is dropped, so the window never ends while it writes.
struct HandedSave {
  HandedSaveKind kind = HandedSaveKind::upload;
  std::string status;  // what the status line says for it
  std::string shown;   // what this job last put in the status line
  std::shared_ptr<SaveProgress> progress;
  std::optional<base::Receiver<FrameStep>> answer;
  std::jthread worker;  // last: joined first when the job goes
};

// One page's words as the reading worker found them.
struct PageWords {
  std::uint64_t page_index = 0;  // in `bytes`
  std::vector<pdfedit::text::TextLine> lines;
};

// Every page's words of one set of bytes being read for Find, page by page, into the document's
// page text cache. The worker ends after the page it is reading once this is dropped.
struct TextReading {
  base::SharedBytes bytes;
  base::Receiver<PageWords> pages;
  StopWhenDropped stop;

  TextReading(base::SharedBytes read, base::Receiver<PageWords> rx,
              std::shared_ptr<std::atomic<bool>> flag)
      : bytes(std::move(read)), pages(std::move(rx)), stop(std::move(flag)) {}
};

}  // namespace pdf::state
