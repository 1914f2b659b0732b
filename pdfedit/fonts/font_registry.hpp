#pragma once
// The process-wide registry of every font that is not a standard one: families of up to
// four faces, registered once by name and never removed, so an index handed out keeps
// meaning the same font until the process ends. Thread-safe.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdfedit::fonts {

// Stands for no face wherever a face index is returned.
inline constexpr std::uint32_t no_face = std::numeric_limits<std::uint32_t>::max();

// Slots of a family's faces.
inline constexpr std::size_t regular_slot = 0;
inline constexpr std::size_t bold_slot = 1;
inline constexpr std::size_t italic_slot = 2;
inline constexpr std::size_t bold_italic_slot = 3;

struct FaceSource {
  base::Bytes bytes;
  std::uint32_t collection_index = 0;  // read only when the bytes are a collection
  bool operator==(const FaceSource&) const = default;
};

struct LoadedFace {
  std::string postscript_name;  // ASCII letters, digits and "-", never empty
  base::SharedBytes data;       // one font file; a collection member was cut out of it
  bool cff_outlines = false;
  bool italic = false;
  bool has_outlines = false;  // false for bitmap-only faces, which cannot be put in a PDF
};

struct FontFamilyEntry {
  std::string name;
  std::array<std::optional<std::uint32_t>, 4> faces;
  FontChoice fallback = Helvetica{};
  bool operator==(const FontFamilyEntry&) const = default;
};

// The index of the family called `name`, registering it first when there is none; none
// when no source loads. Bytes given for a name already registered are ignored.
std::optional<std::uint32_t> register_font_family(std::string_view name,
                                                  std::array<std::optional<FaceSource>, 4> sources);

void set_family_fallback(std::uint32_t family, FontChoice fallback);

// no_face for an index past the end.
std::uint32_t family_face_for_style(std::uint32_t family, bool bold, bool italic);

// "Font" for an index past the end.
std::string family_name(std::uint32_t family);

// Null for an index past the end.
std::shared_ptr<const LoadedFace> registered_face(std::uint32_t face);

// Whether the face can draw every visible character of `text` into a PDF.
bool face_covers_text(std::uint32_t face, std::string_view text);

// The font a run is really drawn and written with: the chosen family when its face covers
// the text, else its fallback, else what the installed resolver finds.
FontChoice resolve_run_font(const FontChoice& font, bool bold, bool italic, std::string_view text);

// The selector that measures and writes text in `font` with this style, and beside it the
// face index when the selector is registered_face_font.
struct MeasuredFont {
  MetricsFont font = 0;
  std::uint32_t face = no_face;
  bool operator==(const MeasuredFont&) const = default;
};
MeasuredFont metrics_font_for(const FontChoice& font, bool bold, bool italic);

// Finds a registered family whose face covers the text; called from any thread.
using FallbackResolver = std::function<std::optional<std::uint32_t>(
    const FontChoice& font, bool bold, bool italic, std::string_view text)>;

// Replaces any resolver installed before; an empty function removes it.
void install_fallback_resolver(FallbackResolver resolver);

}  // namespace pdfedit::fonts
