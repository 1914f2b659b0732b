/*
 * Checks that a PDF opened in two stages ends up the same as one read whole.
 * load_document_shown_first yields pages that can be shown at once, read_later_items then reads
 * the items from the same bytes, and take_later_reading puts marks and true page sizes into the
 * document. The one-pass load_document serves as the yardstick, over built files and a corpus. The
 * StateOpenLater tests put the second reading behind a channel, so that they decide when it
 * arrives, fails or stays away during a save.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <variant>

#include "base/testing/temp_dir.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/document_jobs.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/save_file.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/files.hpp"

namespace pdf::state {
namespace {

// A three-page file as the program saves it, with a text box and a comment on `page` (1-based),
// and its second page half as tall as the others.
base::Bytes file_with_items(std::uint64_t page, bool labelled = false) {
  std::vector<pdfedit::testing::TestPage> pages = pdfedit::testing::numbered_pages(3);
  // Before the items are read, every page is taken to be as large as page 1. A page of another
  // size makes that guess visible, and shows that the later reading corrects it.
  pages[1].height /= 2;
  Document document =
      std::move(load_document(pdfedit::testing::build_pdf(pages), std::nullopt, "x")).value();
  if (labelled) {
    // The first range starts at page index 0 in lower-case roman, the second at index 1 with
    // prefix "A-" and number 1. Three pages therefore read "i", "A-1", "A-2".
    document.edits.page_labels = std::vector<pdfedit::PageLabelRange>{
        {"", 0, 1, pdfedit::PageLabelStyle::LowerRoman}, {"A-", 1, 1}};
  }
  add_mark(document, page, 72, 300,
           pdfedit::TextBox{{pdfedit::TextRun{"Clause fourteen", false, false, false, {}, {}}},
                            12,
                            pdfedit::Helvetica{}});
  add_mark(document, page, 200, 100, pdfedit::Comment{"See the contract", "Ann", {}, {}});
  return std::move(pdfedit::save_edited_pdf(document.bytes, document.pages, document.marks,
                                            document.edits))
      .value();
}

// Gives the variant index of each mark in order, so two documents can be compared by the kinds and
// sequence of their marks, leaving ids and contents aside.
std::vector<std::size_t> kinds_of(const Document& document) {
  std::vector<std::size_t> kinds;
  for (const pdfedit::Mark& mark : document.marks) kinds.push_back(mark.kind.index());
  return kinds;
}

// The document shown first and completed with what is read later, as the open does it.
struct ShownThenRead {
  // Empty when either stage failed, so a caller can compare it directly with whether the whole
  // reading succeeded.
  std::optional<ShownFirst> shown;
  std::vector<std::uint64_t> first_pictures;  // page keys told to `first_page`
  // The answer of take_later_reading; it keeps this value when there was nothing to read later.
  bool pictures_stand = true;
};
ShownThenRead show_then_read(const base::Bytes& bytes, const std::filesystem::path& path) {
  ShownThenRead out;
  auto shown =
      load_document_shown_first(base::share(base::Bytes(bytes)), path, path.filename().string(),
                                [&](const base::SharedBytes&, std::uint64_t key,
                                    const PageGeometry&) { out.first_pictures.push_back(key); });
  if (!shown) return out;
  out.shown.emplace(std::move(shown).value());
  // Without later items the first stage has already produced the finished document, and a second
  // reading would have nothing to add.
  if (!out.shown->items_later) return out;
  auto read = read_later_items(out.shown->document.bytes);
  if (!read) {
    // A failure in the second stage drops the document from the first, because a half-read
    // document must not pass for a successful open.
    out.shown.reset();
    return out;
  }
  out.pictures_stand = take_later_reading(out.shown->document, std::move(read).value());
  return out;
}

TEST(StateLoadLater, TheItemsArriveAfterPageOneAndEndAsTheWholeReadingHasThem) {
  struct Case {
    const char* name;
    std::uint64_t items_on;
    bool first_picture_early;
  };
  // Page 1 can be drawn early only if it carries no items. With items on it, the bytes change once
  // the items are lifted out, so the callback must not be called.
  const Case cases[] = {{"items past page 1", 2, true}, {"items on page 1", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const base::Bytes bytes = file_with_items(c.items_on);
    // Read in one pass as the standard for everything the two stages produce below.
    auto whole = load_document(bytes, std::nullopt, "Brief.pdf");
    ASSERT_TRUE(whole) << whole.error();
    ASSERT_EQ(whole->marks.size(), 2u);

    std::vector<std::uint64_t> asked;
    auto shown =
        load_document_shown_first(base::share(base::Bytes(bytes)), std::nullopt, "Brief.pdf",
                                  [&](const base::SharedBytes&, std::uint64_t key,
                                      const PageGeometry&) { asked.push_back(key); });
    ASSERT_TRUE(shown) << shown.error();
    ASSERT_TRUE(shown->items_later);
    Document& document = shown->document;
    // Shown before the items: none of them, every page as large as page 1.
    EXPECT_TRUE(document.marks.empty());
    EXPECT_EQ(document.pages.size(), 3u);
    ASSERT_GE(document.source_pages.size(), 2u);
    // The second page is really half as tall, so equality here proves that its size is still a
    // guess taken from page 1.
    EXPECT_EQ(document.source_pages[1], document.source_pages[0]);
    EXPECT_EQ(asked,
              c.first_picture_early ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{});
    // Until the items are taken in, the document holds the file's bytes untouched, and the second
    // stage reads from them.
    EXPECT_EQ(*document.bytes, bytes);

    auto read = read_later_items(document.bytes);
    ASSERT_TRUE(read) << read.error();
    // The return value follows the same split as the early picture: true with the items on page 2,
    // false with them on page 1.
    EXPECT_EQ(take_later_reading(document, std::move(read).value()), c.first_picture_early);
    EXPECT_EQ(kinds_of(document), kinds_of(*whole));
    for (std::size_t i = 0; i < document.marks.size(); ++i) {
      EXPECT_EQ(document.marks[i].page, c.items_on);
      EXPECT_EQ(document.marks[i].kind, whole->marks[i].kind);
    }
    // The guessed sizes have been replaced by the real ones, so page 2 is now half as tall as page
    // 1.
    EXPECT_EQ(document.source_pages, whole->source_pages);
    EXPECT_EQ(*document.bytes, *whole->bytes);  // the file without the items, as drawn
    // The arriving marks belong to the file as saved. If they counted as edits, every opened file
    // with items would ask to be saved.
    EXPECT_FALSE(is_modified(document));
  }
}

TEST(StateLoadLater, EveryCorpusFileEndsAsTheWholeReadingLeavesIt) {
  for (const auto& path : pdfedit::testing::corpus_pdfs()) {
    SCOPED_TRACE(path.filename().string());
    const base::Bytes bytes = pdfedit::testing::read_bytes(path);
    auto whole = load_document(bytes, path, path.filename().string());
    ShownThenRead later = show_then_read(bytes, path);
    // Both ways of opening must agree on failure too, so a corpus file that cannot be read passes
    // here only if neither way reads it.
    ASSERT_EQ(whole.ok(), later.shown.has_value());
    if (!whole) continue;
    const Document& document = later.shown->document;
    EXPECT_EQ(document.source_pages, whole->source_pages);
    EXPECT_EQ(document.pages, whole->pages);
    // Keys for pages added later are drawn from this counter, so a difference here would give
    // later pages other keys depending on how the file was opened.
    EXPECT_EQ(document.next_page_key, whole->next_page_key);
    // Compares the marks in full, which is stricter than the kinds, pages and contents checked in
    // the test above.
    EXPECT_EQ(document.marks, whole->marks);
    EXPECT_EQ(*document.bytes, *whole->bytes);
    EXPECT_FALSE(is_modified(document));
    // The helper runs the second reading directly and never sets up a pending one, so nothing may
    // be left waiting.
    EXPECT_FALSE(document.items_reading);
    EXPECT_EQ(document.path, path);
    // Page 1 is asked for early only where the whole reading would have asked too.
    EXPECT_LE(later.first_pictures.size(), 1u);
  }
}

TEST(StateLoadLater, WhatMupdfCannotShowIsReadWholeAsBefore) {
  // Text that is no PDF and a file of zero bytes must both fail with the sentence given to the
  // user, rather than show an empty document.
  const base::Bytes cases[] = {base::Bytes{'h', 'e', 'l', 'l', 'o'}, base::Bytes{}};
  for (const base::Bytes& bytes : cases) {
    auto shown = load_document_shown_first(base::share(base::Bytes(bytes)), std::nullopt, "x");
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error(), "This is not a PDF, or it is damaged or password protected.");
  }
}

// A page count the file cannot back is walked before anything is laid out: a small file that
// claims millions of pages is not laid out as millions.
TEST(StateLoadLater, APageCountTheFileCannotHoldIsWalkedFirst) {
  struct Case {
    const char* count;
    std::size_t padding;  // bytes of a stream no page uses, so the file could hold the count
  };
  // Five million pages cannot fit in a file this small, so its size alone exposes the first claim.
  // In the second, 4,000,000 bytes of padding over 200,000 pages leave 20 bytes for each, so the
  // size looks less absurd and the page tree itself has to be walked.
  for (const Case c : {Case{"5000000", 0}, Case{"200000", 4'000'000}}) {
    SCOPED_TRACE(c.count);
    auto pdf = pdfedit::testing::parse_test_pdf(
        pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2)));
    // Only the count is altered; the page tree still holds its two real pages.
    pdf->getRoot().getKey("/Pages").replaceKey("/Count", QPDFObjectHandle::parse(c.count));
    if (c.padding > 0) {
      pdf->getRoot().replaceKey("/Padding", pdf->makeIndirectObject(QPDFObjectHandle::newStream(
                                                pdf.get(), std::string(c.padding, 'x'))));
    }
    auto shown = load_document_shown_first(base::share(pdfedit::testing::write_test_pdf(*pdf)),
                                           std::nullopt, "x");
    // The whole reading either walks the two real pages or refuses the lie with its sentence.
    if (!shown) {
      EXPECT_EQ(shown.error(), "This is not a PDF, or it is damaged or password protected.");
      continue;
    }
    // Walking the pages meant reading the whole file, so nothing is left for a second stage.
    EXPECT_FALSE(shown->items_later);
    EXPECT_EQ(shown->document.pages.size(), 2u);
  }
}

// One page under 32,768 annotations, a third each another program's notes, links to the page
// and squares, as the open reads it and the program saves it; qpdf and mutool read the file.
TEST(StateLoadLater, APageUnderThirtyTwoThousandAnnotationsOpensAndSavesWhole) {
  // Not a multiple of three: 32768 is 3 * 10922 + 2. The kinds take turns as note, link, square,
  // which gives 10923 notes, 10923 links and 10922 squares.
  constexpr int kAnnotations = 32768;
  const pdfedit::testing::TestPage page = pdfedit::testing::crowded_page(kAnnotations);
  const base::testing::TempDir dir{"corvel-crowded"};
  const std::filesystem::path path = dir.path() / "Crowded.pdf";
  ShownThenRead later = show_then_read(pdfedit::testing::build_pdf({page}), path);
  ASSERT_TRUE(later.shown);
  Document& document = later.shown->document;
  ASSERT_EQ(document.pages.size(), 1u);
  const auto notes = std::count_if(document.marks.begin(), document.marks.end(), [](const auto& m) {
    return std::holds_alternative<pdfedit::Comment>(m.kind);
  });
  // Rounding up gives the first kind in the rotation its extra item: (32768 + 2) / 3 is 10923 in
  // whole numbers. Only the notes are counted as Comment marks here.
  EXPECT_EQ(notes, (kAnnotations + 2) / 3);

  const std::filesystem::path saved_path = dir.path() / "Saved.pdf";
  // Saves the marks as they were read, without an edit between, so whatever differs in the saved
  // file comes from reading and writing alone.
  const auto written =
      save_into_file(saved_path, document.bytes, document.pages, document.marks, document.edits);
  ASSERT_TRUE(written.ok()) << written.error();
  const base::Bytes saved = pdfedit::testing::read_bytes(saved_path);
  const pdfedit::testing::ToolRun check = pdfedit::testing::qpdf_check(saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  // Poppler refuses a page of 32,768 annotations or more, the file given here as well.
  EXPECT_NE(pdfedit::testing::read_with(saved,
                                        {"mutool", "draw", "-q", "-F", "txt", "-o", "-", "{}", "1"})
                .find("Crowded page"),
            std::string::npos);
  EXPECT_NE(pdfedit::testing::read_with(saved, {"mutool", "info", "{}"}).find("Pages: 1"),
            std::string::npos);
  // Parsed again from the saved bytes, so the counts below describe the file itself and not the
  // marks in memory.
  auto pdf = pdfedit::testing::parse_test_pdf(saved);
  ASSERT_TRUE(pdf);
  std::map<std::string, int> by_kind;
  std::set<std::string> texts;
  QPDFObjectHandle first = pdf->getAllPages().at(0);
  for (QPDFObjectHandle annotation : first.getKey("/Annots").aitems()) {
    by_kind[annotation.getKey("/Subtype").getName()] += 1;
    if (annotation.getKey("/Contents").isString())
      texts.insert(annotation.getKey("/Contents").getUTF8Value());
  }
  // The three counts add up to 32768 again, so no annotation was lost or written twice, including
  // links and squares that were not counted as comments.
  EXPECT_EQ(by_kind, (std::map<std::string, int>{{"/Link", (kAnnotations + 1) / 3},
                                                 {"/Square", kAnnotations / 3},
                                                 {"/Text", (kAnnotations + 2) / 3}}));
  // A set keeps each text once. As many texts as notes means that every note kept its own words
  // and that the other kinds brought in no further ones.
  EXPECT_EQ(texts.size(), static_cast<std::size_t>((kAnnotations + 2) / 3));
  // The first and last notes: index 32766 is divisible by three, while the final index, 32767,
  // falls on a link.
  EXPECT_TRUE(texts.count("Note 0") && texts.count("Note 32766"));
}

class StateOpenLater : public ::testing::Test {
 protected:
  // Declared before folder_, which is initialised from it. The folder lasts as long as the
  // fixture, so files written by a test stay readable throughout.
  base::testing::TempDir dir_{"corvel-later"};
  std::filesystem::path folder_ = dir_.path();

  // The document of `bytes` on screen with its items still being read: they come when the
  // test sends them.
  std::optional<base::Sender<base::Result<LaterReading>>> show_pending(App& app,
                                                                       const base::Bytes& bytes) {
    const std::filesystem::path path = folder_ / "Brief.pdf";
    EXPECT_FALSE(platform::write_file_atomically(path, bytes));
    auto shown = load_document_shown_first(base::share(base::Bytes(bytes)), path, "Brief.pdf");
    // ASSERT macros need a function that returns void, so this one expects and then returns an
    // empty optional. Callers must check the result before they send anything.
    EXPECT_TRUE(shown && shown->items_later);
    if (!shown || !shown->items_later) return std::nullopt;
    // The test keeps the sending end and the document gets the receiving end, which stands in for
    // a reading still at work in the background.
    auto [told, answer] = base::channel<base::Result<LaterReading>>();
    shown->document.items_reading = std::make_shared<ItemsBeingRead>(
        ItemsBeingRead{std::move(answer), StopWhenDropped(std::make_shared<std::atomic<bool>>())});
    // Replaces whatever document the App held, so a test can call this twice and begin afresh.
    app.document.emplace(std::move(shown->document));
    // A structured binding is not moved implicitly on return, so the sender has to be moved by
    // hand.
    return std::move(told);
  }
};

TEST_F(StateOpenLater, TheItemsComeInWhenReadAndAFailedReadingClosesTheDocument) {
  App app;
  const base::Bytes bytes = file_with_items(2);
  auto told = show_pending(app, bytes);
  ASSERT_TRUE(told);
  // Asking before anything was sent must return false at once and leave the reading pending, since
  // the window may ask many times before the items come.
  EXPECT_FALSE(take_later_items(app));  // nothing read yet
  EXPECT_TRUE(app.document->items_reading);
  // The reading runs here on the test's own thread, and sending its result is what makes the items
  // available to the next take.
  told->send(read_later_items(app.document->bytes));
  EXPECT_TRUE(take_later_items(app));
  EXPECT_FALSE(app.document->items_reading);
  EXPECT_EQ(app.document->marks.size(), 2u);
  EXPECT_FALSE(is_modified(*app.document));

  told = show_pending(app, bytes);
  ASSERT_TRUE(told);
  told->send(base::fail("The reading was stopped."));
  // A failed reading also counts as an answer taken, hence true. The document closes, because
  // without its items it would be incomplete, and the notice gives the file name and the reason.
  EXPECT_TRUE(take_later_items(app));
  EXPECT_FALSE(app.document);
  EXPECT_EQ(app.frame.notice, "Brief.pdf could not be opened. The reading was stopped.");
}

// The pages' own labels come with the items: the window never parses the file for them.
TEST_F(StateOpenLater, PageLabelsArriveWithTheItemsAndAreNotReadInTheFrame) {
  App app;
  const base::Bytes bytes = file_with_items(2, true);
  auto told = show_pending(app, bytes);
  ASSERT_TRUE(told);
  EXPECT_FALSE(page_label_texts(*app.document).has_value()) << "numbers until the labels come";
  // Checked after the labels were asked for, so it shows that the question itself did not make the
  // program read them from the file.
  EXPECT_FALSE(app.document->file_page_labels.has_value()) << "read in the frame";
  told->send(read_later_items(app.document->bytes));
  ASSERT_TRUE(take_later_items(app));
  ASSERT_TRUE(app.document->file_page_labels.has_value());
  EXPECT_EQ(page_label_texts(*app.document), (std::vector<std::string>{"i", "A-1", "A-2"}));

  // The one-pass reading must fill the labels as well, or a document opened that way would be left
  // without them.
  auto whole = load_document(bytes, std::nullopt, "Brief.pdf");
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_TRUE(whole->file_page_labels.has_value()) << "the whole reading reads them too";
}

TEST_F(StateOpenLater, ASaveStartedBeforeTheItemsAreReadStillWritesThem) {
  App app;
  auto told = show_pending(app, file_with_items(2));
  // The sender is kept but never used, so the items do not arrive through the channel and the save
  // has to get them from the file's bytes itself.
  ASSERT_TRUE(told);
  const std::filesystem::path file = *app.document->path;
  // Saving only starts here; the answer has to be taken before the file is read back and checked.
  ASSERT_EQ(save_document(app, false), SaveOutcome::saving);
  ASSERT_TRUE(take_save_answer(app, true));
  const base::Bytes saved = pdfedit::testing::read_bytes(file);
  EXPECT_EQ(pdfedit::testing::qpdf_check(saved).exit_code, 0);
  auto reopened = load_document(saved, std::nullopt, "again");
  ASSERT_TRUE(reopened) << reopened.error();
  ASSERT_EQ(reopened->marks.size(), 2u);
  // The comment now comes before the text box, although file_with_items added the box first. The
  // order after reopening is that of the reading, not of the adding.
  EXPECT_TRUE(std::holds_alternative<pdfedit::Comment>(reopened->marks[0].kind));
  EXPECT_TRUE(std::holds_alternative<pdfedit::TextBox>(reopened->marks[1].kind));
  EXPECT_EQ(reopened->marks[1].page, 2u);
}

}  // namespace
}  // namespace pdf::state
