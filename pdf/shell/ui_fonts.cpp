/*
 * Collects font bytes under names, lists those names for each family in order of preference, and
 * merges each list into one toolkit font. The definitions come first: load_ui_fonts creates them,
 * and the Liberation and script steps extend their lists. add_ui_fonts then makes one font for
 * each family, and add_sized_ui_fonts repeats the work for further sizes, taking the base fonts
 * from the first result. The atlas borrows bytes and glyph ranges from the definitions, so these
 * must stay alive and unchanged until it is built.
 */
#include "pdf/shell/ui_fonts.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/files.hpp"

extern "C" {
extern const unsigned char corvel_liberation_sans_regular[];
extern const unsigned long corvel_liberation_sans_regular_size;
extern const unsigned char corvel_liberation_sans_bold[];
extern const unsigned long corvel_liberation_sans_bold_size;
extern const unsigned char corvel_liberation_sans_italic[];
extern const unsigned long corvel_liberation_sans_italic_size;
extern const unsigned char corvel_liberation_sans_bold_italic[];
extern const unsigned long corvel_liberation_sans_bold_italic_size;
}

namespace fs = std::filesystem;

namespace pdf::shell {
namespace {

// Latin with its extensions, Greek, Cyrillic, punctuation, currency, letter-like symbols,
// arrows, mathematical operators and geometric shapes: what Liberation Sans draws.
constexpr ImWchar kGlyphRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF,
                                    0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F, 0x2190, 0x21FF,
                                    0x2200, 0x22FF, 0x25A0, 0x25FF, 0xFB00, 0xFB06, 0};

// Indexed by the style number that liberation_sans takes, so the order must match its switch:
// regular, bold, italic, bold italic.
constexpr std::array<const char*, 4> kLiberationNames = {"pdf", "pdf-b", "pdf-i", "pdf-bi"};

// An unreadable file and an empty one both give null, so callers have one test before they try the
// next candidate.
base::SharedBytes read_whole(const fs::path& file) {
  auto bytes = platform::read_file(file);
  if (!bytes || bytes->empty()) return nullptr;
  return base::share(std::move(bytes).value());
}

// The first face that can be added becomes the family's font and the later ones are merged into
// it. Names without data are skipped, so a family whose first face is missing starts with its
// second. The result is null when no face could be added.
ImFont* add_family(const FontDefinitions& definitions, const std::vector<std::string>& names,
                   const std::string& label, ImFontAtlas& atlas, float size, float screen_scale) {
  // Size 14 at screen scale 2 is baked at 28 pixels, and the scale of 0.5 set at the end brings it
  // back to 14 units. The screen scale must therefore not be zero.
  const float pixels = size * screen_scale;
  ImFont* font = nullptr;
  for (const std::string& name : names) {
    ImFontConfig config;
    // The toolkit merges into the font added last, so the faces of one family must be added one
    // after another, with no other font between them.
    config.MergeMode = font != nullptr;
    config.SizePixels = pixels;
    std::snprintf(config.Name, sizeof config.Name, "%s %g (%s)", label.c_str(), size, name.c_str());
    ImFont* added = nullptr;
    if (name == TOOLKIT_DEFAULT_FONT) {
      added = atlas.AddFontDefault(&config);
    } else if (const FontData* data = definitions.find(name); data && data->bytes) {
      config.FontNo = data->face_index;
      // The toolkit keeps the pointer to the ranges, not a copy, which is why they live in the
      // definitions or in a constant.
      added = add_borrowed_font(atlas, *data->bytes, config,
                                data->ranges.empty() ? kGlyphRanges : data->ranges.data());
    }
    if (!font) font = added;
  }
  // Laid out in units: the glyphs' extra pixels only make them sharp.
  if (font) font->Scale = 1.0f / screen_scale;
  return font;
}

const std::vector<std::string>* family_members(const FontDefinitions& definitions,
                                               std::string_view family) {
  // The proportional family is a field and not an entry of the map, so it needs its own case here
  // and in family_font.
  if (family == "proportional") return &definitions.proportional;
  auto found = definitions.families.find(std::string(family));
  return found == definitions.families.end() ? nullptr : &found->second;
}

ImFont* family_font(const UiFonts& fonts, std::string_view family) {
  if (family == "proportional") return fonts.proportional;
  auto found = fonts.families.find(std::string(family));
  return found == fonts.families.end() ? nullptr : found->second;
}

}  // namespace

ImFont* add_borrowed_font(ImFontAtlas& atlas, std::span<const std::uint8_t> data,
                          const ImFontConfig& config, const ImWchar* ranges) {
  ImFontConfig borrowed = config;
  // Marked as the atlas's own, the bytes are not copied; marked back at once, they are not
  // freed with the atlas either.
  borrowed.FontDataOwnedByAtlas = true;
  ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data.data()),
                                            static_cast<int>(data.size()), config.SizePixels,
                                            &borrowed, ranges);
  // The atlas holds its own copy of the configuration, appended last by the call above, so the
  // mark is changed there; changing `borrowed` would have no effect. Left as it was, the atlas
  // would free memory it did not allocate.
  if (font) atlas.ConfigData.back().FontDataOwnedByAtlas = false;
  return font;
}

// With duplicate names the first entry wins. The pointer leads into `data` and is void once an
// entry is added.
const FontData* FontDefinitions::find(std::string_view name) const {
  auto it = std::find_if(data.begin(), data.end(),
                         [&](const FontData& font) { return font.name == name; });
  return it == data.end() ? nullptr : &*it;
}

std::span<const fs::path> arial_paths() {
  // Static, so that the returned span stays valid after the call.
  static const std::array<fs::path, 4> paths = {
      "/System/Library/Fonts/Supplemental/Arial.ttf", "/Library/Fonts/Arial.ttf",
      "C:\\Windows\\Fonts\\arial.ttf", "/usr/share/fonts/truetype/msttcorefonts/Arial.ttf"};
  return paths;
}

FontDefinitions load_ui_fonts(std::span<const fs::path> candidates) {
  FontDefinitions definitions;
  for (const fs::path& candidate : candidates) {
    if (base::SharedBytes bytes = read_whole(candidate)) {
      definitions.data.push_back({"arial", std::move(bytes)});
      // The list becomes {"arial", "default"}. When no candidate can be read it stays {"default"},
      // and no data is added.
      definitions.proportional.insert(definitions.proportional.begin(), "arial");
      break;
    }
  }
  return definitions;
}

namespace {

// One script to cover: `characters` guides the system's search for a family, and `ranges` limits
// the glyphs taken from the face it finds.
struct ScriptFallback {
  std::string_view script;         // ISO 15924
  std::u32string_view characters;  // a few the family must hold
  // Closed by 0. The toolkit joins no letters, so the presentation forms would go unused.
  std::vector<ImWchar> ranges;
};

// The installed face that draws a family's regular text: upright, the nearest to regular
// weight and normal width.
const platform::SystemFontFace* regular_face(const std::vector<platform::SystemFontFace>& faces,
                                             const std::string& family) {
  const platform::SystemFontFace* best = nullptr;
  // Both deviations are simply added: weight 500 at width 100 is 100 away, weight 400 at width 75
  // only 25, so the narrower face wins.
  auto distance = [](const platform::SystemFontFace& face) {
    return std::abs(face.weight - 400) + std::abs(face.width - 100);
  };
  for (const platform::SystemFontFace& face : faces) {
    // Only the first of a face's family names is compared, so a face that carries the name as a
    // later alternative is passed over.
    if (!face.scalable || face.named_instance != 0 || face.slant != platform::FontSlant::upright ||
        face.families.empty() || face.families.front() != family)
      continue;
    // The strict comparison keeps the earlier face on a tie.
    if (!best || distance(face) < distance(*best)) best = &face;
  }
  return best;
}

}  // namespace

void add_script_fallbacks(FontDefinitions& definitions, platform::SystemFonts& installed) {
  const ScriptFallback scripts[] = {
      {"Arab", U"\u0627\u0644\u0639\u0631\u0628\u064A\u0629", {0x0600, 0x06FF, 0x0750, 0x077F, 0}},
      {"Hebr", U"\u05D0\u05D1\u05D2\u05E9", {0x0590, 0x05FF, 0}},
  };
  std::vector<platform::SystemFontFace> faces;
  std::vector<std::string> added;
  for (const ScriptFallback& script : scripts) {
    // The listing is fetched for the first script and reused for the next; it is fetched again
    // only if it came back empty.
    if (faces.empty()) faces = installed.faces();
    for (const std::string& family :
         installed.fallback_families(script.script, script.characters)) {
      const platform::SystemFontFace* face = regular_face(faces, family);
      // A family without a suitable face, or whose file cannot be read, gives way to the next one.
      // A script for which none works adds nothing.
      if (!face) continue;
      base::SharedBytes bytes = read_whole(face->file);
      if (!bytes) continue;
      const std::string name = "fallback-" + std::string(script.script);
      // The ranges are copied into the entry, because `scripts` ends with this function while the
      // atlas reads them later. The names come out as "fallback-Arab" and "fallback-Hebr".
      definitions.data.push_back({name, std::move(bytes), face->face_index, script.ranges});
      added.push_back(name);
      break;
    }
  }
  // A glyph comes from the first face that has it, so these only fill what the others lack.
  auto append = [&](std::vector<std::string>& members) {
    members.insert(members.end(), added.begin(), added.end());
  };
  append(definitions.proportional);
  append(definitions.monospace);
  // This reaches the families present now. Liberation families added afterwards would still get
  // these faces, as they copy the proportional list.
  for (auto& [family, members] : definitions.families) append(members);
}

// A style other than 1, 2 or 3 gives the regular face. The spans point at data linked into the
// program, so they stay valid throughout.
std::span<const std::uint8_t> liberation_sans(int style) {
  switch (style) {
    case 1:
      return {corvel_liberation_sans_bold, corvel_liberation_sans_bold_size};
    case 2:
      return {corvel_liberation_sans_italic, corvel_liberation_sans_italic_size};
    case 3:
      return {corvel_liberation_sans_bold_italic, corvel_liberation_sans_bold_italic_size};
    default:
      return {corvel_liberation_sans_regular, corvel_liberation_sans_regular_size};
  }
}

void add_liberation_families(FontDefinitions& definitions) {
  // Copied before "pdf" goes into the proportional list, or the "pdf" family would name its own
  // face twice. From {"arial", "default"}, "pdf-b" becomes {"pdf-b", "arial", "default"} and the
  // proportional list {"arial", "pdf", "default"}. Call this once for each set of definitions: a
  // second call would add the data and the "pdf" entry again.
  const std::vector<std::string> fallbacks = definitions.proportional;
  for (int style = 0; style < 4; ++style) {
    const std::span<const std::uint8_t> bytes = liberation_sans(style);
    // The one copy made of each built-in face; every size added later borrows it.
    definitions.data.push_back(
        {kLiberationNames[style], base::share(base::Bytes(bytes.begin(), bytes.end()))});
    std::vector<std::string> family{kLiberationNames[style]};
    family.insert(family.end(), fallbacks.begin(), fallbacks.end());
    definitions.families[kLiberationNames[style]] = std::move(family);
  }
  auto& proportional = definitions.proportional;
  const bool arial_first = !proportional.empty() && proportional.front() == "arial";
  proportional.insert(proportional.begin() + (arial_first ? 1 : 0), "pdf");
}

UiFonts add_ui_fonts(const FontDefinitions& definitions, ImFontAtlas& atlas, float size,
                     float screen_scale) {
  UiFonts fonts;
  fonts.proportional =
      add_family(definitions, definitions.proportional, "proportional", atlas, size, screen_scale);
  fonts.monospace =
      add_family(definitions, definitions.monospace, "monospace", atlas, size, screen_scale);
  for (const auto& [name, members] : definitions.families) {
    // A family without a usable face is stored as null, and add_sized_ui_fonts leaves such a
    // family out.
    fonts.families[name] = add_family(definitions, members, name, atlas, size, screen_scale);
  }
  return fonts;
}

std::vector<ui::SizedFaces> add_sized_ui_fonts(const FontDefinitions& definitions,
                                               const UiFonts& fonts, ImFontAtlas& atlas,
                                               std::span<const float> sizes, float base_size,
                                               float screen_scale) {
  std::vector<ui::SizedFaces> sized;
  for (std::string_view family : SIZED_FAMILIES) {
    const std::vector<std::string>* members = family_members(definitions, family);
    ImFont* base = family_font(fonts, family);
    // The result can be shorter than SIZED_FAMILIES, so a position in it does not tell the family.
    if (!members || !base) continue;
    ui::SizedFaces faces;
    faces.base = base;
    faces.by_size[base_size] = base;
    for (float size : sizes) {
      // The base font is already in the atlas. With sizes 12, 14 and 18 and base 14, two fonts are
      // added and the map holds three. The comparison is exact, so `base_size` must be the very
      // value the base fonts were made with.
      if (size == base_size) continue;
      if (ImFont* font =
              add_family(definitions, *members, std::string(family), atlas, size, screen_scale))
        faces.by_size[size] = font;
    }
    sized.push_back(std::move(faces));
  }
  return sized;
}

}  // namespace pdf::shell
