/*
 * Checks how the interface's font atlases are built, how a face that cannot be read is dropped,
 * and how a built atlas is kept on disk and read back. A small FrameApp supplies the faces through
 * prepare_fonts, and build_font_atlas turns them into an atlas, using a cache file when it is
 * given one. The cache tests read that file into a second atlas holding the same faces, because
 * the key is computed from the faces an atlas has been given. They then compare the two atlases,
 * or spoil the file and expect a fresh build to replace it.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/testing/temp_dir.hpp"
#include "pdf/shell/atlas_cache.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdf/shell/ui_fonts.hpp"
#include "platform/files.hpp"

namespace {

// The interface's mark fonts, and a face whose bytes FreeType cannot read.
struct AppWithBrokenFace : pdf::shell::FrameApp {
  // The atlas sees this number only inside the font's name, "pdf-e4242", while
  // screen_face_left_out is asked for the bare number. The two must stay in step.
  static constexpr std::uint32_t broken = 4242;
  base::Bytes junk = base::Bytes(256, 0x5A);
  void update(pdf::shell::Shell&) override {}
  void prepare_fonts(ImFontAtlas& atlas, float) override {
    pdf::shell::add_screen_fonts(atlas);
    // Once the face is marked as left out it is not added again. Without this check each new
    // attempt would meet the same unreadable bytes.
    if (pdf::shell::screen_face_left_out(broken)) return;
    ImFontConfig config;
    // The bytes belong to this object. Left at its default of true, the flag would have the atlas
    // free them with its own allocator.
    config.FontDataOwnedByAtlas = false;
    std::snprintf(config.Name, sizeof config.Name, "pdf-e%u", broken);
    atlas.AddFontFromMemoryTTF(junk.data(), static_cast<int>(junk.size()), 20, &config);
  }
};

// The interface's mark fonts alone.
struct StandardFonts : pdf::shell::FrameApp {
  void update(pdf::shell::Shell&) override {}
  void prepare_fonts(ImFontAtlas& atlas, float) override { pdf::shell::add_screen_fonts(atlas); }
};

TEST(FontAtlas, a_face_that_cannot_be_built_is_left_out_and_the_other_fonts_stay) {
  AppWithBrokenFace app;
  ImFontAtlas atlas;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  EXPECT_TRUE(pdf::shell::build_font_atlas(app, atlas));
  // The question names no atlas and no app, so the answer is remembered outside both.
  EXPECT_TRUE(pdf::shell::screen_face_left_out(AppWithBrokenFace::broken));
  std::vector<std::string> names;
  for (const ImFontConfig& config : atlas.ConfigData) names.push_back(config.Name);
  // Faces that earlier tests of the same program handed over follow the standard families.
  ASSERT_GE(names.size(), 4u) << "the standard families, not the toolkit's own font alone";
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"pdf", "pdf-b", "pdf-i", "pdf-bi"}));
  // The whole list is searched, since the comparison above covers just the first four names.
  EXPECT_EQ(std::count(names.begin(), names.end(), "pdf-e4242"), 0);
}

TEST(FontAtlas, a_built_atlas_keeps_no_copy_of_its_faces_and_builds_again) {
  StandardFonts app;
  ImFontAtlas atlas;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // The second round uses the same atlas, whose font data the first round has cleared, so it can
  // succeed only if the faces are handed over afresh.
  for (int build = 0; build < 2; ++build) {
    ASSERT_TRUE(pdf::shell::build_font_atlas(app, atlas)) << build;
    ASSERT_FALSE(atlas.ConfigData.empty());
    for (const ImFontConfig& config : atlas.ConfigData) {
      EXPECT_EQ(config.FontData, nullptr) << config.Name;
      EXPECT_EQ(config.FontDataSize, 0) << config.Name;
    }
    ASSERT_FALSE(atlas.Fonts.empty());
    // The lookup without fallback returns null for a missing glyph, where FindGlyph would hide the
    // gap behind the fallback glyph.
    EXPECT_NE(atlas.Fonts[0]->FindGlyphNoFallback('A'), nullptr) << build;
  }
}

// The toolkit sizes a font by its line, ascender to descender; the page sizes words by their em.
// Drawn at the size the screen fonts give for an em, a capital stands as tall as on the page.
TEST(FontAtlas, words_are_drawn_with_their_em_at_the_size_asked) {
  StandardFonts app;
  ImFontAtlas atlas;
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  ASSERT_TRUE(pdf::shell::build_font_atlas(app, atlas));
  ASSERT_GT(atlas.Fonts.Size, 0);
  ASSERT_GE(atlas.Fonts.size(), 1u);
  const ImFont* font = atlas.Fonts[0];  // Liberation Sans, whose capitals are 1409/2048 em tall
  const ImFontGlyph* capital = font->FindGlyphNoFallback('H');
  ASSERT_NE(capital, nullptr);
  for (float em : {12.0f, 40.0f}) {
    const float drawn = pdf::shell::toolkit_size_for_em(font, em);
    // Glyph corners are measured at FontSize, so they are scaled by the drawn size over FontSize.
    // An em of 12 should give a capital about 8.26 high, and an em of 40 about 27.52. The
    // tolerance leaves room for glyph edges that fall on whole pixels.
    EXPECT_NEAR((capital->Y1 - capital->Y0) * drawn / font->FontSize, em * 1409 / 2048, 0.8f) << em;
  }
}

}  // namespace

namespace atlas_cache {

namespace fs = std::filesystem;

// The interface's own faces at two sizes, one merged with a second face, as the window adds them.
struct TwoSizes : pdf::shell::FrameApp {
  // A different size gives the atlas a different key, so a sound cache file no longer fits it.
  float second_size = 24;
  void update(pdf::shell::Shell&) override {}
  void prepare_fonts(ImFontAtlas& atlas, float) override {
    for (float size : {16.0f, second_size}) {
      ImFontConfig config;
      config.FontDataOwnedByAtlas = false;
      const auto regular = pdf::shell::liberation_sans(0);
      atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(regular.data()),
                                 static_cast<int>(regular.size()), size, &config);
      // The same config is reused, so the bold face's Greek letters go into the font just added
      // instead of starting another. The next size begins with a new config, where merging is off
      // again.
      config.MergeMode = true;
      const auto bold = pdf::shell::liberation_sans(1);
      // Pairs of first and last character, ended by a zero. The array is static because the atlas
      // keeps the pointer and reads it later, when it is built.
      static const ImWchar greek[] = {0x0370, 0x03FF, 0};
      atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bold.data()),
                                 static_cast<int>(bold.size()), size, &config, greek);
    }
  }
};

// Copies of what drawing takes from an atlas, held as plain values so that two atlases can be
// compared after the fact.
struct Built {
  std::vector<std::uint8_t> pixels;
  std::vector<std::vector<float>> glyphs;  // every glyph's numbers, font by font
  ImVec2 white;
  ImVec4 line;
};

Built what_was_built(ImFontAtlas& atlas) {
  Built built;
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  built.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
  for (const ImFont* font : atlas.Fonts) {
    // Four numbers for the font come first, then ten for each glyph, then two lookups: a font with
    // 100 glyphs gives 1006 numbers. A missing or extra glyph therefore changes the length as well
    // as the contents.
    std::vector<float> numbers{font->FontSize, font->Ascent, font->Descent,
                               static_cast<float>(font->ConfigDataCount)};
    for (const ImFontGlyph& g : font->Glyphs)
      numbers.insert(numbers.end(), {static_cast<float>(g.Codepoint), g.AdvanceX, g.X0, g.Y0, g.X1,
                                     g.Y1, g.U0, g.V0, g.U1, g.V1});
    // What drawing looks up: a Greek letter from the merged face, and the fallback.
    numbers.push_back(font->FindGlyph(0x03A9)->AdvanceX);
    numbers.push_back(font->FindGlyph(0x4E00)->AdvanceX);
    built.glyphs.push_back(std::move(numbers));
  }
  built.white = atlas.TexUvWhitePixel;
  built.line = atlas.TexUvLines[3];
  return built;
}

struct AtlasCache : ::testing::Test {
  base::testing::TempDir folder{"corvel-atlas"};
  // Declared after the folder because members are initialised in order and this path is made from
  // it. Two levels of folders lie between the temporary folder and the file.
  fs::path file = folder.path() / "corvel-pdf" / "font-atlas";
  TwoSizes app;

  static void fresh(ImFontAtlas& atlas) {
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  }
  // An atlas with the app's faces added, not built.
  void prepared(ImFontAtlas& atlas) {
    fresh(atlas);
    app.prepare_fonts(atlas, 1);
  }
};

TEST_F(AtlasCache, an_atlas_read_back_draws_exactly_what_was_built) {
  ImFontAtlas built;
  fresh(built);
  ASSERT_TRUE(pdf::shell::build_font_atlas(app, built, 1, file));
  ASSERT_TRUE(fs::exists(file)) << "kept in the cache folder, made when missing";
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::none);

  ImFontAtlas read;
  prepared(read);
  ASSERT_TRUE(pdf::shell::read_cached_atlas(read, pdf::shell::atlas_key(read), file));
  // This comes before the comparison because GetTexDataAsAlpha8 builds an atlas that has no
  // pixels, which would hide a failed read.
  EXPECT_TRUE(read.IsBuilt());
  const Built a = what_was_built(built);
  const Built b = what_was_built(read);
  EXPECT_EQ(a.pixels, b.pixels);
  // Floats are compared exactly, with no tolerance: the file must give back the very same numbers.
  EXPECT_EQ(a.glyphs, b.glyphs);
  EXPECT_EQ(a.white.x, b.white.x);
  EXPECT_EQ(a.line.z, b.line.z);
}

TEST_F(AtlasCache, other_fonts_or_a_damaged_file_are_built_again_and_kept_anew) {
  ImFontAtlas first;
  fresh(first);
  ASSERT_TRUE(pdf::shell::build_font_atlas(app, first, 1, file));
  base::Bytes good;
  {
    auto bytes = platform::read_file(file);
    ASSERT_TRUE(bytes);
    good = *bytes;
  }
  ASSERT_GT(good.size(), 100u);
  struct Case {
    const char* what;
    std::function<void(base::Bytes&)> damage;
    // The default matches the size the good file was made with, so a case that does not set it
    // differs in the file's bytes alone.
    float second_size = 24;
  };
  // The first case leaves the file sound and changes the fonts instead. Those that flip a bit keep
  // the length, so a check of the size alone would not notice them.
  const Case cases[] = {
      {"another size", [](base::Bytes&) {}, 20},
      {"cut short", [](base::Bytes& b) { b.resize(b.size() / 2); }},
      {"cut at the head", [](base::Bytes& b) { b.resize(20); }},
      {"empty", [](base::Bytes& b) { b.clear(); }},
      {"a pixel changed", [](base::Bytes& b) { b[b.size() - 100] ^= 0x40; }},
      {"a glyph changed", [](base::Bytes& b) { b[200] ^= 0x01; }},
      {"the checksum changed", [](base::Bytes& b) { b.back() ^= 0x01; }},
      {"another magic", [](base::Bytes& b) { b[0] = 'X'; }},
      {"grown", [](base::Bytes& b) { b.insert(b.end(), 16, 0); }},
  };
  for (const Case& c : cases) {
    // Each case starts from the good bytes, so damage does not add up and the file rebuilt by the
    // case before is overwritten.
    base::Bytes bytes = good;
    c.damage(bytes);
    ASSERT_FALSE(platform::write_file_atomically(file, bytes)) << c.what;
    app.second_size = c.second_size;
    ImFontAtlas atlas;
    prepared(atlas);
    EXPECT_FALSE(pdf::shell::read_cached_atlas(atlas, pdf::shell::atlas_key(atlas), file))
        << c.what;
    EXPECT_FALSE(atlas.IsBuilt()) << c.what << ": left to be built";

    ImFontAtlas rebuilt;
    fresh(rebuilt);
    ASSERT_TRUE(pdf::shell::build_font_atlas(app, rebuilt, 1, file)) << c.what;
    ASSERT_FALSE(rebuilt.Fonts.empty());
    // Shows that the fonts asked for were built: in the first case the file held size 24 and the
    // result must be 20.
    EXPECT_EQ(rebuilt.Fonts.back()->FontSize, c.second_size) << c.what;
    ImFontAtlas again;
    prepared(again);
    // A third atlas with the same faces can be read from the file only if the rebuild replaced the
    // bad contents.
    EXPECT_TRUE(pdf::shell::read_cached_atlas(again, pdf::shell::atlas_key(again), file))
        << c.what << ": kept anew";
  }
}

TEST(AtlasCacheFile, lives_in_the_users_cache_folder) {
  struct Case {
    const char* cache;
    const char* home;
    std::optional<fs::path> file;
  };
  // An unset, empty or relative cache folder gives way to .cache under the home folder. With
  // neither variable set there is no file at all.
  const Case cases[] = {
      {"/x/cache", "/home/u", fs::path("/x/cache/corvel-pdf/font-atlas")},
      {nullptr, "/home/u", fs::path("/home/u/.cache/corvel-pdf/font-atlas")},
      {"", "/home/u", fs::path("/home/u/.cache/corvel-pdf/font-atlas")},
      {"relative", "/home/u", fs::path("/home/u/.cache/corvel-pdf/font-atlas")},
      {nullptr, nullptr, std::nullopt},
  };
  const char* saved_cache = std::getenv("XDG_CACHE_HOME");
  const char* saved_home = std::getenv("HOME");
  // Copied because setenv and unsetenv may invalidate the pointers from getenv. Afterwards those
  // pointers serve just to tell unset from empty.
  const std::string cache_before = saved_cache ? saved_cache : "";
  const std::string home_before = saved_home ? saved_home : "";
  auto set = [](const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    set("XDG_CACHE_HOME", c.cache);
    set("HOME", c.home);
    // A failure here must not end the test, or the environment would not be put back below.
    EXPECT_EQ(pdf::shell::default_atlas_cache_file(), c.file) << (c.cache ? c.cache : "(none)");
  }
  set("XDG_CACHE_HOME", saved_cache ? cache_before.c_str() : nullptr);
  set("HOME", saved_home ? home_before.c_str() : nullptr);
}

}  // namespace atlas_cache
