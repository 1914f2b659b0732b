#include "pdfedit/structure/outline_reader.hpp"

#include <qpdf/QPDF.hh>

#include <map>
#include <unordered_map>
#include <unordered_set>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/qpdf/trees.hpp"
#include "pdfedit/structure/headings.hpp"

namespace pdfedit {
namespace {

struct ObjGenHash {
  std::size_t operator()(const QPDFObjGen& id) const {
    return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(id.getObj()) << 16) ^
                                      static_cast<std::uint64_t>(id.getGen()));
  }
};

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  for (char32_t c : encoding::utf8_to_code_points(bytes)) encoding::append_utf8(out, c);
  return out;
}

class OutlineReader {
 public:
  explicit OutlineReader(QPDF& pdf) : pdf_(pdf), root_(pdf.getRoot()) {
    std::uint64_t index = 0;
    for (QPDFObjectHandle page : pdf.getAllPages()) pages_.emplace(page.getObjGen(), index++);
    page_count_ = index;
  }

  // One loop for the siblings (a list may hold 100,000 items); recursion only for children,
  // which the level limit bounds.
  std::vector<OutlineEntry> items(QPDFObjectHandle first, int depth) {
    std::vector<OutlineEntry> out;
    QPDFObjectHandle item = first;
    while (item.isIndirect() && visited_.insert(item.getObjGen()).second) {
      if (!item.isDictionary()) break;
      OutlineEntry entry;
      entry.title = title_of(item.getKey("/Title"));
      QPDFObjectHandle child = item.getKey("/First");
      if (child.isIndirect() && depth + 1 < kOutlineLevels) entry.children = items(child, depth + 1);
      QPDFObjectHandle action = item.getKey("/A");
      if (item.hasKey("/Dest")) {
        entry.page = resolve(item.getKey("/Dest"), 0);
      } else if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) {
        entry.page = resolve(action.getKey("/D"), 0);
      }
      if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI") &&
          action.getKey("/URI").isString()) {
        entry.uri = valid_utf8(action.getKey("/URI").getStringValue());
      }
      out.push_back(std::move(entry));
      item = item.getKey("/Next");
    }
    return out;
  }

 private:
  static std::string title_of(QPDFObjectHandle title) {
    if (!title.isString()) return {};
    const std::string bytes = title.getStringValue();
    if (bytes.starts_with("\xEF\xBB\xBF")) {
      return std::string(trim_white_space(valid_utf8(std::string_view(bytes).substr(3))));
    }
    return std::string(trim_white_space(title.getUTF8Value()));
  }

  std::optional<std::uint64_t> resolve(QPDFObjectHandle destination, int depth) {
    if (depth >= kDestinationSteps) return std::nullopt;
    if (destination.isArray()) {
      if (destination.getArrayNItems() == 0) return std::nullopt;
      QPDFObjectHandle first = destination.getArrayItem(0);
      if (first.isIndirect()) {
        auto found = pages_.find(first.getObjGen());
        if (found == pages_.end()) return std::nullopt;
        return found->second;
      }
      if (first.isInteger()) {
        const long long i = first.getIntValue();
        if (i >= 0 && static_cast<std::uint64_t>(i) < page_count_) {
          return static_cast<std::uint64_t>(i);
        }
      }
      return std::nullopt;
    }
    if (destination.isDictionary()) return resolve(destination.getKey("/D"), depth + 1);
    if (destination.isName() || destination.isString()) {
      const std::string name = destination.isName() ? destination.getName().substr(1)
                                                    : destination.getStringValue();
      std::optional<QPDFObjectHandle> found = named(name);
      if (found) return resolve(*found, depth + 1);
    }
    return std::nullopt;
  }

  std::optional<QPDFObjectHandle> named(const std::string& name) {
    QPDFObjectHandle dests = root_.getKey("/Dests");
    if (dests.isDictionary() && dests.hasKey("/" + name)) return dests.getKey("/" + name);
    if (!names_read_) read_name_tree();
    auto found = names_.find(name);
    if (found == names_.end()) return std::nullopt;
    return found->second;
  }

  // Read once per outline, each node once: looking every destination up by walking the tree
  // costs the tree's size per bookmark, and a node listing itself in /Kids multiplies it.
  void read_name_tree() {
    names_read_ = true;
    QPDFObjectHandle names = root_.getKey("/Names");
    if (!names.isDictionary()) return;
    QPDFObjectHandle tree = names.getKey("/Dests");
    if (!tree.isDictionary()) return;
    qpdf::for_each_tree_entry(tree, qpdf::TreeKind::Name, kNameTreeDepth,
                              [&](QPDFObjectHandle key, QPDFObjectHandle value) {
                                if (key.isString()) names_.emplace(key.getStringValue(), value);
                              });
  }

  QPDF& pdf_;
  QPDFObjectHandle root_;
  std::unordered_map<QPDFObjGen, std::uint64_t, ObjGenHash> pages_;
  std::uint64_t page_count_ = 0;
  std::unordered_set<QPDFObjGen, ObjGenHash> visited_;
  bool names_read_ = false;
  std::unordered_map<std::string, QPDFObjectHandle> names_;  // the first entry of a name wins
};

}  // namespace

std::vector<OutlineEntry> read_outline_entries(const base::SharedBytes& bytes) {
  auto parsed = qpdf::parse_pdf(bytes);
  if (!parsed) return {};
  try {
    QPDF& pdf = **parsed;
    QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
    if (!outlines.isDictionary()) return {};
    QPDFObjectHandle first = outlines.getKey("/First");
    if (!first.isIndirect()) return {};
    OutlineReader reader(pdf);
    return reader.items(first, 0);
  } catch (const std::exception&) {
    return {};
  }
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
