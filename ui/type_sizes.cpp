/*
 * Chooses a baked face from a process-wide table for a wanted text size and keeps it pushed, with
 * its scale adjusted, for one scope.
 */
#include "ui/type_sizes.hpp"

#include <algorithm>

namespace ui {
namespace {

std::vector<SizedFaces>& sized_families() {
  static std::vector<SizedFaces> families;
  return families;
}

bool in_family(const SizedFaces& family, const ImFont* font) {
  return family.base == font ||
         std::any_of(family.by_size.begin(), family.by_size.end(),
                     [&](const auto& entry) { return entry.second == font; });
}

}  // namespace

void set_sized_faces(std::vector<SizedFaces> families) { sized_families() = std::move(families); }

ImFont* face_for_size(ImFont* font, float size) {
  if (!font) return font;
  for (const SizedFaces& family : sized_families()) {
    if (!in_family(family, font) || family.by_size.empty()) continue;
    // The 0.01 absorbs float rounding: a request for 13.605 still finds a face baked at 13.6
    // instead of moving on to 14.
    auto at_or_above = family.by_size.lower_bound(size - 0.01f);
    if (at_or_above == family.by_size.end()) return family.by_size.rbegin()->second;
    return at_or_above->second;
  }
  return font;
}

TypeSize::TypeSize(float size)
    : font_(face_for_size(ImGui::GetFont(), size)), scale_(font_->Scale) {
  // A face baked at the size already draws at it; this also lets one from a nearby size stand in.
  if (font_->FontSize > 0) font_->Scale = size / font_->FontSize;
  // Pushed after the scale is set, because the toolkit works out its current text size at the
  // push.
  ImGui::PushFont(font_);
}

TypeSize::~TypeSize() {
  // Restored before the pop, which recomputes the size and may return to this same face.
  font_->Scale = scale_;
  ImGui::PopFont();
}

}  // namespace ui
