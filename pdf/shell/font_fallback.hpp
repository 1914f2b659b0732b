#pragma once

// Fills the font registry's fallback slot so that text the chosen font cannot show is drawn in
// an installed system font that covers it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "pdfedit/model/mark.hpp"

namespace pdf::shell {

// An installed system family that covers `text`, registered in the font registry on first
// use; none when no installed family covers it.
std::optional<std::uint32_t> resolve_system_font(const pdfedit::FontChoice& font, bool bold,
                                                 bool italic, std::string_view text);

// Puts a resolver forwarding to `resolve_system_font` into the slot, replacing what was there.
void install_system_font_resolver();

}  // namespace pdf::shell
