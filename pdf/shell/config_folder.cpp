#include "pdf/shell/config_folder.hpp"

#include <cstdlib>

#include "platform/folders.hpp"

namespace pdf::shell {

std::optional<std::filesystem::path> config_folder() {
  // An empty value would put the settings in whatever folder the program was started from.
  if (const char* chosen = std::getenv("CORVEL_PDF_CONFIG"); chosen && *chosen)
    return std::filesystem::path(chosen);
  if (auto app_data = platform::app_data_dir()) return *app_data / "Corvel PDF";
  return std::nullopt;
}

}  // namespace pdf::shell
