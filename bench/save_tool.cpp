// save_tool generate PAGES OUT   writes a generated text PDF
// save_tool save IN OUT [PAGES]  saves IN with no edits; PAGES, when given, is its page count,
//                                which the program knows from opening the file
// save_tool reorder IN OUT       saves IN reversed, every third page followed by a copy
// save_tool qpdf-pages PAGES     prints the same reorder as a qpdf --pages range list
// save_tool marks-two IN OUT     saves IN with a highlight on its first page and ink on its last
// save_tool redact-all IN OUT    saves IN with a redaction box on every page
// save_tool redact-one IN OUT    saves IN with one redaction box on its first page
// save_tool redact-word WORD IN OUT  saves IN with every copy of WORD that Find finds redacted

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "bench_pdfs.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/search.hpp"
#include "platform/memory.hpp"

namespace {

int save(const std::string& in_path, const std::string& out_path, bool reorder,
         std::optional<std::uint64_t> known_pages = std::nullopt) {
  const auto source = bench::read_file(in_path);
  // Only the page count: the save itself parses the bytes afresh, as the program does.
  const std::uint64_t pages = known_pages ? *known_pages : bench::page_count_of(source);
  auto order = reorder ? bench::reversed_with_copies(pages) : bench::same_order(pages);
  return bench::save_to_file(source, order, {}, {}, out_path);
}

// Two pages take new content; the others, and the pictures of all, are copied as they are.
int marks_two(const std::string& in_path, const std::string& out_path) {
  const auto source = bench::read_file(in_path);
  const std::uint64_t pages = bench::page_count_of(source);
  if (pages == 0) return 1;
  const std::vector<pdfedit::Mark> marks = {
      {1, 1, 72, 72, pdfedit::Highlight{200, 14, {1, 1, 0}, 0.4f}},
      {2, pages, 72, 300, pdfedit::Ink{{{{0, 0}, {40, 30}, {90, 10}}}, {0, 0, 1}, 2}}};
  return bench::save_to_file(source, bench::same_order(pages), marks, {}, out_path);
}

// Every page becomes a picture: the save draws, compresses and checks each of them.
int redact_all(const std::string& in_path, const std::string& out_path) {
  const auto source = bench::read_file(in_path);
  const std::uint64_t pages = bench::page_count_of(source);
  std::vector<pdfedit::Mark> marks;
  for (std::uint64_t i = 0; i < pages; ++i)
    marks.push_back({i + 1, i + 1, 72, 72, pdfedit::Redact{144, 24}});
  return bench::save_to_file(source, bench::same_order(pages), marks, {}, out_path);
}

// One box on page 1 of a long file: the work should be that page's, not the document's.
int redact_one(const std::string& in_path, const std::string& out_path) {
  const auto source = bench::read_file(in_path);
  const std::uint64_t pages = bench::page_count_of(source);
  if (pages == 0) return 1;
  const std::vector<pdfedit::Mark> marks = {{1, 1, 72, 700, pdfedit::Redact{144, 24}}};
  return bench::save_to_file(source, bench::same_order(pages), marks, {}, out_path);
}

// Find, then Redact all: a box over every copy of the word, as the search gives them.
int redact_word(const std::string& word, const std::string& in_path, const std::string& out_path) {
  const auto source = bench::read_file(in_path);
  auto context = pdfedit::mupdf::Context::create();
  if (!context) return 1;
  auto document = pdfedit::mupdf::Document::open(*context, source);
  if (!document) return 1;
  const int pages = document->page_count();
  std::vector<pdfedit::Mark> marks;
  for (int i = 0; i < pages; ++i) {
    const auto index = static_cast<std::uint64_t>(i);
    const auto lines = pdfedit::text::group_spans_into_lines(
        pdfedit::text::extract_page_text(*document, index).spans);
    for (const auto& match : pdfedit::text::find_text_matches(lines, word, false, false))
      for (const pdfedit::Rect& r : match.rects)
        marks.push_back(
            {marks.size() + 1, index + 1, r.x, r.y, pdfedit::Redact{r.width, r.height}});
  }
  return bench::save_to_file(source, bench::same_order(static_cast<std::uint64_t>(pages)), marks,
                             {}, out_path);
}

}  // namespace

int main(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();  // as the program does
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "generate" && argc == 4)
      return bench::write_file(argv[3], bench::generate_text_pdf(std::stoi(argv[2]))) ? 0 : 1;
    if ((command == "save" || command == "reorder") && argc == 4)
      return save(argv[2], argv[3], command == "reorder");
    if (command == "save" && argc == 5) return save(argv[2], argv[3], false, std::stoull(argv[4]));
    if (command == "redact-all" && argc == 4) return redact_all(argv[2], argv[3]);
    if (command == "redact-one" && argc == 4) return redact_one(argv[2], argv[3]);
    if (command == "redact-word" && argc == 5) return redact_word(argv[2], argv[3], argv[4]);
    if (command == "marks-two" && argc == 4) return marks_two(argv[2], argv[3]);
    if (command == "qpdf-pages" && argc == 3) {
      std::string list;
      for (const auto& entry : bench::reversed_with_copies(std::stoull(argv[2]))) {
        if (!list.empty()) list += ',';
        list += std::to_string(std::get<pdfedit::FilePage>(entry.origin).index + 1);
      }
      std::cout << list << "\n";
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: save_tool generate PAGES OUT | save IN OUT [PAGES] | reorder IN OUT | "
               "qpdf-pages PAGES | "
               "marks-two IN OUT | redact-all IN OUT | redact-one IN OUT\n";
  return 2;
}
