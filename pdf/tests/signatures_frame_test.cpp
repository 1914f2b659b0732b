#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "pdf/state/load.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/tests/helpers.hpp"

namespace {

namespace fs = std::filesystem;
namespace saved = pdfedit::saved_signature;
using pdf::state::RibbonMenu;
using ribbon_testing::RibbonFrame;

// A frame with its own settings folder.
class SignatureFrames : public ::testing::Test {
 protected:
  SignatureFrames()
      : folder_(fs::temp_directory_path() /
                ("signature-frames-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())),
        env_("CORVEL_PDF_CONFIG", folder_.native()) {
    fs::remove_all(folder_);
  }
  ~SignatureFrames() override { fs::remove_all(folder_); }

  void open(RibbonMenu menu) {
    frame.app.open_menu = menu;
    frame.app.menu_anchor = {100, 60, 40, 40};
    frame.harness.run_frames(2);
  }

  fs::path folder_;
  platform::tests::ScopedEnv env_;
  RibbonFrame frame;
};

TEST_F(SignatureFrames, the_menu_places_a_kept_signature_or_removes_it) {
  frame.app.settings.signatures = {saved::Drawn{{{{0, 0}, {300, 100}}}},
                                   saved::Drawn{{{{0, 0}, {30, 10}}}}};
  frame.app.settings.initials = {saved::Drawn{{{{0, 0}, {3, 1}}}}};
  open(RibbonMenu::Signature);
  EXPECT_NE(ui::find_widget("Your signatures"), nullptr);
  EXPECT_NE(ui::find_widget("Initials 1"), nullptr);
  EXPECT_NE(ui::find_widget("A new signature"), nullptr);
  EXPECT_NE(ui::find_widget("New initials"), nullptr);

  frame.click("Remove signature 2 from this computer");
  EXPECT_EQ(frame.app.settings.signatures.size(), 1u);
  EXPECT_FALSE(frame.app.pending_placement);
  EXPECT_EQ(frame.app.open_menu, RibbonMenu::Signature);

  frame.click("Signature 1");
  EXPECT_FALSE(frame.app.open_menu);
  ASSERT_TRUE(frame.app.pending_placement);
  const auto& strokes = std::get<pdf::state::placement::Strokes>(*frame.app.pending_placement);
  EXPECT_FLOAT_EQ(strokes.height, 50);
  EXPECT_EQ(frame.app.tool, pdf::state::Tool::Signature);
}

TEST_F(SignatureFrames, a_card_opens_the_pad_whose_drawing_is_kept_and_placed) {
  open(RibbonMenu::Signature);
  EXPECT_EQ(ui::find_widget("A new signature"), nullptr);
  frame.click("Your signature");
  ASSERT_TRUE(frame.app.open_pad);
  EXPECT_FALSE(frame.app.pad_makes_initials);
  frame.harness.run_frames(1);
  EXPECT_FALSE(frame.widget("Place it").enabled);

  const ui::WidgetRect pad = frame.widget("Signature pad").rect;
  frame.harness.press_at({pad.left + 40, pad.top + 40});
  frame.harness.move_mouse({pad.left + 200, pad.top + 90});
  frame.harness.move_mouse({pad.left + 340, pad.top + 60});
  frame.harness.release();
  frame.harness.run_frames(1);
  ASSERT_TRUE(frame.widget("Place it").enabled);
  frame.click("Place it");
  EXPECT_FALSE(frame.app.open_pad);
  ASSERT_TRUE(frame.app.pending_placement);
  EXPECT_TRUE(std::holds_alternative<pdf::state::placement::Strokes>(*frame.app.pending_placement));
  ASSERT_EQ(frame.app.settings.signatures.size(), 1u);
  EXPECT_NE(platform::tests::read_text(folder_ / "settings.txt").find("signature="),
            std::string::npos);
}

TEST_F(SignatureFrames, with_six_kept_the_box_is_disabled_and_a_tile_places_at_once) {
  for (int i = 0; i < 6; ++i)
    frame.app.settings.signatures.push_back(saved::Drawn{{{{0, 0}, {float(10 + i), 5}}}});
  frame.app.open_pad = pdf::state::SignaturePad{};
  frame.harness.run_frames(2);
  EXPECT_FALSE(frame.widget("Save it for next time, on this computer").enabled);
  frame.click("Signature 3");
  EXPECT_FALSE(frame.app.open_pad);
  ASSERT_TRUE(frame.app.pending_placement);
  EXPECT_EQ(frame.app.settings.signatures.size(), 6u);
  EXPECT_FALSE(fs::exists(folder_ / "settings.txt"));
}

TEST_F(SignatureFrames, the_stamp_menu_offers_the_name_only_when_set_and_replaces_a_signature) {
  frame.app.settings.name = "   ";
  open(RibbonMenu::Stamp);
  for (const char* card : {"Received", "Approved", "Paid", "Copy", "Draft", "Confidential",
                           "Today's date", "Your name"})
    EXPECT_NE(ui::find_widget(card), nullptr) << card;
  EXPECT_EQ(ui::find_widget("My name"), nullptr);

  frame.app.settings.name = " Ada ";
  frame.harness.run_frames(1);
  EXPECT_NE(ui::find_widget("My name"), nullptr);

  frame.app.pending_placement = pdf::state::placement::Strokes{{{{0, 0}, {1, 1}}}, 150, 150};
  frame.click("My name");
  ASSERT_TRUE(frame.app.pending_placement);
  const auto& stamp = std::get<pdf::state::placement::Stamp>(*frame.app.pending_placement);
  EXPECT_EQ(stamp.lines, (std::vector<std::string>{"Ada"}));
  EXPECT_EQ(frame.app.tool, pdf::state::Tool::Stamp);
  EXPECT_FALSE(frame.app.open_menu);

  open(RibbonMenu::Stamp);
  frame.click("Your name");
  EXPECT_TRUE(frame.app.name_dialog_open);
  EXPECT_FALSE(frame.app.open_menu);
}

TEST_F(SignatureFrames, custom_wording_survives_a_witness_edit_and_resets_on_a_place_edit) {
  frame.show(pdf::state::RibbonTab::Insert);
  frame.click("Annexure certificate");
  ASSERT_TRUE(frame.app.certify);
  frame.app.certify->custom_wording = "My own words.";
  frame.harness.run_frames(1);
  ASSERT_TRUE(frame.harness.click_widget("Witness", ui::WidgetRole::text_field));
  frame.harness.type_text("Sam");
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.certify->form.witness, "Sam");
  EXPECT_EQ(frame.app.certify->custom_wording, "My own words.");
  ASSERT_TRUE(frame.harness.click_widget("At", ui::WidgetRole::text_field));
  frame.harness.type_text("Perth");
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.certify->form.place, "Perth");
  EXPECT_FALSE(frame.app.certify->custom_wording);
}

// Off until it is mended: with the pad showing, the window's Cancel, drawn on screen and
// enabled, does not take the harness's click, so the window stays open.
TEST_F(SignatureFrames, DISABLED_a_certificate_signed_by_hand_is_placed_and_cancel_places_nothing) {
  frame.show(pdf::state::RibbonTab::Insert);
  frame.click("Annexure certificate");
  frame.harness.run_frames(1);
  ASSERT_TRUE(frame.widget("Place on the page").enabled);
  frame.click("Place on the page");
  EXPECT_FALSE(frame.app.certify);
  ASSERT_TRUE(frame.app.pending_placement);
  const auto& stamp = std::get<pdf::state::placement::Stamp>(*frame.app.pending_placement);
  EXPECT_EQ(stamp.lines.at(2), "Before me:");
  EXPECT_EQ(stamp.lines.at(5), std::string(54, '.'));
  EXPECT_FALSE(stamp.signature);

  frame.app.pending_placement.reset();
  frame.click("Annexure certificate");
  frame.click("Make one here");
  EXPECT_EQ(frame.app.certify->signature_source, pdf::state::SignatureSource::Pad);
  EXPECT_FALSE(frame.widget("Place on the page").enabled);
  EXPECT_NE(ui::find_widget("Signature pad"), nullptr);
  frame.click("Cancel");
  EXPECT_FALSE(frame.app.certify);
  EXPECT_FALSE(frame.app.pending_placement);
}

TEST_F(SignatureFrames, some_pages_of_a_twelve_page_copy_start_as_all_of_them) {
  frame.app.document =
      std::move(pdf::state::load_document(
                    pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(12)), std::nullopt,
                    "Twelve.pdf"))
          .value();
  frame.show(pdf::state::RibbonTab::Insert);
  frame.click("Certified copy");
  frame.harness.run_frames(1);
  frame.click("Some pages");
  ASSERT_TRUE(frame.app.certify);
  EXPECT_EQ(frame.app.certify->range_from, "1");
  EXPECT_EQ(frame.app.certify->range_to, "12");
  EXPECT_EQ(frame.app.certify->scope, (pdf::state::PlacementScope{pdf::state::PageRange{1, 12}}));
  frame.app.certify->range_to = "3";
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.certify->scope, (pdf::state::PlacementScope{pdf::state::PageRange{1, 3}}));
  frame.app.certify->range_to = "15";
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.certify->scope, (pdf::state::PlacementScope{pdf::state::PageRange{1, 3}}));
}

}  // namespace
