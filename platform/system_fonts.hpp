#pragma once

// The font faces installed on the system.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class FontSlant { upright, italic, oblique };

struct SystemFontFace {
  std::filesystem::path file;
  // The face within the file (collections hold several) and, for a variable font, the named
  // instance counted from 1 (0: the font's default).
  int face_index = 0;
  int named_instance = 0;
  // Family names, the first being the main one; styles likewise ("Bold Italic").
  std::vector<std::string> families;
  std::vector<std::string> styles;
  std::string full_name;
  std::string postscript_name;
  // On the OpenType scale: 400 regular, 700 bold.
  int weight = 400;
  // Fontconfig's scale: 100 normal, 75 condensed, 125 expanded.
  int width = 100;
  FontSlant slant = FontSlant::upright;
  bool scalable = false;
  bool operator==(const SystemFontFace&) const = default;
};

class SystemFonts {
 public:
  virtual ~SystemFonts() = default;
  virtual std::vector<SystemFontFace> faces() = 0;
  // The families the system falls back on for a script (its four-letter code), best first,
  // each once; `characters` are the text's characters of that script.
  virtual std::vector<std::string> fallback_families(std::string_view script,
                                                     std::u32string_view characters) = 0;
};

// The faces fontconfig knows. Named instances of variable fonts are left out: loaded as the
// file's face they would draw the default instance under another style's name. The fonts'
// configuration is read once, at the first question, and kept until the object goes.
class FontconfigFonts final : public SystemFonts {
 public:
  FontconfigFonts();
  ~FontconfigFonts() override;
  FontconfigFonts(const FontconfigFonts&) = delete;
  FontconfigFonts& operator=(const FontconfigFonts&) = delete;

  std::vector<SystemFontFace> faces() override;
  // Fontconfig's sort for the characters: families whose fonts hold every one of them.
  std::vector<std::string> fallback_families(std::string_view script,
                                             std::u32string_view characters) override;

 private:
  struct Loaded;
  std::unique_ptr<Loaded> loaded_;
};

// A fixed list, for tests and for a system without fontconfig.
class FixedFonts final : public SystemFonts {
 public:
  explicit FixedFonts(std::vector<SystemFontFace> faces,
                      std::map<std::string, std::vector<std::string>> fallbacks = {})
      : faces_(std::move(faces)), fallbacks_(std::move(fallbacks)) {}
  std::vector<SystemFontFace> faces() override { return faces_; }
  std::vector<std::string> fallback_families(std::string_view script,
                                             std::u32string_view) override {
    auto found = fallbacks_.find(std::string(script));
    return found == fallbacks_.end() ? std::vector<std::string>{} : found->second;
  }

 private:
  std::vector<SystemFontFace> faces_;
  std::map<std::string, std::vector<std::string>> fallbacks_;  // by script code
};

}  // namespace platform
