/*
 * Exercises the redaction warning, the list of kept signatures, the reading of picture sizes and
 * the naming of an edited copy. The warning tests replace the desktop's question with a counting
 * stub and point CORVEL_PDF_CONFIG at a temporary folder before confirming, so that the saved
 * choice lands there. Hand-made headers without image data serve both the signature and the size
 * tests, because a readable header is all that either needs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/testing/temp_dir.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/picture_size.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

namespace pdf::state {
namespace {

class StateRedactionWarning : public ::testing::Test {
 protected:
  // `folder_` is initialised from `dir_`, so `dir_` must stay declared first.
  base::testing::TempDir dir_{"corvel-redact"};
  std::filesystem::path folder_ = dir_.path();
  int asked_ = 0;
  // The variable belongs to the whole process and would otherwise carry over into later tests.
  void TearDown() override { ::unsetenv("CORVEL_PDF_CONFIG"); }
  App app_answering(QuestionAnswer answer) {
    App app;
    // The stub captures the fixture, so an App made here must not outlive the test. It counts into
    // `asked_`, which all Apps of one test share.
    app.desktop.ask = [this, answer](const std::string& title, const std::string&,
                                     const std::string& ok) {
      ++asked_;
      EXPECT_EQ(title, "Redacting removes the words for good");
      EXPECT_EQ(ok, "Redact");
      return answer;
    };
    return app;
  }
};

TEST_F(StateRedactionWarning, AsksUntilToldNotTo) {
  ::setenv("CORVEL_PDF_CONFIG", folder_.c_str(), 1);
  App declined = app_answering({false, false});
  EXPECT_FALSE(confirm_redaction_warning(declined, {}));
  App once = app_answering({true, false});
  EXPECT_TRUE(confirm_redaction_warning(once, {}));
  EXPECT_FALSE(once.settings.skip_redact_warning);

  App always = app_answering({true, true});
  EXPECT_TRUE(confirm_redaction_warning(always, {}));
  EXPECT_TRUE(always.settings.skip_redact_warning);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "settings.txt"));
  EXPECT_FALSE(always.frame.notice);
  EXPECT_TRUE(confirm_redaction_warning(always, {}));
  // Four confirmations but three questions: the last one finds the choice already set and returns
  // true without asking.
  EXPECT_EQ(asked_, 3);
}

TEST_F(StateRedactionWarning, AFailedSaveStillLetsTheRedactionGoAhead) {
  // A regular file stands where the configuration path needs a folder, so nothing can be created
  // below it and the save fails.
  std::ofstream(folder_ / "file") << "x";
  ::setenv("CORVEL_PDF_CONFIG", (folder_ / "file" / "below").c_str(), 1);
  App app = app_answering({true, true});
  EXPECT_TRUE(confirm_redaction_warning(app, {}));
  EXPECT_EQ(app.frame.notice,
            "Could not keep that choice on this computer, so you will be asked again next time.");
  // The choice still holds in memory for the running program; only keeping it for the next start
  // failed.
  EXPECT_TRUE(app.settings.skip_redact_warning);
}

// Signature, a chunk length of 13, IHDR, then width and height with the highest byte first, then
// the five remaining IHDR bytes. Checksum and pixels are left out.
base::Bytes png_header(std::uint32_t width, std::uint32_t height) {
  base::Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(v >> shift));
  b.insert(b.end(), {8, 6, 0, 0, 0});
  return b;
}

TEST(StateKeptSignatures, LeavesOutDamagedPicturesKeepingPositions) {
  App app;
  app.settings.signatures = {
      pdfedit::saved_signature::Drawn{{{pdfedit::Point{0, 0}, pdfedit::Point{1, 1}}}},
      pdfedit::saved_signature::Picture{base::share(base::Bytes{1, 2, 3})},
      pdfedit::saved_signature::Picture{base::share(png_header(40, 20))},
  };
  auto list = kept_signature_list(app, false);
  ASSERT_EQ(list.size(), 2u);
  // The numbers are positions in the settings, not in this list: entry 1 is damaged and left out,
  // so the third signature keeps 2 and can still be found there.
  EXPECT_EQ(list[0].first, 0u);
  EXPECT_EQ(list[1].first, 2u);
  const auto& picture = std::get<pdfedit::signature::Picture>(list[1].second).image;
  EXPECT_EQ(picture.pixel_width, 40u);
  EXPECT_EQ(picture.pixel_height, 20u);
  ASSERT_GE(app.settings.signatures.size(), 3u);
  // Equal pointers show that the picture's bytes are shared with the settings and not copied.
  EXPECT_EQ(picture.bytes.get(),
            std::get<pdfedit::saved_signature::Picture>(app.settings.signatures[2]).bytes.get());
  EXPECT_TRUE(kept_signature_list(app, true).empty());
}

TEST(StatePictureSize, ReadsCommonHeaders) {
  EXPECT_EQ(picture_size(png_header(3, 5)), (PictureSize{3, 5, false}));
  // The segment after FF E0 has length 4, counting its own two bytes, so two more are skipped to
  // reach FF C0. There the height 7 precedes the width 9, which gives 9 by 7.
  base::Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 11, 8, 0, 7, 0, 9};
  EXPECT_EQ(picture_size(jpeg), (PictureSize{9, 7, true}));
  // GIF stores the width first and the low byte first, so 10, 0 reads as 10.
  base::Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 10, 0, 20, 0};
  EXPECT_EQ(picture_size(gif), (PictureSize{10, 20, false}));
  // A zero side, a JPEG that ends before its size and empty input all give no size.
  EXPECT_FALSE(picture_size(png_header(0, 5)));
  EXPECT_FALSE(picture_size(base::Bytes{0xFF, 0xD8, 0xFF}));
  EXPECT_FALSE(picture_size({}));
}

TEST(StateEditedPdf, NamesTheCopyAsAPdf) {
  App app;
  auto none = edited_pdf_bytes(app);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Open a PDF first.");

  // The extension is matched without regard to case, so "Brief.PDF" is kept as it is, while
  // "Brief" gains ".pdf".
  for (auto [name, file] : {std::pair{"Brief.PDF", "Brief.PDF"}, std::pair{"Brief", "Brief.pdf"}}) {
    auto loaded = load_document(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2)),
                                std::nullopt, name);
    ASSERT_TRUE(loaded.ok());
    app.document = std::move(loaded).value();
    auto edited = edited_pdf_bytes(app);
    ASSERT_TRUE(edited.ok()) << edited.error();
    EXPECT_EQ(edited->file_name, file);
    EXPECT_FALSE(edited->bytes.empty());
  }
}

}  // namespace
}  // namespace pdf::state
