#pragma once
// A FreeType face over borrowed font bytes, on this thread's own FreeType library
// (a library must not be shared between threads while faces are made).
#include <cstdint>
#include <optional>
#include <span>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace pdfedit::fonts {

class FreeTypeFace {
 public:
  // Face 0 of `data`, which must outlive the face; none when FreeType refuses it.
  static std::optional<FreeTypeFace> open(std::span<const std::uint8_t> data);
  FreeTypeFace(FreeTypeFace&& other) noexcept : face_(other.face_) { other.face_ = nullptr; }
  FreeTypeFace& operator=(FreeTypeFace&&) = delete;
  FreeTypeFace(const FreeTypeFace&) = delete;
  ~FreeTypeFace();

  FT_Face get() const { return face_; }

 private:
  explicit FreeTypeFace(FT_Face face) : face_(face) {}
  FT_Face face_;
};

}  // namespace pdfedit::fonts
