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
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  if (quality > 0) jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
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
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * components, 200);
  const J_COLOR_SPACE space =
      components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  return write_jpeg(width, height, components, space, 0, [&](JDIMENSION) { return row.data(); });
}

base::Bytes make_jpeg(const RgbaImage& image, int quality) {
  return write_jpeg(image.width, image.height, 4, JCS_EXT_RGBA, quality, [&](JDIMENSION y) {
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
  pixels[3] = alpha;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  base::Bytes out(size);
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  out.resize(size);
  return out;
}

base::Bytes make_webp(const RgbaImage& image) {
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(image.pixels.data(), image.width, image.height,
                                                  image.width * 4, &out);
  base::Bytes bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

}  // namespace pdfedit::testing
