#pragma once

// The Number and watermark window: page numbers, Bates numbers, watermark, header and footer
// and background, each switched on by its box and live in the working copy at once.

#include <cstdint>
#include <string>
#include <string_view>

#include "pdfedit/model/document_edits.hpp"

namespace platform {
class Dialogs;
}

namespace pdf::dialogs {

// "ABC-000001 to ABC-000012": the Bates lines of the first and the last page.
std::string bates_preview(const pdfedit::BatesNumbers& bates, std::uint64_t page_count);

// "Page 1 reads: ..." with the six header and footer texts of the first page.
std::string header_footer_preview(const pdfedit::HeaderFooter& part, std::uint64_t page_count);

// The watermark picture's Size slider shows its value through this printf format.
inline constexpr const char* PICTURE_SIZE_FORMAT = "%d%% of the page";

// Draws the panel on the copy; true when "Done" was pressed. `picture_error` holds the
// picture sentence between frames; `dialogs` (may be null) asks for the watermark picture.
bool tools_panel(pdfedit::PageStampOptions& stamps, std::uint64_t page_count,
                 std::string_view file_name, platform::Dialogs* dialogs,
                 std::string& picture_error);

}  // namespace pdf::dialogs
