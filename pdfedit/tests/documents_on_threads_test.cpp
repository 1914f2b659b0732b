// Each worker of the program opens its document in a MuPDF context of its own, and they run at
// once: the view's pictures beside Find's reading, a save's redaction page workers and its
// read-back beside both. Here each kind of work runs beside every other, on two documents of
// one file and on documents of other files, and must give what it gives alone. The Release
// tests run these many times over: races there corrupted the heap where the sanitized build
// passed.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "pdfedit/forms/tick_boxes.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/redact/page_picture.hpp"
#include "pdfedit/save/read_back.hpp"
#include "pdfedit/structure/outline_reader.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/mupdf_store.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/search.hpp"

namespace pdfedit {
namespace {

using testing::read_corpus;

constexpr int kPages = 4;  // of each file, enough for several fonts, shadings and pictures

int pages_of(const mupdf::Document& doc) { return std::min(doc.page_count(), kPages); }

std::size_t fnv(const std::uint8_t* data, std::size_t size,
                std::size_t hash = 1469598103934665603u) {
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211u;
  return hash;
}

// A work as one worker of the program does it, from the bytes on: what it made, in a form that
// two runs can compare.
using Work = std::function<std::string(const base::SharedBytes&)>;

template <class Each>
std::string on_open_document(const base::SharedBytes& bytes, Each each) {
  auto context = mupdf::Context::create();
  if (!context) return "no context";
  auto doc = mupdf::Document::open(*context, bytes);
  if (!doc) return doc.error();
  std::string made;
  for (int i = 0; i < pages_of(*doc); ++i) made += each(*doc, i) + ";";
  return made;
}

std::string render(const base::SharedBytes& bytes) {
  return on_open_document(bytes, [](const mupdf::Document& doc, int i) {
    auto drawn = doc.render_page(i, {.scale = 0.5f});
    if (!drawn) return drawn.error();
    return std::to_string(fnv(drawn->image.pixels.data(), drawn->image.pixels.size()));
  });
}

std::string words(const base::SharedBytes& bytes) {
  return on_open_document(bytes, [](const mupdf::Document& doc, int i) {
    std::string text;
    for (const auto& span : text::extract_page_text(doc, i).spans)
      text += span.text + "@" + std::to_string(static_cast<int>(span.x)) + "," +
              std::to_string(static_cast<int>(span.y)) + " ";
    return text;
  });
}

std::string redacted_picture(const base::SharedBytes& bytes) {
  return on_open_document(bytes, [](const mupdf::Document& doc, int i) -> std::string {
    auto picture = redact::draw_redacted_page(doc, i, {Rect{72, 72, 144, 36}}, 0);
    if (!picture) return "refused";
    return std::to_string(fnv(picture->rgb.data(), picture->rgb.size()));
  });
}

std::string tick_box(const base::SharedBytes& bytes) {
  const auto box = forms::measure_checkbox_at(bytes, 0, Point{100, 100});
  return box ? std::to_string(box->x) + "," + std::to_string(box->y) : "none";
}

std::string outline(const base::SharedBytes& bytes) {
  std::string titles;
  std::function<void(const std::vector<OutlineEntry>&)> walk = [&](const auto& entries) {
    for (const auto& entry : entries) {
      titles += entry.title + "/" + std::to_string(entry.page.value_or(999)) + " ";
      walk(entry.children);
    }
  };
  walk(read_outline_entries(bytes));
  return titles;
}

std::string read_back(const base::SharedBytes& bytes) {
  std::size_t pages = 0;
  {
    auto context = mupdf::Context::create();
    if (!context) return "no context";
    auto doc = mupdf::Document::open(*context, bytes);
    if (!doc) return doc.error();
    pages = static_cast<std::size_t>(doc->page_count());
  }
  auto checked = save::check_reads_back(*bytes, pages);
  return checked ? "reads back" : checked.error();
}

// The window's Find → Redact all → Save: the document stays open and every page's words are
// read, the matches of "e" on a few pages are redacted, and the saved file's words are read
// back. The save runs its page workers and its read-back beside the open document.
std::string find_redact_save(const base::SharedBytes& bytes) {
  auto context = mupdf::Context::create();
  if (!context) return "no context";
  auto doc = mupdf::Document::open(*context, bytes);
  if (!doc) return doc.error();
  std::vector<PageEntry> pages;
  std::vector<Mark> marks;
  for (int i = 0; i < doc->page_count(); ++i) {
    pages.push_back({FilePage{static_cast<std::uint64_t>(i)}, static_cast<std::uint64_t>(i + 1)});
    const auto lines = text::group_spans_into_lines(text::extract_page_text(*doc, i).spans);
    if (i != 1 && i != 4 && i != 9 && !(i == 0 && doc->page_count() < 2)) continue;
    for (const auto& match : text::find_text_matches(lines, "e", false, false))
      for (const Rect& r : match.rects)
        marks.push_back({marks.size() + 1, static_cast<std::uint64_t>(i + 1), r.x, r.y,
                         Redact{r.width, r.height}});
  }
  auto saved = save_edited_pdf(bytes, pages, marks, DocumentEdits{});
  if (!saved) return saved.error();
  return std::to_string(marks.size()) + " boxes, " + words(base::share(std::move(saved).value()));
}

struct WorkKind {
  const char* name;
  Work work;
};

const std::vector<WorkKind>& kinds() {
  static const std::vector<WorkKind> all = {
      {"page pictures", render},
      {"page words", words},
      {"redacted page pictures", redacted_picture},
      {"tick boxes", tick_box},
      {"outline", outline},
      {"read-back", read_back},
      {"find, redact and save", find_redact_save},
  };
  return all;
}

// Shadings, functions and several fonts (the file of the heap corruption), an outline, a form,
// and pictures in CMYK.
const char* const kFiles[] = {
    "pdflatex-geotopo_GeoTopo-komprimiert.pdf",
    "pdflatex-outline_pdflatex-outline.pdf",
    "libreoffice-form_libreoffice-form.pdf",
    "cmyk-image_cmyk-image.pdf",
};

// Runs every job on a thread of its own, all set off at once: they spin until every one is
// there, since woken one by one from a wait the first would be done before the last set off.
std::vector<std::string> run_together(const std::vector<std::function<std::string()>>& jobs) {
  std::vector<std::string> made(jobs.size());
  std::atomic<std::size_t> arrived{0};
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    threads.emplace_back([&, i] {
      arrived.fetch_add(1);
      while (arrived.load() < jobs.size()) std::this_thread::yield();
      made[i] = jobs[i]();
    });
  for (auto& thread : threads) thread.join();
  return made;
}

TEST(DocumentsOnThreads, each_work_beside_the_others_gives_what_it_gives_alone) {
  std::vector<base::SharedBytes> files;
  for (const char* name : kFiles) files.push_back(read_corpus(name));
  std::map<std::pair<std::size_t, std::size_t>, std::string> alone;  // (kind, file)
  for (std::size_t k = 0; k < kinds().size(); ++k)
    for (std::size_t f = 0; f < files.size(); ++f) alone[{k, f}] = kinds()[k].work(files[f]);

  // Each kind twice on one file (two documents of the same bytes) and once on the next file,
  // every kind at once: the threads meet every other kind on the same file and on others.
  struct Job {
    std::size_t kind;
    std::size_t file;
  };
  for (std::size_t round = 0; round < 2; ++round) {
    std::vector<Job> jobs;
    for (std::size_t k = 0; k < kinds().size(); ++k) {
      const std::size_t file = (2 * round + k) % files.size();
      jobs.push_back({k, file});
      jobs.push_back({k, file});
      jobs.push_back({k, (file + 1) % files.size()});
    }
    std::vector<std::function<std::string()>> run;
    for (const Job& job : jobs)
      run.push_back([&files, job] { return kinds()[job.kind].work(files[job.file]); });
    const auto made = run_together(run);
    for (std::size_t i = 0; i < jobs.size(); ++i)
      EXPECT_EQ(made[i], (alone[{jobs[i].kind, jobs[i].file}]))
          << kinds()[jobs[i].kind].name << " on " << kFiles[jobs[i].file] << ", round " << round;
  }
}

// What a document leaves in its context's store is not seen from any other context: the store
// is what let one thread's lookup read another thread's document. A context given up and taken
// again by another thread holds nothing of what it held.
TEST(DocumentsOnThreads, contexts_share_no_store_and_keep_nothing_when_taken_again) {
  const auto bytes = read_corpus("pdflatex-geotopo_GeoTopo-komprimiert.pdf");
  {
    auto first = mupdf::Context::create();
    auto second = mupdf::Context::create();
    ASSERT_TRUE(first.ok() && second.ok());
    auto doc = mupdf::Document::open(*first, bytes);
    ASSERT_TRUE(doc.ok()) << doc.error();
    ASSERT_TRUE(doc->render_page(23, {}).ok());
    EXPECT_GT(testing::stored_items(*first), 0u);
    EXPECT_EQ(testing::stored_items(*second), 0u);
    // A warning, to show that a context taken again starts with none.
    auto broken = mupdf::Document::open(*second, base::share(std::string_view("%PDF-1.4 x")));
    EXPECT_FALSE(second->diagnostics().clean());
  }
  std::thread([] {
    auto again = mupdf::Context::create();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(testing::stored_items(*again), 0u);
    EXPECT_TRUE(again->diagnostics().clean());
  }).join();
}

}  // namespace
}  // namespace pdfedit
