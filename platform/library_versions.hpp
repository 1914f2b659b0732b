#pragma once

#include <string>
#include <vector>

namespace platform {

// Name and version of each system library the platform layer is built on.
std::vector<std::pair<std::string, std::string>> library_versions();

}  // namespace platform
