/*
 * Checks the registry of font families: what it accepts, how it names and picks faces, and which
 * font a run of text ends up with. The registry lasts as long as the process and returns the
 * existing family for a known name, so each test registers under names of its own. Family and face
 * ids are handed out in sequence, and several tests rely on this: they look up the id after the
 * newest one to prove that nothing more was stored. A family has four slots, in the order regular,
 * bold, italic, bold italic, and empty ones fall back to others.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/sfnt.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::fonts {
namespace {

const std::filesystem::path dejavu_dir = "/usr/share/fonts/truetype/dejavu";

// The index picks a member of a collection; a file with a single font uses 0.
FaceSource source(const std::string& file, std::uint32_t index = 0) {
  return FaceSource{testing::read_bytes(dejavu_dir / file), index};
}

// The unnamed stream closes at its semicolon, so the program is complete on disk before Python
// starts. The directory lasts until the run is over.
void run_python(const std::string& program) {
  const base::testing::TempDir dir("corvel-fonts-fixture");
  std::ofstream(dir / "fixture.py") << program;
  testing::program_output({"/usr/bin/python3", (dir / "fixture.py").string()});
}

// Built once: a three-font collection and a face with every outline table taken out, as a
// colour-emoji font has none.
const std::filesystem::path& fixture_dir() {
  // Static, so the directory outlives the tests that read from it; a local one would be gone once
  // the path was returned.
  static const base::testing::TempDir held("corvel-fonts-registry");
  static const std::filesystem::path dir = [] {
    const std::filesystem::path& path = held.path();
    const std::string d = dejavu_dir.string() + "/";
    // Two more fonts differ in name record 6, the PostScript name. One has a Windows record with a
    // space and a comma, the other only a Macintosh record. Both are saved from the same object,
    // so the second removal takes out the Windows record just added.
    run_python(
        "from fontTools.ttLib import TTFont\n"
        "from fontTools.ttLib.ttCollection import TTCollection\n"
        "from fontTools import subset\n"
        "c = TTCollection()\n"
        "c.fonts = [TTFont('" +
        d + "DejaVuSans.ttf'), TTFont('" + d +
        "DejaVuSans-Bold.ttf'),"
        " TTFont('" +
        d +
        "DejaVuSerif.ttf')]\n"
        "c.save('" +
        (path / "three.ttc").string() +
        "')\n"
        "f = TTFont('" +
        d +
        "DejaVuSans.ttf')\n"
        "s = subset.Subsetter(); s.populate(text='abc'); s.subset(f)\n"
        "del f['glyf']\n"
        "f.save('" +
        (path / "no-outlines.ttf").string() +
        "')\n"
        "f = TTFont('" +
        d +
        "DejaVuSans.ttf')\n"
        "f['name'].names = [n for n in f['name'].names if n.nameID != 6]\n"
        "f['name'].setName('Arial Bold,Italic', 6, 3, 1, 0x409)\n"
        "f.save('" +
        (path / "spaced-name.ttf").string() +
        "')\n"
        "f['name'].names = [n for n in f['name'].names if n.nameID != 6]\n"
        "f['name'].setName('MacOnly', 6, 1, 0, 0)\n"
        "f.save('" +
        (path / "mac-name.ttf").string() + "')\n");
    return path;
  }();
  return dir;
}

TEST(FontRegistry, registering_an_existing_name_returns_it_and_ignores_the_new_bytes) {
  const auto first = register_font_family("Registry Sans", {source("DejaVuSans.ttf"), {}, {}, {}});
  ASSERT_TRUE(first);
  const std::uint32_t face = family_face_for_style(*first, false, false);
  // The second call offers another regular face and a bold one. Had either been taken, bold would
  // no longer give the first face.
  const auto again = register_font_family(
      "Registry Sans", {source("DejaVuSerif.ttf"), source("DejaVuSans-Bold.ttf"), {}, {}});
  EXPECT_EQ(again, first);
  EXPECT_EQ(family_face_for_style(*first, true, false), face);
  // No face follows the first one, so the two new sources were not stored unused either.
  EXPECT_EQ(registered_face(face + 1), nullptr);
  EXPECT_EQ(registered_face(face)->postscript_name, "DejaVuSans");
  EXPECT_EQ(family_name(*first), "Registry Sans");
  // Names are compared byte for byte.
  EXPECT_NE(register_font_family("registry sans", {source("DejaVuSans.ttf"), {}, {}, {}}), first);
}

TEST(FontRegistry, sources_that_are_not_fonts_register_nothing) {
  // Registered only to learn the newest family and face ids, which the checks below count on from.
  const auto before =
      register_font_family("Registry Probe", {source("DejaVuSans.ttf"), {}, {}, {}});
  ASSERT_TRUE(before);
  const std::uint32_t probe_face = family_face_for_style(*before, false, false);
  // Four ways to fail: no bytes, less than a signature, a collection header cut before its font
  // count, and 64 bytes with no known signature.
  const auto none =
      register_font_family("Registry Broken", {FaceSource{{}, 0}, FaceSource{{'t', 't'}, 0},
                                               FaceSource{{'t', 't', 'c', 'f', 0, 1, 0, 0}, 0},
                                               FaceSource{base::Bytes(64, 7), 0}});
  EXPECT_FALSE(none);
  EXPECT_EQ(registered_face(probe_face + 1), nullptr);
  // An unknown family id is answered with the name "Font" and with no_face, not with an error.
  EXPECT_EQ(family_name(*before + 1), "Font");
  EXPECT_EQ(family_face_for_style(*before + 1, false, false), no_face);
}

TEST(FontRegistry, a_collection_member_becomes_a_standalone_font) {
  const base::Bytes collection = testing::read_bytes(fixture_dir() / "three.ttc");
  ASSERT_FALSE(collection.empty());
  // Members count from 0, so index 2 is the serif face, the last of three, and index 3 is just
  // past the end. One usable source is enough to register the family.
  const auto family = register_font_family(
      "Registry Collection", {FaceSource{collection, 2}, FaceSource{collection, 3}, {}, {}});
  ASSERT_TRUE(family);
  const auto face = registered_face(family_face_for_style(*family, false, false));
  ASSERT_TRUE(face);
  EXPECT_EQ(face->postscript_name, "DejaVuSerif");
  // The index equal to the font count was skipped: bold falls back to regular.
  EXPECT_EQ(family_face_for_style(*family, true, false),
            family_face_for_style(*family, false, false));
  const std::span<const std::uint8_t> data(*face->data);
  ASSERT_TRUE(has_single_font_tag(data));
  const std::size_t count = read_u16(data, 4);
  // The first table must start right behind the directory, and each later one at the next multiple
  // of four, with no gaps or overlaps. A table of 54 bytes at 300 ends at 354, has two zero bytes
  // of padding, and puts the next at (354 + 3) / 4 * 4 = 356.
  std::size_t expected = 12 + 16 * count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t offset = read_u32(data, 12 + 16 * i + 8);
    const std::size_t length = read_u32(data, 12 + 16 * i + 12);
    EXPECT_EQ(offset, expected) << "table " << i;
    for (std::size_t pad = offset + length; pad % 4 != 0; ++pad) EXPECT_EQ(data[pad], 0);
    expected = (offset + length + 3) / 4 * 4;
  }
  // The padding of the last table counts towards the file size as well.
  EXPECT_EQ(data.size(), expected);
  // Beyond the layout, the extracted font has to open and map characters.
  EXPECT_TRUE(face_covers_text(family_face_for_style(*family, false, false), "Serif"));
}

TEST(FontRegistry, postscript_names_keep_letters_digits_and_hyphens) {
  const auto spaced =
      register_font_family("Registry Spaced Name",
                           {FaceSource{testing::read_bytes(fixture_dir() / "spaced-name.ttf"), 0},
                            std::nullopt, std::nullopt, std::nullopt});
  const auto mac = register_font_family(
      "Registry Mac Name", {FaceSource{testing::read_bytes(fixture_dir() / "mac-name.ttf"), 0},
                            std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(spaced && mac);
  // The space and the comma are dropped and nothing takes their place, which turns "Arial
  // Bold,Italic" into "ArialBoldItalic".
  EXPECT_EQ(registered_face(family_face_for_style(*spaced, false, false))->postscript_name,
            "ArialBoldItalic");
  // A PostScript name held only in a Macintosh record is not used, so the default stands in.
  EXPECT_EQ(registered_face(family_face_for_style(*mac, false, false))->postscript_name, "Font");
}

TEST(FontRegistry, faces_are_chosen_by_style_with_fallbacks) {
  const auto family = register_font_family(
      "Registry Styles", {source("DejaVuSans.ttf"), {}, source("DejaVuSans-Oblique.ttf"), {}});
  ASSERT_TRUE(family);
  const std::uint32_t regular = family_face_for_style(*family, false, false);
  const std::uint32_t italic = family_face_for_style(*family, false, true);
  EXPECT_NE(regular, italic);
  // Bold falls back to regular, while bold italic falls back to italic: the slant is kept and the
  // weight is given up.
  EXPECT_EQ(family_face_for_style(*family, true, false), regular);
  EXPECT_EQ(family_face_for_style(*family, true, true), italic);
  EXPECT_FALSE(registered_face(regular)->italic);
  EXPECT_TRUE(registered_face(italic)->italic);
  EXPECT_FALSE(registered_face(regular)->cff_outlines);
  // An embedded family is measured with the face its style lookup gives, here the italic one
  // standing in for bold italic.
  EXPECT_EQ(metrics_font_for(Embedded{*family}, true, true),
            (MeasuredFont{registered_face_font, italic}));
  // The numbers fit blocks of four per standard family, with 1 added for bold and 2 for italic:
  // Times 4 + 3 = 7, Courier 8 + 2 = 10, Helvetica 0 + 1 = 1.
  EXPECT_EQ(metrics_font_for(Times{}, true, true).font, 7u);
  EXPECT_EQ(metrics_font_for(Courier{}, false, true).font, 10u);
  EXPECT_EQ(metrics_font_for(Helvetica{}, true, false).font, 1u);
  // Only an italic face: every style uses it.
  const auto only_italic = register_font_family(
      "Registry Italic Only",
      {std::nullopt, std::nullopt, source("DejaVuSans-Oblique.ttf"), std::nullopt});
  ASSERT_TRUE(only_italic);
  EXPECT_EQ(family_face_for_style(*only_italic, false, false),
            family_face_for_style(*only_italic, true, true));
}

TEST(FontRegistry, coverage_skips_invisible_characters_and_fails_on_a_missing_one) {
  const auto family =
      register_font_family("Registry Coverage", {source("DejaVuSans.ttf"), {}, {}, {}});
  ASSERT_TRUE(family);
  const std::uint32_t face = family_face_for_style(*family, false, false);
  EXPECT_TRUE(face_covers_text(face, ""));
  // Spaces and line breaks count as covered without a glyph, so they cannot push a run to another
  // font.
  EXPECT_TRUE(face_covers_text(face, " \t\r\n\u0085\u00A0\u3000"));
  EXPECT_TRUE(face_covers_text(face, "Grüße שלום سلام"));
  // One missing character is enough to fail the whole text.
  EXPECT_FALSE(face_covers_text(face, "abc \u4E2D"));
  // Without a face even empty text is not covered, although a real face covers it.
  EXPECT_FALSE(face_covers_text(no_face, ""));
}

TEST(FontRegistry, a_face_without_outlines_it_can_embed_is_never_chosen_for_a_run) {
  // Bitmaps only, and outlines only in CFF2, which the embedding cannot subset (a table of
  // the bitmap face renamed to CFF2 is enough: nothing reads it but the outline check).
  const base::Bytes no_outlines = testing::read_bytes(fixture_dir() / "no-outlines.ttf");
  base::Bytes cff2_only = no_outlines;
  for (std::size_t i = 0; i < read_u16(cff2_only, 4); ++i) {
    auto tag = cff2_only.begin() + static_cast<std::ptrdiff_t>(12 + 16 * i);
    // Both tags have four bytes, so the record keeps its layout and the rest of the font is
    // unchanged.
    if (std::equal(tag, tag + 4, "post")) std::copy_n("CFF2", 4, tag);
  }
  for (const auto& [name, bytes] : {std::pair{"bitmaps", no_outlines}, {"cff2", cff2_only}}) {
    const auto family = register_font_family(std::string("Registry No Outlines ") + name,
                                             {FaceSource{bytes, 0}, {}, {}, {}});
    ASSERT_TRUE(family) << name;
    const std::uint32_t face = family_face_for_style(*family, false, false);
    // Such a face is still registered and can be looked up; it is coverage that turns it down, so
    // a run falls through to the family's fallback.
    ASSERT_TRUE(registered_face(face));
    EXPECT_FALSE(registered_face(face)->has_outlines) << name;
    EXPECT_FALSE(face_covers_text(face, "abc")) << name;
    EXPECT_EQ(resolve_run_font(Embedded{*family}, false, false, "abc"), FontChoice{Helvetica{}});
  }
}

TEST(FontRegistry, resolving_a_run_tries_the_family_its_fallback_and_the_resolver) {
  const auto family =
      register_font_family("Registry Resolve", {source("DejaVuSans.ttf"), {}, {}, {}});
  ASSERT_TRUE(family);
  std::vector<std::string> asked;
  // The resolver refers to asked and family, which live in this test, so it must be taken out
  // again before the test returns.
  install_fallback_resolver([&](const FontChoice&, bool, bool, std::string_view text) {
    asked.emplace_back(text);
    return std::optional<std::uint32_t>(*family);
  });
  struct Case {
    FontChoice font;
    std::string text;
    FontChoice resolved;
  };
  const Case cases[] = {
      {Helvetica{}, "Café – 5 €", Helvetica{}},
      {Helvetica{}, "Why? Because.", Helvetica{}},
      {Helvetica{}, "a \u2192 b", Embedded{*family}},
      {Times{}, "\u4E2D?", Embedded{*family}},
      {Embedded{*family}, "\u2192 שלום", Embedded{*family}},
      // Past the end: the fallback Helvetica, which WinAnsi can show.
      {Embedded{4000000}, "plain", Helvetica{}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_run_font(c.font, false, false, c.text), c.resolved) << c.text;
  }
  // Two calls only: runs that their own font or its fallback can show never reach the resolver.
  EXPECT_EQ(asked, (std::vector<std::string>{"a \u2192 b", "\u4E2D?"}));

  set_family_fallback(*family, Courier{});
  // Empties the resolver slot. From here a run that nothing can show ends with the family's
  // fallback, or with the standard font it asked for.
  install_fallback_resolver({});
  EXPECT_EQ(resolve_run_font(Embedded{*family}, false, false, "\u4E2D"), FontChoice{Courier{}});
  EXPECT_EQ(resolve_run_font(Helvetica{}, true, true, "\u2192"), FontChoice{Helvetica{}});
  // The registry outlives this test, so the Courier fallback is not left on the family.
  set_family_fallback(*family, Helvetica{});
}

TEST(FontRegistry, threads_registering_one_name_at_once_end_with_one_family) {
  const base::Bytes bytes = testing::read_bytes(dejavu_dir / "DejaVuSansMono.ttf");
  // Sized before the threads start, so each one writes its own element and nothing is reallocated
  // under them.
  std::vector<std::optional<std::uint32_t>> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // i is captured by value because the loop changes it while earlier threads may still be
    // running.
    threads.emplace_back([&, i] {
      results[i] = register_font_family("Registry Race", {FaceSource{bytes, 0}, {}, {}, {}});
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(results[0]);
  for (const auto& result : results) EXPECT_EQ(result, results[0]);
  // The ids after the winner's are unused, so the threads that came second left behind neither an
  // extra family nor an extra face.
  EXPECT_EQ(family_name(*results[0] + 1), "Font");
  EXPECT_EQ(registered_face(family_face_for_style(*results[0], false, false) + 1), nullptr);
}

}  // namespace
}  // namespace pdfedit::fonts
