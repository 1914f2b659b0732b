#include "pdfedit/own_items/xfdf_notes.hpp"

#include <pugixml.hpp>

#include <optional>

#include "base/utf8.hpp"
#include "pdfedit/comments/xfdf.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::own_items {

namespace {

// [SECTION] Bytes to UTF-8
// [SECTION] Where the damage begins
// [SECTION] Reading one note

// [SECTION] Bytes to UTF-8

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  const std::size_t units = bytes.size() / 2;
  auto at = [&](std::size_t k) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[2 * k]);
    const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
    return big_endian ? (first << 8) | second : (second << 8) | first;
  };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t k = 0; k < units; ++k) {
    const char32_t unit = at(k);
    if (unit >= 0xD800 && unit <= 0xDBFF && k + 1 < units && at(k + 1) >= 0xDC00 &&
        at(k + 1) <= 0xDFFF) {
      base::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (at(k + 1) - 0xDC00));
      ++k;
    } else {
      base::append_utf8(out, unit);  // a lone surrogate becomes U+FFFD
    }
  }
  return out;
}

// UTF-16 by its byte order mark or by a first "<" of two bytes; otherwise UTF-8, repaired. A
// byte order mark is dropped.
std::string xml_text(std::string_view bytes) {
  auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
  using namespace std::string_view_literals;
  if (starts("\xFE\xFF"sv)) return utf16_to_utf8(bytes.substr(2), true);
  if (starts("\xFF\xFE"sv)) return utf16_to_utf8(bytes.substr(2), false);
  if (starts("\0<"sv)) return utf16_to_utf8(bytes, true);
  if (starts("<\0"sv)) return utf16_to_utf8(bytes, false);
  if (starts("\xEF\xBB\xBF"sv)) bytes.remove_prefix(3);
  return base::valid_utf8(bytes);
}

// [SECTION] Where the damage begins

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view tag_name(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && text[end] != '>' && text[end] != '/' && !is_xml_space(text[end])) {
    ++end;
  }
  return text.substr(from, end - from);
}

// Whether the element whose "<" is at `start` ends, properly nested, with a ">" at or before
// `limit`, where the parser met the damage. Only what the parser already read is scanned.
bool ends_before(std::string_view text, std::size_t start, std::size_t limit) {
  std::vector<std::string_view> open;
  std::size_t at = start;
  auto skip_past = [&](std::size_t from, std::string_view end) {
    const std::size_t found = text.find(end, from);
    at = found == std::string_view::npos ? text.size() : found + end.size();
    return found != std::string_view::npos;
  };
  while (at < text.size() && at <= limit) {
    const std::size_t lt = text.find('<', at);
    if (lt == std::string_view::npos || lt > limit) return false;
    const std::string_view rest = text.substr(lt);
    if (rest.starts_with("<!--")) {
      if (!skip_past(lt + 4, "-->")) return false;
    } else if (rest.starts_with("<![CDATA[")) {
      if (!skip_past(lt + 9, "]]>")) return false;
    } else if (rest.starts_with("<?")) {
      if (!skip_past(lt + 2, "?>")) return false;
    } else if (rest.starts_with("<!")) {
      if (!skip_past(lt + 2, ">")) return false;
    } else if (rest.starts_with("</")) {
      const std::string_view name = tag_name(text, lt + 2);
      if (open.empty() || open.back() != name || !skip_past(lt + 2, ">")) return false;
      open.pop_back();
      if (open.empty()) return at - 1 <= limit;
    } else {
      const std::string_view name = tag_name(text, lt + 1);
      char quote = 0;
      std::size_t gt = lt + 1;
      for (; gt < text.size(); ++gt) {
        if (quote) {
          if (text[gt] == quote) quote = 0;
        } else if (text[gt] == '"' || text[gt] == '\'') {
          quote = text[gt];
        } else if (text[gt] == '>') {
          break;
        }
      }
      if (gt >= text.size() || gt > limit) return false;
      at = gt + 1;
      if (text[gt - 1] != '/') {
        open.push_back(name);
      } else if (open.empty()) {
        return true;
      }
    }
  }
  return false;
}

// [SECTION] Reading one note

// Calls `visit` on each node below `root` in document order, without recursion; stops when it
// answers false.
template <class Visit>
void each_descendant(pugi::xml_node root, Visit visit) {
  pugi::xml_node node = root.first_child();
  while (node) {
    if (!visit(node)) return;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node != root && !node.next_sibling()) node = node.parent();
    if (node == root) return;
    node = node.next_sibling();
  }
}

pugi::xml_node first_element(pugi::xml_node root, std::string_view name) {
  pugi::xml_node found;
  each_descendant(root, [&](pugi::xml_node node) {
    if (node.type() == pugi::node_element && name == node.name()) found = node;
    return !found;
  });
  return found;
}

bool is_blank_data(pugi::xml_node node) {
  if (node.type() != pugi::node_pcdata) return false;
  for (const char* c = node.value(); *c; ++c) {
    if (!is_xml_space(*c)) return false;
  }
  return true;
}

bool is_paragraph(pugi::xml_node node) {
  return node.type() == pugi::node_element && std::string_view(node.name()) == "p";
}

// A paragraph that follows another with nothing but white space between: a line break.
bool follows_paragraph(pugi::xml_node node) {
  if (!is_paragraph(node)) return false;
  pugi::xml_node before = node.previous_sibling();
  while (is_blank_data(before)) before = before.previous_sibling();
  return is_paragraph(before);
}

// The character data below `root`: text with its entities decoded, CDATA as it is, and in rich
// text one line feed between paragraphs, the white space between them left out.
std::string character_data(pugi::xml_node root, bool rich) {
  std::string out;
  // Whether the run of blank text nodes being walked stands between two paragraphs; worked out
  // once per run, so a long run (text between dropped comments) is walked once, not per node.
  bool between_paragraphs = false;
  each_descendant(root, [&](pugi::xml_node node) {
    if (node.type() == pugi::node_cdata) out += node.value();
    if (node.type() == pugi::node_pcdata) {
      const bool blank = rich && is_blank_data(node);
      if (blank && !is_blank_data(node.previous_sibling())) {
        pugi::xml_node after = node;
        while (is_blank_data(after)) after = after.next_sibling();
        between_paragraphs = follows_paragraph(after);
      }
      if (!(blank && between_paragraphs)) out += decode_xml_entities(node.value());
    }
    if (rich && follows_paragraph(node)) out += '\n';
    return true;
  });
  return out;
}

std::optional<std::string> attribute(pugi::xml_node element, const char* name) {
  const pugi::xml_attribute found = element.attribute(name);
  if (!found) return std::nullopt;
  return decode_xml_entities(found.value());
}

std::optional<std::string> non_empty_attribute(pugi::xml_node element, const char* name) {
  auto value = attribute(element, name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> page_number(std::string_view text) {
  text = text::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<NoteRecord> read_note(pugi::xml_node element, std::size_t accepted) {
  std::string contents;
  if (const pugi::xml_node plain = first_element(element, "contents")) {
    contents = character_data(plain, false);
  } else if (const pugi::xml_node rich = first_element(element, "contents-richtext")) {
    contents = character_data(rich, true);
  }
  NoteRecord note;
  // Trimmed in place: a big text is not copied again.
  const std::string_view kept = text::trim_white_space(contents);
  const auto from = static_cast<std::size_t>(kept.data() - contents.data());
  contents.erase(from + kept.size());
  contents.erase(0, from);
  note.contents = std::move(contents);

  const auto page = page_number(attribute(element, "page").value_or(""));
  std::vector<float> numbers;
  const std::string rect = attribute(element, "rect").value_or("");
  for (std::size_t start = 0; start <= rect.size();) {
    const std::size_t comma = std::min(rect.find(',', start), rect.size());
    const std::string_view piece =
        text::trim_white_space(std::string_view(rect).substr(start, comma - start));
    if (auto number = comments::read_file_number(piece)) numbers.push_back(*number);
    start = comma + 1;
  }
  if (!page || numbers.size() < 2) return std::nullopt;
  note.state = attribute(element, "state");
  if (note.contents.empty() && !note.state) return std::nullopt;

  note.name = non_empty_attribute(element, "name");
  note.key = note.name.value_or("x" + std::to_string(accepted));
  note.in_reply_to = non_empty_attribute(element, "inreplyto");
  note.state_model = attribute(element, "statemodel");
  note.author = non_empty_attribute(element, "title");
  if (auto date = attribute(element, "date")) note.date = comments::pdf_date_to_iso(*date);
  note.page = *page;
  note.x = numbers[0];
  note.y = numbers[1];
  return note;
}

}  // namespace

std::string decode_xml_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t amp = text.find('&', at);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(at, amp - at));
    // A name never holds "&", so the search stops at the next one: each byte is looked at once.
    const std::size_t end = text.find_first_of(";&", amp + 1);
    const std::size_t semicolon =
        end != std::string_view::npos && text[end] == ';' ? end : std::string_view::npos;
    const std::string_view name = semicolon == std::string_view::npos
                                      ? std::string_view()
                                      : text.substr(amp + 1, semicolon - amp - 1);
    static constexpr std::pair<std::string_view, char> NAMED[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool replaced = false;
    for (const auto& [entity, character] : NAMED) {
      if (name == entity) {
        out += character;
        replaced = true;
      }
    }
    const bool hex = name.starts_with("#x");
    const std::string_view digits = hex ? name.substr(2) : name.substr(name.empty() ? 0 : 1);
    const bool numeric = name.starts_with('#') && !digits.empty() &&
                         digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") ==
                             std::string_view::npos;
    if (numeric) {
      std::uint64_t code = 0;
      for (char c : digits) {
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        code = code * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (code > 0xFFFFFFFF) break;
      }
      if (code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        base::append_utf8(out, static_cast<char32_t>(code));
      }
      replaced = true;
    }
    if (!replaced) {
      out += '&';
      at = amp + 1;
      continue;
    }
    at = semicolon + 1;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

namespace {

// The text to parse, cut at kXfdfMaxMarkup; `capped` tells whether it was.
std::string bounded_xml_text(std::string_view bytes, bool& capped) {
  std::string text = xml_text(bytes);
  std::size_t markup = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((text[at] == '<' || text[at] == '=') && ++markup > kXfdfMaxMarkup) {
      text.resize(at);
      capped = true;
      break;
    }
  }
  return text;
}

}  // namespace

XfdfNotes read_xfdf_notes(std::string_view bytes) {
  XfdfNotes out;
  std::string text = bounded_xml_text(bytes, out.capped);
  pugi::xml_document document;
  const unsigned options = (pugi::parse_default & ~pugi::parse_escapes) | pugi::parse_ws_pcdata;
  const pugi::xml_parse_result parsed =
      document.load_buffer_inplace(text.data(), text.size(), options, pugi::encoding_utf8);
  const bool damaged = parsed.status != pugi::status_ok;

  const pugi::xml_node annots = first_element(document, "annots");
  if (!annots) return out;
  for (pugi::xml_node element = annots.first_child(); element; element = element.next_sibling()) {
    if (element.type() != pugi::node_element) continue;
    if (damaged && !element.next_sibling()) {
      const char* name = element.name();
      if (name <= text.data() || name >= text.data() + text.size()) break;
      const auto start = static_cast<std::size_t>(name - text.data()) - 1;
      // The parse wrote into `text`: the damage is looked for in the text as it was, made again
      // only here rather than kept beside every file.
      bool capped = false;
      const std::string source = bounded_xml_text(bytes, capped);
      if (!ends_before(source, start, static_cast<std::size_t>(parsed.offset))) break;
    }
    if (std::string_view(element.name()) != "text") {
      ++out.skipped;
    } else if (auto note = read_note(element, out.notes.size())) {
      out.notes.push_back(std::move(*note));
    } else {
      ++out.skipped;
    }
  }
  return out;
}

FileComments read_xfdf_comments(std::string_view bytes) {
  XfdfNotes read = read_xfdf_notes(bytes);
  FileComments out = comments_of_notes(std::move(read.notes), read.skipped);
  out.text_capped = read.capped;
  return out;
}

}  // namespace pdfedit::own_items
