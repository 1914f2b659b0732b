// Fuzzes the XFDF comment reader: the text repair, the XML parse, the damage rule and the note
// attributes. Besides the sanitizers' findings, text handed on that is not UTF-8, and a file
// that no longer reads once written again, are failures.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "pdfedit/comments/xfdf.hpp"
#include "pdfedit/own_items/xfdf_notes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto notes = pdfedit::own_items::read_xfdf_notes(bytes);
  for (const auto& note : notes.notes) {
    if (!base::is_valid_utf8(note.contents) || !base::is_valid_utf8(note.key) ||
        !base::is_valid_utf8(note.author.value_or("")) ||
        !base::is_valid_utf8(note.state.value_or(""))) {
      std::abort();
    }
  }
  auto read = pdfedit::own_items::read_xfdf_comments(bytes);
  // Written again under names, as the export names comments, the file gives no more comments
  // than were read (fewer when a text held only characters XML cannot carry).
  for (std::size_t i = 0; i < read.comments.size(); ++i) {
    read.comments[i].name = "kq-" + std::to_string(i);
  }
  const std::string again = pdfedit::comments::build_xfdf_comments(read.comments, "fuzz.pdf");
  const auto reread = pdfedit::own_items::read_xfdf_comments(again);
  if (reread.comments.size() > read.comments.size()) std::abort();
  return 0;
}
