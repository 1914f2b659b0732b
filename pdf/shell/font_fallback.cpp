/*
 * Turns installed font files into families of the font registry and finds one that can show a
 * given text. The loader picks up to four faces of a family by closeness to each style and
 * registers them under its name; the search for a near family and the search for a covering one
 * both go through it. The resolver tries a fixed list for the chosen font, then the system's
 * suggestions script by script, and remembers its answers. Its state is one process-wide object
 * behind a mutex, while functions that are handed a font list do no locking of their own.
 */
#include "pdf/shell/font_fallback.hpp"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>

#include "base/utf8.hpp"
#include "pdfedit/fonts/font_collection.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/sfnt.hpp"
#include "platform/files.hpp"

namespace pdf::shell {

namespace {

// Maps one code point at a time with ICU's simple lower-casing, so names beyond ASCII work and the
// process locale plays no part.
std::string lower(std::string_view name) {
  std::u32string chars = base::utf8_code_points(name);
  for (char32_t& c : chars) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return base::utf8_of(chars);
}

bool italic_slant(platform::FontSlant slant) { return slant != platform::FontSlant::upright; }

bool in_family(const platform::SystemFontFace& face, const std::string& name) {
  return std::find(face.families.begin(), face.families.end(), name) != face.families.end();
}

// Words in a style name that make a face narrower or wider than the family's own.
bool names_a_width(std::string_view style) {
  // Matches inside words too, so "SemiCondensed" counts.
  const std::string key = lower(style);
  for (std::string_view word :
       {"condensed", "narrow", "compressed", "expanded", "extended", "wide"})
    if (key.find(word) != std::string::npos) return true;
  return false;
}

// How far the face's width is from the one the family's name asks for: the normal width,
// unless the name itself says "Condensed" or the like (then every face of it is that wide).
int width_cost(const platform::SystemFontFace& face, const std::string& family) {
  if (names_a_width(family)) return 0;
  // A face of width 75 styled "Condensed" costs 25 + 25 = 50. The extra 25 is for faces whose
  // style says narrow while their width still reads 100; it is added once, however many style
  // names match.
  int cost = std::abs(face.width - 100);
  for (const std::string& style : face.styles)
    if (names_a_width(style)) {
      cost += 25;
      break;
    }
  return cost;
}

// The family's faces from the closest to the style: the slant first, then the width, then the
// nearest weight. A condensed face listed under the family's name must not stand in for its
// regular.
std::vector<const platform::SystemFontFace*> faces_by_closeness(
    std::vector<const platform::SystemFontFace*> faces, const std::string& family, bool italic,
    int weight) {
  // The factors rank the three measures. For upright 400, an upright 700 of normal width costs
  // 300, an upright 400 of width 75 at least 25000, and an italic 400 at least 1000000, so a wrong
  // weight is preferred to a wrong width, and that to a wrong slant.
  auto cost = [&](const platform::SystemFontFace& f) {
    return (italic_slant(f.slant) != italic ? 1000000 : 0) + width_cost(f, family) * 1000 +
           std::abs(f.weight - weight);
  };
  // Stable, so equally close faces stay in the order the system listed them.
  std::stable_sort(faces.begin(), faces.end(),
                   [&](const auto* a, const auto* b) { return cost(*a) < cost(*b); });
  return faces;
}

// Whether the file's face has outlines a PDF can embed: a Type 1 or bitmap-only file opens
// but nothing could be drawn or saved with it.
bool holds_outlines(std::span<const std::uint8_t> bytes, int face_index) {
  // Declared outside the branch because `bytes` is pointed at it there and read afterwards. The
  // face index matters just for collections, which start with "ttcf"; other files are examined
  // whole.
  std::optional<base::Bytes> cut;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "ttcf", 4) == 0) {
    cut = pdfedit::fonts::cut_from_collection(bytes, static_cast<std::uint32_t>(face_index));
    if (!cut) return false;
    bytes = *cut;
  }
  // Either kind of outline will do: TrueType ("glyf") or CFF, whose tag is padded with a space to
  // four characters.
  return pdfedit::fonts::has_single_font_tag(bytes) &&
         (pdfedit::fonts::find_sfnt_table(bytes, "glyf") ||
          pdfedit::fonts::find_sfnt_table(bytes, "CFF "));
}

// Null when the file cannot be read. Failures are not remembered, so a later call tries again,
// while the faces of one collection file share a single read.
base::SharedBytes file_bytes(SystemFontList& fonts, const std::filesystem::path& file) {
  auto found = fonts.files.find(file);
  if (found != fonts.files.end()) return found->second;
  base::Result<base::Bytes> read = platform::read_file(file);
  if (!read) return nullptr;
  base::SharedBytes bytes = base::share(std::move(read).value());
  fonts.files.emplace(file, bytes);
  return bytes;
}

// Part of the resolver's key. An embedded font carries its index, so that two embedded families do
// not share an answer.
std::string font_key_name(const pdfedit::FontChoice& font) {
  if (std::holds_alternative<pdfedit::Times>(font)) return "Times";
  if (std::holds_alternative<pdfedit::Courier>(font)) return "Courier";
  if (const auto* e = std::get_if<pdfedit::Embedded>(&font))
    return "Embedded(" + std::to_string(e->index) + ")";
  return "Helvetica";
}

// Tried from first to last. Fonts other than Times and Courier, embedded ones included, get the
// sans-serif list.
std::vector<std::string> preferred_families(const pdfedit::FontChoice& font) {
  if (std::holds_alternative<pdfedit::Times>(font))
    return {"Times New Roman", "Times", "Liberation Serif", "DejaVu Serif"};
  if (std::holds_alternative<pdfedit::Courier>(font))
    return {"Courier New", "Courier", "Liberation Mono", "DejaVu Sans Mono"};
  return {"Helvetica", "Arial", "Liberation Sans", "DejaVu Sans", "Segoe UI"};
}

// The text's characters of one script, for asking the system which families show them.
std::u32string characters_of_script(std::string_view text, const std::string& script) {
  // Each character is kept once, in order of appearance. Digits and spaces belong to the script
  // Common, so "ab a1" asked for "Latn" gives "ab".
  std::u32string out;
  for (char32_t c : base::utf8_code_points(text)) {
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &error);
    const char* name = U_SUCCESS(error) ? uscript_getShortName(code) : nullptr;
    if (name && script == name && out.find(c) == std::u32string::npos) out.push_back(c);
  }
  return out;
}

// "latn" and "LATN" are "Latn"; none when the code is not four ASCII letters.
std::optional<std::string> script_code(const std::string& code) {
  if (code.size() != 4 ||
      !std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isalpha(c); }))
    return std::nullopt;
  std::string out = code;
  out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  for (std::size_t i = 1; i < 4; ++i)
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
  return out;
}

// What all callers of the resolver share; `lock` guards the other fields.
struct Resolver {
  std::mutex lock;
  std::unique_ptr<platform::SystemFonts> given;  // for tests; fontconfig's without one
  // Filled by the first search that the remembered answers cannot settle.
  std::optional<SystemFontList> fonts;
  // Keyed by font, style and scripts, not by the text itself, so a stored family is tested against
  // the new text before it is used again.
  std::map<std::string, std::optional<std::uint32_t>> resolved_fonts;
};

// A function-local static: it is built at the first call, and the language lets just one thread
// build it.
Resolver& resolver() {
  static Resolver state;
  return state;
}

// Asks the face chosen for this style, so a family may cover a text in regular and fail in bold.
bool covers(std::uint32_t family, bool bold, bool italic, std::string_view text) {
  const std::uint32_t face = pdfedit::fonts::family_face_for_style(family, bold, italic);
  return face != pdfedit::fonts::no_face && pdfedit::fonts::face_covers_text(face, text);
}

// Loading comes before the coverage test, so a family that turns out not to cover the text has
// been registered all the same.
std::optional<std::uint32_t> covering_family(SystemFontList& fonts, const std::string& name,
                                             bool bold, bool italic, std::string_view text) {
  const std::optional<pdfedit::FontChoice> loaded = load_system_family(fonts, name);
  const auto* family = loaded ? std::get_if<pdfedit::Embedded>(&*loaded) : nullptr;
  if (family && covers(family->index, bold, italic, text)) return family->index;
  return std::nullopt;
}

}  // namespace

SystemFontList list_system_families(std::unique_ptr<platform::SystemFonts> collection) {
  SystemFontList list;
  list.collection =
      collection ? std::move(collection) : std::make_unique<platform::FontconfigFonts>();
  list.faces = list.collection->faces();
  std::vector<std::string> names;
  // A family comes up once for each of its faces, and a face may carry several names; the first
  // sighting sets the order that the stable sort below keeps for equal keys.
  for (const platform::SystemFontFace& face : list.faces)
    for (const std::string& name : face.families)
      if (!name.empty() && name[0] != '.' &&
          std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
  std::vector<std::pair<std::string, std::string>> keyed;
  // `std::move` is just a cast here: the name is emptied while the pair is built, after `lower`
  // has read it.
  for (std::string& name : names) keyed.emplace_back(lower(name), std::move(name));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, name] : keyed) list.family_names.push_back(std::move(name));
  return list;
}

std::optional<pdfedit::FontChoice> load_system_family(SystemFontList& fonts,
                                                      const std::string& name) {
  // A family already registered under this name (from the system or from a PDF) answers at once.
  if (auto known = pdfedit::fonts::register_font_family(name, {})) return pdfedit::Embedded{*known};
  // Named instances of variable fonts are left out: further down a face is known by file and face
  // index alone, which would not tell an instance from its base face.
  std::vector<const platform::SystemFontFace*> faces;
  for (const platform::SystemFontFace& face : fonts.faces)
    if (in_family(face, name) && face.named_instance == 0) faces.push_back(&face);
  if (faces.empty()) return std::nullopt;

  std::array<std::optional<pdfedit::fonts::FaceSource>, 4> sources;
  std::vector<std::pair<std::filesystem::path, int>> used;
  for (std::size_t slot = 0; slot < 4; ++slot) {
    const bool bold = slot == pdfedit::fonts::bold_slot || slot == pdfedit::fonts::bold_italic_slot;
    const bool italic =
        slot == pdfedit::fonts::italic_slot || slot == pdfedit::fonts::bold_italic_slot;
    // The regular slot takes the nearest face there is (a family of Light and Demi faces
    // has no Regular); the others only a real bold or italic, rather than repeating it.
    // A face whose file holds no outlines to embed (a Type 1 copy listed beside the
    // OpenType one) is passed over for the next.
    for (const platform::SystemFontFace* match :
         faces_by_closeness(faces, name, italic, bold ? 700 : 400)) {
      // Weight 600 and up counts as bold, so a 600 face can fill the bold slot when nothing is
      // nearer to 700, while a 500 cannot.
      if (slot != pdfedit::fonts::regular_slot &&
          (italic_slant(match->slant) != italic || (match->weight >= 600) != bold))
        continue;
      const std::pair<std::filesystem::path, int> id{match->file, match->face_index};
      // Stops instead of trying the next face: the closest usable one already fills another slot,
      // and a poorer match must not pose as this style. A family with a single Bold face thus
      // fills one slot and leaves the other three empty.
      if (std::find(used.begin(), used.end(), id) != used.end()) break;
      base::SharedBytes bytes = file_bytes(fonts, match->file);
      // An unreadable file, like one without outlines, passes the slot on to the next closest
      // face.
      if (!bytes) continue;
      if (!holds_outlines(*bytes, match->face_index)) continue;
      used.push_back(id);
      sources[slot] =
          pdfedit::fonts::FaceSource{bytes->copy(), static_cast<std::uint32_t>(match->face_index)};
      break;
    }
  }
  const std::optional<std::uint32_t> index =
      pdfedit::fonts::register_font_family(name, std::move(sources));
  if (!index) return std::nullopt;
  return pdfedit::Embedded{*index};
}

std::optional<std::uint32_t> load_nearest_family(SystemFontList& fonts,
                                                 const pdfedit::FontChoice& standard, bool narrow) {
  // In order of preference. The list stays empty, and the answer none, for embedded fonts and for
  // Helvetica that is not narrow; `narrow` changes nothing for Times and Courier.
  std::vector<std::string_view> names;
  if (std::holds_alternative<pdfedit::Times>(standard)) {
    names = {"Times New Roman", "Times", "Nimbus Roman", "Liberation Serif", "DejaVu Serif"};
  } else if (std::holds_alternative<pdfedit::Courier>(standard)) {
    names = {"Courier New", "Courier", "Nimbus Mono PS", "Liberation Mono", "DejaVu Sans Mono"};
  } else if (std::holds_alternative<pdfedit::Helvetica>(standard) && narrow) {
    names = {"Arial Narrow", "Liberation Sans Narrow", "Nimbus Sans Narrow"};
  }
  for (std::string_view name : names) {
    const std::string family(name);
    // Asks the installed list first, since the loader also returns a family that is registered
    // under this name from a PDF and is not installed.
    if (std::find(fonts.family_names.begin(), fonts.family_names.end(), family) ==
        fonts.family_names.end())
      continue;
    const auto loaded = load_system_family(fonts, family);
    if (const auto* embedded = loaded ? std::get_if<pdfedit::Embedded>(&*loaded) : nullptr)
      return embedded->index;
  }
  return std::nullopt;
}

std::vector<std::string> scripts_in_text(std::string_view text) {
  std::vector<std::string> scripts;
  for (char32_t c : base::utf8_code_points(text)) {
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &error);
    if (U_FAILURE(error) || code == USCRIPT_COMMON || code == USCRIPT_INHERITED ||
        code == USCRIPT_UNKNOWN)
      continue;
    if (const char* name = uscript_getShortName(code)) scripts.emplace_back(name);
  }
  // Sorting brings repeats together for `unique` and makes the result independent of the order of
  // the text, so "a б" and "б a" lead to the same resolver key.
  std::sort(scripts.begin(), scripts.end());
  scripts.erase(std::unique(scripts.begin(), scripts.end()), scripts.end());
  return scripts;
}

std::optional<std::uint32_t> resolve_system_font(const pdfedit::FontChoice& font, bool bold,
                                                 bool italic, std::string_view text) {
  const std::vector<std::string> scripts = scripts_in_text(text);
  // Times in bold for "Да, ok" gives the key "Times:true:false:Cyrl,Latn".
  std::string joined;
  for (const std::string& script : scripts) joined += (joined.empty() ? "" : ",") + script;
  const std::string key = font_key_name(font) + ":" + (bold ? "true" : "false") + ":" +
                          (italic ? "true" : "false") + ":" + joined;

  Resolver& state = resolver();
  // Held through the whole search, file reading and registration included, so searches run one at
  // a time. The mutex is not recursive: nothing called from here may enter the resolver again.
  std::lock_guard<std::mutex> held(state.lock);
  // A remembered family may lack a letter that this text has although the scripts are the same, so
  // it is tested again; if it fails, a full search follows and its answer replaces the old one.
  auto found = state.resolved_fonts.find(key);
  if (found != state.resolved_fonts.end() && found->second &&
      covers(*found->second, bold, italic, text))
    return found->second;

  // The move leaves `given` null; the list owns the collection from here on.
  if (!state.fonts) state.fonts = list_system_families(std::move(state.given));
  SystemFontList& fonts = *state.fonts;
  std::optional<std::uint32_t> answer;
  for (const std::string& name : preferred_families(font)) {
    answer = covering_family(fonts, name, bold, italic, text);
    if (answer) break;
  }
  // Each script just suggests candidates. A candidate must still cover the whole text, so a
  // mixture that no one family shows ends with none.
  for (std::size_t i = 0; !answer && i < scripts.size(); ++i) {
    const std::optional<std::string> code = script_code(scripts[i]);
    if (!code) continue;
    for (const std::string& name :
         fonts.collection->fallback_families(*code, characters_of_script(text, *code))) {
      answer = covering_family(fonts, name, bold, italic, text);
      if (answer) break;
    }
  }
  state.resolved_fonts[key] = answer;
  return answer;
}

// A null collection brings fontconfig's back at the next search. Families that earlier searches
// put into the registry stay there.
void use_system_fonts_for_resolver(std::unique_ptr<platform::SystemFonts> collection) {
  Resolver& state = resolver();
  std::lock_guard<std::mutex> held(state.lock);
  state.given = std::move(collection);
  // The list must go too: the new collection is read when the list is built again, not before.
  state.fonts.reset();
  state.resolved_fonts.clear();
}

void install_system_font_resolver() {
  // The lambda captures nothing, as its state lives in the process-wide resolver.
  pdfedit::fonts::install_fallback_resolver(
      [](const pdfedit::FontChoice& font, bool bold, bool italic, std::string_view text) {
        return resolve_system_font(font, bold, italic, text);
      });
}

}  // namespace pdf::shell
