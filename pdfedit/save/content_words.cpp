/*
 * Works out how q and Q pair up over a page's content streams by decoding each one and scanning it
 * for words. Stored or singly deflated data takes a short route, and whatever that route declines
 * goes through qpdf's own decoding. The counts run on from stream to stream in one balance, so the
 * streams must come in page order. A stream whose scan meets an inline image is counted again from
 * its start by qpdf's tokenizer. Decoded bytes may lie in a buffer the thread reuses, so each
 * stream is scanned before the next is decoded.
 */
#include "pdfedit/save/content_words.hpp"

#include <zlib.h>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <optional>

namespace pdfedit::save {

namespace {

// Deflate packs at most about 1,032 bytes into one; a stream claiming more is not believed.
constexpr std::size_t kMostInflation = 1032;
// The ceiling of 1 GiB holds whatever the size of the deflated input.
constexpr std::size_t kMostDecoded = std::size_t{1} << 30;

bool white(std::uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool delimiter(std::uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

bool regular(std::uint8_t c) { return !white(c) && !delimiter(c); }

// Order counts, not just totals: "Q q" gives one extra restore and one open save, while "q Q"
// gives neither.
void count(StateBalance& balance, bool save) {
  if (save) {
    ++balance.open_saves;
  } else if (balance.open_saves > 0) {
    --balance.open_saves;
  } else {
    ++balance.extra_restores;
  }
}

void count_with_tokenizer(std::span<const std::uint8_t> content, StateBalance& balance) {
  Buffer buffer(const_cast<unsigned char*>(content.data()), content.size());  // not copied
  auto input = std::make_shared<BufferInputSource>("content", &buffer);
  QPDFTokenizer tokenizer;
  // Makes the end of the content a tt_eof token, on which the loop below ends, rather than a bad
  // token.
  tokenizer.allowEOF();
  for (;;) {
    // The last argument lets a malformed token come back as a bad one, which is passed over,
    // instead of throwing.
    auto token = tokenizer.readToken(input, "content", true);
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_eof) break;
    if (type != QPDFTokenizer::tt_word) continue;
    const auto& word = token.getValue();
    if (word == "q" || word == "Q") {
      count(balance, word == "q");
    } else if (word == "ID") {
      // Skip the image data, which may hold anything, up to its EI.
      char skip;
      // One white-space byte parts ID from the data, and the search for EI has to start at the
      // data itself.
      input->read(&skip, 1);
      tokenizer.expectInlineImage(input);
      tokenizer.readToken(input, "content", true);
    }
  }
}

struct Inflater {
  z_stream stream{};
  bool ready = false;
  Inflater() { ready = inflateInit(&stream) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
  // zlib's state points back at its own z_stream and is freed by inflateEnd, so a copy would be
  // unusable and would free it twice.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// One inflater and one buffer serve every stream of the thread's saves: setting them up per
// stream cost more than the inflating. The buffer keeps its size between streams, as growing it
// again would clear it again; gives how much of it the stream filled.
std::optional<std::size_t> inflated(const Buffer& raw, std::vector<std::uint8_t>& out) {
  thread_local Inflater inflater;
  if (!inflater.ready || inflateReset(&inflater.stream) != Z_OK) return std::nullopt;
  // The division is tested first so that the product cannot overflow. 100 raw bytes may give 100 *
  // 1032 + 64 = 103,264 bytes; above 1,040,447 raw bytes the 1 GiB ceiling applies.
  const std::size_t most = std::min(kMostDecoded, raw.getSize() > kMostDecoded / kMostInflation
                                                      ? kMostDecoded
                                                      : raw.getSize() * kMostInflation + 64);
  z_stream& z = inflater.stream;
  z.next_in = const_cast<Bytef*>(raw.getBuffer());
  z.avail_in = static_cast<uInt>(std::min<std::size_t>(raw.getSize(), UINT32_MAX));
  if (raw.getSize() > UINT32_MAX) return std::nullopt;
  if (out.size() < (1u << 16)) out.resize(1u << 16);
  std::size_t used = 0;
  for (;;) {
    // The buffer may be larger than this stream's limit, left so by an earlier stream, so the
    // limit is applied here as well as when growing.
    const std::size_t room = std::min(out.size(), most);
    // Taken afresh on each turn, as a resize may have moved the buffer.
    z.next_out = out.data() + used;
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(room - used, UINT32_MAX));
    const int status = inflate(&z, Z_NO_FLUSH);
    used = room - z.avail_out;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) return std::nullopt;
    if (z.avail_out != 0) return std::nullopt;  // the input ended before the stream did
    if (room >= most) return std::nullopt;
    // Doubling keeps the number of regrowths small; the bytes already inflated stay in place and
    // the next turn writes after them.
    if (out.size() <= used) out.resize(std::min(out.size() * 2, most));
  }
  return used;
}

// A filter or its parameters may stand alone or in an array of one. A /Predictor entry of any
// value sends the stream to qpdf, since inflating alone would not undo a predictor.
bool plain_flate(QPDFObjectHandle dict) {
  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  if (!filter.isNameAndEquals("/FlateDecode")) return false;
  QPDFObjectHandle parms = dict.getKey("/DecodeParms");
  if (parms.isArray() && parms.getArrayNItems() == 1) parms = parms.getArrayItem(0);
  return parms.isNull() || (parms.isDictionary() && !parms.hasKey("/Predictor"));
}

// The stream's content when it is stored or deflated alone, read without qpdf's pipelines.
std::optional<std::span<const std::uint8_t>> decoded_quickly(QPDFObjectHandle stream,
                                                             std::shared_ptr<Buffer>& raw,
                                                             std::vector<std::uint8_t>& out) {
  // The span points into `raw` or `out`, so the caller must keep both unchanged while it reads.
  // Nothing is returned for other filters or a failed inflate, and the caller then decodes through
  // qpdf.
  QPDFObjectHandle dict = stream.getDict();
  const bool stored = dict.getKey("/Filter").isNull();
  if (!stored && !plain_flate(dict)) return std::nullopt;
  raw = stream.getRawStreamData();
  if (stored) return std::span<const std::uint8_t>(raw->getBuffer(), raw->getSize());
  const auto used = inflated(*raw, out);
  if (!used) return std::nullopt;
  return std::span<const std::uint8_t>(out.data(), *used);
}

}  // namespace

bool scan_content_words(std::span<const std::uint8_t> content,
                        const std::function<void(std::string_view word, std::size_t end)>& word) {
  const std::size_t n = content.size();
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t c = content[i];
    if (white(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && content[i] != '\n' && content[i] != '\r') ++i;
    } else if (c == '(') {
      // The loop starts on the opening parenthesis, so depth is 1 after its first turn. In
      // "(a(b)c)" it goes 1, 2, 1, 0 and the string ends at the last byte; an unclosed string runs
      // to the end of the content.
      int depth = 0;
      for (; i < n; ++i) {
        if (content[i] == '\\') {
          // Together with the loop's own step this passes the escaped byte, so "\)" closes
          // nothing. It may carry i past n, which the outer test allows for.
          ++i;
        } else if (content[i] == '(') {
          ++depth;
        } else if (content[i] == ')' && --depth == 0) {
          ++i;
          break;
        }
      }
    } else if (c == '<' && i + 1 < n && content[i + 1] == '<') {
      // Only the two opening bytes are passed and the inside is scanned like the rest: "<</MCID
      // 0>> BDC" reports 0 and BDC.
      i += 2;
    } else if (c == '<') {
      while (i < n && content[i] != '>') ++i;
      ++i;
    } else if (c == '/') {
      // A name is passed whole, so a resource called /Q is not taken for a restore.
      ++i;
      while (i < n && regular(content[i])) ++i;
    } else if (delimiter(c)) {
      ++i;  // > ] [ { } and a stray )
    } else {
      const std::size_t start = i;
      while (i < n && regular(content[i])) ++i;
      const std::string_view text(reinterpret_cast<const char*>(content.data()) + start, i - start);
      // Words before the ID have already been reported, so a caller that keeps totals must be able
      // to drop them.
      if (text == "ID") return false;
      word(text, i);
    }
  }
  return true;
}

bool scan_state_words(std::span<const std::uint8_t> content, StateBalance& balance) {
  // Counting on a copy lets a scan that stops at an image leave the caller's balance untouched.
  StateBalance counted = balance;
  if (!scan_content_words(content, [&](std::string_view word, std::size_t) {
        if (word == "q" || word == "Q") count(counted, word == "q");
      }))
    return false;
  balance = counted;
  return true;
}

StateBalance graphics_state_balance(const std::vector<QPDFObjectHandle>& streams) {
  thread_local std::vector<std::uint8_t> inflating;
  // Carried across streams, since a state saved in one may be restored in the next: "q q" followed
  // by "Q" leaves one open save.
  StateBalance balance;
  for (QPDFObjectHandle stream : streams) {
    std::shared_ptr<Buffer> data;
    std::optional<std::span<const std::uint8_t>> content;
    try {
      if (!stream.isStream()) continue;
      content = decoded_quickly(stream, data, inflating);
      if (!content) {
        data = stream.getStreamData(qpdf_dl_generalized);
        content = std::span<const std::uint8_t>(data->getBuffer(), data->getSize());
      }
    } catch (const std::exception&) {
      continue;  // undecodable content draws nothing, so it cannot unbalance anything
    }
    // A refused scan has added nothing, so the tokenizer can count the same stream from its start
    // without counting a word twice.
    if (!scan_state_words(*content, balance)) count_with_tokenizer(*content, balance);
  }
  // A large page's buffer is not kept for the rest of the program's life.
  if (inflating.capacity() > std::size_t{1} << 24) std::vector<std::uint8_t>().swap(inflating);
  return balance;
}

}  // namespace pdfedit::save
