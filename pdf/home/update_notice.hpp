#pragma once

// The line that says a new version is installed and waiting for a restart.

#include <string>

#include "pdf/shell/sibling_apps.hpp"

namespace pdf::home {

// "Restart now" sets `restart_requested`; "Not now" sets `update_dismissed`.
void update_notice(const shell::DesktopApp& program, bool& update_dismissed,
                   const std::string& version, bool& restart_requested);

}  // namespace pdf::home
