// marks_tool save-marks IN OUT   saves IN with 1,000 marks of mixed kinds, two on each page
// (or spread over the pages there are)

#include <iostream>
#include <string>

#include "bench_pdfs.hpp"
#include "pdfedit/pdfedit.hpp"
#include "platform/memory.hpp"

namespace {

// Gives an existing PDF a fixed load of marks and saves it, so that the cost of saving marks can
// be measured. picture builds one bitmap in memory, kind_of turns a mark's number into its
// content, and save_marks places the marks page by page and passes them to the shared save helper.
// A wrong command line exits with 2, a failure with 1.
constexpr std::uint64_t mark_count = 1000;

// A small uncompressed 24-bit picture, shared by every picture mark, as one stamp would be.
pdfedit::ImageData picture() {
  // A row is 16 * 3 = 48 bytes, already a multiple of 4, so the bitmap rows need no padding.
  // Another size might.
  constexpr std::uint32_t size = 16, row = size * 3;
  base::Bytes bmp{'B', 'M'};
  // Writes the low byte first, as the BMP format requires: the file size 54 + 768 = 822 becomes
  // the bytes 54, 3, 0, 0.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put32(54 + row * size);
  put32(0);
  put32(54);
  put32(40);
  put32(size);
  put32(size);
  bmp.insert(bmp.end(), {1, 0, 24, 0});
  put32(0);
  put32(row * size);
  for (int i = 0; i < 4; ++i) put32(0);
  // There are 256 pixels, so i runs from 0 to 255 and just fits in a byte.
  for (std::uint32_t i = 0; i < size * size; ++i)
    bmp.insert(bmp.end(), {static_cast<std::uint8_t>(i), 80, 200});
  return {base::share(std::move(bmp)), false, size, size};
}

// Eight kinds in turn make 125 marks of each among the 1,000.
pdfedit::MarkKind kind_of(std::uint64_t i, const pdfedit::ImageData& image) {
  using namespace pdfedit;
  switch (i % 8) {
    case 0: {
      TextBox box;
      TextRun reviewed;
      reviewed.text = "Reviewed by counsel ";
      reviewed.bold = true;
      TextRun on;
      on.text = "on " + std::to_string(i);
      box.runs = {reviewed, on};
      box.font_size = 11;
      box.align = TextAlign::Centre;
      return box;
    }
    case 1:
      return Highlight{140, 14, {1, 1, 0}, 0.4f};
    case 2:
      return Ink{{{{0, 0}, {10, 12}, {20, 3}, {30, 15}, {40, 0}}}, {0, 0, 1}, 1.5f};
    case 3:
      // i / 8 counts the shapes made so far, so 3, 11, 19, 27 and 35 give kinds 0 to 4 and 43
      // starts again at 0.
      return Shape{static_cast<ShapeKind>(i / 8 % 5), 60, 30, {1, 0, 0}, 1};
    case 4: {
      Stamp stamp;
      stamp.width = 150;
      stamp.height = 50;
      stamp.lines = {"RECEIVED", "15 December 2026"};
      stamp.font_size = 14;
      stamp.color = {0.7f, 0, 0};
      stamp.border = true;
      stamp.bold_first = true;
      return stamp;
    }
    case 5: {
      TextEdit edit;
      edit.text = "Amended clause " + std::to_string(i);
      edit.width = 110;
      edit.height = 12;
      edit.font_size = 11;
      return edit;
    }
    case 6:
      return Checkbox{12, 12, true, CheckStyle::BallotCheck};
    default:
      return Image{40, 40, image};
  }
}

int save_marks(const std::string& in_path, const std::string& out_path) {
  const auto source = bench::read_file(in_path);
  const std::uint64_t pages = bench::page_count_of(source);
  // Stopping here also keeps the remainder and division by pages below from dividing by zero.
  if (pages == 0) return 1;
  const auto order = bench::same_order(pages);
  const auto image = picture();
  std::vector<pdfedit::Mark> marks;
  for (std::uint64_t i = 0; i < mark_count; ++i) {
    const auto& page = order[i % pages];
    // i / pages is the round over the pages, and rounds alternate between two heights. With 500
    // pages, marks 0 to 499 sit at 600 and the rest at 300, so a page's two marks are apart. With
    // fewer pages, later rounds land on the same two places again.
    const float y = i / pages % 2 == 0 ? 600.0f : 300.0f;
    marks.push_back({i + 1, page.page_key, 72, y, kind_of(i, image)});
  }
  return bench::save_to_file(source, order, marks, {}, out_path);
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  try {
    if (argc == 4 && std::string(argv[1]) == "save-marks") return save_marks(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: marks_tool save-marks IN OUT\n";
  return 2;
}
