#pragma once

// The Crop pages dialog: four margins in millimetres and the pages they come off.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pdfedit/model/document_edits.hpp"

namespace pdf::dialogs {

inline constexpr float kPointsPerMillimetre = 2.8346457f;

// What a margin field shows: points in millimetres, to one decimal.
float shown_millimetres(float points);

// Whether "Crop" can act: some margin above 0 and, for "These pages", a list that parses.
bool crop_enabled(const pdfedit::CropSettings& crop, std::uint64_t page_count);

// Edits the copy in place; 0 for "Crop", 1 for "Cancel".
std::optional<std::size_t> crop_window(float width, std::string_view title,
                                       pdfedit::CropSettings& crop, std::uint64_t page_count);

}  // namespace pdf::dialogs
