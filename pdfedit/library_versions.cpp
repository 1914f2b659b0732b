/*
 * Builds the list of library names and versions, in a fixed order. Most entries come from a call
 * into the library itself; MuPDF, libjpeg and pugixml are named from constants in their headers.
 * MuPDF and FreeType must first be started, and their entries are left out if that fails.
 */
#include "pdfedit/library_versions.hpp"

#include <fribidi.h>
#include <hb-subset.h>
#include <hb.h>
#include <jpeglib.h>
#include <png.h>
#include <pugixml.hpp>
#include <qpdf/QPDF.hh>
#include <unicode/uversion.h>
#include <webp/decode.h>
#include <zlib.h>

#include <ft2build.h>
#include FT_FREETYPE_H

// Must come before pcre2.h, which uses it to map names such as pcre2_config to the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <nlohmann/json.hpp>

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfedit {

std::vector<std::pair<std::string, std::string>> library_versions() {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back("qpdf", QPDF::QPDFVersion());
  // The version is a header constant; creating a context makes the program really call the
  // library.
  if (fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED)) {
    out.emplace_back("mupdf", FZ_VERSION);
    fz_drop_context(ctx);
  }
  out.emplace_back("harfbuzz", hb_version_string());
  {
    // Proves hb-subset links; the input is freed straight away.
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input) hb_subset_input_destroy(input);
  }
  FT_Library ft = nullptr;
  // FreeType returns 0 on success.
  if (FT_Init_FreeType(&ft) == 0) {
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(ft, &major, &minor, &patch);
    out.emplace_back("freetype", std::to_string(major) + "." + std::to_string(minor) + "." +
                                     std::to_string(patch));
    FT_Done_FreeType(ft);
  }
  out.emplace_back("fribidi", fribidi_version_info ? "present" : "");
  UVersionInfo icu{};
  u_getVersion(icu);
  char icu_text[U_MAX_VERSION_STRING_LENGTH] = {};
  u_versionToString(icu, icu_text);
  out.emplace_back("icu", icu_text);
  char pcre_text[64] = {};
  // The call is not told the buffer's size, so the buffer must hold the whole text and its closing
  // zero.
  pcre2_config(PCRE2_CONFIG_VERSION, pcre_text);
  out.emplace_back("pcre2", pcre_text);
  out.emplace_back("libpng", png_get_libpng_ver(nullptr));
  // This is the API level, such as 62 or 80, not a release number.
  out.emplace_back("libjpeg", std::to_string(JPEG_LIB_VERSION));
  int webp = WebPGetDecoderVersion();
  // The number packs major, minor and revision into one byte each: 0x010302 gives "1.3", without
  // the revision.
  out.emplace_back("libwebp", std::to_string(webp >> 16) + "." + std::to_string((webp >> 8) & 0xff));
  out.emplace_back("zlib", zlibVersion());
  out.emplace_back("nlohmann-json", nlohmann::json::meta()["version"]["string"].get<std::string>());
  out.emplace_back("pugixml", std::to_string(PUGIXML_VERSION));
  return out;
}

}  // namespace pdfedit
