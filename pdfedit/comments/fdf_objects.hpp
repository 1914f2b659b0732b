#pragma once

// A small reader of PDF object syntax for FDF comment files. It needs no cross-reference table:
// it scans the bytes for "N G obj" headers and the keyword "trailer" and reads the object after
// each, so a truncated or hand-edited file still gives what it holds. For
//
//   1 0 obj << /FDF << /Annots [2 0 R] >> >> endobj
//   2 0 obj << /Subtype /Text /Contents (Hi) >> endobj
//   trailer << /Root 1 0 R >>
//
// the table holds "1 0" and "2 0", the trailer is the last dictionary, and "1 0 R" reads as a
// reference to the key "1 0". Outside bytes are bounded: objects nest 64 deep at most, and the
// scan stops after a million objects read, nested ones counted, which caps the memory a file
// can make the reader take.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pdfedit::comments {

inline constexpr std::size_t kFdfMaxDepth = 64;
inline constexpr std::size_t kFdfMaxObjects = 1'000'000;

struct FdfNull {
  bool operator==(const FdfNull&) const = default;
};
struct FdfName {
  std::string text;  // without the solidus; number-sign escapes are not decoded
  bool operator==(const FdfName&) const = default;
};
struct FdfString {
  std::string bytes;
  bool operator==(const FdfString&) const = default;
};
struct FdfReference {
  std::string key;  // "{number} {generation}" as written, so "007 0" is not "7 0"
  bool operator==(const FdfReference&) const = default;
};

struct FdfObject;
using FdfArray = std::vector<FdfObject>;
using FdfDictionary = std::map<std::string, FdfObject>;

struct FdfObject {
  std::variant<float, bool, FdfNull, FdfName, FdfString, FdfReference, FdfArray, FdfDictionary>
      value;
  bool operator==(const FdfObject&) const = default;
};

struct FdfCursor {
  std::string_view bytes;
  std::size_t position = 0;
  std::size_t objects_read = 0;  // every object value, nested ones included
};

struct FdfFile {
  std::map<std::string, FdfObject> objects;
  std::optional<FdfDictionary> trailer;
};

// The end of the data (none), white space and the PDF delimiters.
bool is_fdf_delimiter(std::optional<unsigned char> byte);

// The bytes up to the next delimiter, invalid UTF-8 as U+FFFD; the cursor ends on the delimiter.
std::string read_fdf_token(FdfCursor& cursor);

// One object at the cursor, or nothing when none can be read there (also when it nests deeper
// than kFdfMaxDepth or the cursor's object budget runs out). The cursor ends after what was
// consumed.
std::optional<FdfObject> parse_fdf_object(FdfCursor& cursor, std::size_t depth = 0);

FdfFile scan_fdf_objects(std::string_view bytes);

// The object a reference names (one level), or the object itself; nothing for nothing and for a
// reference to a missing object. Points into `file` or at `object`.
const FdfObject* resolve_fdf_object(const FdfFile& file, const FdfObject* object);

// UTF-16BE after FE FF, else one character per byte.
std::string decode_fdf_text(std::string_view bytes);

}  // namespace pdfedit::comments
