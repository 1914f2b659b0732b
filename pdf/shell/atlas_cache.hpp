#pragma once

// The built font atlas kept in a file between runs. Baking the interface's faces at each of
// their sizes (hinting every glyph and packing them) is most of what a start costs, and its
// result only changes with the fonts, so the window builds it once and reads it back on later
// starts.
//
// The file is named by nothing but its place; inside, the atlas's key says what was built: the
// bytes of every font, every setting of every face the app added, the toolkit's version and
// the builder. A file of another key, or one whose checksum or sizes do not hold, is not used:
// the atlas is then built as before and the file written again.
//
// Layout, all numbers little-endian as the machine writes them (the key covers the layouts):
//   "CVATLAS1", key (8 bytes), payload size (8 bytes), payload, checksum of the payload (8)
// where the payload holds the texture's size and pixels (one byte a pixel), the packed
// rectangles of the toolkit's own pictures, and for each font its size, ascent, descent and
// glyphs.

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pdf::shell {

// What was added to `atlas` (its faces, their data and settings) as one number; fonts of the
// same key build the same atlas. Taken before the build, which changes some of what it reads.
std::uint64_t atlas_key(const ImFontAtlas& atlas);

// The atlas's file in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache); none without
// either.
std::optional<std::filesystem::path> default_atlas_cache_file();

// Fills the atlas, whose faces were added but not built and whose key is `key`, from the file
// when the file holds an atlas of that key; false, with the atlas left unbuilt, otherwise.
bool read_cached_atlas(ImFontAtlas& atlas, std::uint64_t key, const std::filesystem::path& file);

// Keeps a built atlas, whose key before the build was `key`, in the file, replacing it whole;
// false when it cannot (the atlas is then simply built again next time).
bool write_cached_atlas(const ImFontAtlas& atlas, std::uint64_t key,
                        const std::filesystem::path& file);

}  // namespace pdf::shell
