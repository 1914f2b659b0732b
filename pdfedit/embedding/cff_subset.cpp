/*
 * Cuts a CFF font down to the glyphs listed in new_to_old and writes the result as a CID-keyed
 * font, in which glyph number and CID are the position in that list. subset_cff reads the source
 * tables, lets SubrWalk mark the subroutines that the kept glyphs call, and then builds the new
 * tables. Dictionary entries and charstrings are copied as raw bytes, with only offsets and table
 * choices rewritten. The tables are views into the source, which must therefore outlive the work.
 * Input that cannot be read gives nothing instead of a partial font.
 */
#include "pdfedit/embedding/cff_subset.hpp"

// [SECTION] INDEX reading and writing
// [SECTION] DICT operators, parsing and writing
// [SECTION] Font dictionaries and their selection
// [SECTION] Subroutines in use
// [SECTION] subset_cff

#include <algorithm>
#include <map>
#include <vector>

#include "pdfedit/fonts/font_reader.hpp"

namespace pdfedit::embedding {

namespace {

using fonts::FontReader;

// [SECTION] INDEX reading and writing

struct Index {
  // Views of the source bytes, not copies. `begin` and `end` are file positions around the whole
  // table with its header, so `end` is where a following table starts.
  std::vector<FontBytes> items;
  std::size_t begin = 0;
  std::size_t end = 0;
};

std::optional<Index> read_index(FontBytes data, std::uint64_t at) {
  const FontReader reader(data);
  const auto count = reader.u16(at);
  if (!count) return std::nullopt;
  Index index{{}, static_cast<std::size_t>(at), static_cast<std::size_t>(at + 2)};
  // An empty table is just its two count bytes, with no offset size or offsets after it.
  if (*count == 0) return index;
  const auto off_size = reader.u8(at + 2);
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  const std::uint64_t offsets = at + 3;
  // Checks the whole offset array at once, which is what lets offset() below dereference its reads
  // without a test.
  if (!reader.holds(offsets, (std::uint64_t{*count} + 1) * *off_size)) return std::nullopt;
  auto offset = [&](std::uint64_t i) -> std::uint64_t {
    return *reader.uint(offsets + i * *off_size, *off_size);
  };
  // Offsets count from the byte before the data.
  const std::uint64_t base = offsets + (std::uint64_t{*count} + 1) * *off_size - 1;
  index.items.reserve(*count);
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t from = offset(i), to = offset(i + 1);
    // Offsets start at 1 and may not run backwards, or the length below would wrap around. Equal
    // neighbours are an empty item and are accepted.
    if (from < 1 || to < from) return std::nullopt;
    auto item = reader.span(base + from, to - from);
    if (!item) return std::nullopt;
    index.items.push_back(*item);
  }
  index.end = static_cast<std::size_t>(base + offset(*count));
  return index;
}

template <class Item>
void write_index(base::Bytes& out, const std::vector<Item>& items) {
  put_u16(out, static_cast<std::uint16_t>(items.size()));
  if (items.empty()) return;
  // Starts at 1 because offsets do, so it ends as the last and largest offset and decides how many
  // bytes each needs: 254 bytes of data fit one-byte offsets, 255 need two.
  std::size_t total = 1;
  for (const auto& item : items) total += item.size();
  const std::uint8_t off_size = total <= 0xFF ? 1 : total <= 0xFFFF ? 2 : total <= 0xFFFFFF ? 3 : 4;
  put_u8(out, off_size);
  auto put_offset = [&](std::size_t value) {
    for (int k = off_size - 1; k >= 0; --k)
      out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
  };
  std::size_t offset = 1;
  put_offset(offset);
  for (const auto& item : items) put_offset(offset += item.size());
  for (const auto& item : items) out.insert(out.end(), item.begin(), item.end());
}

// [SECTION] DICT operators, parsing and writing

constexpr std::uint16_t escape(std::uint8_t op) { return 0x0C00 | op; }
constexpr std::uint16_t op_charset = 15, op_encoding = 16, op_charstrings = 17, op_private = 18,
                        op_subrs = 19;
constexpr std::uint16_t op_charstring_type = escape(6),
                        op_synthetic_base = escape(20), op_ros = escape(30),
                        op_cid_count = escape(34), op_uid_base = escape(35),
                        op_fd_array = escape(36), op_fd_select = escape(37);

struct DictEntry {
  std::uint16_t op = 0;
  FontBytes raw;                   // operands and operator as stored
  std::vector<std::int64_t> ints;  // operand values; a real number reads as 0
};
using Dict = std::vector<DictEntry>;

// Operands come before their operator, so numbers gather in `ints` until an operator closes the
// entry. `start` is the first byte of the open entry, which lets `raw` cover operands and operator
// together.
std::optional<Dict> parse_dict(FontBytes data) {
  Dict dict;
  std::size_t start = 0, i = 0;
  std::vector<std::int64_t> ints;
  while (i < data.size()) {
    const std::uint8_t b = data[i];
    if (b <= 21) {
      std::uint16_t op = b;
      if (b == 12) {
        if (i + 1 >= data.size()) return std::nullopt;
        op = escape(data[++i]);
      }
      ++i;
      dict.push_back({op, data.subspan(start, i - start), std::move(ints)});
      // After the move the vector's content is unspecified; clearing it makes the next entry start
      // empty.
      ints.clear();
      start = i;
    } else if (b == 28) {
      const auto value = FontReader(data).i16(i + 1);
      if (!value) return std::nullopt;
      ints.push_back(*value);
      i += 3;
    } else if (b == 29) {
      const auto value = FontReader(data).u32(i + 1);
      if (!value) return std::nullopt;
      ints.push_back(static_cast<std::int32_t>(*value));
      i += 5;
    } else if (b == 30) {
      // A real packs two digits to a byte and ends at the first half-byte of 15: 0.5 is stored as
      // 0A 5F, and the loop stops on 5F. The 0 pushed afterwards keeps the operand count right.
      ++i;
      while (i < data.size() && (data[i] & 0x0F) != 0x0F && (data[i] >> 4) != 0x0F) ++i;
      if (i++ >= data.size()) return std::nullopt;
      ints.push_back(0);
    } else if (b >= 32 && b <= 246) {
      ints.push_back(b - 139);
      ++i;
    } else if (b >= 247 && b <= 254) {
      // 247 to 250 give 108 to 1131, 251 to 254 give -108 to -1131.
      if (i + 2 > data.size()) return std::nullopt;
      const std::int64_t magnitude = (b <= 250 ? b - 247 : b - 251) * 256 + data[i + 1] + 108;
      ints.push_back(b <= 250 ? magnitude : -magnitude);
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return dict;
}

// A found entry is sure to hold at least `operands` values, so callers index `ints` without
// checking. Too few operands count as no entry. The pointer is good only while the dictionary
// stays unchanged.
const DictEntry* find_entry(const Dict& dict, std::uint16_t op, std::size_t operands = 1) {
  for (const auto& entry : dict) {
    if (entry.op == op) return entry.ints.size() >= operands ? &entry : nullptr;
  }
  return nullptr;
}

// Offsets are always written in the five-byte form, so a dictionary's size does not depend on
// where the things it points to end up.
void put_int(base::Bytes& out, std::int64_t value) {
  put_u8(out, 29);
  put_u32(out, static_cast<std::uint32_t>(value));
}
// Undoes escape(): 0x0C24 is written as 12 and 36, and 17 as a single byte.
void put_op(base::Bytes& out, std::uint16_t op) {
  if (op >= 0x0C00) put_u8(out, 12);
  put_u8(out, static_cast<std::uint8_t>(op));
}
void put_entries_except(base::Bytes& out, const Dict& dict,
                        std::initializer_list<std::uint16_t> skip) {
  for (const auto& entry : dict) {
    if (std::find(skip.begin(), skip.end(), entry.op) != skip.end()) continue;
    out.insert(out.end(), entry.raw.begin(), entry.raw.end());
  }
}

// [SECTION] Font dictionaries and their selection

// One font dictionary of the source: its entries other than Private, its private
// dictionary and its local subroutines.
struct SourceFont {
  base::Bytes font_dict;
  Dict private_dict;
  Index local_subrs;
};

// Private holds a size and then an offset from the start of the file. A font without it is
// refused, while one without local subroutines gets an empty table.
std::optional<SourceFont> read_source_font(FontBytes cff, const Dict& dict, base::Bytes font_dict) {
  const DictEntry* priv = find_entry(dict, op_private, 2);
  if (!priv) return std::nullopt;
  const auto size = priv->ints[0], offset = priv->ints[1];
  if (size < 0 || offset < 0) return std::nullopt;
  auto bytes = FontReader(cff).span(static_cast<std::uint64_t>(offset),
                                    static_cast<std::uint64_t>(size));
  if (!bytes) return std::nullopt;
  auto private_dict = parse_dict(*bytes);
  if (!private_dict) return std::nullopt;
  SourceFont font{std::move(font_dict), std::move(*private_dict), {}};
  // Looked up in the moved-to dictionary, since the local one was emptied by the move. The
  // subroutine offset counts from the private dictionary: 80 in one at 2000 means 2080.
  if (const DictEntry* subrs = find_entry(font.private_dict, op_subrs)) {
    if (subrs->ints[0] < 0) return std::nullopt;
    auto index = read_index(cff, static_cast<std::uint64_t>(offset + subrs->ints[0]));
    if (!index) return std::nullopt;
    font.local_subrs = std::move(*index);
  }
  return font;
}

// Gives the font dictionary number of every glyph, from format 0 (a byte per glyph) or format 3
// (ranges). Glyphs that no range covers keep 0. The numbers are not compared with the count of
// dictionaries here; subset_cff does that.
std::optional<std::vector<std::uint8_t>> read_fd_select(FontBytes cff, std::uint64_t at,
                                                        std::size_t glyph_count) {
  const FontReader reader(cff);
  const auto format = reader.u8(at);
  if (!format) return std::nullopt;
  std::vector<std::uint8_t> fds(glyph_count, 0);
  if (*format == 0) {
    auto table = reader.span(at + 1, glyph_count);
    if (!table) return std::nullopt;
    std::copy(table->begin(), table->end(), fds.begin());
    return fds;
  }
  const auto ranges = reader.u16(at + 1);
  if (*format != 3 || !ranges || !reader.holds(at + 3, 3 * std::uint64_t{*ranges} + 2)) {
    return std::nullopt;
  }
  // A range ends where the next begins, and the last at the two closing bytes included in the size
  // check. Ranges starting at 0 and 5 with a closing 9 cover glyphs 0 to 4 and 5 to 8.
  for (std::uint64_t r = 0; r < *ranges; ++r) {
    const std::uint64_t record = at + 3 + 3 * r;
    const std::size_t first = *reader.u16(record);
    const std::size_t next = *reader.u16(record + 3);
    for (std::size_t g = first; g < next && g < glyph_count; ++g) fds[g] = *reader.u8(record + 2);
  }
  return fds;
}

// [SECTION] Subroutines in use

// Charstrings call subroutines by number plus a bias that depends on how many there are.
std::int64_t subr_bias(std::size_t count) {
  // With 100 subroutines the bias is 107, so a charstring calls number 0 as -107. The writer must
  // keep the count within its bracket, or every call would land elsewhere.
  return count < 1240 ? 107 : count < 33900 ? 1131 : 32768;
}

// `used` needs one flag per item of `subrs`, as the walk indexes both with the same number.
struct SubrUse {
  const Index* subrs = nullptr;
  std::vector<bool> used;
};

// Walks Type 2 charstrings to learn which subroutines they call. Anything it cannot follow
// (a computed subroutine number, arithmetic, CFF2 operators, too much work) stops the walk,
// and then every subroutine is kept.
class SubrWalk {
 public:
  explicit SubrWalk(SubrUse& global) : global_(global) {}

  // Resets what belongs to one glyph. The step count is left running, so the limit covers all
  // glyphs walked together. Each glyph brings the local subroutines of its own font dictionary.
  bool walk_glyph(FontBytes charstring, SubrUse& local) {
    local_ = &local;
    stack_.clear();
    stems_ = 0;
    ended_ = false;
    return walk(charstring, 0);
  }

 private:
  static constexpr std::size_t max_depth = 10;
  static constexpr std::size_t max_stack = 48;

  // Follows one charstring or subroutine; the operand stack and stem count are members because a
  // subroutine works on those of its caller. False means the calls are not fully known.
  bool walk(FontBytes code, std::size_t depth) {
    const FontReader reader(code);
    std::uint64_t i = 0;
    while (i < code.size()) {
      if (++steps_ > step_limit) return false;
      const std::uint8_t b = code[i];
      if (b >= 32 && b <= 246) {
        if (!push(b - 139)) return false;
        i += 1;
      } else if (b >= 247 && b <= 254) {
        const auto next = reader.u8(i + 1);
        if (!next) return false;
        const std::int64_t magnitude = (b <= 250 ? b - 247 : b - 251) * 256 + *next + 108;
        if (!push(b <= 250 ? magnitude : -magnitude)) return false;
        i += 2;
      } else if (b == 28) {
        const auto value = reader.i16(i + 1);
        if (!value || !push(*value)) return false;
        i += 3;
      } else if (b == 255) {
        // A 16.16 fixed number is never a subroutine number.
        if (!reader.holds(i, 5) || !push(std::nullopt)) return false;
        i += 5;
      } else {
        i += 1;
        switch (b) {
          case 1: case 3: case 18: case 23:  // stem hints
            // A stem takes two operands. An extra width in front makes the number odd and is lost
            // in the division: 5 operands are 2 stems.
            stems_ += stack_.size() / 2;
            stack_.clear();
            break;
          case 19: case 20: {  // hintmask, cntrmask: a mask byte per 8 stems follows
            // Operands still waiting here are stem hints whose operator was left out, so they must
            // count before the mask is measured. With 9 stems the mask takes 2 bytes; a wrong
            // length would make mask bytes read as operators.
            stems_ += stack_.size() / 2;
            stack_.clear();
            const std::uint64_t mask = (stems_ + 7) / 8;
            if (!reader.holds(i, mask)) return false;
            i += mask;
            break;
          }
          case 10: case 29: {  // callsubr, callgsubr
            SubrUse& use = b == 10 ? *local_ : global_;
            // The number must be a known integer. An empty entry on the stack stands for a fixed
            // number, which cannot name a subroutine.
            if (stack_.empty() || !stack_.back() || !use.subrs || depth >= max_depth) return false;
            const std::int64_t number = *stack_.back() + subr_bias(use.subrs->items.size());
            stack_.pop_back();
            if (number < 0 || static_cast<std::size_t>(number) >= use.subrs->items.size()) {
              return false;
            }
            // Marked on every call but walked again each time, since the effect depends on the
            // operands and stems at that point.
            use.used[static_cast<std::size_t>(number)] = true;
            if (!walk(use.subrs->items[static_cast<std::size_t>(number)], depth + 1)) return false;
            // An endchar inside a subroutine finishes the glyph, so the callers must stop too
            // instead of reading on.
            if (ended_) return true;
            break;
          }
          case 11:  // return
            return depth > 0;
          case 14:  // endchar
            ended_ = true;
            return true;
          case 12: {
            const auto op = reader.u8(i);
            if (!op) return false;
            i += 1;
            // Only the flex operators (and the old dotsection) just draw; the rest compute.
            if (*op != 0 && (*op < 34 || *op > 37)) return false;
            stack_.clear();
            break;
          }
          case 4: case 5: case 6: case 7: case 8: case 21: case 22: case 24: case 25: case 26:
          case 27: case 30: case 31:  // path operators
            stack_.clear();
            break;
          default:
            return false;
        }
      }
    }
    // Running out of bytes without return or endchar is accepted, and a caller goes on after its
    // call.
    return true;
  }

  bool push(std::optional<std::int64_t> value) {
    if (stack_.size() >= max_stack) return false;
    stack_.push_back(value);
    return true;
  }

  static constexpr std::uint64_t step_limit = 20'000'000;
  SubrUse& global_;
  SubrUse* local_ = nullptr;
  std::vector<std::optional<std::int64_t>> stack_;
  std::size_t stems_ = 0;
  bool ended_ = false;
  std::uint64_t steps_ = 0;
};

// The subroutines as written: an unused one becomes a bare return, keeping every number and
// so every charstring unchanged, and the unused tail goes as far as the bias allows.
std::vector<FontBytes> kept_subrs(const SubrUse& use, bool prune) {
  if (!use.subrs) return {};
  std::vector<FontBytes> items = use.subrs->items;
  if (!prune) return items;
  // Static, because the returned views still point at this byte after the function ends.
  static constexpr std::uint8_t bare_return[] = {11};
  std::size_t last_used = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (use.used[i]) {
      last_used = i + 1;
    } else {
      items[i] = FontBytes(bare_return);
    }
  }
  const std::size_t count = items.size();
  // The shortened table must stay in the same bias bracket. Of 2000 subroutines with the last used
  // at index 9, 1240 remain; with the last used at index 1499, 1500 remain. Below 1240 all may go.
  const std::size_t smallest = count < 1240 ? 0 : count < 33900 ? 1240 : 33900;
  items.resize(std::max(last_used, smallest));
  return items;
}

}  // namespace

// [SECTION] subset_cff

std::optional<base::Bytes> subset_cff(FontBytes cff, std::span<const std::uint16_t> new_to_old) {
  // The list length is written as a 16-bit glyph count, so a longer list is refused, as is an
  // empty one or a font whose major version is not 1.
  if (cff.size() < 4 || cff[0] != 1 || new_to_old.empty() || new_to_old.size() > 0xFFFF) {
    return std::nullopt;
  }
  // The third header byte is the header size, where the names start. Names, top dictionaries,
  // strings and global subroutines follow one another, each found only from the end of the one
  // before.
  auto names = read_index(cff, cff[2]);
  if (!names || names->items.empty()) return std::nullopt;
  auto tops = read_index(cff, names->end);
  if (!tops || tops->items.empty()) return std::nullopt;
  auto strings = read_index(cff, tops->end);
  if (!strings) return std::nullopt;
  auto global_subrs = read_index(cff, strings->end);
  if (!global_subrs) return std::nullopt;
  auto top = parse_dict(tops->items[0]);
  if (!top) return std::nullopt;
  // A missing entry means type 2, the only kind SubrWalk can read.
  if (const DictEntry* type = find_entry(*top, op_charstring_type); type && type->ints[0] != 2) {
    return std::nullopt;
  }
  const DictEntry* charstrings_at = find_entry(*top, op_charstrings);
  if (!charstrings_at || charstrings_at->ints[0] < 0) return std::nullopt;
  auto charstrings = read_index(cff, static_cast<std::uint64_t>(charstrings_at->ints[0]));
  if (!charstrings) return std::nullopt;
  const std::size_t glyph_count = charstrings->items.size();

  const bool cid_keyed = find_entry(*top, op_ros, 3) != nullptr;
  std::vector<SourceFont> fonts;
  std::vector<std::uint8_t> fd_of_glyph(glyph_count, 0);
  if (cid_keyed) {
    const DictEntry* array_at = find_entry(*top, op_fd_array);
    const DictEntry* select_at = find_entry(*top, op_fd_select);
    if (!array_at || !select_at || array_at->ints[0] < 0 || select_at->ints[0] < 0) {
      return std::nullopt;
    }
    auto array = read_index(cff, static_cast<std::uint64_t>(array_at->ints[0]));
    if (!array || array->items.empty()) return std::nullopt;
    // Private is taken out of each dictionary because font_dicts appends a new one with the new
    // size and position.
    for (const auto& item : array->items) {
      auto dict = parse_dict(item);
      if (!dict) return std::nullopt;
      base::Bytes rest;
      put_entries_except(rest, *dict, {op_private});
      auto font = read_source_font(cff, *dict, std::move(rest));
      if (!font) return std::nullopt;
      fonts.push_back(std::move(*font));
    }
    auto select = read_fd_select(cff, static_cast<std::uint64_t>(select_at->ints[0]), glyph_count);
    if (!select) return std::nullopt;
    fd_of_glyph = std::move(*select);
    // Checked once here, so that `fonts` can be indexed by these numbers further down.
    for (const auto fd : fd_of_glyph) {
      if (fd >= fonts.size()) return std::nullopt;
    }
  } else {
    // A name-keyed font's matrix stays in the top dictionary, which is where CID-keyed fonts
    // made by font tools carry it and where every reader looks for it.
    auto font = read_source_font(cff, *top, {});
    if (!font) return std::nullopt;
    fonts.push_back(std::move(*font));
  }
  auto fd_of = [&](std::uint16_t glyph) { return glyph < glyph_count ? fd_of_glyph[glyph] : 0; };

  // Only the font dictionaries that kept glyphs use are written, in their source order.
  std::map<std::uint8_t, std::uint8_t> kept_fd;
  // Glyphs using dictionaries 5, 2 and 5 leave the keys 2 and 5, which the loop below numbers 0
  // and 1. A glyph number past the font's end counts as dictionary 0.
  for (const auto glyph : new_to_old) kept_fd.emplace(fd_of(glyph), 0);
  std::uint8_t next_fd = 0;
  for (auto& [source, kept] : kept_fd) kept = next_fd++;

  // Which subroutines the kept glyphs call, through any depth of calls.
  SubrUse global_use{&*global_subrs, std::vector<bool>(global_subrs->items.size())};
  std::map<std::uint8_t, SubrUse> local_use;
  for (const auto& [source, kept] : kept_fd) {
    // SubrUse keeps a pointer to this table, so `fonts` must not grow or move from here on.
    const Index& locals = fonts[source].local_subrs;
    local_use[source] = {&locals, std::vector<bool>(locals.items.size())};
  }
  SubrWalk walk(global_use);
  bool prune = true;
  for (const auto glyph : new_to_old) {
    if (glyph >= glyph_count) continue;
    if (!walk.walk_glyph(charstrings->items[glyph], local_use[fd_of(glyph)])) {
      // The marks are incomplete after a failed walk, so none may be used to drop a subroutine, in
      // any of the tables.
      prune = false;
      break;
    }
  }

  const std::size_t n = new_to_old.size();
  std::vector<FontBytes> glyphs;
  static constexpr std::uint8_t empty_glyph[] = {14};  // endchar
  // One charstring per list entry, in list order. A glyph listed twice is written twice, and a
  // number the font does not have becomes an empty glyph, so the positions after it do not shift.
  for (const auto glyph : new_to_old) {
    glyphs.push_back(glyph < glyph_count ? charstrings->items[glyph] : FontBytes(empty_glyph));
  }

  std::vector<FontBytes> string_items = strings->items;
  static constexpr std::string_view registry = "Adobe", ordering = "Identity";
  // Numbers below 391 are the standard strings. The two new ones go after the font's own, so
  // string numbers in copied entries still hold: with 10 strings they become 401 and 402.
  const auto registry_sid = static_cast<std::int64_t>(391 + string_items.size());
  string_items.push_back({reinterpret_cast<const std::uint8_t*>(registry.data()), registry.size()});
  string_items.push_back({reinterpret_cast<const std::uint8_t*>(ordering.data()), ordering.size()});

  struct Offsets {
    std::int64_t charset = 0, fd_select = 0, charstrings = 0, fd_array = 0;
  };
  // Drops the entries that are rewritten here or no longer apply and copies the rest. The registry
  // entry goes first, as a CID-keyed font requires. The length is the same for any offsets.
  auto top_dict = [&](const Offsets& at) {
    base::Bytes out;
    put_int(out, registry_sid);
    put_int(out, registry_sid + 1);
    put_int(out, 0);
    put_op(out, op_ros);
    put_entries_except(out, *top,
                       {op_ros, op_cid_count, op_uid_base, op_synthetic_base, op_charset,
                        op_encoding, op_charstrings, op_private, op_fd_array, op_fd_select});
    put_int(out, static_cast<std::int64_t>(n));
    put_op(out, op_cid_count);
    put_int(out, at.charset);
    put_op(out, op_charset);
    put_int(out, at.fd_select);
    put_op(out, op_fd_select);
    put_int(out, at.fd_array);
    put_op(out, op_fd_array);
    put_int(out, at.charstrings);
    put_op(out, op_charstrings);
    return out;
  };

  std::vector<base::Bytes> private_dicts;
  std::vector<base::Bytes> local_subrs;
  for (const auto& [source, kept] : kept_fd) {
    const SourceFont& font = fonts[source];
    base::Bytes subrs;
    const auto items = kept_subrs(local_use[source], prune);
    if (!items.empty()) write_index(subrs, items);
    base::Bytes out;
    put_entries_except(out, font.private_dict, {op_subrs});
    // The offset counts from the dictionary's start and must include its own 5-byte number and
    // 1-byte operator: after 20 bytes it is 26, the finished length.
    if (!subrs.empty()) {
      // The subroutines follow their private dictionary directly.
      put_int(out, static_cast<std::int64_t>(out.size() + 6));
      put_op(out, op_subrs);
    }
    private_dicts.push_back(std::move(out));
    local_subrs.push_back(std::move(subrs));
  }
  // Expects the private dictionaries from `privates_at` on, each followed by its subroutines. The
  // size entry covers the dictionary alone, while the step to the next one adds both.
  auto font_dicts = [&](std::int64_t privates_at) {
    std::vector<base::Bytes> dicts;
    std::size_t i = 0;
    for (const auto& [source, kept] : kept_fd) {
      base::Bytes out = fonts[source].font_dict;
      put_int(out, static_cast<std::int64_t>(private_dicts[i].size()));
      put_int(out, privates_at);
      put_op(out, op_private);
      privates_at += static_cast<std::int64_t>(private_dicts[i].size() + local_subrs[i].size());
      dicts.push_back(std::move(out));
      ++i;
    }
    return dicts;
  };

  base::Bytes out{1, 0, 4, 4};
  out.insert(out.end(), cff.begin() + static_cast<std::ptrdiff_t>(names->begin),
             cff.begin() + static_cast<std::ptrdiff_t>(names->end));
  // Written with zero offsets only to learn its size, which the real one shares. `rest` gathers
  // the tables between it and the charstrings.
  base::Bytes top_index;
  write_index(top_index, std::vector<base::Bytes>{top_dict({})});
  base::Bytes rest;
  write_index(rest, string_items);
  write_index(rest, kept_subrs(global_use, prune));
  Offsets at;
  at.charset = static_cast<std::int64_t>(out.size() + top_index.size() + rest.size());
  // Format 0 lists a CID for each glyph but the first, here equal to the glyph number. That is 1 +
  // 2 * (n - 1) bytes, the 2n - 1 added below; 3 glyphs take 5.
  put_u8(rest, 0);
  for (std::size_t gid = 1; gid < n; ++gid) put_u16(rest, static_cast<std::uint16_t>(gid));
  at.fd_select = at.charset + static_cast<std::int64_t>(2 * n - 1);
  // Format 0 again: the format byte and one renumbered dictionary per glyph, n + 1 bytes in all.
  put_u8(rest, 0);
  for (const auto glyph : new_to_old) put_u8(rest, kept_fd[fd_of(glyph)]);
  at.charstrings = at.fd_select + static_cast<std::int64_t>(n + 1);
  base::Bytes charstring_index;
  write_index(charstring_index, glyphs);
  at.fd_array = at.charstrings + static_cast<std::int64_t>(charstring_index.size());
  base::Bytes fd_array;
  // A first pass with position 0 gives the size of this table, which is needed to know where the
  // private dictionaries begin; the second pass writes the true positions.
  write_index(fd_array, font_dicts(0));
  const std::int64_t privates_at = at.fd_array + static_cast<std::int64_t>(fd_array.size());
  fd_array.clear();
  write_index(fd_array, font_dicts(privates_at));

  top_index.clear();
  write_index(top_index, std::vector<base::Bytes>{top_dict(at)});
  // The pieces must be joined in the order in which the offsets were added up: top dictionary,
  // rest, charstrings, font dictionaries, private dictionaries.
  out.insert(out.end(), top_index.begin(), top_index.end());
  out.insert(out.end(), rest.begin(), rest.end());
  out.insert(out.end(), charstring_index.begin(), charstring_index.end());
  out.insert(out.end(), fd_array.begin(), fd_array.end());
  // Each dictionary comes right before its own subroutines, as both the subroutine offset and the
  // steps in font_dicts assume.
  for (std::size_t i = 0; i < private_dicts.size(); ++i) {
    out.insert(out.end(), private_dicts[i].begin(), private_dicts[i].end());
    out.insert(out.end(), local_subrs[i].begin(), local_subrs[i].end());
  }
  return out;
}

}  // namespace pdfedit::embedding
