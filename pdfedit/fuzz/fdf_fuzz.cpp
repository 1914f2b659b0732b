// Fuzzes the FDF comment reader: the object scan, the object syntax and the walk from the
// trailer to the notes. Besides the sanitizers' findings, text handed on that is not UTF-8, or a
// file that reads differently the second time, is a failure.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "pdfedit/comments/fdf.hpp"
#include "pdfedit/own_items/fdf_notes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto read = pdfedit::own_items::parse_fdf_comments(bytes);
  for (const auto& comment : read.comments) {
    if (!base::is_valid_utf8(comment.text) || !base::is_valid_utf8(comment.author.value_or("")))
      std::abort();
    for (const auto& reply : comment.thread.replies) {
      if (!base::is_valid_utf8(reply.text)) std::abort();
    }
  }
  if (!(pdfedit::own_items::parse_fdf_comments(bytes) == read)) std::abort();
  // What was read can be written again.
  (void)pdfedit::comments::build_fdf_comments(read.comments, "fuzz.pdf");
  return 0;
}
