#pragma once

// Saving pages of the manage-pages window's working copy as new PDFs: the selection as one
// file, or the whole working list split into several. The open document is not changed.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdf/state/document_windows.hpp"

namespace platform {
class Dialogs;
}
namespace pdf::state {
struct App;
}

namespace pdf::panels {

// First and last position of the working list, both included.
using PageRange = std::pair<std::uint64_t, std::uint64_t>;

struct BookmarkSplits {
  std::vector<std::uint64_t> positions;         // ascending
  std::map<std::uint64_t, std::string> titles;  // trimmed; the first bookmark of a page wins
  bool any() const { return !positions.empty() && positions.back() > 0; }
};

BookmarkSplits bookmark_split_points(const state::ManagePages& state);

// Brings the panel's settings back in line with the pages and the selection.
void keep_split_options_valid(state::ManagePages& state);

std::vector<PageRange> split_ranges(const state::ManagePages& state);

// The document's name without its trailing ".pdf" and ".PDF" endings, made safe as a title is,
// so that no "/" or "\" of a server's name can lead outside the chosen folder.
std::string base_name(const std::string& document_name);

// Characters a file name cannot hold become spaces; runs of white space become one space.
std::string safe_title(const std::string& title);

// "page 3" or "pages 2 to 5", from 0-based positions.
std::string pages_name(std::uint64_t first, std::uint64_t last);

// The name part of each split file; a name met again in the run gets " (2)", " (3)", ...
std::vector<std::string> split_file_names(const state::ManagePages& state,
                                          const std::vector<PageRange>& ranges,
                                          const std::string& base);

// The file name of each part, "{base} {name}.pdf": never the document's own file name nor
// another part's, compared in lower case as the folder may compare them; a clash gets " (2)",
// " (3)", ... before ".pdf".
std::vector<std::string> split_part_files(const std::string& base,
                                          const std::vector<std::string>& names,
                                          const std::string& own_file);

// The export and split runs: each asks for a place, saves and writes, and reports in the App's
// status text or notice. A cancelled dialog does nothing.
void export_pages(state::App& app, platform::Dialogs& dialogs,
                  const std::vector<std::uint64_t>& positions);
void split_pages(state::App& app, platform::Dialogs& dialogs, const std::vector<PageRange>& ranges);

}  // namespace pdf::panels
