/*
 * Holds the process's fonts in two lists that only grow, families and faces, where a family names
 * its faces by their index in the second list. Registration parses the font bytes without a lock
 * and then appends to both lists under write locks, while lookups copy what they need under a read
 * lock. For drawing, resolve_run_font settles which font can show a text, and metrics_font_for
 * turns that choice and a style into a selector and face index. The fallback resolver sits behind
 * a lock of its own.
 */
#include "pdfedit/fonts/font_registry.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "base/utf8.hpp"
#include "pdfedit/fonts/font_collection.hpp"
#include "pdfedit/fonts/freetype_face.hpp"
#include "pdfedit/fonts/sfnt.hpp"
#include "pdfedit/fonts/win_ansi.hpp"
#include "pdfedit/text/white_space.hpp"

#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

namespace pdfedit::fonts {

namespace {

// Lock order, when more than one is taken: the hook (read, held while the resolver runs),
// then the families, then the faces.
struct Families {
  std::shared_mutex lock;
  std::vector<FontFamilyEntry> list;
};
// Faces are shared and const, so a caller can go on using one after the lock is released, even
// while the list grows and moves its pointers.
struct Faces {
  std::shared_mutex lock;
  std::vector<std::shared_ptr<const LoadedFace>> list;
};
struct FallbackHook {
  std::shared_mutex lock;
  FallbackResolver resolver;
};

// Never destroyed: workers may still resolve fonts while the process exits.
Families& font_families() {
  static auto* families = new Families;
  return *families;
}
Faces& font_faces() {
  static auto* faces = new Faces;
  return *faces;
}
FallbackHook& fallback_hook() {
  static auto* hook = new FallbackHook;
  return *hook;
}

using ByteSpan = std::span<const std::uint8_t>;

// Strict UTF-16BE to UTF-8: an odd byte count or an unpaired surrogate gives none for the whole
// string, not a partial result.
std::optional<std::string> decode_utf16be(ByteSpan bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t unit = read_u16(bytes, i);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return std::nullopt;
      const char32_t low = read_u16(bytes, i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Each half of a pair carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The extra step of i below skips the low half.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    }
    base::append_utf8(out, unit);
  }
  return out;
}

// Looks for name id 6 in a Unicode or Windows record, both stored as UTF-16BE. Only the first such
// record is tried, and a record that does not fit the table ends the search. What remains is cut
// down to letters, digits and "-", so "My Font-Bold" becomes "MyFont-Bold", and a name with
// nothing left becomes "Font".
std::string postscript_name_of(ByteSpan font) {
  std::optional<std::string> found;
  if (const auto table = find_sfnt_table(font, "name"); table && table->size() >= 6) {
    const std::size_t count = read_u16(*table, 2);
    const std::size_t storage = read_u16(*table, 4);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t record = 6 + 12 * i;
      if (record + 12 > table->size()) break;
      const std::uint16_t platform = read_u16(*table, record);
      const std::uint16_t encoding = read_u16(*table, record + 2);
      const std::uint16_t name_id = read_u16(*table, record + 6);
      const std::size_t length = read_u16(*table, record + 8);
      const std::size_t start = storage + read_u16(*table, record + 10);
      // start is compared with the size first, so that the subtraction cannot wrap below zero.
      if (platform > 4 || start > table->size() || length > table->size() - start) break;
      if (name_id == 6 && (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1)))) {
        found = decode_utf16be(table->subspan(start, length));
        break;
      }
    }
  }
  std::string name;
  for (char c : found.value_or("")) {
    if (c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      name.push_back(c);
    }
  }
  return name.empty() ? "Font" : name;
}

// Bit 0 of the OS/2 selection flags at offset 62 marks an italic. When it is clear or the table is
// too short, the italic angle in "post" decides, a signed 16.16 number where a lean in either
// direction counts.
bool italic_of(ByteSpan font) {
  if (const auto os2 = find_sfnt_table(font, "OS/2"); os2 && os2->size() >= 64) {
    if ((read_u16(*os2, 62) & 1) != 0) return true;
  }
  if (const auto post = find_sfnt_table(font, "post"); post && post->size() >= 8) {
    const auto fixed = static_cast<std::int32_t>(read_u32(*post, 4));
    return fixed != 0;
  }
  return false;
}

// Builds a face from its source, or gives null when the collection cannot be cut or FreeType
// refuses the file. All the properties are read from the single-face file, never from the
// collection around it.
std::shared_ptr<const LoadedFace> read_face(const FaceSource& source) {
  const ByteSpan bytes(source.bytes);
  base::Bytes file;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "ttcf", 4) == 0) {
    auto cut = cut_from_collection(bytes, source.collection_index);
    if (!cut) return nullptr;
    file = std::move(*cut);
  } else {
    file = source.bytes;
  }
  const auto parsed = FreeTypeFace::open(file);
  if (!parsed) return nullptr;
  auto face = std::make_shared<LoadedFace>();
  face->postscript_name = postscript_name_of(file);
  const char* format = FT_Get_Font_Format(parsed->get());
  // Both must agree: the table is present and FreeType itself reports the format as CFF. FreeType
  // may return null for the format, hence the test before strcmp.
  face->cff_outlines =
      find_sfnt_table(file, "CFF ").has_value() && format && std::strcmp(format, "CFF") == 0;
  face->italic = italic_of(file);
  // Outlines only in `CFF2` are not offered: the embedding cannot subset them.
  face->has_outlines =
      find_sfnt_table(file, "glyf").has_value() || find_sfnt_table(file, "CFF ").has_value();
  // This has to stay after every read of `file`, which is moved away here.
  face->data = base::share(std::move(file));
  return face;
}

// A face that cannot be loaded, even for want of memory, leaves its slot empty.
std::shared_ptr<const LoadedFace> load_face(const FaceSource& source) {
  try {
    return read_face(source);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The caller must hold the families lock, shared or exclusive, while the list is searched.
std::optional<std::uint32_t> find_family(const std::vector<FontFamilyEntry>& list,
                                         std::string_view name) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == name) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

// White space and control characters need no glyph, so a face that lacks them still covers the
// text.
bool is_skipped_for_coverage(char32_t c) {
  return text::is_white_space(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

// Loading runs between the two lock scopes, so slow parsing never holds up lookups. A thread that
// loses the race to register a name drops the faces it loaded and returns the winner's index.
std::optional<std::uint32_t> register_font_family(
    std::string_view name, std::array<std::optional<FaceSource>, 4> sources) {
  Families& families = font_families();
  {
    std::shared_lock lock(families.lock);
    if (auto existing = find_family(families.list, name)) return existing;
  }
  std::array<std::shared_ptr<const LoadedFace>, 4> loaded;
  bool any = false;
  for (std::size_t slot = 0; slot < sources.size(); ++slot) {
    if (sources[slot]) loaded[slot] = load_face(*sources[slot]);
    any = any || loaded[slot];
  }
  // Nothing is recorded on failure, so a later call with the same name tries its sources afresh.
  if (!any) return std::nullopt;

  // Checked again under the write lock: two threads may both have missed the name above,
  // and only the first may add the family (and its faces).
  std::unique_lock lock(families.lock);
  if (auto existing = find_family(families.list, name)) return existing;
  FontFamilyEntry entry{std::string(name), {}, Helvetica{}};
  {
    // The faces go in while the families lock is still held and before the family is added, so any
    // family a reader can see has face indices that already resolve.
    Faces& faces = font_faces();
    std::unique_lock faces_lock(faces.lock);
    for (std::size_t slot = 0; slot < loaded.size(); ++slot) {
      // A slot that was not given or failed to load stays empty in the entry;
      // family_face_for_style works around the gap.
      if (!loaded[slot]) continue;
      faces.list.push_back(loaded[slot]);
      entry.faces[slot] = static_cast<std::uint32_t>(faces.list.size() - 1);
    }
  }
  families.list.push_back(std::move(entry));
  return static_cast<std::uint32_t>(families.list.size() - 1);
}

// An index past the end is ignored.
void set_family_fallback(std::uint32_t family, FontChoice fallback) {
  Families& families = font_families();
  std::unique_lock lock(families.lock);
  if (family < families.list.size()) families.list[family].fallback = std::move(fallback);
}

// Tries the slots in order of closeness to the style. Bold italic in a family with only regular
// and italic faces passes over the bold italic and bold slots and takes the italic one.
std::uint32_t family_face_for_style(std::uint32_t family, bool bold, bool italic) {
  Families& families = font_families();
  std::shared_lock lock(families.lock);
  if (family >= families.list.size()) return no_face;
  const auto& faces = families.list[family].faces;
  static constexpr std::size_t regular[] = {regular_slot};
  static constexpr std::size_t bold_order[] = {bold_slot, regular_slot};
  static constexpr std::size_t italic_order[] = {italic_slot, regular_slot};
  static constexpr std::size_t bold_italic_order[] = {bold_italic_slot, bold_slot, italic_slot,
                                                      regular_slot};
  std::span<const std::size_t> order = regular;
  if (bold && italic) {
    order = bold_italic_order;
  } else if (bold) {
    order = bold_order;
  } else if (italic) {
    order = italic_order;
  }
  for (std::size_t slot : order) {
    if (faces[slot]) return *faces[slot];
  }
  // Reached when even the regular slot is empty: a family with only a bold face answers a plain
  // request with that face.
  for (const auto& face : faces) {
    if (face) return *face;
  }
  return no_face;
}

// Returns a copy, because a reference into the list could dangle once another thread's
// registration makes it grow.
std::string family_name(std::uint32_t family) {
  Families& families = font_families();
  std::shared_lock lock(families.lock);
  return family < families.list.size() ? families.list[family].name : "Font";
}

std::shared_ptr<const LoadedFace> registered_face(std::uint32_t face) {
  Faces& faces = font_faces();
  std::shared_lock lock(faces.lock);
  return face < faces.list.size() ? faces.list[face] : nullptr;
}

// Text that is empty or holds only skipped characters is covered by any face that has outlines and
// opens. An index of no_face yields false, since no face is found for it.
bool face_covers_text(std::uint32_t face_index, std::string_view text) {
  const auto face = registered_face(face_index);
  if (!face) return false;
  // A bitmap-only face (colour emoji) has nothing the PDF writer could embed.
  if (!face->has_outlines) return false;
  // The parsed face borrows these bytes; the shared pointer above keeps them alive until it is
  // closed. It is opened anew on each call, on the calling thread's library.
  const auto parsed = FreeTypeFace::open(*face->data);
  if (!parsed) return false;
  for (char32_t c : base::utf8_code_points(text)) {
    if (is_skipped_for_coverage(c)) continue;
    // Glyph 0 is the missing glyph, FreeType's answer for a character the face does not map.
    if (FT_Get_Char_Index(parsed->get(), c) == 0) return false;
  }
  return true;
}

// Each step runs only when the one before falls short: the chosen family, then its fallback or the
// standard font that was chosen, then the resolver. With no resolver, or none of its families
// fitting, the second step's font is returned although the text failed the test.
FontChoice resolve_run_font(const FontChoice& chosen, bool bold, bool italic,
                            std::string_view text) {
  FontChoice font = chosen;
  if (const auto* embedded = std::get_if<Embedded>(&chosen)) {
    if (face_covers_text(family_face_for_style(embedded->index, bold, italic), text)) {
      return chosen;
    }
    // This lock ends with the block, before the hook's lock is taken below. Holding it longer
    // would reverse the lock order and block a resolver that registers a family.
    Families& families = font_families();
    std::shared_lock lock(families.lock);
    font = embedded->index < families.list.size() ? families.list[embedded->index].fallback
                                                  : FontChoice{Helvetica{}};
  }
  const std::string encoded = encode_win_ansi(text);
  // Counts are compared, rather than looking for any "?", so that question marks in the text
  // itself do not pass for characters the encoding lacks.
  if (std::count(text.begin(), text.end(), '?') ==
      std::count(encoded.begin(), encoded.end(), '?')) {
    return font;
  }
  FallbackHook& hook = fallback_hook();
  std::shared_lock lock(hook.lock);
  if (hook.resolver) {
    // The hook's read lock is held during this call, so the resolver must not install another
    // resolver from inside it: that would wait for this very lock.
    if (auto family = hook.resolver(font, bold, italic, text)) return Embedded{*family};
  }
  return font;
}

// A family index past the end still gives registered_face_font, but paired with no_face. The
// standard families start four apart, at 0, 4 and 8, and standard_font is given that base with the
// style.
MeasuredFont metrics_font_for(const FontChoice& font, bool bold, bool italic) {
  if (const auto* embedded = std::get_if<Embedded>(&font)) {
    return {registered_face_font, family_face_for_style(embedded->index, bold, italic)};
  }
  const std::uint32_t base = std::holds_alternative<Times>(font)     ? 4
                             : std::holds_alternative<Courier>(font) ? 8
                                                                     : 0;
  return {standard_font(base, bold, italic), no_face};
}

void install_fallback_resolver(FallbackResolver resolver) {
  FallbackHook& hook = fallback_hook();
  // Waits until resolver calls already running have returned, so the old function is never
  // replaced while in use.
  std::unique_lock lock(hook.lock);
  hook.resolver = std::move(resolver);
}

}  // namespace pdfedit::fonts
