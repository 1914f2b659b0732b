/*
 * Turns a built ImGui font atlas into one file and back, so that a start can skip baking the
 * glyphs. The caller takes atlas_key once the faces are added and before any build.
 * read_cached_atlas then checks the header, size and checksum, parses the payload into an
 * AtlasRecord, and only after that lets fill_atlas touch the atlas. After a build, the same key
 * goes to write_cached_atlas. The payload carries no field tags, so payload_of and parse_payload
 * must agree on every type and its order; when one changes, change the other and raise kFormat.
 */
#include "pdf/shell/atlas_cache.hpp"

#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace fs = std::filesystem;

namespace pdf::shell {
namespace {

constexpr char kMagic[8] = {'C', 'V', 'A', 'T', 'L', 'A', 'S', '1'};
// Bumped when what the payload holds changes.
constexpr std::uint64_t kFormat = 1;
// The largest atlas the toolkit's texture could be, and more glyphs than any set of faces has.
constexpr int kLargestSide = 16384;
// Counts read from a file are held against these limits before a vector is resized to them, so a
// damaged count cannot ask for an enormous allocation. The glyph limit, 1,048,576, applies to each
// font separately.
constexpr std::uint64_t kMostGlyphs = 1u << 20;
constexpr std::uint64_t kMostRects = 1024;

// A 64-bit hash of bytes, eight at a time: for telling fonts and files apart, not for secrets.
class Hash {
 public:
  void add(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, 8);
      mix(word);
    }
    // The tail starts from the length, so inputs that differ only in trailing zero bytes still
    // feed different words. The bytes 1, 2 give 0x020102: the size 2, then each byte shifted in.
    // At most seven bytes are left here, so the low byte of the size survives the shifts.
    std::uint64_t tail = bytes.size();
    for (; i < bytes.size(); ++i) tail = (tail << 8) | bytes[i];
    mix(tail);
  }
  // Hashes the object's memory as it stands, so pass single fields, not structs with padding:
  // padding bytes may differ between runs and would change the key.
  template <typename T>
  void add_value(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    add({reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
  }
  // The final mixing works on a copy of the state, so more can still be added afterwards.
  std::uint64_t value() const {
    std::uint64_t h = state_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }

 private:
  // The state is rotated and multiplied after each word, which makes the result depend on the
  // order of the words as well as their values.
  void mix(std::uint64_t word) {
    word *= 0x87c37b91114253d5ULL;
    word = (word << 31) | (word >> 33);
    state_ ^= word * 0x4cf5ad432745937fULL;
    state_ = ((state_ << 27) | (state_ >> 37)) * 5 + 0x52dce729;
  }
  std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

std::uint64_t hash_of(std::span<const std::uint8_t> bytes) {
  Hash hash;
  hash.add(bytes);
  return hash.value();
}

int font_index(const ImFontAtlas& atlas, const ImFont* font) {
  for (int i = 0; i < atlas.Fonts.Size; ++i)
    if (atlas.Fonts[i] == font) return i;
  return -1;
}

int config_index(const ImFontAtlas& atlas, const ImFontConfig* config) {
  for (int i = 0; i < atlas.ConfigData.Size; ++i)
    if (&atlas.ConfigData[i] == config) return i;
  return -1;
}

// The font's own (not merged) face, as the build would name it.
int own_config(const ImFontAtlas& atlas, const ImFont* font) {
  // Merged faces share the DstFont of the face they extend, so they are passed over; -1 means that
  // the font has no face of its own.
  for (int i = 0; i < atlas.ConfigData.Size; ++i)
    if (atlas.ConfigData[i].DstFont == font && !atlas.ConfigData[i].MergeMode) return i;
  return -1;
}

// Appends raw memory with no separators or type marks; Reader has to ask for the same types in the
// same order.
class Writer {
 public:
  template <typename T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&v, sizeof v);
  }
  void bytes(const void* data, std::size_t size) {
    out_.append(static_cast<const char*>(data), size);
  }
  std::string& text() { return out_; }

 private:
  std::string out_;
};

// Every read is checked against the end; the first that would pass it fails all that follow.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  template <typename T>
  bool value(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    return bytes(&v, sizeof v);
  }
  bool bytes(void* data, std::uint64_t size) {
    // The size is compared with what is left instead of being added to at_, so a huge size cannot
    // wrap around. With 10 bytes in and at_ at 8, a size of 3 fails because 3 > 2. at_ never
    // passes the end, so the subtraction cannot wrap either.
    if (!ok_ || size > in_.size() - at_) return ok_ = false;
    std::memcpy(data, in_.data() + at_, size);
    at_ += size;
    return true;
  }
  // False after a failed read too, so one call at the end also confirms the reads before it.
  bool at_end() const { return ok_ && at_ == in_.size(); }

 private:
  std::span<const std::uint8_t> in_;
  std::uint64_t at_ = 0;
  bool ok_ = true;
};

struct FontRecord {
  float size = 0;
  float ascent = 0;
  float descent = 0;
  std::int32_t config_count = 0;
  std::int32_t surface = 0;
  std::vector<ImFontGlyph> glyphs;
};

struct AtlasRecord {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // This and lines are indexes into rects, with -1 for no such rectangle.
  std::int32_t mouse_cursors = -1;
  std::int32_t lines = -1;
  std::vector<ImFontAtlasCustomRect> rects;  // their fonts are left out: none are kept
  std::vector<FontRecord> fonts;
  std::vector<std::uint8_t> pixels;
};

std::string payload_of(const ImFontAtlas& atlas) {
  Writer w;
  w.value(static_cast<std::int32_t>(atlas.TexWidth));
  w.value(static_cast<std::int32_t>(atlas.TexHeight));
  w.value(static_cast<std::int32_t>(atlas.PackIdMouseCursors));
  w.value(static_cast<std::int32_t>(atlas.PackIdLines));
  w.value(static_cast<std::uint64_t>(atlas.CustomRects.Size));
  for (const ImFontAtlasCustomRect& rect : atlas.CustomRects) {
    ImFontAtlasCustomRect copy = rect;
    // A pointer means nothing in another run, so it is cleared in the copy and the atlas itself
    // stays as it was.
    copy.Font = nullptr;
    w.value(copy);
  }
  w.value(static_cast<std::uint64_t>(atlas.Fonts.Size));
  for (const ImFont* font : atlas.Fonts) {
    w.value(font->FontSize);
    w.value(font->Ascent);
    w.value(font->Descent);
    w.value(static_cast<std::int32_t>(font->ConfigDataCount));
    w.value(static_cast<std::int32_t>(font->MetricsTotalSurface));
    w.value(static_cast<std::uint64_t>(font->Glyphs.Size));
    w.bytes(font->Glyphs.Data, sizeof(ImFontGlyph) * static_cast<std::size_t>(font->Glyphs.Size));
  }
  w.bytes(atlas.TexPixelsAlpha8,
          static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight));
  // text() returns a reference, so without the move the whole payload, pixels included, would be
  // copied.
  return std::move(w.text());
}

// Refusing zero keeps the 1 / width and 1 / height in fill_atlas finite, and the upper limit holds
// the pixel buffer to 16384 * 16384 = 268,435,456 bytes.
bool side_fits(std::int32_t side) { return side > 0 && side <= kLargestSide; }

std::optional<AtlasRecord> parse_payload(std::span<const std::uint8_t> payload,
                                         std::size_t font_count) {
  Reader r(payload);
  AtlasRecord a;
  std::uint64_t rects = 0;
  if (!r.value(a.width) || !r.value(a.height) || !r.value(a.mouse_cursors) || !r.value(a.lines) ||
      !r.value(rects))
    return std::nullopt;
  if (!side_fits(a.width) || !side_fits(a.height) || rects > kMostRects) return std::nullopt;
  a.rects.resize(rects);
  for (ImFontAtlasCustomRect& rect : a.rects) {
    if (!r.value(rect)) return std::nullopt;
    rect.Font = nullptr;
    // The unsigned short sides are added as int, so the sum cannot wrap: X 65000 with Width 1000
    // gives 66000 and is refused. Unpacked rectangles have no position to check.
    if (rect.IsPacked() && (rect.X + rect.Width > a.width || rect.Y + rect.Height > a.height))
      return std::nullopt;
  }
  for (std::int32_t id : {a.mouse_cursors, a.lines})
    if (id < -1 || id >= static_cast<std::int32_t>(rects)) return std::nullopt;
  std::uint64_t fonts = 0;
  // fill_atlas indexes the record's fonts by the atlas's own font positions, so the two counts
  // must be equal.
  if (!r.value(fonts) || fonts != font_count) return std::nullopt;
  a.fonts.resize(font_count);
  for (FontRecord& font : a.fonts) {
    std::uint64_t glyphs = 0;
    if (!r.value(font.size) || !r.value(font.ascent) || !r.value(font.descent) ||
        !r.value(font.config_count) || !r.value(font.surface) || !r.value(glyphs) ||
        glyphs > kMostGlyphs)
      return std::nullopt;
    font.glyphs.resize(glyphs);
    if (!r.bytes(font.glyphs.data(), sizeof(ImFontGlyph) * glyphs)) return std::nullopt;
    for (const ImFontGlyph& glyph : font.glyphs) {
      // Written as what must hold, so a NaN coordinate, for which each comparison is false, is
      // refused as well.
      const bool inside = glyph.U0 >= 0 && glyph.V0 >= 0 && glyph.U1 <= 1 && glyph.V1 <= 1;
      if (!inside) return std::nullopt;
    }
  }
  a.pixels.resize(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
  // Bytes left over after the pixels mean that the layout was not the expected one, so they fail
  // the parse too.
  if (!r.bytes(a.pixels.data(), a.pixels.size()) || !r.at_end()) return std::nullopt;
  return a;
}

// Puts the record into the atlas as its build would have left it, then lets the toolkit finish
// it (lookup tables, the white pixel and the lines' texture coordinates) from that state.
bool fill_atlas(ImFontAtlas& atlas, AtlasRecord record) {
  // Every font is checked before anything is assigned, so a false return leaves the atlas
  // unchanged.
  std::vector<int> own(static_cast<std::size_t>(atlas.Fonts.Size));
  for (int i = 0; i < atlas.Fonts.Size; ++i) {
    own[static_cast<std::size_t>(i)] = own_config(atlas, atlas.Fonts[i]);
    const int configs = record.fonts[static_cast<std::size_t>(i)].config_count;
    if (own[static_cast<std::size_t>(i)] < 0 || configs < 1 || configs > atlas.ConfigData.Size)
      return false;
  }
  atlas.TexWidth = record.width;
  atlas.TexHeight = record.height;
  atlas.TexUvScale = ImVec2(1.0f / static_cast<float>(record.width),
                            1.0f / static_cast<float>(record.height));
  atlas.CustomRects.resize(static_cast<int>(record.rects.size()));
  for (std::size_t i = 0; i < record.rects.size(); ++i)
    atlas.CustomRects[static_cast<int>(i)] = record.rects[i];
  atlas.PackIdMouseCursors = record.mouse_cursors;
  atlas.PackIdLines = record.lines;
  for (int i = 0; i < atlas.Fonts.Size; ++i) {
    ImFont* font = atlas.Fonts[i];
    FontRecord& kept = record.fonts[static_cast<std::size_t>(i)];
    // Clearing resets the size, metrics and glyphs, so it has to come before they are set from the
    // record.
    font->ClearOutputData();
    font->FontSize = kept.size;
    // The address is worked out afresh from this run's ConfigData, since the file holds no
    // pointers.
    font->ConfigData = &atlas.ConfigData[own[static_cast<std::size_t>(i)]];
    font->ConfigDataCount = static_cast<short>(kept.config_count);
    font->ContainerAtlas = &atlas;
    font->Ascent = kept.ascent;
    font->Descent = kept.descent;
    font->MetricsTotalSurface = kept.surface;
    font->Glyphs.resize(static_cast<int>(kept.glyphs.size()));
    if (!kept.glyphs.empty())
      std::memcpy(font->Glyphs.Data, kept.glyphs.data(), sizeof(ImFontGlyph) * kept.glyphs.size());
    font->DirtyLookupTables = true;
  }
  // The atlas later frees this buffer with ImGui's own allocator, so it must come from IM_ALLOC,
  // not new or a vector.
  atlas.TexPixelsAlpha8 = static_cast<unsigned char*>(IM_ALLOC(record.pixels.size()));
  std::memcpy(atlas.TexPixelsAlpha8, record.pixels.data(), record.pixels.size());
  // Needs the pixels, rectangles, pack ids and TexUvScale in place, as it draws into the texture
  // and derives coordinates from them.
  ImFontAtlasBuildFinish(&atlas);
  return true;
}

}  // namespace

std::uint64_t atlas_key(const ImFontAtlas& atlas) {
  Hash key;
  key.add_value(kFormat);
  key.add_value(IMGUI_VERSION_NUM);
  key.add_value(sizeof(ImFontGlyph));
  key.add_value(sizeof(ImFontAtlasCustomRect));
  // Stored as a yes or no, because the builder's address can differ between runs.
  key.add_value(atlas.FontBuilderIO == ImGuiFreeType::GetBuilderForFreeType());
  key.add_value(atlas.FontBuilderFlags);
  key.add_value(atlas.Flags);
  key.add_value(atlas.TexDesiredWidth);
  key.add_value(atlas.TexGlyphPadding);
  key.add_value(atlas.Fonts.Size);
  // Many faces share their data, and the toolkit's own font is a fresh copy for each family:
  // each block is hashed once, and a copy is known by comparing it with the block it copies.
  std::vector<std::pair<std::span<const std::uint8_t>, std::uint64_t>> hashed;
  for (const ImFontConfig& config : atlas.ConfigData) {
    const std::span<const std::uint8_t> data(
        static_cast<const std::uint8_t*>(config.FontData),
        config.FontData && config.FontDataSize > 0 ? static_cast<std::size_t>(config.FontDataSize)
                                                   : 0);
    // Size is compared first, then the address, and the bytes only when those leave it open. Empty
    // data matches on size alone, so memcmp never gets its null pointer.
    auto found = std::find_if(hashed.begin(), hashed.end(), [&](const auto& seen) {
      return seen.first.size() == data.size() &&
             (data.empty() || seen.first.data() == data.data() ||
              std::memcmp(seen.first.data(), data.data(), data.size()) == 0);
    });
    if (found == hashed.end()) found = hashed.insert(hashed.end(), {data, hash_of(data)});
    key.add_value(found->second);
    key.add_value(config.FontDataSize);
    key.add_value(config.FontNo);
    key.add_value(config.SizePixels);
    key.add_value(config.OversampleH);
    key.add_value(config.OversampleV);
    key.add_value(config.PixelSnapH);
    key.add_value(config.GlyphExtraSpacing);
    key.add_value(config.GlyphOffset);
    key.add_value(config.GlyphMinAdvanceX);
    key.add_value(config.GlyphMaxAdvanceX);
    key.add_value(config.MergeMode);
    key.add_value(config.FontBuilderFlags);
    key.add_value(config.RasterizerMultiply);
    key.add_value(config.EllipsisChar);
    // The font's position stands in for its pointer, so the key records which font a face feeds
    // and stays the same from run to run.
    key.add_value(font_index(atlas, config.DstFont));
    // The default ranges are a static table inside ImGui, so the pointer outlives the temporary
    // atlas.
    const ImWchar* range =
        config.GlyphRanges ? config.GlyphRanges : ImFontAtlas().GetGlyphRangesDefault();
    for (; *range; ++range) key.add_value(*range);
    // The loop stops before the terminator; adding it here marks where this face's ranges end and
    // the next face's values begin.
    key.add_value(ImWchar{0});
  }
  for (const ImFont* font : atlas.Fonts) {
    key.add_value(font->FallbackChar);
    key.add_value(font->EllipsisChar);
  }
  return key.value();
}

std::optional<fs::path> default_atlas_cache_file() {
  fs::path folder;
  // Only an absolute path counts: a variable that is empty or relative falls through to HOME, and
  // then to no file at all.
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/') {
    folder = cache;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    folder = fs::path(home) / ".cache";
  } else {
    return std::nullopt;
  }
  return folder / "corvel-pdf" / "font-atlas";
}

bool read_cached_atlas(ImFontAtlas& atlas, std::uint64_t wanted, const fs::path& file) {
  if (atlas.Fonts.empty() || atlas.IsBuilt()) return false;
  // Larger than any atlas the toolkit could hold: not ours.
  auto bytes = platform::read_file(file, 2ull * kLargestSide * kLargestSide);
  if (!bytes) return false;
  Reader r(*bytes);
  char magic[8] = {};
  std::uint64_t key = 0;
  std::uint64_t size = 0;
  if (!r.bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 ||
      !r.value(key) || key != wanted || !r.value(size))
    return false;
  constexpr std::size_t kHead = sizeof kMagic + 16;
  // The head is 8 + 16 = 24 bytes and the checksum 8, so a 132-byte file must state a payload of
  // 100. The minimum is tested first because the unsigned subtraction would wrap on a shorter
  // file.
  if (bytes->size() < kHead + 8 || size != bytes->size() - kHead - 8) return false;
  const std::span<const std::uint8_t> payload(bytes->data() + kHead, size);
  std::uint64_t checksum = 0;
  std::memcpy(&checksum, bytes->data() + kHead + size, sizeof checksum);
  if (checksum != hash_of(payload)) return false;
  // The record owns copies of everything, which matters because payload points into bytes and must
  // not be used once bytes is emptied.
  std::optional<AtlasRecord> record =
      parse_payload(payload, static_cast<std::size_t>(atlas.Fonts.Size));
  *bytes = {};  // the pixels are copied once more below; the file's copy goes first
  return record && fill_atlas(atlas, std::move(*record));
}

bool write_cached_atlas(const ImFontAtlas& atlas, std::uint64_t key, const fs::path& file) {
  // The file keeps one byte a pixel, so an atlas with coloured pixels cannot be stored.
  if (!atlas.IsBuilt() || !atlas.TexPixelsAlpha8 || atlas.TexPixelsUseColors) return false;
  for (const ImFontAtlasCustomRect& rect : atlas.CustomRects)
    if (rect.Font) return false;  // glyphs of the app's own pictures are not kept
  // fill_atlas needs a face of its own for each font, so an atlas it would refuse is not written.
  for (const ImFont* font : atlas.Fonts)
    if (own_config(atlas, font) < 0 || config_index(atlas, font->ConfigData) < 0) return false;
  const std::string payload = payload_of(atlas);
  Writer w;
  w.bytes(kMagic, sizeof kMagic);
  w.value(key);
  w.value(static_cast<std::uint64_t>(payload.size()));
  w.bytes(payload.data(), payload.size());
  w.value(hash_of({reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()}));
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) return false;
  const std::string& out = w.text();
  // The call's result converts to true on failure, hence the negation.
  return !platform::write_file_atomically(
      file, {reinterpret_cast<const std::uint8_t*>(out.data()), out.size()},
      platform::NewFileAccess::owner_only);
}

}  // namespace pdf::shell
