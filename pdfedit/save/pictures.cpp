#include "pdfedit/save/pictures.hpp"

#include <png.h>
#include <webp/decode.h>

#include <cstring>

namespace pdfedit::save {

namespace {

constexpr const char* kUnreadable = "That image could not be read.";
constexpr std::uint64_t kMaxPixels = 100'000'000;

bool is_frame_marker(std::uint8_t m) {
  // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

base::Result<RgbaPicture> decode_png(const base::Bytes& bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return base::fail(kUnreadable);
  if (static_cast<std::uint64_t>(image.width) * image.height > kMaxPixels) {
    png_image_free(&image);
    return base::fail(kUnreadable);
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaPicture out{image.width, image.height, {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return base::fail(kUnreadable);
  }
  return out;
}

base::Result<RgbaPicture> decode_webp(const base::Bytes& bytes) {
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
    return base::fail(kUnreadable);
  RgbaPicture out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(),
                          width * 4))
    return base::fail(kUnreadable);
  return out;
}

}  // namespace

std::optional<JpegHeader> read_jpeg_header(const base::Bytes& bytes) {
  const std::size_t n = bytes.size();
  if (n < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  JpegHeader header;
  std::size_t at = 2;
  while (at + 4 <= n) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the scan
    const std::size_t length = (bytes[at + 2] << 8) | bytes[at + 3];
    if (length < 2 || at + 2 + length > n) return std::nullopt;
    const std::uint8_t* segment = bytes.data() + at + 4;
    if (marker == 0xEE && length >= 2 + 5 && std::memcmp(segment, "Adobe", 5) == 0)
      header.adobe = true;
    if (is_frame_marker(marker)) {
      if (length < 2 + 6) return std::nullopt;
      header.height = (segment[1] << 8) | segment[2];
      header.width = (segment[3] << 8) | segment[4];
      header.components = segment[5];
      if (header.width == 0 || header.height == 0) return std::nullopt;
      // An APP14 marker after the frame header still applies; look on to the scan for it.
      std::size_t rest = at + 2 + length;
      while (!header.adobe && rest + 4 <= n && bytes[rest] == 0xFF && bytes[rest + 1] != 0xDA) {
        const std::size_t len = (bytes[rest + 2] << 8) | bytes[rest + 3];
        if (len < 2 || rest + 2 + len > n) break;
        if (bytes[rest + 1] == 0xEE && len >= 7 &&
            std::memcmp(bytes.data() + rest + 4, "Adobe", 5) == 0)
          header.adobe = true;
        rest += 2 + len;
      }
      return header;
    }
    at += 2 + length;
  }
  return std::nullopt;
}

base::Result<RgbaPicture> decode_picture(const base::Bytes& bytes) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    return decode_png(bytes);
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
      std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
    return decode_webp(bytes);
  return base::fail(kUnreadable);
}

}  // namespace pdfedit::save
