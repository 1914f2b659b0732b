/*
 * Reads FDF bytes by looking for keywords: scan_fdf_objects finds "obj" and "trailer" and hands
 * what follows to parse_fdf_object, which picks a reader by the first byte. Dictionaries and
 * arrays call back into parse_fdf_object one level deeper, and a failure inside them travels up to
 * the scan. One FdfCursor serves the whole scan, so its object count is a budget for the file and
 * not for a single object.
 */
#include "pdfedit/comments/fdf_objects.hpp"

#include "base/utf8.hpp"
#include "pdfedit/comments/xfdf.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"

namespace pdfedit::comments {

namespace {

// The look-back for an object header's two numbers: keeps the scan linear.
constexpr std::size_t kHeaderLookBack = 64;

bool is_white(unsigned char byte) {
  return byte == 0 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 32;
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Gives nothing past the end, and an empty optional equals no byte, so callers can compare a byte
// ahead without checking the size.
std::optional<unsigned char> peek(const FdfCursor& cursor, std::size_t ahead = 0) {
  if (cursor.position + ahead >= cursor.bytes.size()) return std::nullopt;
  return static_cast<unsigned char>(cursor.bytes[cursor.position + ahead]);
}

// False at the end of the data.
bool skip_white_and_comments(FdfCursor& cursor) {
  while (const auto byte = peek(cursor)) {
    if (is_white(*byte)) {
      ++cursor.position;
    } else if (*byte == '%') {
      while (const auto in_comment = peek(cursor)) {
        if (*in_comment == '\r' || *in_comment == '\n') break;
        ++cursor.position;
      }
    } else {
      return true;
    }
  }
  return false;
}

// Expects the cursor just past the opening parenthesis. Data that ends before the closing one
// still gives the text read so far.
FdfString literal_string(FdfCursor& cursor) {
  std::string out;
  // Unescaped inner parentheses belong to the text: "(a(b)c)" goes to depth 2 and back and gives
  // "a(b)c".
  std::size_t depth = 1;
  while (const auto byte = peek(cursor)) {
    ++cursor.position;
    if (*byte == '\\') {
      const auto escaped = peek(cursor);
      if (!escaped) break;
      ++cursor.position;
      switch (*escaped) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        // A backslash before a line end joins the two lines, so neither is kept; CR LF counts as
        // one line end.
        case '\r':
          if (peek(cursor) == '\n') ++cursor.position;
          break;
        case '\n':
          break;
        default:
          // One to three octal digits: "\101" is 1 * 64 + 0 * 8 + 1 = 65, an "A". Three digits can
          // reach 511, so the low eight bits are kept.
          if (*escaped >= '0' && *escaped <= '7') {
            unsigned value = *escaped - '0';
            for (int more = 0; more < 2; ++more) {
              const auto digit = peek(cursor);
              if (!digit || *digit < '0' || *digit > '7') break;
              value = value * 8 + (*digit - '0');
              ++cursor.position;
            }
            out += static_cast<char>(value & 0xFF);
          } else {
            // Other escapes lose just the backslash. An escaped parenthesis ends up here and so
            // never changes the depth.
            out += static_cast<char>(*escaped);
          }
      }
      continue;
    }
    if (*byte == '(') ++depth;
    if (*byte == ')' && --depth == 0) break;
    out += static_cast<char>(*byte);
  }
  return {std::move(out)};
}

int hex_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

FdfString hex_string(FdfCursor& cursor) {
  std::string out;
  int pending = -1;  // the high digit of the byte being read
  while (const auto byte = peek(cursor)) {
    ++cursor.position;
    if (*byte == '>') break;
    const int digit = hex_value(*byte);
    // Skipping leaves the pending digit in place, so "4 8" still makes the one byte 0x48.
    if (digit < 0) continue;
    if (pending < 0) {
      pending = digit;
    } else {
      out += static_cast<char>(pending * 16 + digit);
      pending = -1;
    }
  }
  if (pending >= 0) out += static_cast<char>(pending * 16);  // an odd digit gets a "0"
  return {std::move(out)};
}

// Entered with the cursor behind "<<". A missing ">>", a key without its solidus or an unreadable
// value discards the dictionary whole, with the entries already read.
std::optional<FdfObject> dictionary(FdfCursor& cursor, std::size_t depth) {
  FdfDictionary entries;
  while (true) {
    if (!skip_white_and_comments(cursor)) return std::nullopt;
    // The skip returned true, so there is a byte to dereference.
    const unsigned char byte = *peek(cursor);
    if (byte == '>' && peek(cursor, 1) == '>') {
      cursor.position += 2;
      return FdfObject{std::move(entries)};
    }
    if (byte != '/') return std::nullopt;
    ++cursor.position;
    std::string key = read_fdf_token(cursor);
    auto value = parse_fdf_object(cursor, depth + 1);
    if (!value) return std::nullopt;
    // A repeated key keeps its last value.
    entries.insert_or_assign(std::move(key), std::move(*value));
  }
}

std::optional<FdfObject> array(FdfCursor& cursor, std::size_t depth) {
  FdfArray elements;
  while (true) {
    if (!skip_white_and_comments(cursor)) return std::nullopt;
    if (*peek(cursor) == ']') {
      ++cursor.position;
      return FdfObject{std::move(elements)};
    }
    // One call takes a whole reference, so "[2 0 R 3 0 R]" gives two elements, not six.
    auto element = parse_fdf_object(cursor, depth + 1);
    if (!element) return std::nullopt;
    elements.push_back(std::move(*element));
  }
}

// A number, or "N G R" read as a reference.
std::optional<FdfObject> bare(FdfCursor& cursor) {
  std::string token = read_fdf_token(cursor);
  if (token == "true") return FdfObject{true};
  if (token == "false") return FdfObject{false};
  if (token == "null") return FdfObject{FdfNull{}};
  const auto number = read_file_number(token);
  // A stray delimiter such as ")" gives an empty token, which is no number and fails here.
  if (!number) return std::nullopt;
  // Unsigned digits may open a reference, so the text behind them is tried as a generation and
  // "R". In "[100 700 120 720]" the try reads 700, finds no "R" and goes back to just after 100,
  // which leaves 700 to be read as the next element.
  if (is_digits(token)) {
    const std::size_t after_number = cursor.position;
    skip_white_and_comments(cursor);
    std::string generation = read_fdf_token(cursor);
    skip_white_and_comments(cursor);
    // The byte after "R" has to end the token, or "2 0 Rx" would pass as a reference.
    if (is_digits(generation) && peek(cursor) == 'R' && is_fdf_delimiter(peek(cursor, 1))) {
      ++cursor.position;
      return FdfObject{FdfReference{token + " " + generation}};
    }
    cursor.position = after_number;
  }
  return FdfObject{*number};
}

// The object number and generation written before "obj" at `at`, read back at most
// kHeaderLookBack bytes; nothing unless both are digits.
std::optional<std::string> header_key(std::string_view bytes, std::size_t at) {
  const std::size_t from = at > kHeaderLookBack ? at - kHeaderLookBack : 0;
  std::string_view before = bytes.substr(from, at - from);
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  };
  std::string_view pieces[2];
  // Going backwards, the generation comes first: for "12 0 obj" pieces[0] is "0" and pieces[1] is
  // "12", and the return puts them back in written order.
  for (std::string_view& piece : pieces) {
    while (!before.empty() && is_space(before.back())) before.remove_suffix(1);
    std::size_t start = before.size();
    while (start > 0 && !is_space(before[start - 1])) --start;
    piece = before.substr(start);
    before = before.substr(0, start);
  }
  if (!is_digits(pieces[0]) || !is_digits(pieces[1])) return std::nullopt;
  return std::string(pieces[1]) + " " + std::string(pieces[0]);
}

}  // namespace

bool is_fdf_delimiter(std::optional<unsigned char> byte) {
  if (!byte) return true;
  switch (*byte) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return is_white(*byte);
  }
}

// On a delimiter or at the end of the data the token is empty and the cursor stays where it is.
std::string read_fdf_token(FdfCursor& cursor) {
  const std::size_t start = cursor.position;
  while (!is_fdf_delimiter(peek(cursor))) ++cursor.position;
  return base::valid_utf8(cursor.bytes.substr(start, cursor.position - start));
}

std::optional<FdfObject> parse_fdf_object(FdfCursor& cursor, std::size_t depth) {
  if (cursor.objects_read >= kFdfMaxObjects) return std::nullopt;
  if (!skip_white_and_comments(cursor)) return std::nullopt;
  // Counted before the object is read, so containers and objects that then fail use up the budget
  // as well.
  ++cursor.objects_read;
  const unsigned char byte = *peek(cursor);
  if (byte == '(') {
    ++cursor.position;
    return FdfObject{literal_string(cursor)};
  }
  if (byte == '/') {
    ++cursor.position;
    return FdfObject{FdfName{read_fdf_token(cursor)}};
  }
  const bool container = byte == '[' || (byte == '<' && peek(cursor, 1) == '<');
  // Only containers are refused at the limit; a number or string at that depth can still be read,
  // as it goes no deeper.
  if (container && depth >= kFdfMaxDepth) return std::nullopt;
  // Has to come before the test for a single "<", which would take a dictionary for a hexadecimal
  // string.
  if (byte == '<' && peek(cursor, 1) == '<') {
    cursor.position += 2;
    return dictionary(cursor, depth);
  }
  if (byte == '<') {
    ++cursor.position;
    return FdfObject{hex_string(cursor)};
  }
  if (byte == '[') {
    ++cursor.position;
    return array(cursor, depth);
  }
  return bare(cursor);
}

// When a key or a readable trailer dictionary occurs again, the later one replaces the earlier.
FdfFile scan_fdf_objects(std::string_view bytes) {
  FdfFile file;
  FdfCursor cursor{bytes};
  std::size_t at = 0;
  auto after_delimiter = [&](std::size_t position) {
    return position == 0 || is_fdf_delimiter(static_cast<unsigned char>(bytes[position - 1]));
  };
  while (at < bytes.size() && cursor.objects_read < kFdfMaxObjects) {
    if (bytes.compare(at, 7, "trailer") == 0 && after_delimiter(at)) {
      cursor.position = at + 7;
      if (auto object = parse_fdf_object(cursor)) {
        if (auto* found = std::get_if<FdfDictionary>(&object->value)) {
          file.trailer = std::move(*found);
        }
      }
      // Going on behind the parsed object keeps an "obj" inside one of its strings from being
      // taken for a header. After a failed parse the scan goes on from where the cursor stopped.
      at = std::max(cursor.position, at + 7);
      continue;
    }
    if (bytes.compare(at, 3, "obj") == 0 &&
        is_fdf_delimiter(at + 3 < bytes.size() ? std::optional<unsigned char>(
                                                     static_cast<unsigned char>(bytes[at + 3]))
                                               : std::nullopt)) {
      // The byte before "obj" is left to header_key, which wants two runs of digits there: "2
      // 0obj" passes, while in "endobj" the nearest piece ends in "end" and the scan moves on.
      if (auto key = header_key(bytes, at)) {
        cursor.position = at + 3;
        if (auto object = parse_fdf_object(cursor)) {
          file.objects.insert_or_assign(std::move(*key), std::move(*object));
        }
        at = std::max(cursor.position, at + 3);
        continue;
      }
    }
    ++at;
  }
  return file;
}

const FdfObject* resolve_fdf_object(const FdfFile& file, const FdfObject* object) {
  if (!object) return nullptr;
  // One lookup and no loop, so references that name each other cannot keep it running.
  if (const auto* reference = std::get_if<FdfReference>(&object->value)) {
    const auto found = file.objects.find(reference->key);
    return found == file.objects.end() ? nullptr : &found->second;
  }
  return object;
}

std::string decode_fdf_text(std::string_view bytes) { return encoding::decode_text_bytes(bytes); }

}  // namespace pdfedit::comments
