#pragma once

// The font faces installed on the system.

#include <filesystem>
#include <string>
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
  FontSlant slant = FontSlant::upright;
  bool scalable = false;
  bool operator==(const SystemFontFace&) const = default;
};

class SystemFonts {
 public:
  virtual ~SystemFonts() = default;
  virtual std::vector<SystemFontFace> faces() = 0;
};

// The faces fontconfig knows.
class FontconfigFonts final : public SystemFonts {
 public:
  std::vector<SystemFontFace> faces() override;
};

// A fixed list, for tests and for a system without fontconfig.
class FixedFonts final : public SystemFonts {
 public:
  explicit FixedFonts(std::vector<SystemFontFace> faces) : faces_(std::move(faces)) {}
  std::vector<SystemFontFace> faces() override { return faces_; }

 private:
  std::vector<SystemFontFace> faces_;
};

}  // namespace platform
