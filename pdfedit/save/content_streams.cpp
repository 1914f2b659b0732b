#include "pdfedit/save/content_streams.hpp"

#include <zlib.h>
#include <qpdf/QPDF.hh>

#include <memory>

namespace pdfedit::save {

namespace {

struct Compressor {
  z_stream stream{};
  bool ready = false;
  Compressor() { ready = deflateInit(&stream, Z_DEFAULT_COMPRESSION) == Z_OK; }
  ~Compressor() {
    if (ready) deflateEnd(&stream);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;
};

// Empty when compressing failed; the caller then stores the data as they are.
std::string compressed(const std::string& data) {
  thread_local Compressor compressor;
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
