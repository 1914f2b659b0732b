#pragma once

// Turning a picture file chosen by the user into the picture a mark or a placement holds.

#include <optional>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::state {

// Stand-in until picture conversion lands: PNG and JPEG files are kept byte for byte with
// their pixel size; every other format is refused (none) rather than embedded unconverted.
std::optional<pdfedit::ImageData> picture_from_file_bytes(base::Bytes bytes);

}  // namespace pdf::state
