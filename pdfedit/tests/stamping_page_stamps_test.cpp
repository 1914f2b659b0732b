/*
 * Stamps page numbers, Bates numbers, headers, footers, watermarks and backgrounds, and checks
 * them in two ways. Some tests save a whole PDF and read it back with qpdf and pdftotext; others
 * call the stamping functions directly and compare the drawing operators they write. Drawing
 * operators measure y from the page's foot, whereas the word boxes of pdftotext measure it from
 * the top, so distances from the foot are taken as the page height less yMax. Expected positions
 * rest on a margin of 28 and, for the small lines, a text size of 9.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/stamping/page_stamps.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// Origin x and y, width, height, then rotation in degrees. Width and height are those of the
// unturned page, so a page turned by 90 still carries 612 × 792.
constexpr PageGeometry letter{0, 0, 612, 792, 0};
constexpr PageGeometry a4{0, 0, 595, 842, 0};

base::Bytes save_stamped(int pages, const DocumentEdits& edits, int rotate = 0) {
  auto page_list = testing::numbered_pages(pages);
  for (auto& page : page_list) page.rotate = rotate;
  const auto source = testing::build_shared_pdf(page_list);
  auto saved = save_edited_pdf(source, testing::pages_in_order(pages), {}, edits);
  EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error());
  // A failed save gives empty bytes after the failure is recorded, so the caller carries on and
  // its own checks run against an empty file.
  return saved.ok() ? std::move(saved).value() : base::Bytes{};
}

// The index counts from 0. Backgrounds are drawn into `under` and so don't show up in this text.
std::string over_of(const DocumentEdits& edits, std::uint64_t index, std::uint64_t count,
                    const PageGeometry& geometry = letter) {
  content::PageContent content;
  stamp_pages(edits, content, geometry, index, count);
  return content.over;
}

// The word's box from `pdftotext -bbox`: xMin yMin xMax yMax, in top-down coordinates.
std::vector<double> word_box(const base::Bytes& pdf, int page, const std::string& word) {
  // The same number as first and last page limits the search to that page.
  const std::string boxes = testing::read_with(
      pdf, {"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), "{}",
            "-"});
  const std::regex pattern("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                           "yMax=\"([0-9.]+)\">" + word + "</word>");
  std::smatch found;
  // Gives the first match, or an empty list when the word is absent, so callers assert four values
  // before they index. The word goes into the pattern unescaped and must therefore hold no
  // characters special to a regular expression; it must also be free of spaces, as pdftotext boxes
  // single words.
  if (!std::regex_search(boxes, found, pattern)) return {};
  return {std::stod(found[1]), std::stod(found[2]), std::stod(found[3]), std::stod(found[4])};
}

TEST(ExpandStampTemplate, fills_in_order_and_trims) {
  struct Case {
    const char* text;
    std::uint64_t index, count;
    const char* expected;
  };
  // {n} is the index plus one: index 4 of 12 gives "Page 5 of 12", and two placeholders side by
  // side at index 0 give "11". Space inside the text stays, while space at the ends goes, so a
  // template of blanks comes out empty and can count as nothing to draw.
  for (const auto& c : std::vector<Case>{
           {"{file} \u2013 {date}", 0, 3, "Brief \u2013 05/03/2026"},
           {"  Page {n} of {total}  ", 4, 12, "Page 5 of 12"},
           {"{n}{n}/{total}", 0, 2, "11/2"},
           {"no placeholders", 7, 9, "no placeholders"},
           {"   ", 0, 1, ""},
           {"{date}", 0, 1, "05/03/2026"},
       }) {
    EXPECT_EQ(expand_stamp_template(c.text, c.index, c.count, "05/03/2026", "Brief"), c.expected)
        << c.text;
  }
  // A file name holding a placeholder is not filled in again: {file} comes last.
  EXPECT_EQ(expand_stamp_template("{file}", 0, 1, "d", "{n}"), "{n}");
}

TEST(PlaceStampText, places_and_turns_for_the_reader) {
  struct Case {
    PageGeometry geometry;
    StampPosition position;
    // The first four numbers turn the text with the page so that it reads upright, and the last
    // two are where the baseline starts. Upright at the top left that is y = 792 - 28 - 9 = 755;
    // at the bottom right it is x = 612 - 28 - 6.003, which prints as 578. The last case adds the
    // page's origin: 10 + 28 = 38 and 20 + 28 = 48.
    const char* matrix;
  };
  // "A" is 667 thousandths wide in Helvetica: 6.003 pt at 9 pt.
  for (const auto& c : std::vector<Case>{
           {letter, StampPosition::TopLeft, "1 0 0 1 28 755 Tm"},
           {letter, StampPosition::BottomLeft, "1 0 0 1 28 28 Tm"},
           {letter, StampPosition::BottomRight, "1 0 0 1 578 28 Tm"},
           {{0, 0, 612, 792, 90}, StampPosition::TopLeft, "0 1 -1 0 37 28 Tm"},
           {{0, 0, 612, 792, 180}, StampPosition::BottomLeft, "-1 0 0 -1 584 764 Tm"},
           {{0, 0, 612, 792, 270}, StampPosition::BottomLeft, "0 -1 1 0 28 764 Tm"},
           {{10, 20, 612, 792, 0}, StampPosition::BottomLeft, "1 0 0 1 38 48 Tm"},
       }) {
    // A turned page swaps its corners. At 90 degrees the reader's top left is the unturned page's
    // bottom left, so the baseline stands 28 + 9 = 37 in from the left edge and starts 28 up. At
    // 180 degrees the reader's bottom left is the unturned top right: 612 - 28 = 584 and 792 - 28
    // = 764.
    content::PageContent content;
    place_stamp_text(content, c.geometry, "A", 0, c.position);
    EXPECT_NE(content.over.find(c.matrix), std::string::npos)
        << c.matrix << " in " << content.over;
  }
}

TEST(StampPages, page_numbers_and_bates_read_back_on_every_page) {
  struct Case {
    int pages;
    std::uint32_t start;
    bool cover;
    std::vector<std::string> lines;  // per page; empty for no number
  };
  // The total is the last number printed, not the count of pages: three pages from 5 end at 7. An
  // unnumbered cover takes no number, so ten pages give 1 to 9 and the second page is page 1.
  for (const auto& c : std::vector<Case>{
           {3, 1, false, {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"}},
           {10, 1, true, {"", "Page 1 of 9", "Page 2 of 9", "Page 3 of 9", "Page 4 of 9",
                          "Page 5 of 9", "Page 6 of 9", "Page 7 of 9", "Page 8 of 9",
                          "Page 9 of 9"}},
           {3, 5, false, {"Page 5 of 7", "Page 6 of 7", "Page 7 of 7"}},
       }) {
    DocumentEdits edits;
    edits.stamps.page_numbers = PageNumbers{};
    edits.stamps.page_numbers->start = c.start;
    edits.stamps.page_numbers->cover_unnumbered = c.cover;
    edits.stamps.bates = BatesNumbers{};
    edits.stamps.bates->prefix = "ABC-";
    const auto saved = save_stamped(c.pages, edits);
    ASSERT_EQ(testing::qpdf_check(saved).exit_code, 0);
    for (int k = 1; k <= c.pages; ++k) {
      const std::string text = testing::pdftotext(saved, k, k);
      const std::string& line = c.lines[static_cast<std::size_t>(k - 1)];
      // The cover is checked for the absence of a page number, yet it still has to carry its Bates
      // number, which is why that check stands outside this choice.
      if (line.empty()) {
        EXPECT_EQ(text.find("of "), std::string::npos) << text;
      } else {
        EXPECT_NE(text.find(line), std::string::npos) << k << ": " << text;
      }
      char bates[16];
      std::snprintf(bates, sizeof bates, "ABC-%06d", k);
      EXPECT_NE(text.find(bates), std::string::npos) << k << ": " << text;
    }
  }
}

TEST(StampPages, a_long_real_file_is_numbered_on_every_page) {
  std::ifstream in(testing::corpus_file("pdflatex-geotopo_GeoTopo-komprimiert.pdf"),
                   std::ios::binary);
  const auto source = base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
  DocumentEdits edits;
  edits.stamps.page_numbers = PageNumbers{};
  edits.stamps.bates = BatesNumbers{};
  edits.stamps.bates->prefix = "ABC-";
  auto saved = save_edited_pdf(source, testing::pages_in_order(117), {}, edits);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(testing::qpdf_check(saved.value()).exit_code, 0);
  // One run of pdftotext for the whole file; pages end in form feeds.
  const std::string text = testing::pdftotext(saved.value());
  std::size_t from = 0;
  for (int k = 1; k <= 117; ++k) {
    const auto end = text.find('\f', from);
    // This has to end the test: with no form feed found, `end + 1` would wrap to 0 and the next
    // pages would be searched from the start of the text again.
    ASSERT_NE(end, std::string::npos) << k;
    const std::string page = text.substr(from, end - from);
    char bates[16];
    std::snprintf(bates, sizeof bates, "ABC-%06d", k);
    EXPECT_NE(page.find("Page " + std::to_string(k) + " of 117"), std::string::npos) << k;
    EXPECT_NE(page.find(bates), std::string::npos) << k;
    from = end + 1;
  }
}

TEST(StampPages, lines_stand_where_the_reader_expects) {
  DocumentEdits edits;
  edits.stamps.page_numbers = PageNumbers{};
  // Single words are used as stamps because word_box finds one word at a time.
  edits.stamps.page_numbers->wording = "Centred";
  edits.stamps.header_footer = HeaderFooter{};
  // The third of the six slots is the top right corner, which the checks on "Righted" confirm.
  edits.stamps.header_footer->texts = {"", "", "Righted", "", "", ""};
  const auto saved = save_stamped(1, edits);
  const auto centred = word_box(saved, 1, "Centred");
  ASSERT_EQ(centred.size(), 4u);
  // Half of the page width, 612 / 2.
  EXPECT_NEAR((centred[0] + centred[2]) / 2, 306, 0.5);
  // pdftotext's box runs from the font's descent to its ascent about the baseline.
  const auto righted = word_box(saved, 1, "Righted");
  ASSERT_EQ(righted.size(), 4u);
  EXPECT_NEAR(612 - righted[2], 28, 0.5);
  // Measured from the top, the baseline lies at 28 + 9 = 37; the box may reach up to 3 below it
  // for the descent.
  EXPECT_GT(righted[3], 37 - 1);
  EXPECT_LT(righted[3], 37 + 3);
  // At the foot the baseline is 28 up, and the descent takes the lower edge of the box a little
  // under that.
  EXPECT_GT(792 - centred[3], 28 - 3);
  EXPECT_LT(792 - centred[3], 28 + 1);

  // Turned a quarter, the page is 792 wide as seen; the line still sits centred at its foot.
  const auto turned = save_stamped(1, edits, 90);
  const auto foot = word_box(turned, 1, "Centred");
  ASSERT_EQ(foot.size(), 4u);
  EXPECT_NEAR((foot[0] + foot[2]) / 2, 396, 0.5);
  EXPECT_LT(foot[3] - foot[1], 15);  // upright: one line high, not a column of letters
  // The page as seen is now 612 high, so a line at its foot must begin below 612 - 28 - 12 = 572
  // from the top.
  EXPECT_GT(foot[1], 612 - 28 - 12);
}

// Parts given one place are stacked from the edge inward in the order page numbers, Bates
// numbers, header and footer, so that every line reads.
TEST(StampPages, parts_that_share_a_place_are_stacked_so_each_reads) {
  struct Case {
    const char* what;
    StampPosition numbers, bates;
    std::vector<std::string> header_footer;
    std::vector<std::string> from_the_edge;  // the words at the shared place
    // Picks the edge that distances are measured from: the top uses yMin directly, the foot uses
    // 792 less yMax.
    bool top;
  };
  const std::vector<Case> cases = {
      {"numbers and Bates at the foot",
       StampPosition::BottomRight,
       StampPosition::BottomRight,
       {},
       {"Numbered", "KQ0001"},
       false},
      {"and a footer there too",
       StampPosition::BottomRight,
       StampPosition::BottomRight,
       {"", "", "", "", "", "Footed"},
       {"Numbered", "KQ0001", "Footed"},
       false},
      {"at the top",
       StampPosition::TopLeft,
       StampPosition::TopLeft,
       {},
       {"Numbered", "KQ0001"},
       true},
      {"apart, each at the edge",
       StampPosition::BottomLeft,
       StampPosition::BottomRight,
       {},
       {"Numbered"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocumentEdits edits;
    edits.stamps.page_numbers = PageNumbers{};
    edits.stamps.page_numbers->wording = "Numbered";
    edits.stamps.page_numbers->position = c.numbers;
    edits.stamps.bates = BatesNumbers{};
    edits.stamps.bates->prefix = "KQ";
    edits.stamps.bates->digits = 4;
    edits.stamps.bates->position = c.bates;
    if (!c.header_footer.empty()) {
      edits.stamps.header_footer = HeaderFooter{};
      // Slots past the end of the case's list are set to empty text, so the words found come from
      // the case alone.
      for (std::size_t k = 0; k < edits.stamps.header_footer->texts.size(); ++k)
        edits.stamps.header_footer->texts[k] = k < c.header_footer.size() ? c.header_footer[k] : "";
    }
    const auto saved = save_stamped(1, edits);
    // Box of the line nearer the edge. At the top the next line must start at or below the
    // previous yMax; at the foot its lower edge must be at least as high as the previous line's
    // upper edge. Either way the two boxes can't overlap.
    std::vector<double> before;
    for (const std::string& word : c.from_the_edge) {
      const auto box = word_box(saved, 1, word);
      ASSERT_EQ(box.size(), 4u) << word;
      const double edge = c.top ? box[1] : 792 - box[3];  // from the page's edge to the line
      if (before.empty()) {
        EXPECT_NEAR(edge, 28, 3) << word;
      } else {
        // Further in than the line before, and clear of it.
        EXPECT_GE(c.top ? box[1] : 792 - box[3], c.top ? before[3] : 792 - before[1]) << word;
      }
      before = box;
    }
    const auto bates = word_box(saved, 1, "KQ0001");
    ASSERT_EQ(bates.size(), 4u);
    // With places of their own, neither part pushes the other inward, so the Bates line is back at
    // the margin.
    if (c.numbers != c.bates) EXPECT_NEAR(792 - bates[3], 28, 3);
  }
}

TEST(StampPages, bates_padding_and_wrapping) {
  struct Case {
    std::uint64_t digits;
    std::uint32_t start;
    std::uint64_t index;
    const char* bytes;  // the line in WinAnsi hex
  };
  // The number is start plus index in 32 bits, then padded with zeros to the wanted digits. The
  // wrapped 0 still gets its padding, "000", and a number longer than the padding is printed
  // whole, not cut.
  for (const auto& c : std::vector<Case>{
           {2, 123, 0, "<4142432D313233>"},                  // ABC-123: longer than digits
           {0, 7, 0, "<4142432D37>"},                        // 0 counts as 1
           {3, 4294967295u, 1, "<4142432D303030>"},          // the counter wraps to 0
           {10, 1, 1, "<4142432D30303030303030303032>"},
       }) {
    DocumentEdits edits;
    edits.stamps.bates = BatesNumbers{"ABC-", c.digits, c.start, StampPosition::BottomRight};
    EXPECT_NE(over_of(edits, c.index, 3).find(c.bytes), std::string::npos) << c.bytes;
  }
}

TEST(StampPages, watermark_words_and_picture) {
  DocumentEdits edits;
  edits.stamps.watermark = Watermark{};
  content::PageContent content;
  stamp_pages(edits, content, a4, 0, 1);
  // Opacity is kept in whole hundredths, and the same figure forms the name of the graphics state:
  // 18 gives KqGS18, and 0.6 further down gives KqGS60.
  EXPECT_EQ(content.opacities, std::set<std::uint8_t>{18});
  // Searching backwards from position 0 can match at the very start alone, so this is a test for a
  // prefix.
  EXPECT_EQ(content.over.rfind("q\n/KqGS18 gs\n0.75 0.1 0.1 rg\nBT /KqF1 72 Tf ", 0), 0u)
      << content.over;
  // The closing Q pairs with the opening q, which keeps the watermark's colour and opacity from
  // reaching whatever is drawn next.
  EXPECT_EQ(content.over.substr(content.over.size() - 2), "Q\n");

  // Landscape: the diagonal is flatter than 45 degrees, so the turn's cosine wins.
  const std::string wide = over_of(edits, 0, 1, {0, 0, 842, 595, 0});
  std::smatch tm;
  ASSERT_TRUE(std::regex_search(wide, tm, std::regex("Tf ([-0-9.]+) ([-0-9.]+) ")));
  ASSERT_GE(tm.size(), 3u);
  // For 842 × 595 the diagonal is about 1031 long, giving a cosine near 0.82 and a sine near 0.58.
  EXPECT_GT(std::stod(tm[1]), std::stod(tm[2]));

  // Blank words must leave no trace at all, neither drawing operators nor an opacity that the page
  // would have to declare.
  edits.stamps.watermark->text = "   ";
  content = {};
  stamp_pages(edits, content, a4, 0, 1);
  EXPECT_EQ(content.over, "");
  EXPECT_TRUE(content.opacities.empty());

  edits.stamps.watermark->opacity = 0.6f;
  // The picture is drawn even though the words are still blank. The expected matrices follow from
  // its 1000 × 500 size, and no image data is supplied.
  edits.stamps.watermark->picture = ImageData{nullptr, true, 1000, 500};
  struct Case {
    PageGeometry geometry;
    const char* matrix;
  };
  // The picture takes half the width as seen and keeps its 2 to 1 shape: 595 / 2 = 297.5 by
  // 148.75, centred at (595 - 297.5) / 2 = 148.75 and (842 - 148.75) / 2 = 346.625. Turned by 180
  // it is drawn from the opposite corner, 148.75 + 297.5 = 446.25 and 346.625 + 148.75 = 495.375.
  // The page turned by 90 is also 595 wide as seen, so the picture keeps the same size there.
  for (const auto& c : std::vector<Case>{
           {a4, "297.5 0 0 148.75 148.75 346.62 cm"},
           {{0, 0, 842, 595, 90}, "0 297.5 -148.75 0 495.38 148.75 cm"},
           {{0, 0, 595, 842, 180}, "-297.5 0 0 -148.75 446.25 495.38 cm"},
       }) {
    content = {};
    stamp_pages(edits, content, c.geometry, 0, 1);
    EXPECT_EQ(content.over, std::string("q\n/KqGS60 gs\n") + c.matrix + " /KqWm Do\nQ\n");
    ASSERT_EQ(content.pictures.size(), 1u);
    EXPECT_EQ(content.pictures[0].name, "KqWm");
    EXPECT_EQ(content.opacities, std::set<std::uint8_t>{60});
  }
}

TEST(StampPages, background_and_header_follow_their_scope) {
  struct Case {
    PageScope scope;
    const char* pages;
    bool skip_first;
    std::vector<bool> stamped;
  };
  // A range that runs backwards, "2 to 1", selects no page. Pages are named from 1 while the
  // loop's index starts at 0, so "2, 4" means indexes 1 and 3.
  for (const auto& c : std::vector<Case>{
           {PageScope::EveryPage, "", true, {false, true, true, true}},
           {PageScope::ThesePages, "2 to 1", false, {false, false, false, false}},
           {PageScope::ThesePages, "2, 4", false, {false, true, false, true}},
           {PageScope::OddPages, "", false, {true, false, true, false}},
       }) {
    DocumentEdits edits;
    edits.stamps.background = PageBackground{c.pages, {1, 0.98f, 0.9f}, c.skip_first, c.scope};
    edits.stamps.header_footer = HeaderFooter{};
    edits.stamps.header_footer->scope = c.scope;
    edits.stamps.header_footer->pages = c.pages;
    edits.stamps.header_footer->skip_first = c.skip_first;
    for (std::uint64_t i = 0; i < 4; ++i) {
      content::PageContent content;
      stamp_pages(edits, content, {5, 6, 100, 200, 90}, i, 4);
      // The rectangle is the unturned page box with its own origin, so the rotation of 90 given
      // here leaves it unchanged.
      EXPECT_EQ(content.under, c.stamped[i] ? "q 1 0.98 0.9 rg 5 6 100 200 re f Q\n" : "")
          << c.pages << " page " << i;
      // Works because a HeaderFooter left at its defaults has something to draw; the header shares
      // the background's scope and must appear on the same pages.
      EXPECT_EQ(content.over.empty(), !c.stamped[i]) << c.pages << " page " << i;
    }
  }
}

TEST(StampPages, awkward_file_names_and_dates_save_cleanly) {
  DocumentEdits edits;
  edits.stamps.header_footer = HeaderFooter{};
  // Brackets and backslashes delimit and escape strings in PDF syntax, so left as they are they
  // could end the string early. The name itself holds one backslash.
  edits.stamps.header_footer->file = "Brief (final) \\ v2)";
  edits.stamps.header_footer->date = "05/03/2026";
  edits.stamps.header_footer->texts = {"{file} \u2013 {date}", "", "", "", "", ""};
  const auto saved = save_stamped(2, edits);
  const auto check = testing::qpdf_check(saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  // Reading page 2 shows that the text, including the en dash, survives encoding and that the
  // header isn't confined to the first page.
  EXPECT_NE(testing::pdftotext(saved, 2, 2).find("Brief (final) \\ v2) \u2013 05/03/2026"),
            std::string::npos);
}

}  // namespace
}  // namespace pdfedit
