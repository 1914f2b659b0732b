#include "pdfedit/save/content_streams.hpp"

#include <zlib.h>
#include <qpdf/QPDF.hh>

#include <memory>

namespace pdfedit::save {

namespace {

struct Compressor {
  z_stream stream{};
  bool ready = false;
  Compressor(int window_bits, int memory_level) {
    ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, memory_level,
                         Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Compressor() {
    if (ready) deflateEnd(&stream);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// Most marks' streams are a few hundred bytes, and every stream clears its compressor's table of
// matches first: a small table for small streams spares clearing 64 KiB for each of them.
constexpr std::size_t kSmallStream = 4096;

// Empty when compressing failed; the caller then stores the data as they are.
std::string compressed(const std::string& data) {
  thread_local Compressor small(12, 4);  // a 4 KiB window and a 4 KiB table
  thread_local Compressor large(MAX_WBITS, 8);
  Compressor& compressor = data.size() <= kSmallStream ? small : large;
  if (!compressor.ready || deflateReset(&compressor.stream) != Z_OK) return {};
  std::string out(deflateBound(&compressor.stream, data.size()), '\0');
  compressor.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  compressor.stream.avail_in = static_cast<uInt>(data.size());
  compressor.stream.next_out = reinterpret_cast<Bytef*>(out.data());
  compressor.stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&compressor.stream, Z_FINISH) != Z_STREAM_END) return {};
  out.resize(compressor.stream.total_out);
  return out;
}

}  // namespace

QPDFObjectHandle new_content_stream(QPDF& pdf, const std::string& data) {
  auto stream = QPDFObjectHandle::newStream(&pdf);
  std::string packed = data.size() < 1u << 30 ? compressed(data) : std::string();
  if (packed.empty()) {
    stream.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  } else {
    stream.replaceStreamData(std::move(packed), QPDFObjectHandle::newName("/FlateDecode"),
                             QPDFObjectHandle::newNull());
  }
  return stream;
}

}  // namespace pdfedit::save
