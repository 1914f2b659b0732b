#include "pdf/shell/recent_files.hpp"

namespace pdf::shell {

// Placeholder until the recent files record lands: nothing is recorded.
void record_recent(const std::filesystem::path&) {}

}  // namespace pdf::shell
