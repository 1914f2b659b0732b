#include "pdfedit/qpdf/incremental.hpp"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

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

// Big-endian, `width` bytes.
void put(std::string& out, unsigned long long value, int width) {
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

base::Result<base::Bytes> append_update(std::span<const std::uint8_t> original, QPDF& pdf,
                                        const std::vector<QPDFObjectHandle>& changed) {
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
    std::map<int, std::pair<std::size_t, int>> written;  // object number: offset, generation
    for (QPDFObjectHandle object : changed) {
      const QPDFObjGen id = object.getObjGen();
      if (!object.isIndirect() || object.isStream() || !known.contains(id))
        return base::fail(kUntrusted);
      if (written.contains(id.getObj())) continue;
      written[id.getObj()] = {start + out.size(), id.getGen()};
      out += id.unparse(' ') + " obj\n" + object.unparseResolved() + "\nendobj\n";
      size = std::max<long long>(size, id.getObj() + 1LL);
    }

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
          std::snprintf(entry, sizeof entry, "%010zu %05d n\r\n", run->second.first,
                        run->second.second);
          out += entry;
        }
      }
      out += "trailer\n" + next.unparse() + "\n";
    } else {
      // The stream lists itself as one more object.
      const int self = static_cast<int>(size);
      written[self] = {section, 0};
      next.replaceKey("/Size", QPDFObjectHandle::newInteger(size + 1));
      next.replaceKey("/Type", QPDFObjectHandle::newName("/XRef"));
      QPDFObjectHandle index = QPDFObjectHandle::newArray();
      std::string rows;
      for (const auto& [number, place] : written) {
        index.appendItem(QPDFObjectHandle::newInteger(number));
        index.appendItem(QPDFObjectHandle::newInteger(1));
        put(rows, 1, 1);
        put(rows, place.first, 8);
        put(rows, static_cast<unsigned long long>(place.second), 2);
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
