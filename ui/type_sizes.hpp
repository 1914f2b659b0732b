#pragma once

// The sizes the interface sets its text in, each baked into the font atlas on its own, so that
// text is drawn at the size its glyphs were made for rather than scaled from another size.

#include <imgui.h>

#include <array>
#include <map>
#include <vector>

namespace ui {

// The toolkit's own text size, in units.
inline constexpr float DEFAULT_TYPE_SIZE = 16;

// The toolkit's small text style: 0.85 of its own size.
inline constexpr float SMALL_TYPE_SIZE = DEFAULT_TYPE_SIZE * 0.85f;

// Every size, in units, that the panels and widgets draw text at.
inline constexpr std::array<float, 14> TYPE_SIZES = {
    9, 10, 11, 11.5f, 12, 12.5f, 13, SMALL_TYPE_SIZE, 14, 15, 16, 18, 20, 24};

// One family's faces by size, as built into the atlas; `base` is its face at the default size.
struct SizedFaces {
  ImFont* base = nullptr;
  std::map<float, ImFont*> by_size;
};

// Replaces the families that have faces by size (after each atlas build).
void set_sized_faces(std::vector<SizedFaces> families);

// The face of `font`'s family made for `size` units: the one baked at that size, else the
// nearest larger one, else the largest; `font` itself when its family has no sizes.
ImFont* face_for_size(ImFont* font, float size);

// Sets the toolkit's own widgets that follow, until the end of the scope, at `size` units in the
// current font's face baked for that size, rather than scaling the window's font.
class TypeSize {
 public:
  explicit TypeSize(float size);
  ~TypeSize();
  TypeSize(const TypeSize&) = delete;
  TypeSize& operator=(const TypeSize&) = delete;

 private:
  ImFont* font_;
  float scale_;
};

}  // namespace ui
