#include "pdfedit/own_items/fdf_notes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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

std::optional<std::string> decoded_string(const FdfFile& file, const FdfDictionary& dictionary,
                                          const char* key) {
  const auto* string = entry_as<FdfString>(file, dictionary, key);
  if (!string) return std::nullopt;
  return comments::decode_fdf_text(string->bytes);
}

// A decoded string or a name's text.
std::optional<std::string> name_or_string(const FdfFile& file, const FdfDictionary& dictionary,
                                          const char* key) {
  if (const auto* name = entry_as<FdfName>(file, dictionary, key)) return name->text;
  return decoded_string(file, dictionary, key);
}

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

FileComments comments_of_notes(std::vector<NoteRecord> notes, std::size_t left_out) {
  AssembledThreads assembled = assemble_comment_threads(std::move(notes));
  FileComments out;
  out.left_out = left_out + assembled.unattached.size();
  for (auto& [record, thread] : assembled.threads) {
    if (record.contents.empty()) {
      ++out.left_out;
      continue;
    }
    out.comments.push_back({std::move(record.contents), std::move(thread), std::nullopt,
                            std::move(record.author), std::move(record.date), record.page,
                            record.x, record.y});
  }
  return out;
}

FileComments parse_fdf_comments(std::string_view bytes) {
  const FdfFile file = comments::scan_fdf_objects(bytes);
  if (!file.trailer) return {};
  const FdfObject* root = entry(file, *file.trailer, "Root");
  const auto* catalog = root ? std::get_if<FdfDictionary>(&root->value) : nullptr;
  const auto* fdf = catalog ? entry_as<FdfDictionary>(file, *catalog, "FDF") : nullptr;
  const auto* annots = fdf ? entry_as<FdfArray>(file, *fdf, "Annots") : nullptr;
  if (!annots) return {};

  std::vector<NoteRecord> notes;
  std::size_t left_out = 0;
  for (std::size_t i = 0; i < annots->size(); ++i) {
    const FdfObject& element = (*annots)[i];
    const FdfObject* resolved = resolve_fdf_object(file, &element);
    const auto* annotation = resolved ? std::get_if<FdfDictionary>(&resolved->value) : nullptr;
    if (!annotation) continue;
    if (name_or_string(file, *annotation, "Subtype") != "Text") {
      ++left_out;
      continue;
    }
    const auto page = page_index(file, *annotation);
    const auto rect = rectangle(file, *annotation);
    auto state = name_or_string(file, *annotation, "State");
    std::string contents(text::trim_white_space(decoded_string(file, *annotation, "Contents")
                                                    .value_or("")));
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
      }
    }
    note.state = std::move(state);
    note.state_model = name_or_string(file, *annotation, "StateModel");
    note.author = non_empty(decoded_string(file, *annotation, "T"));
    if (auto date = decoded_string(file, *annotation, "M")) {
      note.date = comments::pdf_date_to_iso(*date);
    }
    note.name = non_empty(decoded_string(file, *annotation, "NM"));
    note.page = *page;
    note.x = smaller((*rect)[0], (*rect)[2]);
    note.y = smaller((*rect)[1], (*rect)[3]);
    notes.push_back(std::move(note));
  }
  return comments_of_notes(std::move(notes), left_out);
}

}  // namespace pdfedit::own_items
