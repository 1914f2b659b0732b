#include "pdf/shell/font_fallback.hpp"

#include "pdfedit/fonts/font_registry.hpp"

namespace pdf::shell {

// Stands in until the system-font lookup of the font code lands: nothing is found, so the
// font code keeps its own fallback.
std::optional<std::uint32_t> resolve_system_font(const pdfedit::FontChoice&, bool, bool,
                                                 std::string_view) {
  return std::nullopt;
}

void install_system_font_resolver() {
  pdfedit::fonts::install_fallback_resolver(
      [](const pdfedit::FontChoice& font, bool bold, bool italic, std::string_view text) {
        return resolve_system_font(font, bold, italic, text);
      });
}

}  // namespace pdf::shell
