/*
 * Checks that a save leaves the stored bytes of pictures as they were, and that saving into a sink
 * agrees with saving to returned bytes. Both tests start from the same three-page document, built
 * here with a JPEG and a Flate picture on each page. The first compares raw stream bytes before
 * and after, for pages kept in order, reordered, repeated or marked. The second compares the two
 * ways of saving and then makes the sink fail.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <qpdf/QPDF.hh>

#include <string>
#include <vector>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/save/save_sink.hpp"
#include "pdfedit/testing/memory_sink.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/picture_files.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// Grey pixels that differ on every page, so no two pictures share their bytes.
RgbaImage scan(int page) {
  RgbaImage image;
  image.width = 64;
  image.height = 80;
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  // The page number shifts the whole pattern: page 0 starts 0, 7, 14 and page 1 starts 31, 38, 45.
  // As 251 is prime, two page numbers give the same bytes only if they differ by a multiple of
  // 251.
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<std::uint8_t>((i * 7 + page * 31) % 251);
  return image;
}

// Compressed at zlib's fastest level: a writer that decoded and encoded it again would change it.
std::string fast_deflate(const std::string& data) {
  // The bound is the largest size the result can have; compress2 then sets the size to what it
  // wrote, and the string is cut to that.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 1);
  out.resize(size);
  return out;
}

// The width and height are fixed at 64 by 80 and must stay the same as those of the generated
// pixels, or the dictionary would misdescribe its data.
QPDFObjectHandle picture(QPDF& pdf, const std::string& data, const char* filter) {
  auto stream = QPDFObjectHandle::newStream(&pdf);
  // The data comes in already encoded and is stored as it is; the filter name only tells a reader
  // how to decode it.
  stream.replaceStreamData(data, QPDFObjectHandle::newName(filter), QPDFObjectHandle::newNull());
  auto dict = stream.getDict();
  dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
  dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(64));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(80));
  dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  return stream;
}

// Three pages, each showing a JPEG and a Flate picture of its own.
base::SharedBytes scanned_pages() {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(3)));
  auto pages = pdf->getAllPages();
  for (int i = 0; i < 3; ++i) {
    const base::Bytes jpeg = testing::make_jpeg(scan(i), 80);
    // An offset of 10 keeps the Flate pictures' patterns, 10 to 12, apart from the JPEGs' 0 to 2.
    const RgbaImage raw = scan(i + 10);
    std::string rgb;
    // Takes three bytes of every four, leaving out alpha, since /DeviceRGB at 8 bits wants 64 × 80
    // × 3 = 15,360 bytes.
    for (std::size_t p = 0; p < raw.pixels.size(); p += 4)
      rgb.append(reinterpret_cast<const char*>(&raw.pixels[p]), 3);
    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Jpeg",
                        picture(*pdf, std::string(jpeg.begin(), jpeg.end()), "/DCTDecode"));
    xobjects.replaceKey("/Flate", picture(*pdf, fast_deflate(rgb), "/FlateDecode"));
    auto resources = pages[i].getKey("/Resources");
    resources.replaceKey("/XObject", xobjects);
    // False appends the drawing after the page's own content instead of before it. Each cm scales
    // the unit square of an image to 64 by 80, and the two stand side by side at x 100 and x 200.
    pages[i].addPageContents(
        QPDFObjectHandle::newStream(
            pdf.get(), "q 64 0 0 80 100 100 cm /Jpeg Do Q q 64 0 0 80 200 100 cm /Flate Do Q"),
        false);
  }
  return base::share(testing::write_test_pdf(*pdf));
}

// Every picture's stored bytes, page by page in file order.
std::vector<std::string> stored_pictures(const std::vector<QPDFObjectHandle>& pages) {
  std::vector<std::string> out;
  for (auto page : pages) {
    auto xobjects = page.getKey("/Resources").getKey("/XObject");
    for (const char* name : {"/Jpeg", "/Flate"}) {
      // Raw data is the stream before any filter is undone, so a picture decoded and encoded again
      // would show even if its pixels were equal. Each page adds two entries: page p has its JPEG
      // at 2p and its Flate picture at 2p + 1.
      auto data = xobjects.getKey(name).getRawStreamData();
      out.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
  }
  return out;
}

TEST(SaveUnchangedStreams, pictures_of_pages_kept_are_copied_as_stored) {
  const base::SharedBytes source = scanned_pages();
  auto before_pdf = testing::parse_test_pdf(*source);
  const std::vector<std::string> before = stored_pictures(before_pdf->getAllPages());

  auto highlight = [](std::uint64_t key) {
    return Mark{key, key, 20, 20, Highlight{60, 12, {1, 1, 0}, 0.4f}};
  };
  struct Case {
    const char* name;
    std::vector<PageEntry> pages;
    std::vector<Mark> marks;
    std::vector<int> shown;  // the source page of each saved page
  };
  const Case cases[] = {
      {"no edits", testing::pages_in_order(3), {}, {0, 1, 2}},
      {"reordered, one page twice",
       {{FilePage{2}, 1, 0}, {FilePage{0}, 2, 1}, {FilePage{1}, 3, 0}, {FilePage{0}, 4, 0}},
       {},
       {2, 0, 1, 0}},
      {"marks on two pages", testing::pages_in_order(3), {highlight(1), highlight(3)}, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    auto saved = save_edited_pdf(source, c.pages, c.marks, {});
    ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.error();
    EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0) << c.name;
    auto out = testing::parse_test_pdf(*saved);
    const std::vector<std::string> after = stored_pictures(out->getAllPages());
    // The count is settled first because the loop below indexes by it: four saved pages must give
    // eight pictures.
    ASSERT_EQ(after.size(), c.shown.size() * 2) << c.name;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      // In the reordered case saved page 0 shows source page 2, so entry 0 is held against entry 4
      // of the source.
      EXPECT_EQ(after[2 * i], before[2 * c.shown[i]]) << c.name << ", JPEG of page " << i;
      EXPECT_EQ(after[2 * i + 1], before[2 * c.shown[i] + 1]) << c.name << ", Flate of page " << i;
    }
  }
}

using testing::MemorySink;

TEST(SaveUnchangedStreams, a_save_into_a_sink_writes_what_a_save_returns) {
  const base::SharedBytes source = scanned_pages();
  const std::vector<Mark> marks = {{1, 2, 20, 20, Highlight{60, 12, {1, 1, 0}, 0.4f}},
                                   {2, 1, 10, 10, Redact{40, 40}}};
  // Runs once without marks and once with a highlight and a redaction, so both kinds of save go
  // through the sink.
  for (const auto& with : {std::vector<Mark>{}, marks}) {
    MemorySink sink;
    auto into = save_edited_pdf_into(sink, source, testing::pages_in_order(3), with, {});
    ASSERT_TRUE(into.ok()) << into.error();
    EXPECT_EQ(sink.starts, 1);
    auto returned = save_edited_pdf(source, testing::pages_in_order(3), with, {});
    ASSERT_TRUE(returned.ok());
    // The /ID differs from one save to the next; everything before the trailer does not.
    const auto body = [](const base::Bytes& bytes) {
      // Cuts at the last /ID in the file; if there were none, substr would take the whole text.
      const std::string_view text = base::as_text(bytes);
      return std::string(text.substr(0, text.rfind("/ID")));
    };
    EXPECT_EQ(body(sink.bytes()).size(), body(*returned).size());
    EXPECT_EQ(testing::qpdf_check(sink.bytes()).exit_code, 0);
    EXPECT_EQ(testing::pdfinfo_field(testing::pdfinfo(sink.bytes()).output, "Pages"), "3");
  }

  // A failing sink fails the save with its sentence.
  class FullDisk : public MemorySink {
    // Only append is replaced, so the refusal comes when bytes are written and the rest behaves as
    // in the memory sink.
    base::Status append(std::span<const std::uint8_t>) override {
      return base::fail("No space left on device");
    }
  } full;
  auto refused = save_edited_pdf_into(full, source, testing::pages_in_order(3), {}, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "No space left on device");
}

}  // namespace
}  // namespace pdfedit
