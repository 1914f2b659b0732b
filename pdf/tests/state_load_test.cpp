/*
 * Checks how PDF bytes become an open document and what the document keeps when later input is
 * refused. The first group calls load_document directly and compares page counts, sizes, keys,
 * geometry and labels with pdfinfo or with worked values. A second group counts input reads
 * through a stop callback, so that refusing a broken file stays cheap. The StateOpen tests go
 * through the app instead: open_file comes first, take_opened_file puts the outcome into the App,
 * and record_opened_recent may follow on later frames. Nearly every input is built in memory;
 * corpus files and an optional slow file add real ones.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "base/stop.hpp"
#include "base/testing/temp_dir.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/page_insertion.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/home_test_support.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdf::state {
namespace {

using pdfedit::testing::TestPage;

// Changes the first page's dictionary of a built PDF.
base::Bytes with_first_page(base::Bytes bytes, const std::string& key, const std::string& value) {
  // The value is written on the page dictionary itself, so it wins over anything the page would
  // inherit from its tree. Parsing and rewriting the whole file keeps the cross-reference table in
  // step with the change.
  auto pdf = pdfedit::testing::parse_test_pdf(bytes);
  QPDFPageDocumentHelper pages(*pdf);
  QPDFObjectHandle page = pages.getAllPages().at(0).getObjectHandle();
  page.replaceKey(key, QPDFObjectHandle::parse(value));
  return pdfedit::testing::write_test_pdf(*pdf);
}

// Width and height in points, after cropping and turning, so they compare directly with a loaded
// source page.
struct ShownSize {
  double width = 0, height = 0;
};

// Page sizes as pdfinfo sees them: the media box cut by the crop box, turned by /Rotate.
std::vector<ShownSize> pdfinfo_sizes(const base::Bytes& bytes, int pages) {
  // The -box option with a page range makes pdfinfo print the boxes and rotation of each page on
  // lines of their own, such as "Page 1 MediaBox: 0.00 0.00 612.00 792.00".
  auto run = pdfedit::testing::pdfinfo(bytes, {"-f", "1", "-l", std::to_string(pages), "-box"});
  // Keyed by page number from one, as pdfinfo prints it. A page with no line reads as zeros, which
  // gives it a zero size and fails the comparison rather than crashing.
  std::map<int, std::array<double, 4>> media, crop;
  std::map<int, int> rot;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string word, what;
    int page = 0;
    // Document-wide lines such as "Pages: 3" fail here, since their first word is not exactly
    // "Page" or no page number follows it. Other lines about a page pass but match neither branch
    // below.
    if (!(in >> word >> page >> what) || word != "Page") continue;
    if (what == "rot:") {
      in >> rot[page];
    } else if (what == "MediaBox:" || what == "CropBox:") {
      // The lookup creates the page's entry, and the reference lets both kinds of box share the
      // one read that follows.
      auto& box = what == "MediaBox:" ? media[page] : crop[page];
      in >> box[0] >> box[1] >> box[2] >> box[3];
    }
  }
  std::vector<ShownSize> sizes;
  for (int p = 1; p <= pages; ++p) {
    // The overlap of the two boxes: the smaller right edge less the larger left edge. A media box
    // [0 0 612 792] with a crop box [100 50 400 650] gives 400 - 100 = 300 wide and 650 - 50 = 600
    // high.
    double w = std::min(media[p][2], crop[p][2]) - std::max(media[p][0], crop[p][0]);
    double h = std::min(media[p][3], crop[p][3]) - std::max(media[p][1], crop[p][1]);
    // 90 and 270 leave a remainder and swap the sides; 0 and 180 do not. A negative quarter turn
    // also leaves a nonzero remainder, so it swaps too.
    if (rot[p] % 180 != 0) std::swap(w, h);
    sizes.push_back({w, h});
  }
  return sizes;
}

// Two kinds of corpus file are picked out by name and must be refused with their exact sentence.
// The rest must load and agree with pdfinfo on page count and shown sizes, and must start
// unmodified with nothing to undo.
TEST(StateLoad, EveryCorpusFileLoadsAsTheCheckersSeeIt) {
  for (const auto& path : pdfedit::testing::corpus_pdfs()) {
    SCOPED_TRACE(path.filename().string());
    base::Bytes bytes = pdfedit::testing::read_bytes(path);
    auto loaded = load_document(bytes, path, path.filename().string());
    auto info = pdfedit::testing::pdfinfo(bytes);
    if (path.filename().string().find("password") != std::string::npos) {
      ASSERT_FALSE(loaded.ok());
      EXPECT_EQ(loaded.error(), "This is not a PDF, or it is damaged or password protected.");
      continue;
    }
    if (path.filename().string().find("unreadablemetadata") != std::string::npos) {
      // Its /Pages is a missing object: poppler finds pages by scanning, but MuPDF (which
      // renders) and qpdf (which saves) both see no page tree, so there is nothing to show.
      ASSERT_FALSE(loaded.ok());
      EXPECT_EQ(loaded.error(), "This PDF has no pages.");
      continue;
    }
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    const Document& document = *loaded;
    int pages = std::stoi(pdfedit::testing::pdfinfo_field(info.output, "Pages"));
    ASSERT_EQ(document.source_pages.size(), static_cast<std::size_t>(pages));
    ASSERT_EQ(document.pages.size(), static_cast<std::size_t>(pages));
    // Keys run from 1 to the page count, so the next free key is one more: a 3-page file leaves 4.
    EXPECT_EQ(document.next_page_key, static_cast<std::uint64_t>(pages) + 1);
    std::vector<ShownSize> sizes = pdfinfo_sizes(bytes, pages);
    for (int p = 0; p < pages; ++p) {
      // pdfinfo prints boxes with two decimals, so an exact comparison would fail on sizes with
      // finer fractions.
      EXPECT_NEAR(document.source_pages[p].width, sizes[p].width, 0.01) << "page " << p + 1;
      EXPECT_NEAR(document.source_pages[p].height, sizes[p].height, 0.01) << "page " << p + 1;
    }
    EXPECT_FALSE(is_modified(document));
    EXPECT_TRUE(document.undo.empty());
    EXPECT_EQ(document.path, path);
  }
}

// Marks refer to pages by key, not by position, so the starting keys and the next free key are
// pinned here. Key 4 must still be unused after loading three pages, or an added page could share
// a key with an existing one.
TEST(StateLoad, GivesPageKeysFromOne) {
  auto loaded = load_document(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3)),
                              std::nullopt, "three.pdf");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  std::vector<std::uint64_t> keys;
  for (const auto& entry : loaded->pages) keys.push_back(entry.page_key);
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(loaded->next_page_key, 4u);
  EXPECT_EQ(loaded->last_mark_id, 0u);
  EXPECT_EQ(loaded->name, "three.pdf");
  EXPECT_FALSE(loaded->path);
}

// Both refusals matter: text without a PDF header, and no bytes at all, which must come back as an
// error too.
TEST(StateLoad, RefusesWhatIsNotAPdf) {
  auto loaded = load_document(base::Bytes{'h', 'e', 'l', 'l', 'o'}, std::nullopt, "x");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "This is not a PDF, or it is damaged or password protected.");
  EXPECT_FALSE(load_document(base::Bytes{}, std::nullopt, "x").ok());
}

// Many pages, with the cross-reference table and the trailer cut off and the catalog saying it
// is something else: MuPDF's repair finds no page tree, and qpdf could rebuild the table only
// by reading the whole file, line by line, to find no trailer.
base::Bytes unreadable_large_pdf() {
  std::string text(
      base::as_text(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1500))));
  // Keeps the line break before the last "xref" and drops the rest, trailer included. If nothing
  // is found, npos + 1 wraps to 0 and the text becomes empty, so the catalog search below fails
  // and the function returns no bytes.
  text.resize(text.rfind("\nxref") + 1);
  const std::size_t catalog = text.find("/Type /Catalog");
  if (catalog == std::string::npos) return {};
  // Both strings are 14 characters long, so no later object moves. The damage is then in what the
  // catalog says and not in where things lie.
  text.replace(catalog, 14, "/Type /Catalox");
  return base::Bytes(text.begin(), text.end());
}

// Each read qpdf's or MuPDF's input makes asks whether to stop: the count is the reading done.
long reads_while(const std::function<void()>& work) {
  // Declared before the scope, whose callback holds a reference to it, so the counter outlives the
  // callback.
  long asked = 0;
  const base::StopScope counting([&asked] {
    ++asked;
    // False means carry on: the callback counts without ever interrupting the work.
    return false;
  });
  work();
  return asked;
}

// The reads of one MuPDF parse of `bytes`, its repair included.
long mupdf_reads(const base::SharedBytes& bytes) {
  // The work is a lambda returning void because ASSERT_TRUE leaves the function it stands in; a
  // failure ends this measurement, not the calling test.
  return reads_while([&] {
    auto context = pdfedit::mupdf::Context::create();
    ASSERT_TRUE(context);
    auto opened = pdfedit::mupdf::Document::open(*context, bytes);
    // The count serves as a baseline for files MuPDF cannot show. A file that did show pages would
    // make it the wrong measure, so that fails the test.
    EXPECT_FALSE(opened && opened->page_count() > 0) << "MuPDF shows the file";
  });
}

// Both ways of loading must refuse the file with the right sentence and without paying for a
// rebuild. The cost is measured in reads rather than in time, so a slow machine does not change
// the result.
TEST(StateLoad, AFileMupdfCannotShowIsRefusedWithoutQpdfRebuildingIt) {
  struct Case {
    std::string name;
    base::Bytes bytes;
    const char* refusal;
  };
  // The built case must stay first, because the check before the loop takes it with front().
  std::vector<Case> cases{{"built", unreadable_large_pdf(), "This PDF has no pages."}};
  const std::filesystem::path slow =
      pdfedit::testing::source_dir() / ".." / "shared" / "slow" / "qpdf-fuzz-69977d.pdf";
  // This input is optional: without it the test still runs on the built file alone.
  if (std::filesystem::exists(slow)) {
    cases.push_back({"qpdf's fuzz input", pdfedit::testing::read_bytes(slow),
                     "This is not a PDF, or it is damaged or password protected."});
  }
  // The built file is one qpdf would rebuild, a read for every line.
  const base::SharedBytes built = base::share(base::Bytes(cases.front().bytes));
  // Shows that the limit below means something: parsing this file with qpdf alone takes more than
  // 2000 reads. If it became cheap, the later check could pass even with a rebuild.
  ASSERT_GT(reads_while([&] { EXPECT_FALSE(pdfedit::qpdf::parse_pdf(built)); }), 2000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The builder returns no bytes when it cannot find what it wants to damage. Empty input would
    // be refused cheaply and prove nothing.
    ASSERT_FALSE(c.bytes.empty());
    const base::SharedBytes given = base::share(base::Bytes(c.bytes));
    for (bool shown_first : {true, false}) {
      std::optional<std::string> refusal;
      const long reads = reads_while([&] {
        // The refusal is copied out of the result, which lives only inside this lambda. It stays
        // unset if loading succeeds, and the assertion after the call catches that.
        if (shown_first) {
          auto shown = load_document_shown_first(given, std::nullopt, "x");
          if (!shown) refusal = shown.error();
        } else {
          auto loaded = load_document(given, std::nullopt, "x");
          if (!loaded) refusal = loaded.error();
        }
      });
      ASSERT_TRUE(refusal);
      EXPECT_EQ(*refusal, c.refusal);
      // One MuPDF parse with its repair, and qpdf looks only for the header and the end; a
      // rebuild reads every line, thousands of reads.
      EXPECT_LT(reads, mupdf_reads(given) + 1000);
    }
  }
}

// Inserting pages has its own refusal sentence and the same limit on reads. The document that was
// to receive the pages must keep its bytes and its two source pages.
TEST(StateLoad, PagesOfAFileMupdfCannotShowAreRefusedWithoutQpdfRebuildingIt) {
  auto loaded = load_document(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2)),
                              std::nullopt, "Brief.pdf");
  ASSERT_TRUE(loaded) << loaded.error();
  // Taken before the attempt, so that the check at the end can tell whether the document's bytes
  // were exchanged.
  const base::SharedBytes before = loaded->bytes;
  const base::SharedBytes other = base::share(unreadable_large_pdf());
  std::optional<std::string> refusal;
  const long reads = reads_while([&] {
    auto inserted = insert_pages_from_pdf(*loaded, other);
    if (!inserted) refusal = inserted.error();
  });
  ASSERT_TRUE(refusal);
  EXPECT_EQ(*refusal, "That file is not a PDF, or it is damaged.");
  EXPECT_LT(reads, mupdf_reads(other) + 1000);
  EXPECT_EQ(loaded->bytes, before);
  EXPECT_EQ(loaded->source_pages.size(), 2u);
}

// One page dictionary entry to set, and the size and matrix expected from it. The six numbers are
// in PDF order, a b c d e f, and lead from page space, where y grows upwards, to the shown page,
// where y grows downwards from the top-left corner.
struct GeometryCase {
  const char* name;
  std::string key;
  std::string value;
  float width, height;
  std::array<double, 6> transform;
};

TEST(StateLoad, PageGeometryFollowsBoxesAndRotation) {
  // In the case with the crop box inside, [100 50 400 650] shows 300 by 600, and its top-left
  // corner (100, 650) lands on (100 - 100, 650 - 650) = (0, 0). With a crop box beyond the media
  // box, the overlap [0 0 300 792] counts. At 90 degrees x and y change places, so the far corner
  // (612, 792) lands on (792, 612).
  const GeometryCase cases[] = {
      {"upright", "/Rotate", "0", 612, 792, {1, 0, 0, -1, 0, 792}},
      {"rotate 90", "/Rotate", "90", 792, 612, {0, 1, 1, 0, 0, 0}},
      {"rotate 180", "/Rotate", "180", 612, 792, {-1, 0, 0, 1, 612, 0}},
      {"rotate 270", "/Rotate", "270", 792, 612, {0, -1, -1, 0, 792, 612}},
      {"rotate -90 reads as 270", "/Rotate", "-90", 792, 612, {0, -1, -1, 0, 792, 612}},
      {"rotate 450 reads as 90", "/Rotate", "450", 792, 612, {0, 1, 1, 0, 0, 0}},
      {"zero-width media box is A4",
       "/MediaBox",
       "[0 0 0 792]",
       595.2756f,
       841.8898f,
       {1, 0, 0, -1, 0, 841.8898}},
      {"crop box inside the media box",
       "/CropBox",
       "[100 50 400 650]",
       300,
       600,
       {1, 0, 0, -1, -100, 650}},
      {"crop box beyond the media box",
       "/CropBox",
       "[-50 -50 300 2000]",
       300,
       792,
       {1, 0, 0, -1, 0, 792}},
      {"tiny box is at least a point", "/MediaBox", "[0 0 0.5 792]", 1, 792, {1, 0, 0, -1, 0, 792}},
  };
  // Built once and copied for each case, so a case differs from the plain 612 by 792 page in a
  // single key.
  base::Bytes plain = pdfedit::testing::build_pdf({TestPage{}});
  for (const GeometryCase& c : cases) {
    auto loaded = load_document(with_first_page(plain, c.key, c.value), std::nullopt, "g");
    ASSERT_TRUE(loaded.ok()) << c.name << ": " << loaded.error();
    PageGeometry g = page_geometry(*loaded, 0);
    EXPECT_NEAR(g.width, c.width, 1e-3) << c.name;
    EXPECT_NEAR(g.height, c.height, 1e-3) << c.name;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g.transform[i], c.transform[i], 1e-3) << c.name << i;
  }
}

// Maps a page point to the shown page: x' = a*x + c*y + e and y' = b*x + d*y + f. For an upright
// page 792 high, the matrix {1, 0, 0, -1, 0, 792} takes (0, 0) to (0, 792), the bottom-left
// corner.
std::array<double, 2> apply(const PageGeometry& g, double x, double y) {
  const auto& t = g.transform;
  return {t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]};
}

// The turn stored with a page and the turn of the whole view are added, counted in quarter turns.
// The document is put together by hand with a blank page 200 by 100, so no file takes part.
TEST(StateLoad, QuarterTurnsAndViewTurnsAddUp) {
  Document document;
  document.pages = {pdfedit::PageEntry{pdfedit::Blank{200, 100}, 1, 1}};
  // The page's bottom-left corner is shown at the top-left once turned a quarter clockwise.
  PageGeometry one = page_geometry(document, 0);
  EXPECT_EQ(one.width, 100);
  EXPECT_EQ(one.height, 200);
  EXPECT_EQ(apply(one, 0, 0), (std::array<double, 2>{0, 0}));
  // Bottom-right goes to bottom-left: the turned page is 100 wide and 200 high, so y = 200 is its
  // lower edge.
  EXPECT_EQ(apply(one, 200, 0), (std::array<double, 2>{0, 200}));
  EXPECT_EQ(apply(one, 0, 100), (std::array<double, 2>{100, 0}));

  document.view_turns = 3;  // 1 + 3 turns is upright again
  PageGeometry upright = page_geometry(document, 0);
  EXPECT_EQ(upright.width, 200);
  // Upright again, the origin is back at the bottom-left, 100 points below the top.
  EXPECT_EQ(apply(upright, 0, 0), (std::array<double, 2>{0, 100}));
}

// Two replacements are refused and must leave the document untouched. Two are then accepted, after
// which the original must still be the file as first opened.
TEST(StateLoad, ReplacingBytesKeepsTheFirstOriginal) {
  auto bytes = pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2));
  auto loaded = load_document(bytes, std::nullopt, "two.pdf");
  ASSERT_TRUE(loaded.ok());
  Document& document = *loaded;
  base::SharedBytes original = document.bytes;
  // Puts something into what is kept per page, so that the checks at the end can see it cleared.
  // Results of the old bytes would be wrong for the new ones.
  document.page_fields[1] = {};
  document.failed_pages = {2};
  document.page_texts[0] = {};

  // Three pages against two: the file itself is readable, but it would no longer match the
  // document's page entries.
  auto three = replace_document_bytes(
      document, pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3)));
  ASSERT_FALSE(three.ok());
  EXPECT_EQ(three.error(), "Corvel sent back a file with a different number of pages.");
  EXPECT_EQ(document.bytes, original);
  EXPECT_FALSE(is_modified(document));

  auto junk = replace_document_bytes(document, base::Bytes{'x'});
  ASSERT_FALSE(junk.ok());
  EXPECT_EQ(junk.error(), "Corvel sent back a file this app could not read.");

  TestPage wide_page;
  wide_page.width = 800;
  wide_page.height = 600;
  std::vector<TestPage> wide(2, wide_page);
  // Done twice on purpose. The second time the current bytes are already a replacement, and
  // storing those as the original would lose the file as it was opened.
  ASSERT_TRUE(replace_document_bytes(document, pdfedit::testing::build_pdf(wide)).ok());
  ASSERT_TRUE(replace_document_bytes(document, pdfedit::testing::build_pdf(wide)).ok());
  EXPECT_EQ(document.replaced_bytes, original);
  EXPECT_NE(document.bytes, original);
  ASSERT_GE(document.source_pages.size(), 1u);
  EXPECT_EQ(document.source_pages[0].width, 800);
  EXPECT_TRUE(document.page_fields.empty());
  EXPECT_TRUE(document.failed_pages.empty());
  EXPECT_TRUE(document.page_texts.empty());
  EXPECT_TRUE(is_modified(document));
}

// Labels belong to positions in the current order, not to the pages themselves. A file without
// labels gives no texts, and so does an edit that removes them.
TEST(StateLoad, LabelsFollowThePageOrder) {
  auto loaded = load_document(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3)),
                              std::nullopt, "three.pdf");
  ASSERT_TRUE(loaded.ok());
  Document& document = *loaded;
  EXPECT_FALSE(page_label_texts(document));
  ASSERT_TRUE(document.file_page_labels);  // read once and kept

  document.edits.page_labels = {{"", 0, 1, pdfedit::PageLabelStyle::LowerRoman}};
  ASSERT_GE(document.pages.size(), 2u);
  // The first two pages change places, yet the labels still read i, ii, iii from the front.
  std::swap(document.pages[0], document.pages[1]);
  EXPECT_EQ(page_label_texts(document), (std::vector<std::string>{"i", "ii", "iii"}));
  // Sets the edit to an empty list, which is different from having no edit: it says the document
  // has no labels now.
  document.edits.page_labels.emplace();
  EXPECT_FALSE(page_label_texts(document));
}

// The second request must return the very same object, hence the comparison of addresses. An index
// beyond the last page gives empty text and no failure.
TEST(StateLoad, PageTextIsKeptPerPage) {
  auto loaded = load_document(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1)),
                              std::nullopt, "one.pdf");
  ASSERT_TRUE(loaded.ok());
  const auto& first = page_text(*loaded, 0);
  EXPECT_EQ(&page_text(*loaded, 0), &first);
  EXPECT_TRUE(page_text(*loaded, 7).empty());
}

class StateOpen : public ::testing::Test {
 protected:
  // Must stay above folder_, which is initialised from it; members are built in the order they are
  // declared.
  base::testing::TempDir dir_{"corvel-open"};
  std::filesystem::path folder_ = dir_.path();
  std::filesystem::path write(const std::string& name, const base::Bytes& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a caller can open the file.
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return folder_ / name;
  }
};

// Fills the app with leftovers of an earlier document and expects opening to clear them. Mark ids
// and page keys start again with a new document, so an old selection or drag could otherwise act
// on the wrong mark.
TEST_F(StateOpen, OpensAPdfAndResetsTheView) {
  App app;
  app.frame.notice = "old";
  app.ribbon.status_text = "Saved";
  app.per_document.selected_mark = 4;
  // Gestures under way on the old document's marks and pages, which the new one may reuse.
  app.per_document.drag = PageDrag{.moving = true, .mark = 4, .page = 1};
  app.per_document.polygon_corners = PolygonDraft{.points = {{10, 10}}, .page = 1};
  app.per_document.font_search[4] = "Gar";
  // An empty list still counts as loaded; opening must drop it so that Home reads the recent files
  // afresh.
  app.home.recents.emplace();
  open_file(app,
            write("Brief.pdf", pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2))));
  take_opened_file(app, true);
  ASSERT_TRUE(app.document);
  EXPECT_EQ(app.document->name, "Brief.pdf");
  EXPECT_FALSE(app.frame.notice);
  EXPECT_TRUE(app.ribbon.status_text.empty());
  EXPECT_FALSE(app.per_document.selected_mark);
  EXPECT_FALSE(app.per_document.drag);
  EXPECT_FALSE(app.per_document.polygon_corners);
  EXPECT_TRUE(app.per_document.font_search.empty());
  EXPECT_FALSE(app.home.recents);
}

// The record is written to disk, which waits on a busy disk: not in the frame that first shows
// the document, and never lost when the window closes before the frame after it.
TEST_F(StateOpen, TheOpenedFileIsRecordedOnceAFrameShowedIt) {
  home_testing::ConfigFolder config;
  view_testing::FakeShell shell;
  App app;
  const base::Bytes pdf = pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1));
  const std::filesystem::path brief = write("Brief.pdf", pdf);
  open_file(app, brief);
  take_opened_file(app, true);
  // The first call after opening writes nothing and the second writes the entry, so the order of
  // these two calls and the checks between them is the point of the test.
  record_opened_recent(app, shell);  // the frame that shows it
  EXPECT_TRUE(shell::load_recents().empty());
  record_opened_recent(app, shell);
  ASSERT_EQ(shell::load_recents().size(), 1u);
  // The recorded path is the canonical one, which can differ from the path given when the
  // temporary folder is reached through a symbolic link.
  EXPECT_EQ(shell::load_recents().front().path, std::filesystem::canonical(brief));

  // Another open before that frame, then the window closes: both are kept, newest first.
  const std::filesystem::path lease = write("Lease.pdf", pdf);
  const std::filesystem::path will = write("Will.pdf", pdf);
  // Both files are opened with no recording in between, so the second must join the first in
  // waiting and not take its place.
  for (const auto& path : {lease, will}) {
    open_file(app, path);
    take_opened_file(app, true);
  }
  // Needs no shell and no further frame, which suits a window that is closing. Lease and Will join
  // the earlier Brief, making three.
  record_opened_recent_now(app);
  const std::vector<shell::RecentEntry> kept = shell::load_recents();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].path, std::filesystem::canonical(will));
  EXPECT_EQ(kept[1].path, std::filesystem::canonical(lease));
  EXPECT_FALSE(app.home.recents) << "Home reads the record again";
}

TEST_F(StateOpen, OpeningAFileRemovesThePartialCopiesOurKilledSavesLeftInItsFolder) {
  const std::filesystem::path left_over = folder_ / ".corvel-K1lled00.saving";
  const std::filesystem::path starting = folder_ / ".corvel-Runn1ng0.saving";
  write(left_over.filename(), base::Bytes{'%', 'P', 'D', 'F'});
  write(starting.filename(), base::Bytes{'%', 'P', 'D', 'F'});
  // Both names follow the same pattern, so age alone tells them apart: one is set back an hour and
  // the other keeps the time it was just written. Working from the file's own time avoids
  // converting between clocks.
  const auto an_hour_ago = std::filesystem::last_write_time(left_over) - std::chrono::hours(1);
  std::filesystem::last_write_time(left_over, an_hour_ago);
  App app;
  open_file(app, write("a.pdf", pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1))));
  take_opened_file(app, true);
  ASSERT_TRUE(app.document);
  EXPECT_FALSE(std::filesystem::exists(left_over));
  EXPECT_TRUE(std::filesystem::exists(starting)) << "just made: its save may be running";
}

// Tries two kinds of failure on top of an open document: a file that is no PDF and a path that
// does not exist. Each must give a notice naming the file and leave a.pdf open.
TEST_F(StateOpen, AFailureKeepsTheOpenDocument) {
  App app;
  open_file(app, write("a.pdf", pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1))));
  take_opened_file(app, true);
  ASSERT_TRUE(app.document);
  open_file(app, write("notes.pdf", base::Bytes{'n', 'o'}));
  take_opened_file(app, true);
  EXPECT_EQ(app.frame.notice,
            "notes.pdf could not be opened. This is not a PDF, or it is damaged or password "
            "protected.");
  EXPECT_EQ(app.document->name, "a.pdf");

  open_file(app, folder_ / "missing.pdf");
  take_opened_file(app, true);
  ASSERT_TRUE(app.frame.notice);
  // Searching backwards from position 0 tests for a prefix. The reason after it is left open, as
  // its wording is not what matters here.
  EXPECT_EQ(app.frame.notice->rfind("missing.pdf could not be opened. ", 0), 0u)
      << *app.frame.notice;
  EXPECT_EQ(app.document->name, "a.pdf");
}

// The extension is in capitals, so the check for office files must ignore case. A fresh App has no
// sign-in, and the open document must survive the refusal.
TEST_F(StateOpen, OfficeFilesAreRefusedUnreadWithoutASignIn) {
  App app;
  open_file(app, write("a.pdf", pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1))));
  take_opened_file(app, true);
  ASSERT_TRUE(app.document);
  // The file does not exist: reading it would give another sentence.
  open_file(app, folder_ / "Letter.DOCX");
  take_opened_file(app, true);
  EXPECT_EQ(app.frame.notice,
            "Sign in to Corvel on Home to open Letter.DOCX. Corvel makes it into a PDF.");
  EXPECT_EQ(app.document->name, "a.pdf");
}

}  // namespace
}  // namespace pdf::state

namespace pdf::state {
namespace {

// Items give pages as indexes from zero, while marks hold page keys from one. Pages past the end
// are moved to the last page, and an item without a usable position is left out.
TEST(StateLoad, OwnItemsBecomeMarksInOrder) {
  auto loaded = load_document(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3)),
                              std::nullopt, "three.pdf");
  ASSERT_TRUE(loaded.ok());
  Document& document = *loaded;
  // With three pages, index 0 becomes key 1 and index 9 becomes key 3. The NaN position of the
  // third item cannot be placed, so it is dropped.
  std::vector<pdfedit::EditableItem> items = {
      {0, 10, 20, pdfedit::Comment{"first", "Ann", std::nullopt, {}}},
      {9, 30, 40, pdfedit::Comment{"past the end", std::nullopt, std::nullopt, {}}},
      {1, std::nanf(""), 0, pdfedit::Comment{"nowhere", std::nullopt, std::nullopt, {}}},
  };
  std::vector<pdfedit::EditableLink> links = {
      {1, 5, 6, 70, 12, std::nullopt, 7, 500.0f},
  };
  add_editable_items(document, std::move(items), links);
  // Two comments and one link remain. The dropped item uses up no id, so the link, added after the
  // items, gets id 3.
  ASSERT_EQ(document.marks.size(), 3u);
  EXPECT_EQ(document.last_mark_id, 3u);
  EXPECT_EQ(document.marks[0].id, 1u);
  EXPECT_EQ(document.marks[0].page, 1u);
  EXPECT_EQ(document.marks[1].page, 3u);  // the last page
  const pdfedit::Mark& link = document.marks[2];
  EXPECT_EQ(link.id, 3u);
  EXPECT_EQ(link.page, 2u);
  // The link's target index 7 is also past the end and becomes key 3, the last page. Its size and
  // its 500 stay as given.
  EXPECT_EQ(link.kind, (pdfedit::MarkKind{pdfedit::Link{70, 12, std::nullopt, 3, 500.0f}}));
}

}  // namespace
}  // namespace pdf::state
