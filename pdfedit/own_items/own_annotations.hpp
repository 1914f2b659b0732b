#pragma once

// The program's own sticky notes (with their replies and review states) and links, read off the
// pages of a parsed document and taken out of their pages' /Annots.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdfedit/model/mark.hpp"

class QPDF;
class QPDFObjectHandle;

namespace pdfedit::mupdf {
class Document;
}

namespace pdfedit::own_items {

struct ReopenedComment {
  std::uint64_t page = 0;  // 0-based position in the file's page list
  float x = 0;             // lower-left corner of the note's /Rect
  float y = 0;
  std::string text;
  std::optional<std::string> author;
  std::optional<std::string> at;
  Thread thread;
  std::optional<Color> color = std::nullopt;  // absent: the program's note colour
  std::optional<NotePopup> popup = std::nullopt;
  std::optional<ForeignNote> foreign = std::nullopt;  // another program's thread
  std::optional<std::string> name = std::nullopt;     // the program's own comment's /NM
  bool operator==(const ReopenedComment&) const = default;
};

struct UrlTarget {
  std::string url;
  bool operator==(const UrlTarget&) const = default;
};
struct PageTarget {
  std::uint64_t page = 0;  // 0-based position in the file's page list
  std::optional<float> top;
  bool operator==(const PageTarget&) const = default;
};
using LinkTarget = std::variant<UrlTarget, PageTarget>;

struct ReopenedLink {
  LinkTarget target;
  std::uint64_t page = 0;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const ReopenedLink&) const = default;
};

struct OwnAnnotations {
  std::vector<ReopenedComment> comments;
  std::vector<ReopenedLink> links;  // in page order, then /Annots order
  // The objects of what was taken as the program's own (notes, their pop-ups, links), which no
  // page's /Annots holds any more: saving writes them anew, so the file may let them go. Another
  // program's threads are not among them.
  std::vector<ObjectRef> taken_objects;
  bool operator==(const OwnAnnotations&) const = default;
};

// Changes `pdf` in place: what was read is removed from /Annots, together with the pop-ups of
// removed notes. Only what this program wrote is read: a thread whose comment is named
// "kq-{number}" and whose every note and pop-up has exactly the keys the comment writer gives,
// and links of exactly the link writer's form. Everything else stays on its page untouched.
// A thread is taken off only when saving it writes back as many annotations as it had (a blank
// reply, a second review state or a pop-up of a review state would be lost): otherwise it stays
// on the page as it is. Links are left alone when `read_links` is false.
// With `take_foreign`, another program's thread is read too, as a comment that names its
// annotations (`ReopenedComment::foreign`), and taken off its page whole with its pop-ups, so
// that the save puts it back as it was or as edited. Only a thread that can be edited so is
// taken: its top note has text, and it and its replies, states and pop-ups are indirect
// objects on the top note's page, each named once. Every other stays on its page.
// May throw qpdf's exceptions.
OwnAnnotations read_own_annotations(QPDF& pdf, bool read_links, bool take_foreign = false);
// The same over `pages`, the document's pages in order, looking only at those `look` marks.
OwnAnnotations read_own_annotations(const std::vector<QPDFObjectHandle>& pages,
                                    const std::vector<bool>& look, bool read_links,
                                    bool take_foreign = false);
// The same read from `shown`, MuPDF's parse of the bytes qpdf's `pages` come from, made on this
// thread (the open has it already, and it reads objects several times faster), and taken off
// `pages`. Nothing when the two parses do not list the same annotations on the pages looked at,
// or MuPDF had to mend the file: the caller reads them with qpdf then. May throw.
std::optional<OwnAnnotations> read_own_annotations(const mupdf::Document& shown,
                                                   const std::vector<QPDFObjectHandle>& pages,
                                                   const std::vector<bool>& look, bool read_links,
                                                   bool take_foreign);

// A name as UTF-8 (invalid sequences become U+FFFD), anything else as a PDF text string;
// nothing for an absent key.
std::optional<std::string> dictionary_text_value(QPDFObjectHandle dictionary,
                                                 const std::string& key);

}  // namespace pdfedit::own_items
