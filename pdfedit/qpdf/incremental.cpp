#include "pdfedit/qpdf/incremental.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/large_bytes.hpp"

namespace pdfedit::qpdf {
namespace {

constexpr const char* kUntrusted = "The file cannot take an update in place.";
// The end of a file holds "startxref", the offset and "%%EOF"; anything further back is not it.
constexpr std::size_t kTail = 1024;

bool is_space(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The offset that the file's last "startxref" names.
std::optional<std::size_t> last_section(std::string_view file) {
  const std::size_t from = file.size() > kTail ? file.size() - kTail : 0;
  const std::size_t at = file.rfind("startxref");
  if (at == std::string_view::npos || at < from) return std::nullopt;
  std::size_t i = at + 9;
  while (i < file.size() && is_space(file[i])) ++i;
  std::size_t offset = 0;
  std::size_t digits = 0;
  for (; i < file.size() && file[i] >= '0' && file[i] <= '9' && digits < 16; ++i, ++digits)
    offset = offset * 10 + static_cast<std::size_t>(file[i] - '0');
  if (digits == 0 || offset >= at) return std::nullopt;
  return offset;
}

// A row of the update's cross-reference section, as a stream gives it: free (0; `field` the next
// free object, `generation` the one to use next), at an offset (1; `generation` its own) or
// in an object stream (2; `field` the stream, `generation` the place in it).
struct Entry {
  int type = 1;
  std::size_t field = 0;
  int generation = 0;
};

// Runs of numbers closer than this are joined by restating the objects between them as the file
// has them: some readers build a table of the file's whole size again for every run that
// adjoins or overlaps another, so runs of one object each would cost them the square of the
// objects listed.
constexpr int kMostRestated = 16;

// The row that says again where the file has object `number`; nothing where a table cannot say
// it (a table has no rows for objects in streams).
std::optional<Entry> restated(const std::map<QPDFObjGen, QPDFXRefEntry>& known, int number,
                              bool table) {
  const auto found = known.lower_bound(QPDFObjGen(number, 0));
  if (found == known.end() || found->first.getObj() != number) return Entry{0, 0, 0};
  const QPDFXRefEntry& entry = found->second;
  if (entry.getType() == 1)
    return Entry{1, static_cast<std::size_t>(entry.getOffset()), found->first.getGen()};
  if (entry.getType() == 2 && !table)
    return Entry{2, static_cast<std::size_t>(entry.getObjStreamNumber()),
                 entry.getObjStreamIndex()};
  return std::nullopt;
}

// Fills the short gaps between the rows of `written` with rows restated from the file.
void join_runs(std::map<int, Entry>& written, const std::map<QPDFObjGen, QPDFXRefEntry>& known,
               bool table) {
  std::vector<std::pair<int, Entry>> filled;
  for (auto at = written.begin(); at != written.end(); ++at) {
    const auto next = std::next(at);
    if (next == written.end()) break;
    const int gap = next->first - at->first - 1;
    if (gap <= 0 || gap > kMostRestated) continue;
    std::vector<std::pair<int, Entry>> rows;
    for (int number = at->first + 1; number < next->first; ++number) {
      std::optional<Entry> row = restated(known, number, table);
      if (!row) break;
      rows.emplace_back(number, *row);
    }
    if (static_cast<int>(rows.size()) == gap) filled.insert(filled.end(), rows.begin(), rows.end());
  }
  written.insert(filled.begin(), filled.end());
}

// Big-endian, `width` bytes.
void put(std::string& out, unsigned long long value, int width) {
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// qpdf keeps a free row of a cross-reference stream as an entry it cannot read, and warns each
// time it comes to it. In a stream's update every object it frees is given the value null
// instead, which readers take as a deleted object too: those of generation 0 in object streams
// of nulls, any other as an object of its own. `out` is the update so far, which starts at
// `start` in the file; the streams take numbers from `size` on.
void nulls_for_freed(std::map<int, Entry>& written, std::string& out, std::size_t start,
                     long long& size) {
  constexpr int kNullsPerStream = 10000;  // a row's place in a stream has two bytes
  std::string header, body;
  int count = 0;
  const auto close_stream = [&] {
    if (count == 0) return;
    const int stream = static_cast<int>(size++);
    written[stream] = {1, start + out.size(), 0};
    out += std::to_string(stream) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(count) +
           " /First " + std::to_string(header.size()) + " /Length " +
           std::to_string(header.size() + body.size()) + " >>\nstream\n" + header + body +
           "\nendstream\nendobj\n";
    header.clear();
    body.clear();
    count = 0;
  };
  for (auto& [number, row] : written) {
    if (row.type != 0) continue;
    const int generation = row.generation > 0 ? row.generation - 1 : 0;
    if (generation == 0) {
      header += std::to_string(number) + " " + std::to_string(body.size()) + " ";
      body += "null ";
      row = {2, static_cast<std::size_t>(size), count};
      if (++count == kNullsPerStream) close_stream();
    } else {
      row = {1, start + out.size(), generation};
      out += std::to_string(number) + " " + std::to_string(generation) + " obj\nnull\nendobj\n";
    }
  }
  close_stream();
}

}  // namespace

base::Result<base::Bytes> append_update(std::span<const std::uint8_t> original, QPDF& pdf,
                                        const std::vector<QPDFObjectHandle>& changed,
                                        const std::vector<QPDFObjGen>& freed) {
  try {
    const std::string_view file(reinterpret_cast<const char*>(original.data()), original.size());
    // Offsets of a repaired file, or of one with bytes before its header, mean nothing here.
    if (pdf.anyWarnings() || !file.starts_with("%PDF-")) return base::fail(kUntrusted);
    const std::optional<std::size_t> previous = last_section(file);
    if (!previous) return base::fail(kUntrusted);
    std::size_t head = *previous;
    while (head < file.size() && is_space(file[head])) ++head;
    const bool table = file.substr(head, 4) == "xref";

    QPDFObjectHandle trailer = pdf.getTrailer();
    if (trailer.hasKey("/Encrypt")) return base::fail(kUntrusted);
    const std::map<QPDFObjGen, QPDFXRefEntry>& known = pdf.getXRefTable();
    long long size =
        trailer.getKey("/Size").isInteger() ? trailer.getKey("/Size").getIntValue() : 0;

    // Only the update is built here; the file's own bytes are copied once, at the end.
    const bool line_ended = file.ends_with('\n') || file.ends_with('\r');
    const std::size_t start = file.size() + (line_ended ? 0 : 1);
    std::string out;
    std::map<int, Entry> written;  // by object number
    for (QPDFObjectHandle object : changed) {
      const QPDFObjGen id = object.getObjGen();
      if (!object.isIndirect() || object.isStream() || !known.contains(id))
        return base::fail(kUntrusted);
      if (written.contains(id.getObj())) continue;
      written[id.getObj()] = {1, start + out.size(), id.getGen()};
      out += id.unparse(' ') + " obj\n" + object.unparseResolved() + "\nendobj\n";
      size = std::max<long long>(size, id.getObj() + 1LL);
    }
    for (const QPDFObjGen& id : freed) {
      // Generation 65535 marks an entry never to be used again; it cannot be freed once more.
      if (id.getObj() <= 0 || id.getGen() >= 65535 || !known.contains(id) ||
          written.contains(id.getObj()))
        continue;
      written[id.getObj()] = {0, 0, id.getGen() + 1};
    }
    join_runs(written, known, table);
    if (!table) nulls_for_freed(written, out, start, size);

    QPDFObjectHandle next = QPDFObjectHandle::newDictionary();
    for (const char* key : {"/Root", "/Info", "/ID"})
      if (trailer.hasKey(key)) next.replaceKey(key, trailer.getKey(key));
    next.replaceKey("/Prev", QPDFObjectHandle::newInteger(static_cast<long long>(*previous)));
    const std::size_t section = start + out.size();
    if (table) {
      next.replaceKey("/Size", QPDFObjectHandle::newInteger(size));
      out += "xref\n";
      for (auto run = written.begin(); run != written.end();) {
        auto end = run;
        int count = 0;
        while (end != written.end() && end->first == run->first + count) ++end, ++count;
        out += std::to_string(run->first) + " " + std::to_string(count) + "\n";
        for (; run != end; ++run) {
          char entry[21];
          // A free entry names the next free object; 0 ends the list.
          std::snprintf(entry, sizeof entry, "%010zu %05d %c\r\n", run->second.field,
                        run->second.generation, run->second.type == 0 ? 'f' : 'n');
          out += entry;
        }
      }
      out += "trailer\n" + next.unparse() + "\n";
    } else {
      // The stream lists itself as one more object.
      const int self = static_cast<int>(size);
      written[self] = {1, section, 0};
      next.replaceKey("/Size", QPDFObjectHandle::newInteger(size + 1));
      next.replaceKey("/Type", QPDFObjectHandle::newName("/XRef"));
      QPDFObjectHandle index = QPDFObjectHandle::newArray();
      std::string rows;
      for (auto run = written.begin(); run != written.end();) {
        auto end = run;
        int count = 0;
        while (end != written.end() && end->first == run->first + count) ++end, ++count;
        index.appendItem(QPDFObjectHandle::newInteger(run->first));
        index.appendItem(QPDFObjectHandle::newInteger(count));
        for (; run != end; ++run) {
          put(rows, static_cast<unsigned long long>(run->second.type), 1);
          put(rows, run->second.field, 8);
          put(rows, static_cast<unsigned long long>(run->second.generation), 2);
        }
      }
      next.replaceKey("/Index", index);
      next.replaceKey("/W", QPDFObjectHandle::parse("[1 8 2]"));
      next.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(rows.size())));
      out += std::to_string(self) + " 0 obj\n" + next.unparse() + "\nstream\n" + rows +
             "\nendstream\nendobj\n";
    }
    out += "startxref\n" + std::to_string(section) + "\n%%EOF\n";
    base::Bytes updated;
    base::reserve_large(updated, start + out.size());
    updated.insert(updated.end(), original.begin(), original.end());
    if (!line_ended) updated.push_back('\n');
    updated.insert(updated.end(), out.begin(), out.end());
    return updated;
  } catch (const std::exception&) {
    return base::fail(kUntrusted);
  }
}

}  // namespace pdfedit::qpdf
