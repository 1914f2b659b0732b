#pragma once

// The installed font families: listed for the font menus, loaded by exact name into the font
// registry, and searched for a family that shows text the chosen font cannot (the resolver in
// the registry's fallback slot). Names are matched exactly, never through the system's
// substitutes, so a family is only ever registered under its own name.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/mark.hpp"
#include "platform/system_fonts.hpp"

namespace pdf::shell {

// One enumeration of the installed fonts; not refreshed, so fonts installed later are not seen.
struct SystemFontList {
  std::unique_ptr<platform::SystemFonts> collection;
  std::vector<platform::SystemFontFace> faces;
  // Without names that begin with "."; sorted by their lower-case form (equal ones keep their
  // order), exact duplicates removed.
  std::vector<std::string> family_names;
  std::map<std::filesystem::path, base::SharedBytes> files;  // each file read once
};

// Enumerates `collection` (fontconfig's fonts without one). Never fails.
SystemFontList list_system_families(std::unique_ptr<platform::SystemFonts> collection = nullptr);

// The registry family of exactly this name, registering the installed family's regular, bold,
// italic and bold-italic faces first; a style the family lacks stays empty. None when no
// installed family has the name or none of its faces loads.
std::optional<pdfedit::FontChoice> load_system_family(SystemFontList& fonts,
                                                      const std::string& name);

// The installed family nearest to a standard stand-in whose own face would show the words in
// another kind of type: serif for Times, fixed-pitch for Courier, and a narrow sans for narrow
// words (`narrow`), registered on first use. None for Helvetica at normal width (its stand-in
// is what it draws) and when no near family is installed.
std::optional<std::uint32_t> load_nearest_family(SystemFontList& fonts,
                                                 const pdfedit::FontChoice& standard, bool narrow);

// The distinct scripts of the text's characters as ISO 15924 codes, in byte order, without
// Common, Inherited and Unknown.
std::vector<std::string> scripts_in_text(std::string_view text);

// An installed system family that covers `text`, registered in the font registry on first
// use; none when no installed family covers it.
std::optional<std::uint32_t> resolve_system_font(const pdfedit::FontChoice& font, bool bold,
                                                 bool italic, std::string_view text);

// Makes `resolve_system_font` search this collection instead of fontconfig's, forgetting its
// answers; for tests.
void use_system_fonts_for_resolver(std::unique_ptr<platform::SystemFonts> collection);

// Puts a resolver forwarding to `resolve_system_font` into the slot, replacing what was there.
void install_system_font_resolver();

}  // namespace pdf::shell
