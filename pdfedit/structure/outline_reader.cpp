#include "pdfedit/structure/outline_reader.hpp"

#include <unordered_map>
#include <unordered_set>

#include "base/utf8.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/page_tree.hpp"
#include "pdfedit/structure/headings.hpp"
#include "pdfedit/text/white_space.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit {
namespace {

// Read with MuPDF's objects, which are a fraction of the size of a general parser's: an
// outline of 100,000 items is 100,000 objects read once each, and what they cost to hold is
// most of what reading them costs. None of these calls throws for a damaged object (a missing
// one reads as null); the caller catches the rest.
class OutlineReader {
 public:
  OutlineReader(fz_context* ctx, pdf_document* doc)
      : ctx_(ctx), doc_(doc), root_(pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root))) {}

  void read_pages() {
    for (int number : mupdf::page_object_numbers(ctx_, doc_).value_or(std::vector<int>{})) {
      // A page listed twice is two pages; a destination naming it opens the first.
      if (number > 0) pages_.emplace(number, page_count_);
      ++page_count_;
    }
  }

  // The items in reading order (each before its children, its children before its next
  // sibling), one loop with a stack of levels rather than recursion.
  std::vector<std::pair<int, OutlineEntry>> walk(pdf_obj* first) {
    std::vector<std::pair<int, OutlineEntry>> read;
    std::vector<pdf_obj*> levels{first};  // the next item to read on each level
    while (!levels.empty()) {
      pdf_obj* item = levels.back();
      if (!pdf_is_indirect(ctx_, item) || !visited_.insert(pdf_to_num(ctx_, item)).second ||
          !pdf_is_dict(ctx_, item)) {
        levels.pop_back();
        continue;
      }
      const int depth = static_cast<int>(levels.size()) - 1;
      read.emplace_back(depth, entry_of(item));
      levels.back() = pdf_dict_get(ctx_, item, PDF_NAME(Next));
      pdf_obj* child = pdf_dict_get(ctx_, item, PDF_NAME(First));
      if (pdf_is_indirect(ctx_, child) && depth + 1 < kOutlineLevels) levels.push_back(child);
    }
    return read;
  }

 private:
  OutlineEntry entry_of(pdf_obj* item) {
    OutlineEntry entry;
    entry.title = title_of(pdf_dict_get(ctx_, item, PDF_NAME(Title)));
    pdf_obj* action = pdf_dict_get(ctx_, item, PDF_NAME(A));
    pdf_obj* kind = pdf_dict_get(ctx_, action, PDF_NAME(S));
    if (pdf_dict_get(ctx_, item, PDF_NAME(Dest))) {
      entry.page = resolve(pdf_dict_get(ctx_, item, PDF_NAME(Dest)), 0);
    } else if (pdf_name_eq(ctx_, kind, PDF_NAME(GoTo))) {
      entry.page = resolve(pdf_dict_get(ctx_, action, PDF_NAME(D)), 0);
    }
    pdf_obj* uri = pdf_dict_get(ctx_, action, PDF_NAME(URI));
    if (pdf_name_eq(ctx_, kind, PDF_NAME(URI)) && pdf_is_string(ctx_, uri)) {
      entry.uri = base::valid_utf8(bytes_of(uri));
    }
    return entry;
  }

  std::string_view bytes_of(pdf_obj* string) const {
    size_t length = 0;
    const char* bytes = pdf_to_string(ctx_, string, &length);
    return {bytes, length};
  }

  std::string title_of(pdf_obj* title) const {
    if (!pdf_is_string(ctx_, title)) return {};
    const std::string_view bytes = bytes_of(title);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      return std::string(text::trim_white_space(base::valid_utf8(bytes.substr(3))));
    }
    // UTF-16 after its byte-order mark, else PDFDocEncoding.
    return std::string(text::trim_white_space(pdf_to_text_string(ctx_, title)));
  }

  std::optional<std::uint64_t> resolve(pdf_obj* destination, int depth) {
    if (depth >= kDestinationSteps) return std::nullopt;
    if (pdf_is_array(ctx_, destination)) {
      if (pdf_array_len(ctx_, destination) == 0) return std::nullopt;
      pdf_obj* first = pdf_array_get(ctx_, destination, 0);
      if (pdf_is_indirect(ctx_, first)) {
        auto found = pages_.find(pdf_to_num(ctx_, first));
        if (found == pages_.end()) return std::nullopt;
        return found->second;
      }
      if (pdf_is_int(ctx_, first)) {
        const std::int64_t i = pdf_to_int64(ctx_, first);
        if (i >= 0 && static_cast<std::uint64_t>(i) < page_count_) {
          return static_cast<std::uint64_t>(i);
        }
      }
      return std::nullopt;
    }
    if (pdf_is_dict(ctx_, destination)) {
      return resolve(pdf_dict_get(ctx_, destination, PDF_NAME(D)), depth + 1);
    }
    if (pdf_is_name(ctx_, destination) || pdf_is_string(ctx_, destination)) {
      const std::string name = pdf_is_name(ctx_, destination)
                                   ? std::string(pdf_to_name(ctx_, destination))
                                   : std::string(bytes_of(destination));
      if (pdf_obj* found = named(name)) return resolve(found, depth + 1);
    }
    return std::nullopt;
  }

  pdf_obj* named(const std::string& name) {
    pdf_obj* dests = pdf_dict_get(ctx_, root_, PDF_NAME(Dests));
    if (pdf_is_dict(ctx_, dests)) {
      if (pdf_obj* found = pdf_dict_gets(ctx_, dests, name.c_str())) return found;
    }
    if (!names_read_) read_name_tree();
    auto found = names_.find(name);
    return found == names_.end() ? nullptr : found->second;
  }

  // Read once per outline, each node once: looking every destination up by walking the tree
  // costs the tree's size per bookmark, and a node listing itself in /Kids multiplies it.
  void read_name_tree() {
    names_read_ = true;
    pdf_obj* tree = pdf_dict_get(ctx_, pdf_dict_get(ctx_, root_, PDF_NAME(Names)), PDF_NAME(Dests));
    if (!pdf_is_dict(ctx_, tree)) return;
    std::unordered_set<int> seen;
    std::vector<std::pair<pdf_obj*, int>> nodes{{tree, 0}};
    while (!nodes.empty()) {
      auto [node, depth] = nodes.back();
      nodes.pop_back();
      if (pdf_is_indirect(ctx_, node) && !seen.insert(pdf_to_num(ctx_, node)).second) continue;
      pdf_obj* pairs = pdf_dict_get(ctx_, node, PDF_NAME(Names));
      const int count = pdf_array_len(ctx_, pairs);
      for (int i = 0; i + 1 < count; i += 2) {
        pdf_obj* key = pdf_array_get(ctx_, pairs, i);
        if (pdf_is_string(ctx_, key)) {
          names_.emplace(std::string(bytes_of(key)), pdf_array_get(ctx_, pairs, i + 1));
        }
      }
      if (depth + 1 > kNameTreeDepth) continue;
      // Pushed last to first, so that the tree is read in its order and the first entry of a
      // name wins.
      pdf_obj* kids = pdf_dict_get(ctx_, node, PDF_NAME(Kids));
      for (int i = pdf_array_len(ctx_, kids) - 1; i >= 0; --i) {
        nodes.emplace_back(pdf_array_get(ctx_, kids, i), depth + 1);
      }
    }
  }

  fz_context* ctx_;
  pdf_document* doc_;
  pdf_obj* root_;
  std::unordered_map<int, std::uint64_t> pages_;  // page object number -> index
  std::uint64_t page_count_ = 0;
  std::unordered_set<int> visited_;
  bool names_read_ = false;
  std::unordered_map<std::string, pdf_obj*> names_;  // the first entry of a name wins
};

// The entries in reading order with their depths, as a tree. Every list is sized before it is
// filled: growing many small lists while the parse frees its scraps keeps the allocator
// gathering its free chunks again and again.
std::vector<OutlineEntry> tree_of(std::vector<std::pair<int, OutlineEntry>> read) {
  std::vector<std::size_t> counts(read.size(), 0);
  std::size_t top = 0;
  std::vector<std::size_t> parents;
  for (std::size_t i = 0; i < read.size(); ++i) {
    const auto depth = static_cast<std::size_t>(read[i].first);
    parents.resize(depth);
    ++(depth == 0 ? top : counts[parents.back()]);
    parents.push_back(i);
  }
  std::vector<OutlineEntry> out;
  out.reserve(top);
  std::vector<std::vector<OutlineEntry>*> lists{&out};  // stay put: nothing grows past its size
  for (std::size_t i = 0; i < read.size(); ++i) {
    lists.resize(static_cast<std::size_t>(read[i].first) + 1);
    std::vector<OutlineEntry>& list = *lists.back();
    list.push_back(std::move(read[i].second));
    list.back().children.reserve(counts[i]);
    lists.push_back(&list.back().children);
  }
  return out;
}

}  // namespace

std::vector<OutlineEntry> read_outline_entries(const base::SharedBytes& bytes) {
  auto context = mupdf::Context::create();
  if (!context) return {};
  auto opened = mupdf::Document::open(*context, bytes);
  if (!opened) return {};
  fz_context* ctx = context->get();
  pdf_document* doc = pdf_specifics(ctx, opened->get());
  if (!doc) return {};
  std::vector<std::pair<int, OutlineEntry>> read;
  bool failed = false;
  fz_var(failed);
  // The reader lives outside the try: a throw jumps over whatever the try block holds.
  OutlineReader reader(ctx, doc);
  fz_try(ctx) {
    pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
    pdf_obj* first =
        pdf_dict_get(ctx, pdf_dict_get(ctx, root, PDF_NAME(Outlines)), PDF_NAME(First));
    if (pdf_is_indirect(ctx, first)) {
      try {  // no C++ exception may cross MuPDF's frames
        reader.read_pages();
        read = reader.walk(first);
      } catch (const std::exception&) {
        failed = true;
      }
    }
  }
  fz_catch(ctx) { failed = true; }
  if (failed) return {};
  return tree_of(std::move(read));
}

namespace {

void convert(const std::vector<OutlineEntry>& entries,
             const std::unordered_map<std::uint64_t, std::uint64_t>& keys,
             std::vector<Bookmark>& out) {
  out.reserve(entries.size());
  for (const OutlineEntry& entry : entries) {
    Bookmark bookmark{std::nullopt, entry.title, {}, entry.uri};
    if (entry.page) {
      auto found = keys.find(*entry.page);
      if (found != keys.end()) bookmark.target = found->second;
    }
    convert(entry.children, keys, bookmark.children);
    out.push_back(std::move(bookmark));
  }
}

}  // namespace

std::vector<Bookmark> outline_to_bookmarks(const std::vector<OutlineEntry>& entries,
                                           const std::vector<PageEntry>& pages) {
  std::unordered_map<std::uint64_t, std::uint64_t> keys;  // file page index -> first page key
  for (const PageEntry& page : pages) {
    if (const auto* file = std::get_if<FilePage>(&page.origin)) {
      keys.emplace(file->index, page.page_key);
    }
  }
  std::vector<Bookmark> out;
  convert(entries, keys, out);
  return out;
}

}  // namespace pdfedit
