/*
 * Tests for drawing new content onto existing PDF pages and for the readers it relies on: the q/Q
 * balance scan, the JPEG header reader and the picture decoder. Placement tests build a small PDF,
 * fill a PageContent, call place_page_content and then inspect the page's /Contents array and
 * /Resources in memory. One SaveResources value goes with each document, and passing it to
 * successive calls is what lets pages share fonts and pictures. The balance, header and BMP tests
 * feed in hand-made bytes whose right answer can be worked out on paper.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <zlib.h>

#include <cstring>

#include "pdfedit/save/content_placement.hpp"
#include "pdfedit/save/pictures.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/picture_files.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit::save {
namespace {

using pdfedit::testing::make_jpeg;
using pdfedit::testing::make_png;

// The handles in pages refer to objects owned by pdf, so the two must travel together. Members are
// destroyed in reverse order, so the handles go before the document. resources holds what has been
// written so far in one save.
struct Fixture {
  std::shared_ptr<QPDF> pdf;
  std::vector<QPDFObjectHandle> pages;
  SaveResources resources;
};

Fixture two_pages(const std::string& first_content = "") {
  Fixture f;
  auto pages = testing::numbered_pages(2);
  f.pdf = testing::parse_test_pdf(testing::build_pdf(pages));
  f.pages = f.pdf->getAllPages();
  // Null filter and decode parameters mark the bytes as uncompressed, so first_content reaches the
  // scanner exactly as typed. An empty argument keeps the content the builder made.
  if (!first_content.empty())
    f.pages[0]
        .getKey("/Contents")
        .replaceStreamData(first_content, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  return f;
}

// Returns the decoded bytes, not the stored ones. The explicit size keeps zero bytes, and the copy
// is made while data still owns the buffer.
std::string stream_text(QPDFObjectHandle stream) {
  auto data = stream.getStreamData();
  return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

TEST(SaveContentPlacement, nothing_to_draw_leaves_the_page_alone) {
  auto f = two_pages();
  ASSERT_GE(f.pages.size(), 1u);
  auto before = f.pages[0].getKey("/Contents").getObjGen();
  content::PageContent content;
  // Fonts and opacities alone draw nothing: with no over text and no text box, neither /Contents
  // nor the font resources may change.
  content.fonts.insert({0, 0});
  content.opacities.insert(35);
  ASSERT_TRUE(place_page_content(*f.pdf, f.pages[0].getObjGen(), content, f.resources).ok());
  EXPECT_EQ(f.pages[0].getKey("/Contents").getObjGen(), before);
  EXPECT_FALSE(f.pages[0].getKey("/Resources").getKey("/Font").hasKey("/KqF0"));
}

// The page's own content must start from and return to a known graphics state. For "Q Q ..." the
// under stream has three q: one wrapper plus one for each unmatched Q. For "q q ..." the over
// stream has three Q: one wrapper plus one for each q left open.
TEST(SaveContentPlacement, old_content_is_wrapped_and_its_unbalanced_states_are_evened) {
  struct Case {
    const char* old;
    const char* under;  // expected under stream
    const char* over;   // expected start of the over stream
  };
  const Case cases[] = {
      {"0 0 m 1 1 l S", "q\n", "\nQ\n"},
      {"Q Q 1 0 0 1 5 5 cm", "q\nq\nq\n", "\nQ\n"},
      {"q q 2 0 0 2 0 0 cm", "q\n", "\nQ\nQ\nQ\n"},
      // An inline image whose data holds a Q must not count.
      {"q BI /W 1 /H 1 /BPC 8 /CS /G ID Q EI Q", "q\n", "\nQ\n"},
  };
  for (const auto& c : cases) {
    auto f = two_pages(c.old);
    ASSERT_GE(f.pages.size(), 1u);
    auto old = f.pages[0].getKey("/Contents");
    content::PageContent content;
    content.over = "0 0 1 rg 0 0 10 10 re f\n";
    ASSERT_TRUE(place_page_content(*f.pdf, f.pages[0].getObjGen(), content, f.resources).ok());
    auto contents = f.pages[0].getKey("/Contents");
    ASSERT_EQ(contents.getArrayNItems(), 3) << c.old;
    EXPECT_EQ(stream_text(contents.getArrayItem(0)), c.under) << c.old;
    // The old stream stays in the middle as the very same object, neither copied nor rewritten.
    EXPECT_EQ(contents.getArrayItem(1).getObjGen(), old.getObjGen());
    // New drawing comes after the closing Q operators, so a leftover cm in the old content cannot
    // move or scale it.
    EXPECT_EQ(stream_text(contents.getArrayItem(2)), c.over + content.over) << c.old;
  }
}

TEST(SaveStateBalance, only_the_operators_count) {
  struct Case {
    const char* content;
    // The first number counts Q with no q before it, the second q still open at the end. "Q q q"
    // therefore gives {1, 2}, not a net of one.
    StateBalance expected;
  };
  // A q or Q counts only as a whole word outside strings, names and comments. In "1q Qq q" just
  // the last word qualifies, giving {0, 1}. A comment ends at a carriage return as well as at a
  // newline.
  const Case cases[] = {
      {"q (Q) Tj Q", {0, 0}}, {"q (a \\) Q) Tj", {0, 1}},   {"q (nested (Q) Q) Tj Q", {0, 0}},
      {"/Q gs Q", {1, 0}},    {"% Q\nq", {0, 1}},           {"% Q\rQ", {1, 0}},
      {"<51> Tj q", {0, 1}},  {"<< /Q 1 >> BDC Q", {1, 0}}, {"1q Qq q", {0, 1}},
      {"Q\rq\tq", {1, 2}},    {"[(Q) 5 (q)] TJ", {0, 0}},
  };
  for (const auto& c : cases) {
    StateBalance balance;
    const std::string content = c.content;
    ASSERT_TRUE(scan_state_words(
        {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, balance))
        << c.content;
    EXPECT_EQ(balance, c.expected) << c.content;
  }
  // An inline image's data may hold anything: that content goes to the tokenizer, untouched.
  StateBalance balance{0, 3};
  const std::string image = "q BI /W 1 /H 1 /BPC 8 /CS /G ID Q EI Q";
  EXPECT_FALSE(scan_state_words({reinterpret_cast<const std::uint8_t*>(image.data()), image.size()},
                                balance));
  // The text opens with a real q, so a scan that updated balance as it went would leave {0, 4}
  // here. A refusal must leave the caller's earlier count intact for the tokenizer to continue
  // from.
  EXPECT_EQ(balance, (StateBalance{0, 3}));
}

TEST(SaveStateBalance, deflated_and_stored_streams_count_in_order) {
  auto f = two_pages();
  auto deflated = [&](const std::string& text) {
    // compressBound gives the worst-case size; compress then overwrites size with the real length,
    // and the resize drops the unused tail.
    uLongf size = compressBound(text.size());
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(text.data()), text.size());
    packed.resize(size);
    auto stream = QPDFObjectHandle::newStream(f.pdf.get());
    stream.replaceStreamData(packed, QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
    return stream;
  };
  auto stored = QPDFObjectHandle::newStream(f.pdf.get(), "Q Q Q");
  auto framed = QPDFObjectHandle::newStream(f.pdf.get());
  // Reuses the compressed bytes of "q" but gives the filter as a one-element array instead of a
  // plain name, the other form PDF permits.
  framed.replaceStreamData(deflated("q").getRawStreamData(),
                           QPDFObjectHandle::parse("[/FlateDecode]"), QPDFObjectHandle::newNull());
  // Larger than the first buffer, so the inflating grows it.
  std::string long_text(200000, ' ');
  long_text += "q";
  // Streams count as one run of content. "q q" opens two, "Q Q Q" closes both and leaves one
  // unmatched, and the last q stays open: {1, 1}. Adding up separate totals would hide this, since
  // there are three of each.
  EXPECT_EQ(graphics_state_balance({deflated("q q"), stored, framed}), (StateBalance{1, 1}));
  // The q after 200000 spaces must still be found, and the Q inside the inline image ignored.
  EXPECT_EQ(graphics_state_balance({deflated(long_text), deflated("BI /W 1 ID Q EI")}),
            (StateBalance{0, 1}));
}

TEST(SaveContentPlacement, resources_are_copied_named_and_written_once_per_save) {
  auto f = two_pages();
  ASSERT_GE(f.pages.size(), 2u);
  const auto shared = f.pages[0].getKey("/Resources").getKey("/Font").getObjGen();
  const auto page_two_fonts = f.pages[1].getKey("/Resources").getKey("/Font").unparse();
  auto picture = base::share(make_jpeg(7, 5, 3));
  for (int i = 0; i < 2; ++i) {
    content::PageContent content;
    content.over = "q Q\n";
    content.fonts = {{0, 0}, {1, 0}, {fonts::registered_face_font, 3}};
    content.opacities = {35};
    // The 99 by 99 given here is deliberately wrong: /Width and /Height must come out as 7 and 5,
    // read from the JPEG itself.
    content.pictures.push_back({"KqIm1", {picture, true, 99, 99}});
    ASSERT_TRUE(place_page_content(*f.pdf, f.pages[i].getObjGen(), content, f.resources).ok());
  }
  auto fonts0 = f.pages[0].getKey("/Resources").getKey("/Font");
  auto fonts1 = f.pages[1].getKey("/Resources").getKey("/Font");
  EXPECT_TRUE(fonts0.hasKey("/F1"));
  EXPECT_EQ(fonts0.getKey("/KqF1").getKey("/BaseFont").getName(), "/Helvetica-Bold");
  // Equal object numbers on both pages show that the second call reused what the first one wrote.
  EXPECT_EQ(fonts0.getKey("/KqF0").getObjGen(), fonts1.getKey("/KqF0").getObjGen());
  EXPECT_EQ(fonts0.getKey("/KqE3").getObjGen(), fonts1.getKey("/KqE3").getObjGen());
  // Both pages use registered face 3, yet it is reserved once.
  ASSERT_EQ(f.resources.reserved_fonts.size(), 1u);
  EXPECT_EQ(f.resources.reserved_fonts[0].face, 3u);
  auto gs = f.pages[0].getKey("/Resources").getKey("/ExtGState").getKey("/KqGS35");
  // Opacities are whole percentages: 35 names the state KqGS35 and is written as 0.35.
  EXPECT_DOUBLE_EQ(gs.getKey("/ca").getNumericValue(), 0.35);
  auto image = f.pages[0].getKey("/Resources").getKey("/XObject").getKey("/KqIm1");
  EXPECT_EQ(image.getObjGen(),
            f.pages[1].getKey("/Resources").getKey("/XObject").getKey("/KqIm1").getObjGen());
  EXPECT_EQ(image.getDict().getKey("/Width").getIntValue(), 7);
  EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), 5);
  // The font dictionary the pages shared is untouched.
  EXPECT_FALSE(f.pdf->getObject(shared).hasKey("/KqF0"));
  EXPECT_NE(page_two_fonts, fonts1.unparse());
}

// Component count picks the colour space. Adobe CMYK JPEGs store their inks inverted, so the
// four-component case also needs a /Decode array to turn them back.
TEST(SaveContentPlacement, jpeg_colour_space_and_adobe_cmyk_decode) {
  struct Case {
    int components;
    const char* space;
    bool inverted;
  };
  const Case cases[] = {
      {1, "/DeviceGray", false}, {3, "/DeviceRGB", false}, {4, "/DeviceCMYK", true}};
  for (const auto& c : cases) {
    auto f = two_pages();
    content::PageContent content;
    content.over = "q Q\n";
    content.pictures.push_back({"KqIm1", {base::share(make_jpeg(6, 4, c.components)), true, 1, 1}});
    ASSERT_GE(f.pages.size(), 1u);
    ASSERT_TRUE(place_page_content(*f.pdf, f.pages[0].getObjGen(), content, f.resources).ok());
    auto dict = f.pages[0].getKey("/Resources").getKey("/XObject").getKey("/KqIm1").getDict();
    EXPECT_EQ(dict.getKey("/ColorSpace").getName(), c.space);
    EXPECT_EQ(dict.getKey("/Width").getIntValue(), 6);
    EXPECT_EQ(dict.hasKey("/Decode"), c.inverted) << c.components;
    EXPECT_EQ(testing::qpdf_check(testing::write_test_pdf(*f.pdf)).exit_code, 0);
  }
}

TEST(SaveContentPlacement, png_pictures_get_a_soft_mask_only_when_translucent) {
  auto f = two_pages();
  content::PageContent content;
  content.over = "q Q\n";
  auto opaque = base::share(make_png(3, 2, 255));
  auto clear = base::share(make_png(3, 2, 0));
  auto same_bytes_again = base::share(opaque->copy());
  content.pictures = {{"KqIm1", {opaque, false, 3, 2}},
                      {"KqIm2", {clear, false, 3, 2}},
                      {"KqIm3", {same_bytes_again, false, 3, 2}}};
  ASSERT_GE(f.pages.size(), 2u);
  ASSERT_TRUE(place_page_content(*f.pdf, f.pages[0].getObjGen(), content, f.resources).ok());
  auto xobjects = f.pages[0].getKey("/Resources").getKey("/XObject");
  EXPECT_FALSE(xobjects.getKey("/KqIm1").getDict().hasKey("/SMask"));
  auto masked = xobjects.getKey("/KqIm2");
  ASSERT_TRUE(masked.getDict().hasKey("/SMask"));
  // The mask has the lower object number, so it was created before the image that refers to it.
  EXPECT_LT(masked.getDict().getKey("/SMask").getObjectID(), masked.getObjectID());
  // These two hold equal bytes in separate buffers, and equal bytes alone do not merge them into
  // one object.
  EXPECT_NE(xobjects.getKey("/KqIm1").getObjGen(), xobjects.getKey("/KqIm3").getObjGen());
  auto decoded = masked.getStreamData(qpdf_dl_generalized);
  // Three bytes for each of the 3 by 2 pixels, 18 in all: alpha lives in the mask and not in the
  // image data.
  EXPECT_EQ(decoded->getSize(), 3u * 2u * 3u);

  content::PageContent broken;
  broken.over = "q Q\n";
  broken.pictures = {{"KqIm4", {base::share(std::string_view("not a picture")), false, 1, 1}}};
  auto placed = place_page_content(*f.pdf, f.pages[1].getObjGen(), broken, f.resources);
  ASSERT_FALSE(placed.ok());
  EXPECT_EQ(placed.error(), "That image could not be read.");
}

TEST(SaveContentPlacement, text_boxes_follow_with_their_description) {
  auto f = two_pages();
  content::PageContent content;
  content.text_boxes.push_back({"BT ET\n", "{\"kind\":\"box\"}"});
  ASSERT_GE(f.pages.size(), 1u);
  ASSERT_TRUE(place_page_content(*f.pdf, f.pages[0].getObjGen(), content, f.resources).ok());
  auto contents = f.pages[0].getKey("/Contents");
  // Under stream, old content, over stream, then the box. The closing Q stream is written even
  // though content.over is empty, because the wrapper q still has to be matched.
  ASSERT_EQ(contents.getArrayNItems(), 4);
  EXPECT_EQ(stream_text(contents.getArrayItem(0)), "q\n");
  EXPECT_EQ(stream_text(contents.getArrayItem(2)), "\nQ\n");
  auto box = contents.getArrayItem(3);
  // Each box stream carries its own q and Q, so its state does not leak, and its description sits
  // in the stream dictionary where it does not affect drawing.
  EXPECT_EQ(stream_text(box), "q\nBT ET\nQ\n");
  EXPECT_EQ(box.getDict().getKey("/CorvelTextBox").getUTF8Value(), "{\"kind\":\"box\"}");
}

TEST(SaveContentPlacement, jpeg_header_reader_refuses_what_is_not_a_frame) {
  // A start marker followed directly by the end marker is well formed as far as it goes but has no
  // frame to take a size from.
  EXPECT_EQ(read_jpeg_header(base::Bytes{0xFF, 0xD8, 0xFF, 0xD9}), std::nullopt);
  EXPECT_EQ(read_jpeg_header(base::Bytes{1, 2, 3}), std::nullopt);
  auto jpeg = make_jpeg(9, 3, 3);
  jpeg.resize(20);  // cut before the frame header
  EXPECT_EQ(read_jpeg_header(jpeg), std::nullopt);
  auto header = read_jpeg_header(make_jpeg(9, 3, 4));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 9u);
  EXPECT_EQ(header->height, 3u);
  EXPECT_TRUE(header->adobe);
}

}  // namespace
}  // namespace pdfedit::save

namespace pdfedit::save {
namespace {

// Builds a 24-bit BMP by hand: 54 bytes of headers, then two rows of 8 bytes. Numbers are
// little-endian, and a negative height marks the rows as stored top to bottom.
base::Bytes bmp_2x2(bool top_down) {
  base::Bytes b(54 + 16, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<std::uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, 2);
  put32(22, top_down ? static_cast<std::uint32_t>(-2) : 2u);
  b[26] = 1, b[28] = 24;
  // Rows of 6 bytes padded to 8, blue-green-red: first stored row red, second blue.
  const std::uint8_t rows[2][3] = {{0, 0, 255}, {255, 0, 0}};
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 3; ++c) b[54 + r * 8 + x * 3 + c] = rows[r][c];
  return b;
}

TEST(SavePictures, bmp_rows_in_either_direction) {
  for (bool top_down : {false, true}) {
    auto picture = decode_picture(bmp_2x2(top_down));
    ASSERT_TRUE(picture.ok()) << picture.error();
    EXPECT_EQ(picture->width, 2);
    EXPECT_EQ(picture->height, 2);
    // The top row is the first stored row only for a top-down file.
    const std::uint8_t top_red = top_down ? 255 : 0;
    ASSERT_GE(picture->pixels.size(), 4u);
    EXPECT_EQ(picture->pixels[0], top_red);
    // The fourth byte is alpha: 24-bit files carry none, so each pixel must come out opaque.
    EXPECT_EQ(picture->pixels[3], 255);
  }
  auto cut = bmp_2x2(false);
  // Leaves the headers whole but only 6 of the 16 pixel bytes, so the decoder has to check the
  // data length and not just the header.
  cut.resize(60);
  EXPECT_FALSE(decode_picture(cut).ok());
}

}  // namespace
}  // namespace pdfedit::save
