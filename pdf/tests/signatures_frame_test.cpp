/*
 * Drives the signature, stamp and certificate features through a simulated window: tests set
 * application state or click widgets by label, run frames, then look at the state that results.
 * Choosing something to place leaves a pending placement and, in the full run, a click on the page
 * turns it into a mark. Widgets reflect a change only once a frame has been drawn, which is why
 * run_frames stands between an action and the next check. The longest test follows three marks
 * through saving and then inspects the file's structure, text and rendered pixels.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "pdf/state/load.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/text/page_text.hpp"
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
      : temp_dir_("signature-frames"),
        folder_(temp_dir_.path()),
        env_("CORVEL_PDF_CONFIG", folder_.native()) {}

  // Sets the menu state directly instead of clicking the ribbon, with a made-up anchor rectangle
  // for the menu to hang from. The frames that follow draw the menu, so its cards can be found by
  // label afterwards.
  void open(RibbonMenu menu) {
    frame.app.ribbon.open_menu = menu;
    frame.app.ribbon.menu_anchor = {100, 60, 40, 40};
    frame.harness.run_frames(2);
  }

  // A zigzag across the top of the pad shown this frame (its foot may be scrolled away).
  void sign_on_the_pad() {
    const ui::WidgetRect pad = frame.widget("Signature pad").rect;
    frame.harness.press_at({pad.left + 30, pad.top + 50});
    // The offsets run 40, 60, 80 up to 200, and the height alternates: 40 divides by 40 and gives
    // 20, 60 does not and gives 50, 80 gives 20 again. Steps of 20 are exact in a float, so the
    // cast to int is exact and the last point is reached.
    for (float x = 40; x <= 200; x += 20)
      frame.harness.move_mouse({pad.left + x, pad.top + (int(x) % 40 == 0 ? 20.0f : 50.0f)});
    frame.harness.release();
    frame.harness.run_frames(1);
  }

  // A click on the page, then long enough that the next is not a double click.
  void click_first_page(pdfedit::Point point) {
    // The point is in page units and on_page turns it into a window position, so the page has to
    // be in view for the click to land on it.
    frame.harness.click_at(frame.on_page(0, point));
    frame.harness.run_frames(30);
  }

  // Members are built in this order, and the order matters: the folder must exist before the
  // variable names it, and the variable must be set before the frame is built, so that the frame
  // uses this folder for its settings. They are destroyed in reverse, the frame first.
  platform::tests::TempDir temp_dir_;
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

  // Removing must act on the list alone: the menu stays open and nothing becomes pending, unlike a
  // click on the signature itself.
  frame.click("Remove signature 2 from this computer");
  EXPECT_EQ(frame.app.settings.signatures.size(), 1u);
  EXPECT_FALSE(frame.app.per_document.pending_placement);
  EXPECT_EQ(frame.app.ribbon.open_menu, RibbonMenu::Signature);

  frame.click("Signature 1");
  EXPECT_FALSE(frame.app.ribbon.open_menu);
  ASSERT_TRUE(frame.app.per_document.pending_placement);
  const auto& strokes =
      std::get<pdf::state::placement::Strokes>(*frame.app.per_document.pending_placement);
  // The kept drawing is 300 by 100 and is placed at a height of 50. At the same proportions that
  // makes it 150 wide.
  EXPECT_FLOAT_EQ(strokes.height, 50);
  EXPECT_EQ(frame.app.editing.tool, pdf::state::Tool::Signature);
}

TEST_F(SignatureFrames, a_card_opens_the_pad_whose_drawing_is_kept_and_placed) {
  open(RibbonMenu::Signature);
  // With nothing kept yet the menu shows a single card, Your signature, in place of the entry for
  // adding another.
  EXPECT_EQ(ui::find_widget("A new signature"), nullptr);
  frame.click("Your signature");
  ASSERT_TRUE(frame.app.dialogs.open_pad);
  EXPECT_FALSE(frame.app.dialogs.pad_makes_initials);
  frame.harness.run_frames(1);
  // An empty pad has nothing to place, so the button stays disabled until a stroke has been
  // finished and a frame drawn.
  EXPECT_FALSE(frame.widget("Place it").enabled);

  const ui::WidgetRect pad = frame.widget("Signature pad").rect;
  frame.harness.press_at({pad.left + 40, pad.top + 40});
  frame.harness.move_mouse({pad.left + 200, pad.top + 90});
  frame.harness.move_mouse({pad.left + 340, pad.top + 60});
  frame.harness.release();
  frame.harness.run_frames(1);
  ASSERT_TRUE(frame.widget("Place it").enabled);
  frame.click("Place it");
  EXPECT_FALSE(frame.app.dialogs.open_pad);
  ASSERT_TRUE(frame.app.per_document.pending_placement);
  EXPECT_TRUE(std::holds_alternative<pdf::state::placement::Strokes>(
      *frame.app.per_document.pending_placement));
  // The test never touches the box for saving, so keeping the drawing is the default. It must
  // reach both the settings in memory and the settings file in the test's own folder.
  ASSERT_EQ(frame.app.settings.signatures.size(), 1u);
  EXPECT_NE(platform::tests::read_text(folder_ / "settings.txt").find("signature="),
            std::string::npos);
}

TEST_F(SignatureFrames, with_six_kept_the_box_is_disabled_and_a_tile_places_at_once) {
  // Six is the number at which no more can be kept. The widths run from 10 to 15, so no two
  // drawings are the same.
  for (int i = 0; i < 6; ++i)
    frame.app.settings.signatures.push_back(saved::Drawn{{{{0, 0}, {float(10 + i), 5}}}});
  frame.app.dialogs.open_pad = pdf::state::SignaturePad{};
  frame.harness.run_frames(2);
  EXPECT_FALSE(frame.widget("Save it for next time, on this computer").enabled);
  frame.click("Signature 3");
  EXPECT_FALSE(frame.app.dialogs.open_pad);
  ASSERT_TRUE(frame.app.per_document.pending_placement);
  EXPECT_EQ(frame.app.settings.signatures.size(), 6u);
  // The signatures were put straight into memory, so a file could only appear if placing a kept
  // one wrote the settings. It must not.
  EXPECT_FALSE(fs::exists(folder_ / "settings.txt"));
}

TEST_F(SignatureFrames, the_stamp_menu_offers_the_name_only_when_set_and_replaces_a_signature) {
  // A name of blanks counts as no name, so the card that stamps it is missing while the one that
  // asks for it is offered.
  frame.app.settings.name = "   ";
  open(RibbonMenu::Stamp);
  for (const char* card : {"Received", "Approved", "Paid", "Copy", "Draft", "Confidential",
                           "Today's date", "Your name"})
    EXPECT_NE(ui::find_widget(card), nullptr) << card;
  EXPECT_EQ(ui::find_widget("My name"), nullptr);

  frame.app.settings.name = " Ada ";
  frame.harness.run_frames(1);
  EXPECT_NE(ui::find_widget("My name"), nullptr);

  // A signature is already waiting to be placed. There is room for one pending placement, so
  // picking a stamp must replace it; the std::get below throws if the strokes are still there.
  frame.app.per_document.pending_placement =
      pdf::state::placement::Strokes{{{{0, 0}, {1, 1}}}, 150, 150};
  frame.click("My name");
  ASSERT_TRUE(frame.app.per_document.pending_placement);
  const auto& stamp =
      std::get<pdf::state::placement::Stamp>(*frame.app.per_document.pending_placement);
  // The stored name has a space on each side and the stamp does not, so it is trimmed on the way.
  EXPECT_EQ(stamp.lines, (std::vector<std::string>{"Ada"}));
  EXPECT_EQ(frame.app.editing.tool, pdf::state::Tool::Stamp);
  EXPECT_FALSE(frame.app.ribbon.open_menu);

  open(RibbonMenu::Stamp);
  frame.click("Your name");
  EXPECT_TRUE(frame.app.dialogs.name_dialog_open);
  EXPECT_FALSE(frame.app.ribbon.open_menu);
}

TEST_F(SignatureFrames, custom_wording_survives_a_witness_edit_and_resets_on_a_place_edit) {
  frame.show(pdf::state::RibbonTab::Insert);
  frame.click("Annexure certificate");
  ASSERT_TRUE(frame.app.dialogs.certify);
  frame.app.dialogs.certify->custom_wording = "My own words.";
  frame.harness.run_frames(1);
  // Asking for the text_field role picks the input itself and not another widget that shares the
  // label.
  ASSERT_TRUE(frame.harness.click_widget("Witness", ui::WidgetRole::text_field));
  frame.harness.type_text("Sam");
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.dialogs.certify->form.witness, "Sam");
  EXPECT_EQ(frame.app.dialogs.certify->custom_wording, "My own words.");
  ASSERT_TRUE(frame.harness.click_widget("At", ui::WidgetRole::text_field));
  frame.harness.type_text("Perth");
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.dialogs.certify->form.place, "Perth");
  // Editing the place drops the custom wording, while editing the witness above left it alone.
  // Code that handles form changes has to keep the two cases apart.
  EXPECT_FALSE(frame.app.dialogs.certify->custom_wording);
}

TEST_F(SignatureFrames, a_certificate_signed_by_hand_is_placed_and_cancel_places_nothing) {
  frame.show(pdf::state::RibbonTab::Insert);
  frame.click("Annexure certificate");
  frame.harness.run_frames(1);
  // The certificate starts out as one to be signed by hand, so it can be placed with no signature
  // drawn.
  ASSERT_TRUE(frame.widget("Place on the page").enabled);
  frame.click("Place on the page");
  EXPECT_FALSE(frame.app.dialogs.certify);
  ASSERT_TRUE(frame.app.per_document.pending_placement);
  const auto& stamp =
      std::get<pdf::state::placement::Stamp>(*frame.app.per_document.pending_placement);
  EXPECT_EQ(stamp.lines.at(2), "Before me:");
  // The row of 54 dots is the line to sign on. The test that saves a certificate finds the same
  // line again by this exact length.
  EXPECT_EQ(stamp.lines.at(5), std::string(54, '.'));
  EXPECT_FALSE(stamp.signature);

  // Cleared so that the empty placement checked at the end shows that Cancel placed nothing, and
  // is not confused with the one just made.
  frame.app.per_document.pending_placement.reset();
  frame.click("Annexure certificate");
  frame.click("Make one here");
  // The window grows to the pad and centres itself again a frame later, moving its buttons.
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.dialogs.certify->signature_source, pdf::state::SignatureSource::Pad);
  EXPECT_FALSE(frame.widget("Place on the page").enabled);
  EXPECT_NE(ui::find_widget("Signature pad"), nullptr);
  frame.click("Cancel");
  EXPECT_FALSE(frame.app.dialogs.certify);
  EXPECT_FALSE(frame.app.per_document.pending_placement);
}

TEST_F(SignatureFrames, a_signature_a_stamp_and_a_pad_signed_certificate_are_saved_on_the_page) {
  frame.app.view.zoom = 0.6f;  // the whole first page in view
  frame.harness.run_frames(2);

  open(RibbonMenu::Signature);
  frame.click("Your signature");
  frame.harness.run_frames(1);  // the new window is measured before it is shown
  sign_on_the_pad();
  frame.click("Place it");
  click_first_page({100, 700});

  open(RibbonMenu::Stamp);
  frame.click("Received");
  click_first_page({420, 700});

  frame.show(pdf::state::RibbonTab::Insert);
  frame.click("Annexure certificate");
  frame.harness.run_frames(1);  // the new window is measured before it is shown
  frame.click("Make one here");
  frame.harness.run_frames(1);  // and it grows to the pad
  sign_on_the_pad();
  ASSERT_TRUE(frame.widget("Place on the page").enabled);
  frame.click("Place on the page");
  ASSERT_FALSE(frame.app.dialogs.certify);
  click_first_page({300, 350});

  // Each comparison adds 0 or 1. The signature placed alone is the one ink mark; the Received
  // stamp and the certificate are the two stamps. The certificate's own signature travels inside
  // its stamp and must not add a second ink mark.
  std::size_t ink = 0, stamps = 0;
  for (const pdfedit::Mark& mark : frame.app.document->marks) {
    ink += std::holds_alternative<pdfedit::Ink>(mark.kind);
    stamps += std::holds_alternative<pdfedit::Stamp>(mark.kind);
  }
  ASSERT_EQ(ink, 1u);
  ASSERT_EQ(stamps, 2u);

  const base::Bytes saved = frame.save_to(folder_ / "Signed.pdf");
  ASSERT_FALSE(saved.empty());
  // qpdf ends with 0 only when it found neither errors nor warnings, so a file it merely had to
  // repair would fail too.
  EXPECT_EQ(pdfedit::testing::qpdf_check(saved).exit_code, 0);

  // The document is opened on this context and uses it for all its work, so the context is
  // declared first and outlives it.
  auto context = pdfedit::mupdf::Context::create();
  ASSERT_TRUE(context);
  auto pdf = pdfedit::mupdf::Document::open(*context, base::share(saved));
  ASSERT_TRUE(pdf) << pdf.error();
  const auto layer = pdfedit::text::extract_page_text(*pdf, 0);
  std::vector<std::string> lines;
  const pdfedit::text::TextLine* dots = nullptr;
  // Kept in a named variable because dots points at one of its lines. Looping over a temporary
  // would leave that pointer dangling once the loop ends.
  const auto grouped = pdfedit::text::group_spans_into_lines(layer.spans);
  for (const auto& line : grouped) {
    lines.push_back(pdfedit::text::line_text(line));
    if (lines.back() == std::string(54, '.')) dots = &line;
  }
  const auto has = [&](std::string_view start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.starts_with(start); });
  };
  EXPECT_TRUE(has("RECEIVED")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("This is the annexure marked \"A\" referred to in the"))
      << ::testing::PrintToString(lines);
  EXPECT_TRUE(has("Before me:")) << ::testing::PrintToString(lines);
  ASSERT_TRUE(dots) << ::testing::PrintToString(lines);

  // The signature's ink stands on the dotted line: dark pixels in the two blank lines above
  // it, none of them the dots themselves.
  const float baseline = dots->front().y;
  const float left = dots->front().x, right = dots->back().x + dots->back().advance;
  pdfedit::mupdf::RenderOptions options;
  options.scale = 2;
  // The image and the matrix must be asked for with the same options, otherwise the positions
  // worked out below would not match the pixels.
  const auto rendered = pdf->render_page(0, options);
  const auto frame_of = pdf->image_frame(0, options);
  ASSERT_TRUE(rendered && frame_of);
  const auto& m = frame_of->page_to_image;
  // Applies the page-to-image matrix, including its move and flip: page y grows upwards and image
  // y downwards.
  const auto pixel = [&](float x, float y) {
    return std::pair{int(m[0] * x + m[2] * y + m[4]), int(m[1] * x + m[3] * y + m[5])};
  };
  // The band reaches from 3 to 24 units above the baseline, 21 units or 42 rows at scale 2.
  // Starting 3 above keeps the dots out of the count. The higher page position gives the smaller
  // row, hence y_top.
  const auto [x0, y_top] = pixel(left, baseline + 24);
  const auto [x1, y_bottom] = pixel(right, baseline + 3);
  const pdfedit::RgbaImage& image = rendered->image;
  int dark = 0;
  // The limits are clamped to the image, so a band that runs past its edge is cut short and the
  // pixel index stays in range.
  for (int y = std::max(y_top, 0); y < std::min(y_bottom, image.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, image.width); ++x) {
      // Four bytes to a pixel, rows following one another without padding. The index is widened
      // before multiplying so that a large image cannot overflow an int. Only the three colours
      // are compared, and alpha is ignored.
      const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
      dark += p[0] < 100 && p[1] < 100 && p[2] < 100;
    }
  EXPECT_GT(dark, 40) << "no signature on the dotted line";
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
  ASSERT_TRUE(frame.app.dialogs.certify);
  // Both ends are kept twice: as the text in the fields and as numbers in the scope. Choosing some
  // pages fills the text with the whole document, and the scope must agree from the start.
  EXPECT_EQ(frame.app.dialogs.certify->range_from, "1");
  EXPECT_EQ(frame.app.dialogs.certify->range_to, "12");
  EXPECT_EQ(frame.app.dialogs.certify->scope,
            (pdf::state::PlacementScope{pdf::state::PageRange{1, 12}}));
  frame.app.dialogs.certify->range_to = "3";
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.dialogs.certify->scope,
            (pdf::state::PlacementScope{pdf::state::PageRange{1, 3}}));
  // Page 15 does not exist in a document of 12, so the scope keeps the last valid range, 1 to 3;
  // it is neither cut to 12 nor cleared.
  frame.app.dialogs.certify->range_to = "15";
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.dialogs.certify->scope,
            (pdf::state::PlacementScope{pdf::state::PageRange{1, 3}}));
}

}  // namespace
