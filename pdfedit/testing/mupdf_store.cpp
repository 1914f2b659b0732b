/*
 * Counts the items in MuPDF's store by printing its debug listing into a buffer and counting a
 * marker in the text.
 */
#include "pdfedit/testing/mupdf_store.hpp"

#include <string_view>

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfedit::testing {

std::size_t stored_items(mupdf::Context& context) {
  fz_context* ctx = context.get();
  fz_buffer* listed = fz_new_buffer(ctx, 1024);
  fz_output* out = fz_new_output_with_buffer(ctx, listed);
  fz_debug_store(ctx, out);
  // Closing flushes what the output still holds, so it must come before the buffer is read.
  fz_close_output(ctx, out);
  fz_drop_output(ctx, out);
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx, listed, &data);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // One line an item, each beginning "store[".
  std::size_t items = 0;
  for (std::size_t at = text.find("store["); at != std::string_view::npos;
       at = text.find("store[", at + 1))
    ++items;
  // `text` points into this buffer, so it is dropped only after the count.
  fz_drop_buffer(ctx, listed);
  return items;
}

}  // namespace pdfedit::testing
