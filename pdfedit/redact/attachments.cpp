#include "pdfedit/redact/attachments.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <map>
#include <optional>

#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/qpdf/trees.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/utf8.hpp"

namespace pdfedit::redact {

namespace {

constexpr int kMaxWalk = 64;
// An attached PDF is read for its words up to this many pages; past them it counts as holding
// a redacted word, since the rest cannot be shown clean.
constexpr int kMostAttachedPages = 500;

// UTF-16 text, as a file with a byte-order mark holds it, as UTF-8.
std::string utf16_text(const std::string& bytes, bool big_endian) {
  std::u16string units;
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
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
  return text::utf8_of(points);
}

// Whether an attached PDF shows a redacted word on one of its pages.
bool pdf_words_hold(const std::string& bytes, const WordSet& redacted) {
  auto context = mupdf::Context::create();
  if (!context) return true;
  auto doc = mupdf::Document::open(*context, base::share(base::Bytes(bytes.begin(), bytes.end())));
  if (!doc) return true;
  const int pages = doc->page_count();
  if (pages > kMostAttachedPages) return true;
  WordSet words;
  for (int i = 0; i < pages; ++i)
    add_words_of_spans(text::extract_page_text(*doc, static_cast<std::uint64_t>(i)).spans, words);
  return std::any_of(words.begin(), words.end(),
                     [&](const std::u32string& w) { return redacted.count(w) > 0; });
}

bool bytes_hold(const std::string& bytes, const WordSet& redacted) {
  if (holds_any(bytes, redacted)) return true;
  if (bytes.size() >= 2) {
    const auto a = static_cast<unsigned char>(bytes[0]);
    const auto b = static_cast<unsigned char>(bytes[1]);
    if ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE))
      return holds_any(utf16_text(bytes, a == 0xFE), redacted);
  }
  if (bytes.rfind("%PDF-", 0) == 0) return pdf_words_hold(bytes, redacted);
  return false;
}

bool string_holds(QPDFObjectHandle holder, const char* key, const WordSet& redacted) {
  QPDFObjectHandle value = holder.getKey(key);
  return value.isString() && holds_any(value.getUTF8Value(), redacted);
}

// The file's name as the user knows it, its redacted words replaced.
std::string shown_name(QPDFObjectHandle spec, const std::string& key, const WordSet& redacted) {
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
  return replace_redacted(name, redacted);
}

// Tells the attached files that hold a redacted word from those that do not, each once.
class AttachmentCheck {
 public:
  explicit AttachmentCheck(const WordSet& redacted) : redacted_(redacted) {}

  bool holds(QPDFObjectHandle spec) {
    if (!spec.isDictionary()) return spec.isString() && holds_any(spec.getUTF8Value(), redacted_);
    if (spec.isIndirect()) {
      const auto known = seen_.find(spec.getObjGen());
      if (known != seen_.end()) return known->second;
      const bool found = look(spec);
      seen_.emplace(spec.getObjGen(), found);
      return found;
    }
    return look(spec);
  }

  // Notes the file as removed, once, for the notice.
  void removed(QPDFObjectHandle spec, const std::string& key) {
    const std::string name = shown_name(spec, key, redacted_);
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
  }

  const std::vector<std::string>& names() const { return names_; }

 private:
  bool look(QPDFObjectHandle spec) {
    for (const char* key : {"/F", "/UF", "/Desc", "/DOS", "/Mac", "/Unix"})
      if (string_holds(spec, key, redacted_)) return true;
    QPDFObjectHandle files = spec.getKey("/EF");
    if (!files.isDictionary()) return false;
    for (const auto& key : files.getKeys()) {
      QPDFObjectHandle file = files.getKey(key);
      if (!file.isStream()) continue;
      try {
        auto data = file.getStreamData(qpdf_dl_all);
        const std::string bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        if (bytes_hold(bytes, redacted_)) return true;
      } catch (const std::exception&) {
        return true;  // what cannot be decoded cannot be shown clean
      }
    }
    return false;
  }

  const WordSet& redacted_;
  std::map<QPDFObjGen, bool> seen_;
  std::vector<std::string> names_;
};

void drop_from_name_tree(QPDF& pdf, AttachmentCheck& check, const WordSet& redacted) {
  QPDFObjectHandle names = pdf.getRoot().getKey("/Names");
  if (!names.isDictionary()) return;
  QPDFObjectHandle tree = names.getKey("/EmbeddedFiles");
  if (!tree.isDictionary()) return;
  const bool empty = qpdf::filter_tree_entries(
      tree, qpdf::TreeKind::Name, kMaxWalk,
      [&](QPDFObjectHandle key, QPDFObjectHandle spec) -> std::optional<QPDFObjectHandle> {
        const std::string name = key.isString() ? key.getUTF8Value() : std::string();
        if (!check.holds(spec) && !holds_any(name, redacted)) return spec;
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

void drop_attachments(QPDF& pdf, const WordSet& redacted, std::vector<std::string>& removed) {
  if (redacted.empty()) return;
  AttachmentCheck check(redacted);
  drop_from_name_tree(pdf, check, redacted);
  drop_attachment_annotations(pdf, check);
  drop_associated(pdf.getRoot(), check);
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (dict.isDictionary()) drop_associated(dict, check);
  }
  for (const std::string& name : check.names()) {
    removed.push_back(name.empty()
                          ? std::string("An attached file was removed, as it held redacted words.")
                          : "The attached file \"" + name +
                                "\" was removed, as it held redacted words.");
  }
}

}  // namespace pdfedit::redact
