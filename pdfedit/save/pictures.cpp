/*
 * Decodes PNG, WebP, JPEG and BMP bytes into RGBA pixels, four bytes each with the top row first
 * and no padding, and encodes such pixels as PNG. decode_picture chooses the decoder by the
 * leading bytes. Each decoder holds the size in the header against one pixel limit before it
 * allocates the pixels, and all refusals carry the same message. read_jpeg_header stands apart: it
 * walks a JPEG's markers for its size, components and Adobe mark without decoding. Nothing is kept
 * between calls.
 */
#include "pdfedit/save/pictures.hpp"

#include <png.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

// jpeglib.h wants FILE and size_t declared before it.
#include <jpeglib.h>

namespace pdfedit::save {

namespace {

constexpr const char* kUnreadable = "That image could not be read.";
// At four bytes a pixel this allows 400 MB of decoded data.
constexpr std::uint64_t kMaxPixels = 100'000'000;

bool is_frame_marker(std::uint8_t m) {
  // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

base::Result<RgbaImage> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image;
  // libpng requires the struct to be zeroed, with its version set, before the first read call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return base::fail(kUnreadable);
  if (image.width == 0 || image.height == 0 ||
      static_cast<std::uint64_t>(image.width) * image.height > kMaxPixels) {
    png_image_free(&image);
    return base::fail(kUnreadable);
  }
  // Asking for RGBA makes libpng convert greyscale, palette and 16-bit files as well. It must be
  // set before PNG_IMAGE_SIZE, which works out the buffer size from it.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // The row stride of 0 means rows without gaps, and no background is needed as the alpha is kept.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return base::fail(kUnreadable);
  }
  return out;
}

base::Result<RgbaImage> decode_webp(std::span<const std::uint8_t> bytes) {
  int width = 0, height = 0;
  // Reads the header alone, so the size is known before the pixel buffer is made. The limit also
  // keeps width * 4 within an int.
  if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height) || width <= 0 || height <= 0 ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxPixels)
    return base::fail(kUnreadable);
  RgbaImage out{width, height, {}};
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(),
                          width * 4))
    return base::fail(kUnreadable);
  return out;
}

// libjpeg reports a fatal error through this handler; it jumps back instead of exiting.
struct JpegError {
  // Must stay the first member: libjpeg holds a pointer to it, which jpeg_fail casts back to the
  // whole JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

// Must not return, as libjpeg does not expect to go on after a fatal error.
void jpeg_fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1);
}
// Drops warnings and traces, so data that libjpeg only warns about is still decoded and nothing is
// printed.
void jpeg_quiet(j_common_ptr, int) {}

}  // namespace

// Baseline and progressive JPEG in grey, RGB, YCbCr, CMYK or YCCK. The header's pixel size is
// checked before anything is decoded.
base::Result<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes, unsigned eighths) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jpeg_fail;
  error.manager.emit_message = jpeg_quiet;
  // Made before setjmp, because a jump back over the making of objects with destructors is
  // undefined.
  RgbaImage out;
  std::vector<std::uint8_t> row;
  // Has to be set before the first libjpeg call that can fail. A fatal error in the calls below
  // comes back here, where the decompressor is released.
  if (setjmp(error.back)) {
    jpeg_destroy_decompress(&info);
    return base::fail(kUnreadable);
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 ||
      info.image_height == 0 ||
      static_cast<std::uint64_t>(info.image_width) * info.image_height > kMaxPixels) {
    jpeg_destroy_decompress(&info);
    return base::fail(kUnreadable);
  }
  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so both kinds come out as CMYK and are
  // converted row by row below.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // Scaling is in eighths: 8 is full size and 4 is half, and 0 is raised to 1. Sizes round up, so
  // 1001 pixels at 4 become 501.
  info.scale_num = std::clamp(eighths, 1u, 8u);
  info.scale_denom = 8;
  jpeg_start_decompress(&info);
  // The scaled size is read after jpeg_start_decompress, which settles it.
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  // Adobe's CMYK files hold their ink values inverted.
  const bool inverted = info.saw_Adobe_marker;
  row.resize(static_cast<std::size_t>(out.width) * 4);
  while (info.output_scanline < info.output_height) {
    // Worked out before the read, since jpeg_read_scanlines advances output_scanline, which is
    // also what moves the loop on.
    std::uint8_t* dst =
        out.pixels.data() + static_cast<std::size_t>(info.output_scanline) * out.width * 4;
    JSAMPROW rows[1] = {cmyk ? row.data() : dst};
    jpeg_read_scanlines(&info, rows, 1);
    if (!cmyk) continue;
    for (int x = 0; x < out.width; ++x) {
      const std::uint8_t* ink = row.data() + 4 * x;
      for (int c = 0; c < 3; ++c) {
        // Each colour is the light left by its ink times the light left by black. Inverted values
        // 200 and 128 give (25600 + 127) / 255 = 100, as do plain values 55 and 127; adding 127
        // rounds to the nearest.
        const unsigned v = inverted ? ink[c] * ink[3] : (255u - ink[c]) * (255u - ink[3]);
        dst[4 * x + c] = static_cast<std::uint8_t>((v + 127) / 255);
      }
      dst[4 * x + 3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

namespace {

// Does no bounds check: the caller must know that four bytes exist at `at`. The last byte is
// widened first so that its shift cannot reach a sign bit.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Uncompressed 24- and 32-bit BMP (BITMAPINFOHEADER or later), bottom-up or top-down.
base::Result<RgbaImage> decode_bmp(std::span<const std::uint8_t> bytes) {
  // 54 bytes are the 14-byte file header and the 40-byte information header, which covers all the
  // fixed fields read below.
  if (bytes.size() < 54) return base::fail(kUnreadable);
  const std::uint32_t offset = le32(bytes, 10);
  const std::uint32_t header = le32(bytes, 14);
  const auto width = static_cast<std::int32_t>(le32(bytes, 18));
  const auto raw_height = static_cast<std::int32_t>(le32(bytes, 22));
  const unsigned bits = bytes[28] | (bytes[29] << 8);
  const std::uint32_t compression = le32(bytes, 30);
  // A negative height means rows stored top-down. INT32_MIN is refused because its positive
  // counterpart does not fit the int height of the result.
  if (header < 40 || width <= 0 || raw_height == 0 || raw_height == INT32_MIN ||
      (bits != 24 && bits != 32) || !(compression == 0 || (compression == 3 && bits == 32)))
    return base::fail(kUnreadable);
  const bool top_down = raw_height < 0;
  const std::uint64_t height = top_down ? -static_cast<std::int64_t>(raw_height) : raw_height;
  if (static_cast<std::uint64_t>(width) * height > kMaxPixels) return base::fail(kUnreadable);
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes and are stored
  // in 16.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits / 8 + 3) / 4 * 4;
  // The offset is tested first so that the subtraction cannot wrap below zero.
  if (offset > bytes.size() || stride * height > bytes.size() - offset)
    return base::fail(kUnreadable);
  RgbaImage out{width, static_cast<int>(height), {}};
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  const std::size_t step = bits / 8;
  for (std::uint64_t y = 0; y < height; ++y) {
    // Bottom-up files store the last row first: with a height of 3, output row 0 is read from
    // stored row 2.
    const std::uint8_t* row = bytes.data() + offset + stride * (top_down ? y : height - 1 - y);
    std::uint8_t* dst = out.pixels.data() + y * width * 4;
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint8_t* px = row + x * step;
      // BMP stores blue, green, red, so the first and third bytes change places.
      dst[4 * x] = px[2];
      dst[4 * x + 1] = px[1];
      dst[4 * x + 2] = px[0];
      // 32-bit files mostly leave the fourth byte zero; only an alpha-aware header means it.
      dst[4 * x + 3] = (bits == 32 && header >= 56 && compression == 3) ? px[3] : 255;
    }
  }
  return out;
}

}  // namespace

// Steps from marker to marker, with `at` on the 0xFF of each. Gives nothing when the chain breaks,
// or when a scan or the end comes before a frame header.
std::optional<JpegHeader> read_jpeg_header(std::span<const std::uint8_t> bytes) {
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
    // These markers stand alone, with no length after them, so only their own two bytes are
    // passed.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame before the scan
    const std::size_t length = (bytes[at + 2] << 8) | bytes[at + 3];
    // The length counts its own two bytes but not the marker. This test keeps the whole segment
    // within the data, so the reads below need only compare against the length.
    if (length < 2 || at + 2 + length > n) return std::nullopt;
    const std::uint8_t* segment = bytes.data() + at + 4;
    if (marker == 0xEE && length >= 2 + 5 && std::memcmp(segment, "Adobe", 5) == 0)
      header.adobe = true;
    if (is_frame_marker(marker)) {
      if (length < 2 + 6) return std::nullopt;
      // segment[0] is the sample precision; height comes before width, both with the high byte
      // first.
      header.height = (segment[1] << 8) | segment[2];
      header.width = (segment[3] << 8) | segment[4];
      header.components = segment[5];
      if (header.width == 0 || header.height == 0) return std::nullopt;
      // An APP14 marker after the frame header still applies; look on to the scan for it.
      std::size_t rest = at + 2 + length;
      while (!header.adobe && rest + 4 <= n && bytes[rest] == 0xFF && bytes[rest + 1] != 0xDA) {
        const std::size_t len = (bytes[rest + 2] << 8) | bytes[rest + 3];
        // A damaged segment ends the search for the Adobe mark, but the frame already read is
        // still returned.
        if (len < 2 || rest + 2 + len > n) break;
        if (bytes[rest + 1] == 0xEE && len >= 7 &&
            std::memcmp(bytes.data() + rest + 4, "Adobe", 5) == 0)
          header.adobe = true;
        rest += 2 + len;
      }
      return header;
    }
    // A segment at 2 with a length of 16 puts the next marker at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

// Each size test comes before the bytes it guards. The WebP name sits at byte 8, after the RIFF
// tag and its four-byte length.
base::Result<RgbaImage> decode_picture(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    return decode_png(bytes);
  if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
      std::memcmp(bytes.data() + 8, "WEBP", 4) == 0)
    return decode_webp(bytes);
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return decode_bmp(bytes);
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    return decode_jpeg(bytes);
  return base::fail(kUnreadable);
}

std::optional<base::Bytes> encode_png(const RgbaImage& image) {
  // The pixel count must match the stated size exactly, since libpng takes the dimensions on trust
  // and would read past the end of a shorter buffer.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    return std::nullopt;
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  base::Bytes out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  // Cuts the buffer to the length the second call reports as written.
  out.resize(size);
  return out;
}

}  // namespace pdfedit::save
