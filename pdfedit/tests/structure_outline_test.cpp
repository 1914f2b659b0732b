/*
 * Checks how PDF outlines are read into entries, turned into bookmarks and written back. Reading
 * is tried on real files, with pypdf as the yardstick, and on outlines linked by hand to hold
 * loops, deep nesting or odd destinations. Writing goes through a full save, whose result is
 * examined with qpdf, pypdf and the project's own reader. Entries name pages by position from 0,
 * whereas bookmarks name them by a key that stays with a page when it moves, so the conversion
 * between the two needs the current page list.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <fstream>
#include <set>
#include <sstream>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/structure/outline_reader.hpp"
#include "pdfedit/structure/outline_writer.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// One line per entry: indent by depth, title, " -> " page (or "-"), " uri" when set.
void describe(const std::vector<OutlineEntry>& entries, int depth, std::string& out) {
  for (const auto& e : entries) {
    out += std::string(2 * depth, ' ') + e.title + " -> " +
           (e.page ? std::to_string(*e.page) : "-") + (e.uri ? " " + *e.uri : "") + "\n";
    describe(e.children, depth + 1, out);
  }
}

// The text must match what the Python script below prints, character for character, since the two
// are compared directly. The script prints no web addresses, so that comparison suits outlines
// without them.
std::string describe(const std::vector<OutlineEntry>& entries) {
  std::string out;
  describe(entries, 0, out);
  return out;
}

// The same description of a file's outline, as pypdf reads it.
constexpr const char* kPypdfOutline = R"(import sys
from pypdf import PdfReader
r = PdfReader(sys.argv[1])
def walk(items, depth):
    for x in items:
        if isinstance(x, list):
            walk(x, depth + 1)
        else:
            p = r.get_destination_page_number(x) if x.page is not None else None
            print("  " * depth + x.title.strip() + " -> " + ("-" if p is None or p < 0 else str(p)))
walk(r.outline, 0)
)";

std::string pypdf_outline(const base::Bytes& pdf) {
  // Needs pypdf installed for the system's Python; a failed import shows up as a non-zero exit
  // code with the tool's output as the message.
  auto run = testing::run_tool_on(pdf, {"/usr/bin/python3", "-c", kPypdfOutline, "{}"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.output;
}

TEST(OutlineRead, corpus_outlines_match_pypdf) {
  for (const char* name :
       {"pdflatex-outline_pdflatex-outline.pdf", "outlines_mistitled_outlines_example.pdf"}) {
    SCOPED_TRACE(name);
    base::Bytes bytes = testing::read_bytes(testing::corpus_file(name));
    ASSERT_FALSE(bytes.empty());
    // Reads from a copy, because the same bytes go to pypdf afterwards.
    const std::string ours = describe(read_outline_entries(base::share(base::Bytes(bytes))));
    // Without this, two readers that both found nothing would count as agreeing.
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(ours, pypdf_outline(bytes));
  }
}

// A four-page file whose outline a test links up by hand.
struct Crafted {
  // Must be declared before `outlines`, which is created inside this document while the members
  // are initialised in order.
  std::shared_ptr<QPDF> pdf =
      testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(4)));
  QPDFObjectHandle outlines = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());

  Crafted() { pdf->getRoot().replaceKey("/Outlines", outlines); }

  // Both arguments are pasted into PDF syntax: the title must have balanced brackets and no stray
  // backslash, and `more` is raw dictionary text such as "/Dest [2 /Fit]".
  QPDFObjectHandle item(const std::string& title, const std::string& more = "") {
    return pdf->makeIndirectObject(
        QPDFObjectHandle::parse(pdf.get(), "<< /Title (" + title + ") " + more + " >>"));
  }
  QPDFObjectHandle page(int i) { return pdf->getAllPages().at(i); }
  // Gives the reference as text, object number, generation and R, for pasting into strings that
  // are parsed later.
  std::string page_ref(int i) { return page(i).getObjGen().unparse(' ') + " R"; }
  void first(QPDFObjectHandle item) { outlines.replaceKey("/First", item); }
  // Writes the document out in full, so the reader under test parses a real file and not the
  // objects in memory. Links must therefore be in place before this is called.
  base::SharedBytes bytes() { return base::share(testing::write_test_pdf(*pdf)); }
  std::string read() { return describe(read_outline_entries(bytes())); }
};

TEST(OutlineRead, loops_are_read_once) {
  Crafted c;
  auto a = c.item("A");
  auto b = c.item("B");
  a.replaceKey("/Next", b);
  b.replaceKey("/Next", a);   // back to the first
  a.replaceKey("/First", a);  // its own child
  c.first(a);
  // Both links back to A are ignored, so A appears once and has no children, and the list still
  // goes on to B.
  EXPECT_EQ(c.read(), "A -> -\nB -> -\n");
}

TEST(OutlineRead, nine_levels_give_eight) {
  Crafted c;
  std::vector<QPDFObjectHandle> items;
  for (int i = 1; i <= 9; ++i) {
    items.push_back(c.item("L" + std::to_string(i)));
    // i starts at 1, so items[i - 2] is the item made just before this one.
    if (i > 1) items[i - 2].replaceKey("/First", items.back());
  }
  c.first(items.front());
  auto entries = read_outline_entries(c.bytes());
  int depth = 0;
  // Walks down the first children until a level is empty; the emptiness test comes before front()
  // is used.
  for (const auto* level = &entries; !level->empty(); level = &level->front().children) ++depth;
  EXPECT_EQ(depth, 8);
}

TEST(OutlineRead, destinations_resolve_as_the_file_means_them) {
  struct Case {
    const char* what;
    std::string item;  // "PAGEn" stands for page n's reference
    std::string expected;
  };
  // The file has pages 0 to 3, which puts integer 4 just past the end. A name such as /direct is
  // looked up in the catalog's /Dests dictionary, a string such as (deep) in the name tree. An
  // entry can hold a page and a web address together, but a /Dest sets aside the page of a GoTo
  // action.
  const std::vector<Case> cases = {
      {"explicit", "/Dest [PAGE1 /Fit]", "T -> 1\n"},
      {"integer in range", "/Dest [2 /Fit]", "T -> 2\n"},
      {"integer past the end", "/Dest [4 /Fit]", "T -> -\n"},
      {"empty array", "/Dest []", "T -> -\n"},
      {"GoTo action", "/A << /S /GoTo /D [PAGE3 /XYZ 0 0 0] >>", "T -> 3\n"},
      {"Dest and a web address", "/Dest [PAGE1 /Fit] /A << /S /URI /URI (https://a.example) >>",
       "T -> 1 https://a.example\n"},
      {"Dest wins over GoTo", "/Dest [PAGE1 /Fit] /A << /S /GoTo /D [PAGE2 /Fit] >>", "T -> 1\n"},
      {"in the Dests dictionary", "/Dest /direct", "T -> 2\n"},
      {"name tree three deep", "/Dest (deep)", "T -> 3\n"},
      {"name chain of four", "/Dest (n1)", "T -> 0\n"},
      {"name chain of six", "/Dest (m1)", "T -> -\n"},
      {"unknown name", "/Dest (none)", "T -> -\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Crafted c;
    std::string text = test.item;
    for (int i = 0; i < 4; ++i) {
      const std::string name = "PAGE" + std::to_string(i);
      // Replaces until the marker is gone. This ends because a reference holds digits, spaces and
      // R, never the marker itself.
      for (auto at = text.find(name); at != std::string::npos; at = text.find(name))
        text.replace(at, name.size(), c.page_ref(i));
    }
    c.first(c.item("T", text));
    c.pdf->getRoot().replaceKey(
        "/Dests",
        QPDFObjectHandle::parse(c.pdf.get(), "<< /direct [" + c.page_ref(2) + " /Fit] >>"));
    // A chain n1 -> n2 -> n3 -> [page 0] and one two steps longer; the deep leaf three kids down.
    auto leaf = c.pdf->makeIndirectObject(QPDFObjectHandle::parse(
        c.pdf.get(), "<< /Names [(deep) [" + c.page_ref(3) +
                         " /Fit] (m1) (m2) (m2) (m3) (m3) (m4) (m4) (m5) "
                         "(m5) (m6) (m6) [" +
                         c.page_ref(0) + " /Fit] (n1) (n2) (n2) << /D (n3) >> (n3) [" +
                         c.page_ref(0) + " /Fit]] >>"));
    // In the leaf just built, n1 reaches its page through three names, n1, n2 and n3, with n2 held
    // in a dictionary under /D. m1 needs six names, m1 to m6, and is expected to give no page, so
    // following names has a limit between the two. From here on nodes are wrapped round the leaf,
    // so that a look-up passes root, upper and middle before it meets any names.
    auto middle = c.pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    middle.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector{leaf}));
    auto upper = c.pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    upper.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector{middle}));
    auto root = QPDFObjectHandle::newDictionary();
    root.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector{upper}));
    auto names = QPDFObjectHandle::newDictionary();
    names.replaceKey("/Dests", root);
    c.pdf->getRoot().replaceKey("/Names", names);
    EXPECT_EQ(c.read(), test.expected);
  }
}

TEST(OutlineRead, titles_are_decoded_and_trimmed) {
  Crafted c;
  auto a = c.pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
  // The length is given because the string holds zero bytes, which would otherwise end it early.
  // The literal is split since a C straight after \x00 would be read as another hex digit. FE FF
  // marks UTF-16 with the high byte first: 00 43 is C and 00 E9 is é.
  a.replaceKey("/Title", QPDFObjectHandle::newString(std::string("\xFE\xFF\x00"
                                                                 "C\x00\xE9",
                                                                 6)));
  auto b = c.pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
  // EF BB BF marks UTF-8 and isn't part of the title. The lone FF is not valid UTF-8 and becomes
  // the replacement character, EF BF BD, while the spaces at both ends are trimmed.
  b.replaceKey("/Title", QPDFObjectHandle::newString("\xEF\xBB\xBF  Caf\xC3\xA9\xFF "));
  // The dictionary now has /Title twice and the later one, a number, counts. A title that isn't a
  // string reads as empty, but the entry stays.
  auto d = c.item("x", "/Title 5");
  a.replaceKey("/Next", b);
  b.replaceKey("/Next", d);
  c.first(a);
  EXPECT_EQ(c.read(), "C\xC3\xA9 -> -\nCaf\xC3\xA9\xEF\xBF\xBD -> -\n -> -\n");
}

TEST(OutlineRead, files_without_an_outline_give_none) {
  Crafted c;
  EXPECT_TRUE(read_outline_entries(c.bytes()).empty());  // /Outlines without /First
  c.pdf->getRoot().removeKey("/Outlines");
  EXPECT_TRUE(read_outline_entries(c.bytes()).empty());
  // Four bytes that merely begin like a PDF give an empty result, not an error.
  EXPECT_TRUE(read_outline_entries(base::share(base::Bytes{'%', 'P', 'D', 'F'})).empty());
}

// Files made to make a reader loop, recurse or search without end: each reads in bounded time.
TEST(OutlineRead, hostile_outlines_read_in_bounded_time) {
  {
    Crafted c;  // 100,000 items in one list
    QPDFObjectHandle previous;
    for (int i = 0; i < 100000; ++i) {
      auto item = c.item("I", "/Dest [" + c.page_ref(i % 4) + " /Fit]");
      if (i == 0)
        c.first(item);
      else
        previous.replaceKey("/Next", item);
      previous = item;
    }
    // A reader that called itself for each /Next would go 100,000 calls deep here; siblings have
    // to be followed in a loop.
    auto entries = read_outline_entries(c.bytes());
    ASSERT_EQ(entries.size(), 100000u);
    EXPECT_EQ(entries.back().page, 99999u % 4);
  }
  {
    Crafted c;  // 100,000 named destinations, each item naming one
    std::string names = "<< /Names [";
    QPDFObjectHandle previous;
    for (int i = 0; i < 100000; ++i) {
      const std::string name = "d" + std::to_string(i);
      // Added in number order, so d10 comes after d9 and the leaf isn't sorted as strings.
      // Scanning it afresh for each item would take some five billion comparisons, 100,000 items
      // times 50,000 names on average.
      names += "(" + name + ") [" + c.page_ref(i % 4) + " /Fit] ";
      auto item = c.item("I", "/Dest (" + name + ")");
      if (i == 0)
        c.first(item);
      else
        previous.replaceKey("/Next", item);
      previous = item;
    }
    auto leaf = c.pdf->makeIndirectObject(QPDFObjectHandle::parse(c.pdf.get(), names + "] >>"));
    auto root = QPDFObjectHandle::newDictionary();
    root.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector{leaf}));
    auto holder = QPDFObjectHandle::newDictionary();
    holder.replaceKey("/Dests", root);
    c.pdf->getRoot().replaceKey("/Names", holder);
    auto entries = read_outline_entries(c.bytes());
    ASSERT_EQ(entries.size(), 100000u);
    EXPECT_EQ(entries[99998].page, 99998u % 4);
  }
  {
    Crafted c;  // a name-tree node listing itself 100 times, the name nowhere
    auto node = c.pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    // Without a record of visited nodes, the search would grow a hundredfold per level: 100,
    // 10,000, 1,000,000 and so on.
    std::vector<QPDFObjectHandle> kids(100, node);
    node.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
    auto holder = QPDFObjectHandle::newDictionary();
    holder.replaceKey("/Dests", node);
    c.pdf->getRoot().replaceKey("/Names", holder);
    c.first(c.item("T", "/Dest (missing)"));
    EXPECT_EQ(c.read(), "T -> -\n");
  }
  {
    Crafted c;  // a /First chain 10,000 deep
    QPDFObjectHandle previous;
    for (int i = 0; i < 10000; ++i) {
      auto item = c.item("L");
      if (i == 0)
        c.first(item);
      else
        previous.replaceKey("/First", item);
      previous = item;
    }
    // One entry at the top level is all this shape can give; the point is that reading returns,
    // without recursing through all 10,000 levels.
    EXPECT_EQ(read_outline_entries(c.bytes()).size(), 1u);
  }
}

TEST(OutlineRead, bookmarks_follow_their_pages_through_the_page_order) {
  // Page 2 of the file is the third page and has key 3, which is what the bookmark's target must
  // become.
  const std::vector<OutlineEntry> entries = {
      {2, "Three", {{0, "One", {}, std::nullopt}}, std::nullopt},
      {std::nullopt, "Web", {}, std::string("https://a.example")}};
  auto pages = testing::pages_in_order(4);  // keys 1..4
  ASSERT_GE(pages.size(), 3u);
  std::swap(pages[0], pages[2]);  // page 3 to the front
  auto moved = outline_to_bookmarks(entries, pages);
  ASSERT_GE(moved.size(), 2u);
  // The target is still 3 although the page now stands first: moving a page changes its position,
  // not its key.
  EXPECT_EQ(moved[0].target, 3u);
  ASSERT_GE(moved[0].children.size(), 1u);
  EXPECT_EQ(moved[0].children[0].target, 1u);
  EXPECT_EQ(moved[1].uri, "https://a.example");
  pages.erase(pages.begin());  // page 3 removed
  const auto without = outline_to_bookmarks(entries, pages);
  ASSERT_GE(without.size(), 1u);
  // Removing the page clears the target but keeps the bookmark, so its title and children aren't
  // lost.
  EXPECT_EQ(without[0].target, std::nullopt);
}

// ----- writing

base::Bytes save_bookmarks(const base::SharedBytes& source, std::vector<PageEntry> pages,
                           std::optional<std::vector<Bookmark>> bookmarks) {
  DocumentEdits edits;
  edits.bookmarks = std::move(bookmarks);
  auto saved = save_edited_pdf(source, pages, {}, edits);
  EXPECT_TRUE(saved.ok()) << saved.error();
  return saved.ok() ? std::move(*saved) : base::Bytes{};
}

Bookmark mark(std::optional<std::uint64_t> target, std::string title,
              std::vector<Bookmark> children = {}, std::optional<std::string> uri = {}) {
  return Bookmark{target, std::move(title), std::move(children), std::move(uri)};
}

// Two top-level bookmarks, the first with three children, the middle child with one.
std::vector<Bookmark> tree() {
  // A and C share page 2, and B1 and Café share page 4, so pages with several bookmarks are
  // covered as well.
  return {mark(1, "Intro", {mark(2, "A"), mark(3, "B", {mark(4, "B1")}), mark(2, "C")}),
          mark(4, "Caf\xC3\xA9")};
}

TEST(OutlineWrite, a_tree_reads_back_in_qpdf_pypdf_and_here) {
  auto source = testing::build_shared_pdf(testing::numbered_pages(4));
  base::Bytes saved = save_bookmarks(source, testing::pages_in_order(4), tree());
  EXPECT_EQ(testing::qpdf_check(saved).exit_code, 0);
  EXPECT_EQ(pypdf_outline(saved),
            "Intro -> 0\n  A -> 1\n  B -> 2\n    B1 -> 3\n  C -> 1\nCaf\xC3\xA9 -> 3\n");
  EXPECT_EQ(describe(read_outline_entries(base::share(base::Bytes(saved)))),
            "Intro -> 0\n  A -> 1\n  B -> 2\n    B1 -> 3\n  C -> 1\nCaf\xC3\xA9 -> 3\n");

  auto pdf = testing::parse_test_pdf(saved);
  QPDFObjectHandle outlines = pdf->getRoot().getKey("/Outlines");
  // /Count takes in descendants at all depths that show when the outline is open: Intro, A, B, B1,
  // C and Café make 6. Under Intro there are 4, and under B there is 1.
  EXPECT_EQ(outlines.getKey("/Count").getIntValue(), 6);
  QPDFObjectHandle intro = outlines.getKey("/First");
  EXPECT_EQ(intro.getKey("/Count").getIntValue(), 4);
  QPDFObjectHandle middle = intro.getKey("/First").getKey("/Next");
  EXPECT_EQ(middle.getKey("/Count").getIntValue(), 1);
  QPDFObjectHandle leaf = intro.getKey("/First");
  // An entry without children must carry none of the keys that describe children.
  EXPECT_FALSE(leaf.hasKey("/Count") || leaf.hasKey("/First") || leaf.hasKey("/Last"));
  EXPECT_EQ(intro.getKey("/Title").unparse(), "(Intro)");
  // A plain ASCII title is written as it stands; one with an accent is written as UTF-16 behind
  // the mark feff.
  EXPECT_EQ(outlines.getKey("/Last").getKey("/Title").unparse(), "<feff00430061006600e9>");
  // The links must agree in all directions, since a viewer may walk the list backwards or climb to
  // the parent.
  EXPECT_EQ(outlines.getKey("/Last").getKey("/Prev").getObjGen(), intro.getObjGen());
  EXPECT_EQ(middle.getKey("/Parent").getObjGen(), intro.getObjGen());
}

TEST(OutlineWrite, unedited_and_emptied_outlines) {
  base::Bytes corpus =
      testing::read_bytes(testing::corpus_file("outlines_mistitled_outlines_example.pdf"));
  auto source = base::share(base::Bytes(corpus));
  const auto pages = testing::pages_in_order(4);
  auto json_outline = [](const base::Bytes& pdf) {
    // Object numbers change with every save; the rest must not.
    std::string out;
    std::istringstream lines(
        testing::read_with(pdf, {"qpdf", "--json", "--json-key=outlines", "{}"}));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("\"object\"") == std::string::npos) out += line + "\n";
    }
    return out;
  };
  // No list at all means the outline wasn't edited, and the file's own is kept. The empty list
  // below means all bookmarks were deleted, and then the catalog's /Outlines key goes too.
  EXPECT_EQ(json_outline(save_bookmarks(source, pages, std::nullopt)), json_outline(corpus));
  auto emptied = testing::parse_test_pdf(save_bookmarks(source, pages, std::vector<Bookmark>{}));
  EXPECT_FALSE(emptied->getRoot().hasKey("/Outlines"));
}

TEST(OutlineWrite, targets_follow_moved_pages_and_removed_ones_keep_their_address) {
  auto source = testing::build_shared_pdf(testing::numbered_pages(4));
  auto pages = testing::pages_in_order(4);
  ASSERT_GE(pages.size(), 4u);
  std::swap(pages[0], pages[3]);   // keys 4, 2, 3, 1
  pages.erase(pages.begin() + 1);  // key 2 removed
  base::Bytes saved =
      save_bookmarks(source, pages,
                     std::vector{mark(1, "One"), mark(2, "Gone", {}, "https://a.example"),
                                 mark(4, "Four"), mark(3, "Both", {}, "https://b.example")});
  EXPECT_EQ(testing::qpdf_check(saved).exit_code, 0);
  // The pages left have keys 4, 3 and 1 in that order, so key 1 is at position 2, key 4 at 0 and
  // key 3 at 1. Key 2 is gone, and pypdf shows no page for it.
  EXPECT_EQ(pypdf_outline(saved), "One -> 2\nGone -> -\nFour -> 0\nBoth -> 1\n");
  auto pdf = testing::parse_test_pdf(saved);
  QPDFObjectHandle gone = pdf->getRoot().getKey("/Outlines").getKey("/First").getKey("/Next");
  EXPECT_FALSE(gone.hasKey("/Dest"));
  // With its page removed, the entry falls back on its web address.
  EXPECT_EQ(gone.getKey("/A").getKey("/URI").getStringValue(), "https://a.example");
  QPDFObjectHandle both = pdf->getRoot().getKey("/Outlines").getKey("/Last");
  EXPECT_TRUE(both.hasKey("/Dest"));
  // While the page is still there it wins, and the address isn't written.
  EXPECT_FALSE(both.hasKey("/A"));
}

TEST(OutlineWrite, a_part_keeps_the_bookmarks_that_lead_into_it_with_their_parents) {
  struct Case {
    std::set<std::uint64_t> part;
    std::vector<Bookmark> kept;
  };
  // tree(): Intro -> 1 { A -> 2, B -> 3 { B1 -> 4 }, C -> 2 }, Cafe -> 4
  const std::vector<Case> cases = {
      {{1}, {mark(1, "Intro")}},
      {{2}, {mark({}, "Intro", {mark(2, "A"), mark(2, "C")})}},
      {{4}, {mark({}, "Intro", {mark({}, "B", {mark(4, "B1")})}), mark(4, "Caf\xC3\xA9")}},
      {{5}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bookmarks_leading_into(tree(), c.part), c.kept) << *c.part.begin();
  // A web address leads into no part.
  EXPECT_TRUE(bookmarks_leading_into({mark({}, "Site", {}, "https://a.example")}, {1}).empty());

  // Pages 2 and 3 of the corpus file, saved as a part: only their bookmarks come along.
  base::Bytes corpus =
      testing::read_bytes(testing::corpus_file("outlines_mistitled_outlines_example.pdf"));
  // Each entry pairs the file's page, counted from 0, with its key: file page 1 has key 2, and
  // file page 2 has key 3. The set {2, 3} passed further down holds these keys.
  const std::vector<PageEntry> part = {{FilePage{1}, 2, 0}, {FilePage{2}, 3, 0}};
  const std::vector<Bookmark> all =
      outline_to_bookmarks(read_outline_entries(base::share(base::Bytes(corpus))), part);
  base::Bytes saved =
      save_bookmarks(base::share(base::Bytes(corpus)), part, bookmarks_leading_into(all, {2, 3}));
  EXPECT_EQ(testing::qpdf_check(saved).exit_code, 0);
  const std::string shown = pypdf_outline(saved);
  EXPECT_FALSE(shown.empty());
  // No bookmark may be left without a page, which would show as a dash.
  EXPECT_EQ(shown.find(" -> -"), std::string::npos) << shown;
  // "Fifteenth" leads to the file page with key 3, which is the second page of the part and so
  // position 1 in the saved file.
  EXPECT_NE(shown.find("Fifteenth -> 1"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Eighth"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Eighteenth"), std::string::npos) << shown;
}

}  // namespace
}  // namespace pdfedit
