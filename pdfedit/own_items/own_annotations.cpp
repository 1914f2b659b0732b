#include "pdfedit/own_items/own_annotations.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/own_items/note_threads.hpp"
#include "pdfedit/structure/link_target.hpp"

namespace pdfedit::own_items {
namespace {

using PageMap = std::map<QPDFObjGen, std::uint64_t>;

std::string reference_key(QPDFObjGen id) {
  return std::to_string(id.getObj()) + " " + std::to_string(id.getGen());
}

std::optional<std::string> text_of(QPDFObjectHandle object) {
  return encoding::decode_text_string(object);
}

// The elements of /Rect that are numbers, in order; `others_as_zero` keeps a place for the rest.
std::vector<double> rect_numbers(QPDFObjectHandle annotation, bool others_as_zero) {
  std::vector<double> values;
  QPDFObjectHandle rect = annotation.getKey("/Rect");
  if (!rect.isArray()) return values;
  for (int i = 0; i < rect.getArrayNItems(); ++i) {
    QPDFObjectHandle item = rect.getArrayItem(i);
    if (item.isNumber())
      values.push_back(item.getNumericValue());
    else if (others_as_zero)
      values.push_back(0);
  }
  return values;
}

NoteRecord read_note(QPDFObjectHandle note, std::string key, std::uint64_t page) {
  NoteRecord record;
  record.key = std::move(key);
  record.contents = text_of(note.getKey("/Contents")).value_or("");
  QPDFObjectHandle irt = note.getKey("/IRT");
  if (irt.isIndirect()) record.in_reply_to = reference_key(irt.getObjGen());
  record.state = dictionary_text_value(note, "/State");
  record.state_model = dictionary_text_value(note, "/StateModel");
  record.author = text_of(note.getKey("/T"));
  record.date = text_of(note.getKey("/M"));
  record.name = text_of(note.getKey("/NM"));
  record.page = page;
  std::vector<double> rect = rect_numbers(note, true);
  if (rect.size() == 4) {
    record.x = static_cast<float>(std::min(rect[0], rect[2]));
    record.y = static_cast<float>(std::min(rect[1], rect[3]));
  }
  return record;
}

// Only a link drawn without a border can be one of ours.
bool has_visible_border(QPDFObjectHandle link) {
  QPDFObjectHandle border = link.getKey("/Border");
  if (border.isArray()) {
    if (border.getArrayNItems() < 3) return true;
    QPDFObjectHandle width = border.getArrayItem(2);
    return !width.isNumber() || width.getNumericValue() > 0;
  }
  QPDFObjectHandle style = link.getKey("/BS");
  if (style.isDictionary()) {
    QPDFObjectHandle width = style.getKey("/W");
    return !width.isNumber() || width.getNumericValue() > 0;
  }
  return link.getKey("/C").isArray();
}

std::optional<PageTarget> read_destination(QPDFObjectHandle dest, const PageMap& pages) {
  if (!dest.isArray() || dest.getArrayNItems() < 1) return std::nullopt;
  QPDFObjectHandle page = dest.getArrayItem(0);
  if (!page.isIndirect()) return std::nullopt;
  auto found = pages.find(page.getObjGen());
  if (found == pages.end()) return std::nullopt;
  PageTarget target{found->second, std::nullopt};
  const int count = dest.getArrayNItems();
  QPDFObjectHandle fit = count > 1 ? dest.getArrayItem(1) : QPDFObjectHandle::newNull();
  int position = -1;
  if ((fit.isNameAndEquals("/FitH") || fit.isNameAndEquals("/FitBH")) && count > 2) position = 2;
  if (fit.isNameAndEquals("/XYZ") && count > 3) position = 3;
  if (position > 0) {
    QPDFObjectHandle top = dest.getArrayItem(position);
    if (top.isNumber()) target.top = static_cast<float>(top.getNumericValue());
  }
  return target;
}

std::optional<LinkTarget> read_link_target(QPDFObjectHandle link, const PageMap& pages) {
  QPDFObjectHandle dest = link.getKey("/Dest");
  QPDFObjectHandle action = link.getKey("/A");
  if (action.isDictionary()) {
    if (link.hasKey("/Dest")) return std::nullopt;
    QPDFObjectHandle kind = action.getKey("/S");
    if (!kind.isName()) return std::nullopt;
    if (kind.getName() == "/URI") {
      auto url = text_of(action.getKey("/URI"));
      if (!url) return std::nullopt;
      auto checked = check_link_target(*url);
      // A link the check would rewrite is not one this program wrote.
      if (!checked.ok() || *checked != *url) return std::nullopt;
      return UrlTarget{*url};
    }
    if (kind.getName() != "/GoTo") return std::nullopt;
    dest = action.getKey("/D");
  }
  auto page = read_destination(dest, pages);
  if (!page) return std::nullopt;
  return *page;
}

std::optional<ReopenedLink> read_link(QPDFObjectHandle link, std::uint64_t page,
                                      const PageMap& pages) {
  if (has_visible_border(link)) return std::nullopt;
  std::vector<double> rect = rect_numbers(link, false);
  if (rect.size() != 4) return std::nullopt;
  auto target = read_link_target(link, pages);
  if (!target) return std::nullopt;
  return ReopenedLink{std::move(*target),
                      page,
                      static_cast<float>(std::min(rect[0], rect[2])),
                      static_cast<float>(std::min(rect[1], rect[3])),
                      static_cast<float>(std::fabs(rect[2] - rect[0])),
                      static_cast<float>(std::fabs(rect[3] - rect[1]))};
}

struct Located {
  std::size_t page = 0;  // index into the page list
  int position = 0;      // in the page's /Annots
  std::string key;       // notes only
  QPDFObjectHandle object;
};

QPDFObjectHandle annotations_of(QPDFObjectHandle page) {
  if (!page.isDictionary()) return QPDFObjectHandle::newNull();
  return page.getKey("/Annots");
}

bool is_popup_of_removed(QPDFObjectHandle entry, const std::set<QPDFObjGen>& removed_notes,
                         const std::set<QPDFObjGen>& their_popups) {
  if (entry.isIndirect() && their_popups.count(entry.getObjGen())) return true;
  if (!entry.isDictionary() || !entry.getKey("/Subtype").isNameAndEquals("/Popup")) return false;
  QPDFObjectHandle parent = entry.getKey("/Parent");
  return parent.isIndirect() && removed_notes.count(parent.getObjGen());
}

void remove_from_pages(std::vector<QPDFObjectHandle>& pages, const std::vector<Located>& notes,
                       const std::set<std::string>& unattached, const std::vector<Located>& links) {
  std::vector<std::set<int>> positions(pages.size());
  std::set<QPDFObjGen> removed_notes;
  std::set<QPDFObjGen> their_popups;
  for (const Located& note : notes) {
    if (unattached.count(note.key)) continue;
    positions[note.page].insert(note.position);
    if (note.object.isIndirect()) removed_notes.insert(note.object.getObjGen());
    QPDFObjectHandle object = note.object;
    QPDFObjectHandle popup = object.getKey("/Popup");
    if (popup.isIndirect()) their_popups.insert(popup.getObjGen());
  }
  for (const Located& link : links) positions[link.page].insert(link.position);

  for (std::size_t p = 0; p < pages.size(); ++p) {
    QPDFObjectHandle annots = annotations_of(pages[p]);
    if (!annots.isArray()) continue;
    if (!removed_notes.empty() || !their_popups.empty()) {
      for (int j = 0; j < annots.getArrayNItems(); ++j) {
        if (is_popup_of_removed(annots.getArrayItem(j), removed_notes, their_popups))
          positions[p].insert(j);
      }
    }
    if (positions[p].empty()) continue;
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (int j = 0; j < annots.getArrayNItems(); ++j) {
      if (!positions[p].count(j)) kept.appendItem(annots.getArrayItem(j));
    }
    pages[p].replaceKey("/Annots", kept);
  }
}

}  // namespace

std::optional<std::string> dictionary_text_value(QPDFObjectHandle dictionary,
                                                 const std::string& key) {
  if (!dictionary.isDictionary() || !dictionary.hasKey(key)) return std::nullopt;
  QPDFObjectHandle value = dictionary.getKey(key);
  if (value.isName()) {
    std::string out;
    for (char32_t c : encoding::utf8_to_code_points(value.getName().substr(1)))
      encoding::append_utf8(out, c);
    return out;
  }
  return encoding::decode_text_string(value);
}

OwnAnnotations read_own_annotations(QPDF& pdf, bool read_links) {
  std::vector<QPDFObjectHandle> pages = pdf.getAllPages();
  PageMap page_map;
  for (std::size_t i = 0; i < pages.size(); ++i) page_map.emplace(pages[i].getObjGen(), i);

  std::vector<NoteRecord> records;
  std::vector<Located> notes;
  std::vector<Located> link_places;
  OwnAnnotations result;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    QPDFObjectHandle annots = annotations_of(pages[p]);
    if (!annots.isArray()) continue;
    for (int j = 0; j < annots.getArrayNItems(); ++j) {
      QPDFObjectHandle entry = annots.getArrayItem(j);
      if (!entry.isDictionary()) continue;
      QPDFObjectHandle subtype = entry.getKey("/Subtype");
      if (!subtype.isName()) continue;
      if (subtype.getName() == "/Text") {
        std::string key = entry.isIndirect() ? reference_key(entry.getObjGen())
                                             : "p" + std::to_string(p) + "-" + std::to_string(j);
        records.push_back(read_note(entry, key, p));
        notes.push_back({p, j, std::move(key), entry});
      } else if (subtype.getName() == "/Link" && read_links) {
        if (auto link = read_link(entry, p, page_map)) {
          result.links.push_back(std::move(*link));
          link_places.push_back({p, j, {}, entry});
        }
      }
    }
  }

  const std::size_t note_count = records.size();
  AssembledThreads assembled = assemble_comment_threads(std::move(records));
  if (assembled.threads.empty() && assembled.unattached.size() == note_count &&
      result.links.empty()) {
    return {};
  }
  std::set<std::string> unattached;
  for (const NoteRecord& record : assembled.unattached) unattached.insert(record.key);
  remove_from_pages(pages, notes, unattached, link_places);

  for (auto& [record, thread] : assembled.threads) {
    result.comments.push_back({record.page, record.x, record.y, std::move(record.contents),
                               std::move(record.author), std::move(record.date),
                               std::move(thread)});
  }
  return result;
}

}  // namespace pdfedit::own_items
