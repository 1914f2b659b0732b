/*
 * Answers two questions from one fontconfig configuration: which faces are installed, and which
 * families can show given characters. Whichever question comes first loads the configuration, and
 * later ones share it. Listing asks for every font with a fixed set of properties and copies them
 * into plain structures. The fallback search sorts the fonts by how well they match and keeps the
 * families that cover the whole text. Results own their strings, so they stay valid after the
 * fontconfig objects are freed.
 */
#include "platform/system_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

std::vector<std::string> strings_of(FcPattern* pattern, const char* object) {
  std::vector<std::string> values;
  FcChar8* value = nullptr;
  // A property can hold several values; the loop ends at the first index that has none. The
  // pattern owns each string, so it is copied.
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
    values.emplace_back(reinterpret_cast<const char*>(value));
  return values;
}

std::string string_of(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch) return {};
  return reinterpret_cast<const char*>(value);
}

FontSlant slant_of(int slant) {
  // Fontconfig's oblique value is above its italic one, so the higher is tested first.
  if (slant >= FC_SLANT_OBLIQUE) return FontSlant::oblique;
  if (slant >= FC_SLANT_ITALIC) return FontSlant::italic;
  return FontSlant::upright;
}

}  // namespace

// A configuration of our own, freed with the object: the process-wide one of FcInit is never
// freed. Reading it is most of what a question costs.
struct FontconfigFonts::Loaded {
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config{FcInitLoadConfigAndFonts(),
                                                               FcConfigDestroy};
};

FontconfigFonts::FontconfigFonts() = default;
FontconfigFonts::~FontconfigFonts() = default;

std::vector<SystemFontFace> FontconfigFonts::faces() {
  std::vector<SystemFontFace> faces;
  // A load that failed leaves the object in place with a null configuration, so it is not tried
  // again and later questions get empty answers.
  if (!loaded_) loaded_ = std::make_unique<Loaded>();
  FcConfig* config = loaded_->config.get();
  if (!config) return faces;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  FcPatternDestroy);
  // The listed fonts carry only the properties named here, so one read in the loop below must also
  // be in this list. The null pointer ends it.
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME,
                       FC_WEIGHT, FC_WIDTH, FC_SLANT, FC_SCALABLE, nullptr),
      FcObjectSetDestroy);
  // The pattern is empty and so matches every font.
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
      FcFontList(config, pattern.get(), objects.get()), FcFontSetDestroy);
  if (!set) return faces;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    SystemFontFace face;
    face.file = string_of(font, FC_FILE);
    if (face.file.empty()) continue;
    int index = 0;
    // The index packs two numbers: the face in the low 16 bits, the named instance above them.
    // 0x20001 is face 1, instance 2.
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) {
      face.face_index = index & 0xFFFF;
      face.named_instance = index >> 16;
    }
    if (face.named_instance != 0) continue;
    face.families = strings_of(font, FC_FAMILY);
    face.styles = strings_of(font, FC_STYLE);
    face.full_name = string_of(font, FC_FULLNAME);
    face.postscript_name = string_of(font, FC_POSTSCRIPT_NAME);
    double weight = 0;
    // Fontconfig has its own weight scale, converted here; adding 0.5 rounds to the nearest whole
    // number, so 699.6 becomes 700. When neither read matches, the default of 400 stays.
    if (FcPatternGetDouble(font, FC_WEIGHT, 0, &weight) == FcResultMatch) {
      face.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight) + 0.5);
    } else if (int w = 0; FcPatternGetInteger(font, FC_WEIGHT, 0, &w) == FcResultMatch) {
      face.weight = FcWeightToOpenType(w);
    }
    if (int width = 0; FcPatternGetInteger(font, FC_WIDTH, 0, &width) == FcResultMatch)
      face.width = width;
    int slant = 0;
    if (FcPatternGetInteger(font, FC_SLANT, 0, &slant) == FcResultMatch)
      face.slant = slant_of(slant);
    FcBool scalable = FcFalse;
    face.scalable = FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable;
    faces.push_back(std::move(face));
  }
  return faces;
}

// The script is not used: the characters alone decide.
std::vector<std::string> FontconfigFonts::fallback_families(std::string_view,
                                                            std::u32string_view characters) {
  std::vector<std::string> families;
  // An empty set is part of every font's coverage, so without this check every sorted font would
  // pass.
  if (characters.empty()) return families;
  if (!loaded_) loaded_ = std::make_unique<Loaded>();
  FcConfig* config = loaded_->config.get();
  if (!config) return families;
  std::unique_ptr<FcCharSet, decltype(&FcCharSetDestroy)> wanted(FcCharSetCreate(),
                                                                 FcCharSetDestroy);
  for (char32_t c : characters) FcCharSetAddChar(wanted.get(), static_cast<FcChar32>(c));
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  FcPatternDestroy);
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
  // FcFontSort expects both substitutions done first, the configuration's rules before the
  // defaults that fill what is left.
  FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  // FcTrue drops fonts that add no characters beyond those of the fonts sorted before them.
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
      FcFontSort(config, pattern.get(), FcTrue, nullptr, &result), FcFontSetDestroy);
  if (!set) return families;
  for (int i = 0; i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcCharSet* has = nullptr;
    // A font that lacks even one wanted character is skipped. The set in `has` belongs to the
    // font's pattern and is not freed here.
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
        !FcCharSetIsSubset(wanted.get(), has))
      continue;
    std::string family = string_of(font, FC_FAMILY);
    // Regular and bold fonts of one family can both pass; the family keeps the place of its first,
    // so the best match stays in front.
    if (!family.empty() && std::find(families.begin(), families.end(), family) == families.end())
      families.push_back(std::move(family));
  }
  return families;
}

}  // namespace platform
