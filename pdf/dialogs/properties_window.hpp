#pragma once

// The Document properties dialog: title, author, topic, keywords and language.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pdfedit/model/document_edits.hpp"

namespace pdf::dialogs {

// "A4", "A4 landscape", or "{w} × {h} mm", for a page measured in points.
std::string page_size_name(float width, float height);

// Edits `info` in place; 0 for "Apply" (only while the language is a valid tag), 1 "Cancel".
std::optional<std::size_t> properties_window(float width, std::string_view title,
                                             pdfedit::DocInfo& info, float page_width,
                                             float page_height, std::size_t page_count);

}  // namespace pdf::dialogs
