#pragma once

// Files the server sent back, read into a document (or, for words read on the server and for the
// older copy a Discard goes back to, parsed) on a worker: a large bundle takes seconds to parse,
// and the window keeps drawing meanwhile. The frame puts each in place when it is ready.

#include <optional>
#include <string>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "base/result.hpp"
#include "pdf/state/open_document.hpp"
#include "pdf/state/document_jobs.hpp"
#include "pdf/state/load.hpp"

namespace pdf::state {

struct App;

enum class ServerFileKind {
  Download,    // a shared PDF opened from the workspace
  Upload,      // the workspace's copy of what was just saved there
  Conversion,  // an office file or picture turned into a PDF
};

struct ServerFileRead {
  ServerFileKind kind;
  std::string name;        // the document's name once open
  std::string shown_name;  // the name a failure is told by: the file the user chose
  std::optional<std::string> workspace_id;
  // An upload's document as it was when the save began: it is reloaded only over that.
  std::optional<JobOrigin> origin;
  base::Receiver<base::Result<Document>> loaded;
};

// The server's copy of the open document with the words read into it.
struct WordsParse {
  base::SharedBytes bytes;
  DisplayParse parse;
};

struct ServerWordsRead {
  JobOrigin origin;
  base::Receiver<base::Result<WordsParse>> parsed;
};

// Starts reading `bytes` into a document named `name`, in `app.jobs.server_file_read`.
void start_server_file_read(App& app, ServerFileKind kind, std::string name, base::Bytes bytes,
                            std::optional<std::string> workspace_id = std::nullopt,
                            std::optional<JobOrigin> origin = std::nullopt);

// Starts parsing the words the server read into the document as it was at `origin`, in
// `app.jobs.server_words_read`.
void start_server_words_read(App& app, JobOrigin origin, base::Bytes bytes);

// Puts a parsed copy of the server's in place of the document's bytes, and lets go of what was
// read from the old ones: pictures, matches, the text selection.
base::Status put_server_copy(App& app, WordsParse parsed);

// After a Discard of a document whose bytes the server's result replaced: starts parsing the
// older bytes it goes back to, in `app.jobs.discard_read`. The window takes no edit until they are
// in (`take_discard_read`).
void start_discard_read(App& app, base::SharedBytes older);

// Puts the older bytes in place of exactly the bytes they were discarded from; true when an
// answer arrived. When they cannot be read the newer bytes stay, which is all there is left to
// show. With `wait`, blocks for the answer.
bool take_discard_read(App& app, bool wait = false);

}  // namespace pdf::state
