#pragma once

// "Read the words on this page": offered on a page whose words are only a picture; while a
// server job on the document runs it shows the progress row in place of its buttons.

#include <cstddef>
#include <optional>
#include <string_view>

namespace pdf::dialogs {

// 0 for "Read the words", 1 for "Not now"; nothing while `job_running`.
std::optional<std::size_t> read_words_window(float width, std::string_view title,
                                             bool job_running);

// A turning spinner and what is happening.
void read_words_progress();

}  // namespace pdf::dialogs
