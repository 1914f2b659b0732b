/*
 * Opens FreeType faces on a library that each thread creates on first use and frees when it ends,
 * so a face must be closed on its own thread before then.
 */
#include "pdfedit/fonts/freetype_face.hpp"

namespace pdfedit::fonts {

namespace {

struct ThreadLibrary {
  FT_Library library = nullptr;
  ThreadLibrary() {
    // A failed start leaves null, and every open on this thread then gives none.
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~ThreadLibrary() {
    if (library) FT_Done_FreeType(library);
  }
};

FT_Library thread_library() {
  thread_local ThreadLibrary holder;
  return holder.library;
}

}  // namespace

std::optional<FreeTypeFace> FreeTypeFace::open(std::span<const std::uint8_t> data) {
  FT_Library library = thread_library();
  if (!library || data.empty()) return std::nullopt;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, data.data(), static_cast<FT_Long>(data.size()), 0, &face) != 0) {
    return std::nullopt;
  }
  return FreeTypeFace(face);
}

FreeTypeFace::~FreeTypeFace() {
  if (face_) FT_Done_Face(face_);
}

}  // namespace pdfedit::fonts
