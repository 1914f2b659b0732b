#include "pdfedit/own_items/fdf_notes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "pdfedit/comments/fdf_objects.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::own_items {

namespace {

using comments::FdfArray;
using comments::FdfDictionary;
using comments::FdfFile;
using comments::FdfName;
using comments::FdfObject;
using comments::FdfReference;
using comments::FdfString;
using comments::resolve_fdf_object;

const FdfObject* entry(const FdfFile& file, const FdfDictionary& dictionary, const char* key) {
  const auto found = dictionary.find(key);
  return resolve_fdf_object(file, found == dictionary.end() ? nullptr : &found->second);
}

template <class T>
const T* entry_as(const FdfFile& file, const FdfDictionary& dictionary, const char* key) {
  const FdfObject* object = entry(file, dictionary, key);
  return object ? std::get_if<T>(&object->value) : nullptr;
}

// The text read from a file's strings, counted against kFdfMaxText. A string object can be
// named by any number of notes, so the count is of text read, not of bytes in the file.
class TextBudget {
 public:
  // The decoded string; none when the entry is no string, or when it would pass the cap.
  std::optional<std::string> decoded(const FdfFile& file, const FdfDictionary& dictionary,
                                     const char* key) {
    const auto* string = entry_as<FdfString>(file, dictionary, key);
    if (!string || spent_) return std::nullopt;
    std::string text = comments::decode_fdf_text(string->bytes);
    if (!spend(text.size())) return std::nullopt;
    return text;
  }
  // A decoded string or a name's text.
  std::optional<std::string> name_or_string(const FdfFile& file, const FdfDictionary& dictionary,
                                            const char* key) {
    if (const auto* name = entry_as<FdfName>(file, dictionary, key)) {
      if (!spend(name->text.size())) return std::nullopt;
      return name->text;
    }
    return decoded(file, dictionary, key);
  }
  // False, from now on, once the text would pass the cap.
  bool spend(std::size_t size) {
    if (spent_ || size > kFdfMaxText - used_) {
      spent_ = true;
      return false;
    }
    used_ += size;
    return true;
  }
  bool spent() const { return spent_; }

 private:
  std::size_t used_ = 0;
  bool spent_ = false;
};

std::optional<std::string> non_empty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::optional<std::uint64_t> page_index(const FdfFile& file, const FdfDictionary& dictionary) {
  const auto* number = entry_as<float>(file, dictionary, "Page");
  if (!number || std::isnan(*number) || *number < 0 || std::floor(*number) != *number) {
    return std::nullopt;
  }
  // Saturates: 1e30 is past any page, and the cast of an out-of-range float is undefined.
  if (*number >= 18446744073709551615.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(*number);
}

// The first four numbers of the rectangle; the array is read in place, however long it is.
std::optional<std::array<float, 4>> rectangle(const FdfFile& file,
                                              const FdfDictionary& dictionary) {
  const auto* array = entry_as<FdfArray>(file, dictionary, "Rect");
  if (!array) return std::nullopt;
  std::array<float, 4> numbers{};
  std::size_t found = 0;
  for (const FdfObject& element : *array) {
    const FdfObject* resolved = resolve_fdf_object(file, &element);
    const float* number = resolved ? std::get_if<float>(&resolved->value) : nullptr;
    if (!number) continue;
    numbers[found++] = *number;
    if (found == numbers.size()) return numbers;
  }
  return std::nullopt;
}

float smaller(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::min(a, b);
}

}  // namespace

FileComments comments_of_notes(std::vector<NoteRecord> notes, std::size_t left_out, bool as_sent) {
  AssembledThreads assembled = assemble_comment_threads(std::move(notes), as_sent);
  FileComments out;
  out.left_out = left_out + assembled.unattached.size();
  out.unattached = assembled.unattached.size();
  for (auto& [record, thread] : assembled.threads) {
    if (record.contents.empty()) {
      ++out.left_out;
      continue;
    }
    out.comments.push_back({std::move(record.contents), std::move(thread),
                            as_sent ? std::move(record.name) : std::nullopt,
                            std::move(record.author), std::move(record.date), record.page, record.x,
                            record.y});
  }
  return out;
}

FdfNotes read_fdf_notes(std::string_view bytes) {
  const FdfFile file = comments::scan_fdf_objects(bytes);
  if (!file.trailer) return {};
  const FdfObject* root = entry(file, *file.trailer, "Root");
  const auto* catalog = root ? std::get_if<FdfDictionary>(&root->value) : nullptr;
  const auto* fdf = catalog ? entry_as<FdfDictionary>(file, *catalog, "FDF") : nullptr;
  const auto* annots = fdf ? entry_as<FdfArray>(file, *fdf, "Annots") : nullptr;
  if (!annots) return {};

  std::vector<NoteRecord> notes;
  std::size_t left_out = 0;
  TextBudget budget;
  // An annotation named again is the same note: it is read once.
  std::unordered_set<const FdfObject*> read;
  for (std::size_t i = 0; i < annots->size() && !budget.spent(); ++i) {
    const FdfObject& element = (*annots)[i];
    const FdfObject* resolved = resolve_fdf_object(file, &element);
    const auto* annotation = resolved ? std::get_if<FdfDictionary>(&resolved->value) : nullptr;
    if (!annotation || !read.insert(resolved).second) continue;
    if (budget.name_or_string(file, *annotation, "Subtype") != "Text") {
      if (!budget.spent()) ++left_out;
      continue;
    }
    const auto page = page_index(file, *annotation);
    const auto rect = rectangle(file, *annotation);
    auto state = budget.name_or_string(file, *annotation, "State");
    std::string contents(
        text::trim_white_space(budget.decoded(file, *annotation, "Contents").value_or("")));
    if (budget.spent()) break;
    if (!page || !rect || (contents.empty() && !state)) {
      ++left_out;
      continue;
    }
    NoteRecord note;
    const auto* own_key = std::get_if<FdfReference>(&element.value);
    note.key = own_key ? own_key->key : "n" + std::to_string(i);
    note.contents = std::move(contents);
    const auto irt = annotation->find("IRT");
    if (irt != annotation->end()) {
      if (const auto* parent = std::get_if<FdfReference>(&irt->second.value)) {
        note.in_reply_to = parent->key;
      } else if (auto named = non_empty(budget.decoded(file, *annotation, "IRT"))) {
        note.in_reply_to = std::move(named);  // the answered note's name
      }
    }
    note.state = std::move(state);
    note.state_model = budget.name_or_string(file, *annotation, "StateModel");
    note.author = non_empty(budget.decoded(file, *annotation, "T"));
    if (auto date = budget.decoded(file, *annotation, "M")) {
      note.date = comments::pdf_date_to_iso(*date);
    }
    note.name = non_empty(budget.decoded(file, *annotation, "NM"));
    if (!budget.spend(note.key.size() + note.in_reply_to.value_or("").size())) break;
    note.page = *page;
    note.x = smaller((*rect)[0], (*rect)[2]);
    note.y = smaller((*rect)[1], (*rect)[3]);
    notes.push_back(std::move(note));
  }
  // Notes are known by their names, as XFDF knows them: a reply then names the note it answers
  // whether that note is in the file or in the document the file comments on.
  std::unordered_map<std::string, std::string> name_of;
  for (const NoteRecord& note : notes)
    if (note.name) name_of.emplace(note.key, *note.name);
  for (NoteRecord& note : notes) {
    if (note.in_reply_to)
      if (auto found = name_of.find(*note.in_reply_to); found != name_of.end())
        note.in_reply_to = found->second;
    if (note.name) note.key = *note.name;
  }
  return {std::move(notes), left_out, budget.spent()};
}

FileComments parse_fdf_comments(std::string_view bytes) {
  FdfNotes read = read_fdf_notes(bytes);
  FileComments out = comments_of_notes(std::move(read.notes), read.left_out);
  out.text_capped = read.capped;
  return out;
}

}  // namespace pdfedit::own_items
