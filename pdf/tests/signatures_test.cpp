/*
 * Exercises a signature from capture to page: a pad collects mouse strokes, trackpad touches or an
 * uploaded picture, keep_signature stores the result in the settings folder, and arming turns it
 * into a pending placement. Most tests build an App or a SignaturePad, call the free functions on
 * it and read the changed state back. The tests that write to disk share a fixture which points
 * the settings at a temporary folder before an App is made. Others cover the certificate stamp,
 * the ready-made stamps, typed page ranges and the textures that show pictures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pdf/dialogs/certify_window.hpp"
#include "pdf/dialogs/signature_pad.hpp"
#include "pdf/ribbon/signature_menu.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/kept_signatures.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/signature_pad_state.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdfedit/save/pictures.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/tests/helpers.hpp"

namespace {

namespace fs = std::filesystem;
namespace saved = pdfedit::saved_signature;
using pdf::state::App;
using pdfedit::Signature;
using platform::tests::mode_of;

Signature drawing(std::vector<pdfedit::Stroke> strokes) {
  return pdfedit::signature::Strokes{std::move(strokes)};
}

// A small PNG with one dark pixel, as the pad stores pictures.
base::SharedBytes dot_png(int width = 3) {
  // Four bytes per pixel in RGBA order, all zero, so each pixel starts transparent black. Setting
  // index 3, the alpha of the top left pixel, makes that one pixel opaque.
  pdfedit::RgbaImage image{width, 2, std::vector<std::uint8_t>(std::size_t(width) * 2 * 4, 0)};
  image.pixels[3] = 255;
  return base::share(*pdfedit::save::encode_png(image));
}

// The size is taken as given and not compared with the bytes, which lets a later case claim 400 by
// 100 pixels for a 3 by 2 PNG.
Signature picture(const base::SharedBytes& bytes, std::uint32_t w, std::uint32_t h) {
  return pdfedit::signature::Picture{pdfedit::ImageData{bytes, false, w, h}};
}

// A private settings folder for the test, named by CORVEL_PDF_CONFIG.
class KeptFolder : public ::testing::Test {
 protected:
  // Only the path is set here; the config folder does not exist yet. A test that needs files in it
  // beforehand has to create it, and otherwise the first keep does.
  void SetUp() override { env_.emplace("CORVEL_PDF_CONFIG", (folder_ / "config").native()); }
  fs::path config() const { return folder_ / "config"; }
  std::string read(const std::string& name) const {
    return platform::tests::read_text(config() / name);
  }

  // Declaration order matters: folder_ is initialised from dir_, and env_ is destroyed first, so
  // the variable's scope ends before the temporary folder's object goes.
  platform::tests::TempDir dir_{"kept-signatures"};
  fs::path folder_ = dir_.path();
  std::optional<platform::tests::ScopedEnv> env_;
};

// The last argument of keep_signature chooses the list: false for signatures, true for initials.
// The two lists are written under separate keys, so the initials kept last do not come between the
// signatures.
TEST_F(KeptFolder, keeping_writes_lines_and_numbered_pictures_for_the_owner_only) {
  App app;
  // These coordinates have a second decimal on purpose: the file holds one decimal, so 1.04 must
  // come out as 1.0 and 4.26 as 4.3.
  pdf::state::keep_signature(app, drawing({{{1.04f, 2}, {3, 4.26f}}}), false);
  const base::SharedBytes png = dot_png();
  pdf::state::keep_signature(app, picture(png, 3, 2), false);
  pdf::state::keep_signature(app, drawing({{{5, 5}}}), true);
  EXPECT_FALSE(app.frame.notice);

  const std::string text = read("settings.txt");
  // The newest entry is written first, so the picture kept second stands above the drawing. Its
  // file is still number 1, because drawings live in settings.txt and use up no picture number.
  // Searching for a part of the text leaves room for other settings around it.
  EXPECT_NE(text.find("signature_picture=signature-1.png\nsignature=1.0,2.0 3.0,4.3\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("initials=5.0,5.0\n"), std::string::npos) << text;
  // The folder needs the execute bit to be entered, hence 0700, while the files get 0600. Group
  // and others have no access to any of the three.
  EXPECT_EQ(mode_of(config()), 0700u);
  EXPECT_EQ(mode_of(config() / "settings.txt"), 0600u);
  EXPECT_EQ(mode_of(config() / "signature-1.png"), 0600u);
  // The picture file holds the very bytes that were passed in; it is not encoded again.
  EXPECT_EQ(read("signature-1.png"), std::string(png->begin(), png->end()));
}

// An equal entry has to be recognised before the limit of six is applied, or choosing a saved
// signature again with a full list would be refused.
TEST_F(KeptFolder, a_seventh_is_refused_and_an_equal_one_moves_to_the_front) {
  App app;
  // Each keep goes to the front, so the x values now read 5, 4, 3, 2, 1, 0.
  for (int i = 0; i < 6; ++i) pdf::state::keep_signature(app, drawing({{{float(i), 0}}}), false);
  ASSERT_EQ(app.settings.signatures.size(), 6u);

  pdf::state::keep_signature(app, drawing({{{9, 9}}}), false);
  EXPECT_EQ(app.frame.notice,
            "Not saved for next time: 6 are saved already. It is still on the page.");
  EXPECT_EQ(app.settings.signatures.size(), 6u);
  // It is still placed.
  pdf::state::arm_signature_placement(app, drawing({{{9, 9}, {20, 12}}}), false);
  // Placing does not depend on keeping: the refusal above leaves the list alone and does not stop
  // a new placement.
  EXPECT_TRUE(app.per_document.pending_placement);

  // The refusal would otherwise still be there and hide whether the next keep raises a notice of
  // its own.
  app.frame.notice.reset();
  pdf::state::keep_signature(app, drawing({{{2, 0}}}), false);
  EXPECT_FALSE(app.frame.notice);
  ASSERT_EQ(app.settings.signatures.size(), 6u);
  // The entry with x 2 moves from the fourth place to the first and the order becomes 2, 5, 4, 3,
  // 1, 0. The size stays six, so the old copy is gone.
  EXPECT_EQ(app.settings.signatures[0], (pdfedit::SavedSignature{saved::Drawn{{{{2, 0}}}}}));
  EXPECT_EQ(app.settings.signatures[1], (pdfedit::SavedSignature{saved::Drawn{{{{5, 0}}}}}));
}

// Removal changes both the list in memory and the file. If the write fails the two must still
// agree, so the entry returns to its old position rather than to the front.
TEST_F(KeptFolder, removing_takes_out_one_entry_and_a_failed_write_puts_it_back) {
  App app;
  for (int i = 0; i < 3; ++i) pdf::state::keep_signature(app, drawing({{{float(i), 0}}}), true);
  // A copy, not a reference, since the list it is compared with is changed by the removals below.
  const auto three = app.settings.initials;

  {
    // A read-only folder, and a file-size limit for a root that may write there anyway.
    fs::permissions(config(), fs::perms::owner_read | fs::perms::owner_exec);
    // The limit lasts until the end of the block, so the second removal can write again. The four
    // bytes it allows are fewer than one initials line needs.
    platform::tests::ScopedFileSizeLimit limit(4);
    pdf::state::remove_kept_signature(app, true, 1);
    // Write permission has to come back before the second removal, and before the temporary folder
    // is deleted at the end of the test.
    fs::permissions(config(), fs::perms::owner_all);
  }
  EXPECT_EQ(app.frame.notice, "Could not remove it, please try again.");
  EXPECT_EQ(app.settings.initials, three);

  app.frame.notice.reset();
  pdf::state::remove_kept_signature(app, true, 1);
  EXPECT_FALSE(app.frame.notice);
  // Guards the indexing in the next check: a shorter list would make three[2] read past its end.
  ASSERT_GE(three.size(), 3u);
  EXPECT_EQ(app.settings.initials, (std::vector<pdfedit::SavedSignature>{three[0], three[2]}));
  // Reads the folder afresh, which shows that the removal reached the file and not just the App.
  EXPECT_EQ(pdf::shell::load_settings_in(config()).initials, app.settings.initials);
}

// Loading alone must not lose the old data. The first keep renames the settings and the picture
// they mention with the same suffix, then writes a new settings.txt that starts over with the new
// drawing.
TEST_F(KeptFolder, a_damaged_settings_file_and_its_pictures_are_set_aside_by_the_first_keep) {
  fs::create_directories(config());
  // The byte 0xff cannot occur in UTF-8 text. The stream is a temporary, so the file is flushed
  // and closed at the end of the statement, before the settings are loaded.
  std::ofstream(config() / "settings.txt") << "signature_picture=signature-1.png\n\xff\n";
  std::ofstream(config() / "signature-1.png") << "old picture";
  App app;
  app.settings = pdf::shell::load_settings();
  pdf::state::keep_signature(app, drawing({{{1, 1}}}), false);
  EXPECT_FALSE(app.frame.notice);
  EXPECT_EQ(read("signature-1.png.damaged"), "old picture");
  EXPECT_EQ(read("settings.txt.damaged"), "signature_picture=signature-1.png\n\xff\n");
  EXPECT_NE(read("settings.txt").find("signature=1.0,1.0"), std::string::npos);
}

// The kind fixes the width, 150 for a signature and 60 for initials, and the height follows from
// the proportions: 150 * 100 / 300 gives 50, 60 * 100 / 300 gives 20 and 150 * 100 / 400 gives
// 37.5. A vertical line has no width to divide by and is expected as a square; a horizontal one
// gets height 0.
TEST(ArmSignaturePlacement, sizes_drawings_and_pictures_by_their_kind) {
  struct Case {
    const char* name;
    Signature signature;
    bool initials;
    float width;
    float height;
  };
  const base::SharedBytes png = dot_png();
  const std::vector<Case> cases = {
      {"300 x 100 drawing", drawing({{{50, 20}, {350, 120}}}), false, 150, 50},
      {"300 x 100 initials", drawing({{{50, 20}, {350, 120}}}), true, 60, 20},
      {"400 x 100 pixels", picture(png, 400, 100), false, 150, 37.5f},
      {"vertical line", drawing({{{7, 0}, {7, 1}}}), false, 150, 150},
      {"horizontal line", drawing({{{0, 3}, {80, 3}}}), false, 150, 0},
  };
  for (const Case& c : cases) {
    App app;
    // The pad is opened first so that the last check can tell that arming closed it.
    app.dialogs.open_pad = pdf::state::SignaturePad{};
    pdf::state::arm_signature_placement(app, c.signature, c.initials);
    ASSERT_TRUE(app.per_document.pending_placement) << c.name;
    float width = 0, height = 0;
    std::visit(
        [&](const auto& p) {
          // The lambda is compiled for every kind of placement, and a stamp keeps its measurements
          // in an optional size instead. If one were armed here, width would stay 0 and fail, as
          // no case expects that.
          if constexpr (!std::is_same_v<std::decay_t<decltype(p)>, pdf::state::placement::Stamp>) {
            width = p.width;
            height = p.height;
          }
        },
        *app.per_document.pending_placement);
    EXPECT_FLOAT_EQ(width, c.width) << c.name;
    EXPECT_FLOAT_EQ(height, c.height) << c.name;
    EXPECT_EQ(app.editing.tool, pdf::state::Tool::Signature) << c.name;
    EXPECT_FALSE(app.dialogs.open_pad) << c.name;
  }
}

TEST(PlaceCertificate, arms_a_bordered_centred_stamp_as_tall_as_its_lines) {
  App app;
  pdf::state::place_certificate(
      app, {drawing({{{0, 0}, {40, 10}}}), {"one", "two", "three"}, pdf::state::PageRange{2, 4}},
      std::nullopt);
  ASSERT_TRUE(app.per_document.pending_placement);
  // A reference into the App's pending placement. The calls further down replace that placement,
  // so they fetch the stamp again instead of using this one.
  const auto& stamp = std::get<pdf::state::placement::Stamp>(*app.per_document.pending_placement);
  ASSERT_TRUE(stamp.size);
  EXPECT_FLOAT_EQ(stamp.size->width, 250);
  // For font size 9, 10.8 is 1.2 times and 4.05 is 0.45 times the size. Three lines make 32.4 and
  // the rest 8.1, so the stamp is 40.5 tall.
  EXPECT_NEAR(stamp.size->height, 3 * 10.8f + 2 * 4.05f, 1e-4);
  EXPECT_EQ(stamp.font_size, 9);
  EXPECT_TRUE(stamp.border);
  EXPECT_EQ(stamp.align, pdfedit::StampAlign::Centre);
  ASSERT_TRUE(stamp.signature);
  // The drawing spans 40 by 10, which gives an aspect of 4.
  EXPECT_FLOAT_EQ(stamp.signature->aspect, 4);
  EXPECT_EQ(app.editing.placement_scope, (pdf::state::PlacementScope{pdf::state::PageRange{2, 4}}));

  // A picture goes over unchanged; a flat drawing gives no signature.
  const base::SharedBytes png = dot_png();
  pdf::state::place_certificate(app, {picture(png, 3, 2), {"x"}, pdf::state::ThisPage{}},
                                std::nullopt);
  EXPECT_EQ(
      std::get<pdf::state::placement::Stamp>(*app.per_document.pending_placement).picture->bytes,
      png);
  // Both points have y 1, so the height is 0 and width over height has no usable value. The stamp
  // is still armed, with its text only.
  pdf::state::place_certificate(app, {drawing({{{0, 1}, {9, 1}}}), {"x"}, pdf::state::ThisPage{}},
                                std::nullopt);
  EXPECT_FALSE(
      std::get<pdf::state::placement::Stamp>(*app.per_document.pending_placement).signature);
}

TEST(StampPresets, carry_both_dates_and_the_trimmed_name) {
  std::tm day{};
  // std::tm counts years from 1900 and months from 0, so 125 and 2 mean March 2025. The short form
  // puts the day first with padding, 05/03/2025, and the long form drops the zero.
  day.tm_year = 125;
  day.tm_mon = 2;
  day.tm_mday = 5;
  const auto presets = pdf::ribbon::stamp_presets(day, "  Ada Lovelace ");
  ASSERT_EQ(presets.size(), 8u);
  EXPECT_EQ(presets[0].caption, "Received");
  EXPECT_EQ(presets[0].stamp.lines, (std::vector<std::string>{"RECEIVED", "05/03/2025"}));
  EXPECT_TRUE(presets[0].stamp.bold_first);
  EXPECT_EQ(presets[0].stamp.align, pdfedit::StampAlign::Left);
  EXPECT_EQ(presets[6].stamp.lines, (std::vector<std::string>{"5 March 2025"}));
  EXPECT_FALSE(presets[6].stamp.border);
  EXPECT_EQ(presets[7].stamp.lines, (std::vector<std::string>{"Ada Lovelace"}));
  // A name of spaces is empty once trimmed, so its stamp is left out. It comes last, and the
  // indexes of the other seven do not shift.
  EXPECT_EQ(pdf::ribbon::stamp_presets(day, "   ").size(), 7u);
}

// The document has 12 pages, so 15 is refused rather than cut down to 12. A reversed range such as
// 5 to 3 stays as typed. Spaces and a plus sign are accepted, but a decimal point, an empty field
// or a number too large for 64 bits gives no range.
TEST(TypedPageRange, takes_whole_numbers_inside_the_document_in_either_order) {
  struct Case {
    const char* from;
    const char* to;
    std::optional<pdf::state::PageRange> range;
  };
  const std::vector<Case> cases = {
      {"1", "12", pdf::state::PageRange{1, 12}},
      {"1", "15", std::nullopt},
      {"1", "3", pdf::state::PageRange{1, 3}},
      {"0", "3", std::nullopt},
      {"-2", "3", std::nullopt},
      {"5", "3", pdf::state::PageRange{5, 3}},
      {" +2 ", "3", pdf::state::PageRange{2, 3}},
      {"2.0", "3", std::nullopt},
      {"", "3", std::nullopt},
      {"99999999999999999999999", "3", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pdf::dialogs::typed_page_range(c.from, c.to, 12), c.range) << c.from << " " << c.to;
}

// [SECTION] The pad

pdf::state::TouchEvent touch(std::uint8_t phase, double time, float x, float y = 0.5f) {
  // Varies just the phase, time and position, so all events belong to one finger on a pad of
  // aspect 1.6. In the sequences below, phase 0 puts the finger down, 1 moves it and 2 lifts it.
  return {7, time, x, y, 1.6f, 80, phase};
}

// The finger is down for 0.2 s and moves 0.005 across, or 0.008 of the height. That is short in
// both time and distance, so its points shrink to one dot.
TEST(SignaturePadTrackpad, a_tap_leaves_a_dot_and_ends_the_capture) {
  pdf::state::SignaturePad pad;
  pad.mode = pdf::state::PadMode::Trackpad;
  ASSERT_TRUE(pdf::state::start_capture(pad, 1.0, 1));
  pdf::state::run_capture(pad, {touch(0, 1.1, 0.5f), touch(1, 1.2, 0.505f), touch(2, 1.3, 0.505f)},
                          {false, false, true, 1.3});
  EXPECT_FALSE(pad.capturing);
  EXPECT_EQ(pad.capture_ended_at, 1.3);
  ASSERT_EQ(pad.touch_strokes.size(), 1u);
  EXPECT_EQ(pad.touch_strokes[0].size(), 1u);
  // The click that ended it does not start another; one 0.7 s later does.
  EXPECT_FALSE(pdf::state::start_capture(pad, 1.8, 1));
  // The capture ended at 1.3, so the try at 1.8 comes 0.5 s later and is refused, while this one
  // is 0.7 s later.
  EXPECT_TRUE(pdf::state::start_capture(pad, 2.0, 1));
}

// A tap must be quick as well as short. This stroke takes 0.5 s, so it stays a stroke with its
// three points and the capture goes on.
TEST(SignaturePadTrackpad, a_slow_short_stroke_keeps_its_points_and_the_capture) {
  pdf::state::SignaturePad pad;
  pad.mode = pdf::state::PadMode::Trackpad;
  ASSERT_TRUE(pdf::state::start_capture(pad, 0, 2));
  EXPECT_FLOAT_EQ(pad.scale, 2.5f);
  // 0.02 across at aspect 1.6 is 0.032 of the height: no more than a tap's travel, but slow.
  pdf::state::run_capture(pad, {touch(0, 0.1, 0.5f), touch(1, 0.3, 0.51f), touch(2, 0.6, 0.52f)},
                          {false, false, true, 0.6});
  EXPECT_TRUE(pad.capturing);
  ASSERT_EQ(pad.touch_strokes.size(), 1u);
  EXPECT_EQ(pad.touch_strokes[0].size(), 3u);
  // A key ends the capture without recording when.
  pdf::state::run_capture(pad, {}, {false, true, true, 0.7});
  EXPECT_FALSE(pad.capturing);
  EXPECT_FALSE(pad.capture_ended_at);
  EXPECT_TRUE(pdf::state::take_signature_from_pad(pad, 420, 150));
}

// The first stroke is as quick as a tap but crosses 0.3 of the width, so it does not end the
// capture. The second has moved only 0.005 and is not lifted when end_capture runs, so it is
// dropped.
TEST(SignaturePadTrackpad, ending_a_capture_keeps_lifted_strokes_and_drops_a_short_one) {
  pdf::state::SignaturePad pad;
  pad.mode = pdf::state::PadMode::Trackpad;
  pdf::state::start_capture(pad, 0, 1);
  pdf::state::run_capture(pad,
                          {touch(0, 0.1, 0.1f), touch(1, 0.2, 0.3f), touch(2, 0.3, 0.4f),
                           touch(0, 0.4, 0.6f), touch(1, 0.5, 0.605f)},
                          {false, false, true, 0.5});
  ASSERT_TRUE(pad.capturing);
  pdf::state::end_capture(pad);
  EXPECT_EQ(pad.touch_strokes.size(), 1u);
  // The unfinished stroke and its finger are both cleared, so nothing of them can run on into a
  // later capture.
  EXPECT_TRUE(pad.touch_stroke.empty());
  EXPECT_FALSE(pad.touch_finger);
}

TEST(SignaturePad, draw_mode_gives_the_finished_strokes_upwards_and_clear_keeps_the_mode) {
  pdf::state::SignaturePad pad;
  pad.strokes = {{{10, 140}}};
  pad.stroke = {{1, 1}, {2, 2}};
  const auto taken = pdf::state::take_signature_from_pad(pad, 420, 150);
  ASSERT_TRUE(taken);
  // The pad measures y downwards and a signature upwards, so with a height of 150 the point at 140
  // becomes 10. The stroke still being drawn is left out.
  EXPECT_EQ(std::get<pdfedit::signature::Strokes>(*taken).strokes,
            (std::vector<pdfedit::Stroke>{{{10, 10}}}));
  pad.mode = pdf::state::PadMode::Upload;
  pad.message = "x";
  pdf::state::clear_signature_pad(pad);
  EXPECT_EQ(pad.mode, pdf::state::PadMode::Upload);
  EXPECT_TRUE(pad.strokes.empty());
  EXPECT_FALSE(pad.message);
}

TEST(SignaturePad, a_failed_upload_keeps_the_earlier_picture_and_says_why) {
  pdf::state::SignaturePad pad;
  pad.mode = pdf::state::PadMode::Upload;
  pdf::dialogs::upload_signature_picture(pad, dot_png(20)->copy());
  ASSERT_TRUE(pad.picture);
  // Copied before the failing uploads so that the picture can be compared afterwards. It is 5
  // pixels wide although the upload had 20: the stored picture is cut down around the dark pixel
  // in the first column.
  const pdf::state::PadPicture first = *pad.picture;
  EXPECT_EQ(first.pixel_width, 5u);
  // Two different failures share one message: no bytes at all, which cannot be decoded, and a
  // valid PNG of four white pixels, in which there is no ink to find.
  for (const base::Bytes& bad : {base::Bytes{}, *pdfedit::save::encode_png(pdfedit::RgbaImage{
                                                    2, 2, std::vector<std::uint8_t>(16, 255)})}) {
    pdf::dialogs::upload_signature_picture(pad, bad);
    EXPECT_EQ(pad.message,
              "That picture has no signature we could find. Choose a PNG or JPEG of "
              "it on white paper.");
    EXPECT_EQ(pad.picture, first);
  }
  const auto taken = pdf::state::take_signature_from_pad(pad, 420, 150);
  ASSERT_TRUE(taken);
  EXPECT_EQ(std::get<pdfedit::signature::Picture>(*taken).image.bytes, first.bytes);
}

TEST(SignaturePictureTexture, one_texture_per_shared_picture_freed_when_nobody_shares_it) {
  // Declared before the App, which holds a plain pointer to it, so that the shell is destroyed
  // after the App.
  view_testing::FakeShell shell;
  App app;
  app.desktop.shell = &shell;
  base::SharedBytes png = dot_png();
  const auto first = pdf::state::signature_picture_texture(app, png);
  ASSERT_TRUE(first);
  // The second request for the same buffer is answered from the cache, so together with the copy
  // below the shell makes two textures, not three.
  EXPECT_EQ(pdf::state::signature_picture_texture(app, png), first);
  // Equal bytes in another buffer are another picture.
  const base::SharedBytes copy = base::share(png->copy());
  EXPECT_NE(pdf::state::signature_picture_texture(app, copy), first);
  EXPECT_EQ(shell.made, 2);
  // The texture cache must not count as an owner. Once this last outside owner lets go, the next
  // request frees the texture, even though that request itself fails on bytes that are no picture.
  // The entry for the copy stays, as the copy is still held.
  png.reset();
  EXPECT_FALSE(pdf::state::signature_picture_texture(app, base::share(base::Bytes{1, 2, 3})));
  EXPECT_FALSE(shell.is_live(*first));
  EXPECT_EQ(app.render.signature_textures.size(), 1u);
}

}  // namespace
