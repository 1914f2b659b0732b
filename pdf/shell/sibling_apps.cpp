/*
 * Looks for another desktop program by testing a few likely paths in order of preference, and
 * builds the argument vector that opens a file with it. The search takes its starting points as
 * arguments and the short overload supplies the platform's values. Nothing is started here.
 */
#include "pdf/shell/sibling_apps.hpp"

#include <system_error>

#include "platform/folders.hpp"

namespace fs = std::filesystem;

namespace pdf::shell {

std::optional<fs::path> sibling_app_locations(const DesktopApp& app) {
  return sibling_app_locations_from(app, platform::program_path(), platform::local_app_data_dir());
}

std::optional<fs::path> sibling_app_locations_from(const DesktopApp& app,
                                                   const std::optional<fs::path>& own_program,
                                                   const std::optional<fs::path>& local_data) {
  if (!own_program || !own_program->has_parent_path()) return std::nullopt;
  const fs::path folder = own_program->parent_path();
  const fs::path name(app.title);
  const fs::path program(app.program);
  // With this program at /opt/a/x, "corvel-pdf" is tried as /opt/a/corvel-pdf and then as
  // /opt/a/../Corvel PDF/corvel-pdf.
  std::vector<fs::path> candidates{folder / program, folder / ".." / name / program};
  if (local_data && local_data->is_absolute()) {
    candidates.push_back(*local_data / "Programs" / name / program);
    candidates.push_back(*local_data / name / program);
  }
  for (const fs::path& candidate : candidates) {
    // With an error code, a failing lookup does not throw out of the search.
    std::error_code ec;
    if (fs::exists(fs::status(candidate, ec))) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> open_with_app_command(const fs::path& app_path, const fs::path& file) {
  const std::string name = app_path.filename().native();
  const std::size_t dot = name.rfind('.');
  // "Corvel PDF.app" is a bundle; "corvel-pdf" has no dot and ".app" has nothing before it, so
  // both are run directly.
  const bool bundle = !name.empty() && name != ".." && dot != std::string::npos && dot != 0 &&
                      name.substr(dot + 1) == "app";
  if (bundle) return {"open", "-a", app_path.native(), file.native()};
  return {app_path.native(), file.native()};
}

}  // namespace pdf::shell
