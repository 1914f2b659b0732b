#pragma once

#include <string>
#include <vector>

namespace pdfedit {

// Name and version of each library the PDF side is built on, as the libraries report them.
std::vector<std::pair<std::string, std::string>> library_versions();

}  // namespace pdfedit
