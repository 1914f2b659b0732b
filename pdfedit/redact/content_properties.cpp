#include "pdfedit/redact/content_properties.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "pdfedit/redact/left_behind.hpp"

namespace pdfedit::redact {

namespace {

// Past this a stream is a bomb rather than a drawing: decoding stops and it counts as unread.
constexpr std::size_t kMostDecodedBytes = std::size_t{1} << 30;

// The decoded stream, held while it stays within kMostContentBytes; past that only whether it
// opens a dictionary anywhere is kept, as a stream without one has nothing to clean.
class ContentSink : public Pipeline {
 public:
  ContentSink() : Pipeline("content", nullptr) {}

  void write(unsigned char const* data, size_t len) override {
    const std::string_view chunk(reinterpret_cast<const char*>(data), len);
    seen_ += len;
    if (seen_ > kMostDecodedBytes) throw std::length_error("content past the budget");
    if (!too_large_ && seen_ <= kMostContentBytes) {
      data_.append(chunk);
      return;
    }
    if (!too_large_) {
      too_large_ = true;
      opens_dictionary_ = data_.find("<<") != std::string::npos;
      last_ = data_.empty() ? '\0' : data_.back();
      std::string().swap(data_);
    }
    if (len == 0) return;
    opens_dictionary_ = opens_dictionary_ || (last_ == '<' && chunk.front() == '<') ||
                        chunk.find("<<") != std::string_view::npos;
    last_ = chunk.back();
  }
  void finish() override {}

  // Past every budget, or past the one to hold it with a list somewhere in it.
  bool too_large() const { return seen_ > kMostDecodedBytes || (too_large_ && opens_dictionary_); }
  // What was held: all of it unless too large, but it is whole only once decoding succeeded.
  std::string& data() { return data_; }

 private:
  std::string data_;
  std::size_t seen_ = 0;
  bool too_large_ = false;
  bool opens_dictionary_ = false;
  char last_ = '\0';
};

struct Edit {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::string text;
};

// The property list `text` without the redacted phrases, or nothing when it holds none.
std::optional<std::string> cleaned_list(const std::string& text, Redacted& redacted) {
  QPDFObjectHandle list;
  try {
    list = QPDFObjectHandle::parse(text, "content property list");
  } catch (const std::exception&) {
    return std::nullopt;  // a reader cannot make a list of it either
  }
  if (!list.isDictionary()) return std::nullopt;
  const std::string before = list.unparse();
  replace_in_direct_strings(list, redacted);
  std::string after = list.unparse();
  if (after == before) return std::nullopt;
  return after;
}

// The lists given inline to BDC and DP whose strings hold a redacted phrase, with what replaces
// each. An inline image's data is stepped over, as its bytes may look like anything.
std::vector<Edit> list_edits(const std::string& data, Redacted& redacted) {
  std::vector<Edit> edits;
  if (data.find("<<") == std::string::npos) return edits;
  Buffer buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(data.data())), data.size());
  auto input = std::make_shared<BufferInputSource>("content", &buffer);
  QPDFTokenizer tokenizer;
  tokenizer.allowEOF();
  int depth = 0;
  qpdf_offset_t start = 0;
  std::optional<Edit> last_list;  // the list just closed, when it is the last token read
  for (;;) {
    const qpdf_offset_t before = input->tell();
    const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof || input->tell() <= before) break;
    if (type == QPDFTokenizer::tt_dict_open) {
      if (depth++ == 0) start = input->getLastOffset();
      continue;
    }
    if (type == QPDFTokenizer::tt_dict_close && depth > 0) {
      if (--depth == 0) {
        last_list = Edit{
            static_cast<std::size_t>(start), static_cast<std::size_t>(input->tell() - start), {}};
      }
      continue;
    }
    if (depth > 0) continue;
    if (type == QPDFTokenizer::tt_word) {
      const std::string& op = token.getValue();
      if (last_list && (op == "BDC" || op == "DP")) {
        if (auto now = cleaned_list(data.substr(last_list->offset, last_list->length), redacted)) {
          last_list->text = std::move(*now);
          edits.push_back(std::move(*last_list));
        }
      } else if (op == "ID") {
        char space = 0;
        input->read(&space, 1);
        tokenizer.expectInlineImage(input);
        tokenizer.readToken(input, "content", true);
      }
    }
    last_list.reset();
  }
  return edits;
}

// What inflating `raw` gives up to its first fault, within kMostContentBytes. Readers that
// decode a damaged deflated stream as far as it goes show that much, where qpdf's filter gives
// nothing of a stream shorter than the buffer it inflates into.
std::string inflated_until_fault(const std::string& raw) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(raw.size(), UINT32_MAX));
  std::string out;
  char piece[1 << 14];
  int status = Z_OK;
  while (status == Z_OK && out.size() < kMostContentBytes) {
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    status = inflate(&z, Z_SYNC_FLUSH);
    out.append(piece, sizeof piece - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

bool only_deflated(QPDFObjectHandle stream) {
  QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  return filter.isNameAndEquals("/FlateDecode") || filter.isNameAndEquals("/Fl");
}

enum class Cleaned {
  done,
  too_large,  // too large to read, with a list somewhere in it
  cut_short,  // a list in the part that reads holds a phrase, and the rest does not read
};

// Cleans one stream's lists.
Cleaned clean_stream(QPDFObjectHandle stream, Redacted& redacted) {
  ContentSink sink;
  bool decoded = false;
  bool attempted = false;
  try {
    decoded = stream.pipeStreamData(&sink, &attempted, 0, qpdf_dl_generalized, true);
  } catch (const std::exception&) {
    decoded = false;
  }
  // A filter qpdf does not undo gives the stored bytes, which are not the content. (One that
  // fails partway is reported as not applied too, with what it decoded in the sink.)
  if (decoded && !attempted && !stream.getDict().getKey("/Filter").isNull()) return Cleaned::done;
  if (sink.too_large()) return Cleaned::too_large;
  std::string* data = &sink.data();
  // A stream qpdf cannot decode whole cannot be rewritten without losing what did not decode,
  // and readers show the part that does.
  if (!decoded) {
    if (!list_edits(*data, redacted).empty()) return Cleaned::cut_short;
    if (!only_deflated(stream)) return Cleaned::done;
    std::shared_ptr<Buffer> raw;
    try {
      raw = stream.getRawStreamData();
    } catch (const std::exception&) {
      return Cleaned::done;
    }
    const std::string stored(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
    return list_edits(inflated_until_fault(stored), redacted).empty() ? Cleaned::done
                                                                      : Cleaned::cut_short;
  }
  const std::vector<Edit> edits = list_edits(*data, redacted);
  if (edits.empty()) return Cleaned::done;
  std::string out;
  std::size_t at = 0;
  for (const Edit& edit : edits) {
    out.append(*data, at, edit.offset - at);
    out += edit.text;
    at = edit.offset + edit.length;
  }
  out.append(*data, at, std::string::npos);
  stream.replaceStreamData(out, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  return Cleaned::done;
}

std::vector<QPDFObjectHandle> streams_of(QPDFObjectHandle contents) {
  if (contents.isStream()) return {contents};
  std::vector<QPDFObjectHandle> out;
  if (contents.isArray())
    for (auto& item : contents.aitems())
      if (item.isStream()) out.push_back(item);
  return out;
}

}  // namespace

base::Status clean_inline_properties(QPDF& pdf, const std::set<QPDFObjGen>& redacted_pages,
                                     Redacted& redacted) {
  if (redacted.empty()) return {};
  const auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    QPDFObjectHandle page = pages[i].getObjectHandle();
    if (redacted_pages.count(page.getObjGen())) continue;
    for (QPDFObjectHandle stream : streams_of(page.getKey("/Contents"))) {
      const Cleaned cleaned = clean_stream(stream, redacted);
      if (cleaned == Cleaned::too_large)
        return base::fail("Page " + std::to_string(i + 1) +
                          " cannot be checked for redacted words: its content is too large to "
                          "read. Redact it whole with Redact pages.");
      if (cleaned == Cleaned::cut_short)
        return base::fail("Page " + std::to_string(i + 1) +
                          " holds redacted words in content that cannot be read whole. Redact "
                          "it whole with Redact pages.");
    }
  }
  // Forms and tiling patterns, and annotation faces, which readers draw as forms whether or not
  // they say so.
  std::set<QPDFObjGen> drawn;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
    if (!dict.isDictionary()) continue;
    if (object.isStream() && (dict.getKey("/Subtype").isNameAndEquals("/Form") ||
                              (dict.getKey("/PatternType").isInteger() &&
                               dict.getKey("/PatternType").getIntValue() == 1)))
      drawn.insert(object.getObjGen());
    QPDFObjectHandle faces = dict.getKey("/AP");
    if (!faces.isDictionary()) continue;
    for (const auto& kind : faces.getKeys()) {
      QPDFObjectHandle face = faces.getKey(kind);
      if (face.isStream()) drawn.insert(face.getObjGen());
      if (!face.isDictionary()) continue;
      for (const auto& state : face.getKeys())
        if (face.getKey(state).isStream()) drawn.insert(face.getKey(state).getObjGen());
    }
  }
  for (const QPDFObjGen& number : drawn) {
    const Cleaned cleaned = clean_stream(pdf.getObject(number), redacted);
    if (cleaned == Cleaned::too_large)
      return base::fail(
          "A drawing in the document cannot be checked for redacted words: it is too large to "
          "read.");
    if (cleaned == Cleaned::cut_short)
      return base::fail(
          "A drawing in the document holds redacted words but cannot be read whole, so they "
          "cannot be taken out of it.");
  }
  return {};
}

}  // namespace pdfedit::redact
