#include "pdf/home/recent_files.hpp"

namespace pdf::home {

// Placeholder until the recent files record lands: nothing is recorded.
void record_recent(const std::filesystem::path&) {}

}  // namespace pdf::home
