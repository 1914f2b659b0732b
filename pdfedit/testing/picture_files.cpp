/*
 * Encodes pictures in memory as JPEG, PNG, WebP and BMP, from either a plain fill or an RGBA
 * image. The JPEG makers share write_jpeg and differ in the rows they hand it; BMP is laid out
 * byte by byte, with no library. Where a library allocates the output, the bytes are copied before
 * that buffer is released.
 */
#include "pdfedit/testing/picture_files.hpp"

#include <png.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h wants FILE and size_t declared before it.
#include <jpeglib.h>

namespace pdfedit::testing {

namespace {

// `row_of` fills one scanline of `components` samples a pixel in `space`.
template <typename RowOf>
base::Bytes write_jpeg(int width, int height, int components, J_COLOR_SPACE space, int quality,
                       RowOf row_of) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may move it as it grows, so `out` and `size` hold the final
  // values only after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // The defaults depend on in_color_space, so that is set first; they also reset the quality, so
  // that is set after.
  jpeg_set_defaults(&cinfo);
  // A quality of 0 keeps libjpeg's default.
  if (quality > 0) jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which ends the loop.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row_of(cinfo.next_scanline)};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  base::Bytes bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return bytes;
}

}  // namespace

base::Bytes make_jpeg(int width, int height, int components) {
  // One row of equal samples serves every scanline, giving a flat picture.
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * components, 200);
  // Any count but 1 or 4 is taken as RGB, so `components` has to be 1, 3 or 4.
  const J_COLOR_SPACE space = components == 1   ? JCS_GRAYSCALE
                              : components == 4 ? JCS_CMYK
                                                : JCS_RGB;
  return write_jpeg(width, height, components, space, 0, [&](JDIMENSION) { return row.data(); });
}

base::Bytes make_jpeg(const RgbaImage& image, int quality) {
  return write_jpeg(image.width, image.height, 4, JCS_EXT_RGBA, quality, [&](JDIMENSION y) {
    // The cast is only for libjpeg's non-const row type; the compressor reads the samples and does
    // not change them.
    return const_cast<std::uint8_t*>(image.pixels.data()) +
           static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 4;
  });
}

base::Bytes make_png(int width, int height, std::uint8_t alpha) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 255);
  // Only the top left pixel takes `alpha`; the rest stay opaque white. The picture needs at least
  // one pixel.
  pixels[3] = alpha;
  png_alloc_size_t size = 0;
  // With no buffer the first call only works out the size; the second writes, and sets `size` to
  // what it used.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  base::Bytes out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

base::Bytes make_webp(const RgbaImage& image) {
  std::uint8_t* out = nullptr;
  // The lossless encoder keeps visible pixels exactly, though it may change the colour under fully
  // transparent ones.
  const std::size_t size =
      WebPEncodeLosslessRGBA(image.pixels.data(), image.width, image.height, image.width * 4, &out);
  base::Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

base::Bytes make_png(const RgbaImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr);
  base::Bytes out(size);
  png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

base::Bytes make_bmp(const RgbaImage& image) {
  const auto put32 = [](base::Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::uint32_t width = image.width, height = image.height;
  // BMP rows are padded to a multiple of 4 bytes: a width of 3 gives 9 bytes, rounded up to 12.
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  base::Bytes bmp{'B', 'M'};
  // The pixels start at 54, after a 14-byte file header and a 40-byte info header, so a 3 by 2
  // picture takes 54 + 24 = 78 bytes.
  put32(bmp, 54 + row * height);
  put32(bmp, 0);
  put32(bmp, 54);
  put32(bmp, 40);
  put32(bmp, width);
  put32(bmp, height);
  // One plane and 24 bits a pixel, each a 16-bit little-endian number.
  bmp.insert(bmp.end(), {1, 0, 24, 0});
  put32(bmp, 0);
  put32(bmp, row * height);
  // The first two are the resolution across and down in pixels per metre, the last two the palette
  // counts, unused at 24 bits.
  for (int i = 0; i < 4; ++i) put32(bmp, i < 2 ? 2835 : 0);
  // A positive height means the bottom row is stored first.
  for (std::uint32_t y = height; y-- > 0;) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = &image.pixels[(std::size_t(y) * width + x) * 4];
      // BMP stores blue, green, red; alpha is dropped.
      bmp.insert(bmp.end(), {p[2], p[1], p[0]});
    }
    bmp.resize(bmp.size() + row - width * 3);
  }
  return bmp;
}

base::Bytes make_adobe_cmyk_jpeg(const RgbaImage& image) {
  // Ink c = 255 - r, stored inverted as 255 - c: the stored samples are the red, green and
  // blue themselves, and no black ink is stored as 255.
  std::vector<unsigned char> row(static_cast<std::size_t>(image.width) * 4);
  // libjpeg adds the Adobe marker itself for JCS_CMYK, and readers take it as the sign of inverted
  // inks.
  return write_jpeg(image.width, image.height, 4, JCS_CMYK, 95, [&](JDIMENSION y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + x) * 4];
      row[4 * x] = p[0];
      row[4 * x + 1] = p[1];
      row[4 * x + 2] = p[2];
      row[4 * x + 3] = 255;
    }
    return row.data();
  });
}

}  // namespace pdfedit::testing
