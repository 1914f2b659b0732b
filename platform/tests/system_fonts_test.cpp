/*
 * Asks fontconfig for the installed faces and compares a few well-known ones, found by PostScript
 * name, with what their font files say. `FixedFonts`, which needs no installed fonts, is checked
 * to return the list it was given.
 */
#include "platform/system_fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform {
namespace {

// The test machine has fonts-liberation and fonts-dejavu-core installed.
TEST(FontconfigFonts, lists_installed_faces_with_their_names_and_styles) {
  FontconfigFonts fonts;
  std::vector<SystemFontFace> faces = fonts.faces();
  // The result points into `faces`, so that vector must not change while it is in use. It is null
  // for a face that is not installed, hence the ASSERT before each use.
  auto find = [&](std::string_view postscript_name) -> const SystemFontFace* {
    auto found = std::find_if(faces.begin(), faces.end(), [&](const SystemFontFace& face) {
      return face.postscript_name == postscript_name;
    });
    return found == faces.end() ? nullptr : &*found;
  };

  const SystemFontFace* bold = find("LiberationSans-Bold");
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->file.filename(), "LiberationSans-Bold.ttf");
  EXPECT_TRUE(std::filesystem::exists(bold->file));
  EXPECT_EQ(bold->face_index, 0);
  EXPECT_EQ(bold->families.at(0), "Liberation Sans");
  EXPECT_EQ(bold->styles.at(0), "Bold");
  // Weights are on the scale from 100 to 900 that CSS and OpenType use, where 400 is regular and
  // 700 bold; fontconfig's own numbers differ.
  EXPECT_EQ(bold->weight, 700);
  EXPECT_EQ(bold->slant, FontSlant::upright);
  EXPECT_TRUE(bold->scalable);

  const SystemFontFace* italic = find("LiberationSerif-Italic");
  ASSERT_NE(italic, nullptr);
  EXPECT_EQ(italic->weight, 400);
  EXPECT_EQ(italic->slant, FontSlant::italic);

  const SystemFontFace* oblique = find("DejaVuSans-Oblique");
  ASSERT_NE(oblique, nullptr);
  // Oblique is reported as a slant of its own and not folded into italic.
  EXPECT_EQ(oblique->slant, FontSlant::oblique);
  EXPECT_EQ(oblique->families.at(0), "DejaVu Sans");
}

TEST(FixedFonts, gives_the_faces_it_was_made_with) {
  SystemFontFace face;
  face.file = "/fonts/a.ttf";
  face.families = {"A"};
  FixedFonts fonts({face});
  EXPECT_EQ(fonts.faces(), std::vector<SystemFontFace>{face});
}

}  // namespace
}  // namespace platform
