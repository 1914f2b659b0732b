#include "pdfedit/redact/attachments.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <map>
#include <optional>

#include "base/utf8.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/qpdf/trees.hpp"
#include "pdfedit/redact/shown_text.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdfedit::redact {

namespace {

constexpr int kMaxWalk = 64;
// An attached PDF is read for its words up to this many pages; past them it counts as holding
// a redacted word, since the rest cannot be shown clean.
constexpr int kMostAttachedPages = 500;

// UTF-16 text from byte `from` on, as UTF-8.
std::string utf16_text(const std::string& bytes, bool big_endian, std::size_t from) {
  std::u16string units;
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    const auto hi = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
    units.push_back(static_cast<char16_t>(hi << 8 | lo));
  }
  std::u32string points;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    points.push_back(c);
  }
  return base::utf8_of(points);
}

enum class Finding { clean, holds, unreadable };

// Whether an attached PDF shows a redacted phrase on one of its pages, every layer on.
Finding pdf_words_hold(const std::string& bytes, Redacted& redacted) {
  auto context = mupdf::Context::create();
  if (!context) return Finding::unreadable;
  auto doc = mupdf::Document::open(*context, base::share(base::Bytes(bytes.begin(), bytes.end())));
  if (!doc) return Finding::unreadable;
  const int pages = doc->page_count();
  if (pages > kMostAttachedPages) return Finding::unreadable;
  for (int i = 0; i < pages; ++i)
    if (redacted.holds(content_text(*doc, i, true))) return Finding::holds;
  return Finding::clean;
}

// UTF-16 without a byte-order mark: most characters of a Latin text have a zero high byte, on
// the odd bytes for little-endian and the even ones for big-endian.
std::optional<bool> unmarked_utf16(const std::string& bytes) {
  if (bytes.size() < 4 || bytes.size() % 2 != 0) return std::nullopt;
  std::size_t even = 0, odd = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\0') ++(i % 2 ? odd : even);
  const std::size_t half = bytes.size() / 2;
  if (odd * 10 >= half * 6 && even == 0) return false;
  if (even * 10 >= half * 6 && odd == 0) return true;
  return std::nullopt;
}

// Text is what has no zero byte and next to no control characters; anything else (an image, a
// zip, an office file) holds words no search here can read.
bool reads_as_text(const std::string& bytes) {
  std::size_t control = 0;
  for (unsigned char c : bytes) {
    if (c == 0) return false;
    if (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f') ++control;
  }
  return control * 100 <= bytes.size();
}

Finding bytes_hold(const std::string& bytes, Redacted& redacted) {
  if (bytes.rfind("%PDF-", 0) == 0) return pdf_words_hold(bytes, redacted);
  std::string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    text = utf16_text(bytes, true, 2);
  } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
             static_cast<unsigned char>(bytes[1]) == 0xFE) {
    text = utf16_text(bytes, false, 2);
  } else if (auto big = unmarked_utf16(bytes)) {
    text = utf16_text(bytes, *big, 0);
  } else if (reads_as_text(bytes)) {
    text = bytes;
  } else {
    return Finding::unreadable;
  }
  return redacted.holds(text) ? Finding::holds : Finding::clean;
}

bool string_holds(QPDFObjectHandle holder, const char* key, Redacted& redacted) {
  QPDFObjectHandle value = holder.getKey(key);
  if (!value.isString()) return false;
  const std::string text = value.getUTF8Value();
  return redacted.holds(text) || redacted.address_holds(text);
}

// The file's name as the user knows it, its redacted words replaced.
std::string shown_name(QPDFObjectHandle spec, const std::string& key, Redacted& redacted) {
  std::string name = key;
  if (spec.isDictionary()) {
    for (const char* entry : {"/UF", "/F"}) {
      QPDFObjectHandle value = spec.getKey(entry);
      if (value.isString() && !value.getUTF8Value().empty()) {
        name = value.getUTF8Value();
        break;
      }
    }
  } else if (spec.isString()) {
    name = spec.getUTF8Value();
  }
  name = redacted.replace(name);
  return redacted.address_holds(name) ? "[redacted]" : name;
}

// Tells the attached files that hold a redacted phrase, or cannot be read, from those that do
// not, each once.
class AttachmentCheck {
 public:
  explicit AttachmentCheck(Redacted& redacted) : redacted_(redacted) {}

  bool holds(QPDFObjectHandle spec) {
    if (!spec.isDictionary()) return spec.isString() && address_or_words(spec.getUTF8Value());
    if (spec.isIndirect()) {
      const auto known = seen_.find(spec.getObjGen());
      if (known != seen_.end()) return known->second != Finding::clean;
      const Finding found = look(spec);
      seen_.emplace(spec.getObjGen(), found);
      last_ = found;
      return found != Finding::clean;
    }
    last_ = look(spec);
    return last_ != Finding::clean;
  }

  bool address_or_words(const std::string& text) {
    last_ = Finding::holds;
    return redacted_.holds(text) || redacted_.address_holds(text);
  }

  // Notes the file last found as removed, once, for the notice.
  void removed(QPDFObjectHandle spec, const std::string& key) {
    Finding why = last_;
    if (spec.isIndirect()) {
      const auto known = seen_.find(spec.getObjGen());
      if (known != seen_.end()) why = known->second;
    }
    const std::string name = shown_name(spec, key, redacted_);
    for (const auto& [each, reason] : names_)
      if (each == name) return;
    names_.emplace_back(name, why);
  }

  const std::vector<std::pair<std::string, Finding>>& names() const { return names_; }

 private:
  Finding look(QPDFObjectHandle spec) {
    for (const char* key : {"/F", "/UF", "/Desc", "/DOS", "/Mac", "/Unix"})
      if (string_holds(spec, key, redacted_)) return Finding::holds;
    QPDFObjectHandle files = spec.getKey("/EF");
    if (!files.isDictionary()) return Finding::clean;
    Finding found = Finding::clean;
    for (const auto& key : files.getKeys()) {
      QPDFObjectHandle file = files.getKey(key);
      if (!file.isStream()) continue;
      try {
        auto data = file.getStreamData(qpdf_dl_all);
        const std::string bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        const Finding each = bytes_hold(bytes, redacted_);
        if (each == Finding::holds) return each;
        if (each == Finding::unreadable) found = each;
      } catch (const std::exception&) {
        found = Finding::unreadable;  // what cannot be decoded cannot be shown clean
      }
    }
    return found;
  }

  Redacted& redacted_;
  std::map<QPDFObjGen, Finding> seen_;
  Finding last_ = Finding::clean;
  std::vector<std::pair<std::string, Finding>> names_;
};

void drop_from_name_tree(QPDF& pdf, AttachmentCheck& check) {
  QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
  if (!names.isDictionary()) return;
  QPDFObjectHandle tree = names.getKey("/EmbeddedFiles");
  if (!tree.isDictionary()) return;
  const bool empty = qpdf::filter_tree_entries(
      tree, qpdf::TreeKind::Name, kMaxWalk,
      [&](QPDFObjectHandle key, QPDFObjectHandle spec) -> std::optional<QPDFObjectHandle> {
        const std::string name = key.isString() ? key.getUTF8Value() : std::string();
        if (!check.holds(spec) && !check.address_or_words(name)) return spec;
        check.removed(spec, name);
        return std::nullopt;
      });
  if (empty) names.removeKey("/EmbeddedFiles");
}

void drop_attachment_annotations(QPDF& pdf, AttachmentCheck& check) {
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle dict = page.getObjectHandle();
    QPDFObjectHandle annots = dict.getKey("/Annots");
    if (!annots.isArray()) continue;
    auto kept = QPDFObjectHandle::newArray();
    bool changed = false;
    for (auto& annot : annots.aitems()) {
      if (annot.isDictionary() && annot.getKey("/Subtype").isNameAndEquals("/FileAttachment") &&
          check.holds(annot.getKey("/FS"))) {
        check.removed(annot.getKey("/FS"), "");
        changed = true;
        continue;
      }
      kept.appendItem(annot);
    }
    if (!changed) continue;
    if (kept.getArrayNItems() == 0)
      dict.removeKey("/Annots");
    else
      dict.replaceKey("/Annots", kept);
  }
}

// The /AF of `holder`, and, for a file that some other place still names (an embedding action,
// a portfolio), its bytes: what is left of it names a file no longer there.
void drop_associated(QPDFObjectHandle holder, AttachmentCheck& check) {
  QPDFObjectHandle associated = holder.getKey("/AF");
  if (associated.isArray()) {
    auto kept = QPDFObjectHandle::newArray();
    bool changed = false;
    for (auto& spec : associated.aitems()) {
      if (check.holds(spec)) {
        check.removed(spec, "");
        changed = true;
        continue;
      }
      kept.appendItem(spec);
    }
    if (changed) {
      if (kept.getArrayNItems() == 0)
        holder.removeKey("/AF");
      else
        holder.replaceKey("/AF", kept);
    }
  }
  if (holder.hasKey("/EF") && check.holds(holder)) {
    check.removed(holder, "");
    holder.removeKey("/EF");
    holder.removeKey("/RF");
    for (const char* key : {"/F", "/UF", "/Desc", "/DOS", "/Mac", "/Unix"}) holder.removeKey(key);
  }
}

}  // namespace

void drop_attachments(QPDF& pdf, Redacted& redacted, std::vector<std::string>& removed) {
  if (redacted.empty()) return;
  AttachmentCheck check(redacted);
  drop_from_name_tree(pdf, check);
  drop_attachment_annotations(pdf, check);
  drop_associated(pdf.getRoot(), check);
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (dict.isDictionary()) drop_associated(dict, check);
  }
  for (const auto& [name, why] : check.names()) {
    const std::string reason = why == Finding::unreadable ? ", as its words could not be read."
                                                          : ", as it held redacted words.";
    removed.push_back(name.empty() ? "An attached file was removed" + reason
                                   : "The attached file \"" + name + "\" was removed" + reason);
  }
}

}  // namespace pdfedit::redact
