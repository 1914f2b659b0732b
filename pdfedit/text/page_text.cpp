#include "pdfedit/text/page_text.hpp"

// [SECTION] Font pre-scan and classification
// [SECTION] The collecting device: glyph runs and painted paths
// [SECTION] Words given by /ActualText
// [SECTION] Text in tiling patterns
// [SECTION] Extraction
// [SECTION] Lines and reading order
//
// MuPDF's interpreter walks the page and calls our device for every glyph run (fz_text: spans of
// one font, each a list of items x, y, gid, ucs) and every painted path. A glyph whose ToUnicode
// entry has several characters arrives as one item with its glyph id and the first character,
// then items with gid -1 carrying the rest; ucs -1 means the glyph has no text of its own. For
// example the ligature ﬃ mapped to "ffi" comes as (gid 87, 'f'), (-1, 'f'), (-1, 'i').

#include <unicode/uchar.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>

#include "base/utf8.hpp"
#include "pdfedit/model/colour_byte.hpp"
#include "pdfedit/text/search.hpp"
#include "pdfedit/text/white_space.hpp"

extern "C" {
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit::text {
namespace {

constexpr float kDegrees = 57.29577951308232f;
constexpr std::size_t kStrokeMergeWindow = 16384;
constexpr int kPrescanDepth = 2;

// Angles a little either side of ±180 are one direction.
float angle_apart(float a, float b) {
  const float d = std::fabs(a - b);
  return d > 180 ? 360 - d : d;
}

// Where S's origin lies from L's along L's baseline and across it.
struct Offset {
  float along = 0;
  float across = 0;
};

Offset offset_along(const TextSpan& l, const TextSpan& s) {
  const float r = l.angle / kDegrees;
  const float dx = s.x - l.x;
  const float dy = s.y - l.y;
  return {dx * std::cos(r) + dy * std::sin(r), dy * std::cos(r) - dx * std::sin(r)};
}

// [SECTION] Font pre-scan and classification

struct ScannedFont {
  std::string name;
  bool embedded = false;
  int flags = 0;
  int object = 0;  // 0 for a direct dictionary
  FontClass style;
};

bool contains_any(const std::string& name, std::initializer_list<const char*> words) {
  for (const char* word : words) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string lower_case(std::string_view text) {
  std::string out;
  for (char32_t c : base::utf8_code_points(text)) {
    base::append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))));
  }
  return out;
}

std::string name_without_subset_tag(const std::string& name) {
  if (name.size() < 7 || name[6] != '+' || name.find('+') != 6) return name;
  for (int i = 0; i < 6; ++i) {
    if (name[i] < 'A' || name[i] > 'Z') return name;
  }
  return name.substr(7);
}

std::string base_font_name(fz_context* ctx, pdf_obj* font) {
  pdf_obj* base = pdf_dict_get(ctx, font, PDF_NAME(BaseFont));
  if (!pdf_is_name(ctx, base)) return "";
  std::string name = pdf_to_name(ctx, base);
  return base::is_valid_utf8(name) ? name : "{non-ascii key}";
}

struct Prescan {
  std::map<const fz_font*, ScannedFont> fonts;
  std::vector<pdf_font_desc*> kept;  // held so the interpreter meets the very same fz_font
};

void scan_page_fonts(fz_context* ctx, pdf_document* doc, pdf_obj* resources, int depth,
                     Prescan& scan) {
  pdf_obj* fonts = pdf_dict_get(ctx, resources, PDF_NAME(Font));
  const int count = pdf_dict_len(ctx, fonts);
  for (int i = 0; i < count; ++i) {
    pdf_obj* dict = pdf_dict_get_val(ctx, fonts, i);
    if (!pdf_is_dict(ctx, dict)) continue;
    pdf_font_desc* desc = nullptr;
    fz_try(ctx) { desc = pdf_load_font(ctx, doc, resources, dict); }
    fz_catch(ctx) { desc = nullptr; }
    if (!desc || !desc->font) {
      if (desc) pdf_drop_font(ctx, desc);
      continue;
    }
    scan.kept.push_back(desc);
    ScannedFont found;
    found.name = base_font_name(ctx, dict);
    found.embedded = desc->is_embedded != 0;
    found.object = pdf_to_num(ctx, dict);
    pdf_obj* descriptor = pdf_dict_get(ctx, dict, PDF_NAME(FontDescriptor));
    if (!descriptor) {
      // A composite font keeps its descriptor on its descendant.
      pdf_obj* descendant =
          pdf_array_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(DescendantFonts)), 0);
      descriptor = pdf_dict_get(ctx, descendant, PDF_NAME(FontDescriptor));
    }
    found.flags = pdf_dict_get_int(ctx, descriptor, PDF_NAME(Flags));
    std::optional<std::uint32_t> weight;
    pdf_obj* weight_obj = pdf_dict_gets(ctx, descriptor, "FontWeight");
    if (pdf_is_number(ctx, weight_obj)) {
      weight = static_cast<std::uint32_t>(std::max(0.0f, pdf_to_real(ctx, weight_obj)));
    }
    found.style = classify_pdf_font(found.name, weight, (found.flags & 64) != 0,
                                    (found.flags & 2) != 0, (found.flags & 1) != 0);
    scan.fonts.emplace(desc->font, std::move(found));
  }
  if (depth <= 0) return;
  pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
  const int forms = pdf_dict_len(ctx, xobjects);
  for (int i = 0; i < forms; ++i) {
    pdf_obj* inner = pdf_dict_get(ctx, pdf_dict_get_val(ctx, xobjects, i), PDF_NAME(Resources));
    if (pdf_is_dict(ctx, inner) && inner != resources) {
      scan_page_fonts(ctx, doc, inner, depth - 1, scan);
    }
  }
}

// [SECTION] The collecting device: glyph runs and painted paths

struct RunStyle {
  FontClass style;
  std::shared_ptr<SpanFont> font;
};

// The ink of a glyph drawn at a size and turn already met on the page is what it was then: the
// outline box depends on nothing else. One slot a key, the last glyph to land in it kept.
struct InkSlot {
  const fz_font* font = nullptr;
  int gid = -1;
  float a = 0, b = 0, c = 0, d = 0;
  float left = 0, right = 0, top = 0, bottom = 0;
};

struct InkCache {
  static constexpr std::size_t kSlots = 1024;
  std::vector<InkSlot> slots = std::vector<InkSlot>(kSlots);
};

// Marked content open while the page is read: the words its /ActualText gives for its
// glyphs, if it has one, and where its glyphs start.
struct Marked {
  std::optional<std::string> actual;
  std::size_t first_span = 0;
};

// A tiling pattern's cell being read: its glyphs arrive placed as in the tile at the cell's
// origin, and show on the page once for each tile that meets `area` (the filled shape's
// bounds, in the cell's own space).
struct Tile {
  fz_rect area;
  fz_rect view;  // the cell
  float xstep = 0;
  float ystep = 0;
  fz_matrix ctm;  // from the cell's space to the space the pattern was filled in
  std::size_t first_span = 0;
};

struct TextCollector {
  fz_context* ctx = nullptr;
  std::vector<TextSpan> spans;
  std::vector<Bounds> rects;
  Prescan prescan;
  std::map<const fz_font*, std::shared_ptr<SpanFont>> span_fonts;
  FontProgramCache* programs = nullptr;
  std::vector<Marked> marked;
  std::size_t replacing = 0;  // how many of `marked` carry /ActualText
  std::vector<Tile> tiles;
  InkCache ink;
};

struct CollectorDevice {
  fz_device super;
  TextCollector* collector;
};

// The first 128 bits of the SHA-256 of the bytes, big-endian. MuPDF's digest, which is linked
// in already: this one call was all that made the open load the whole of libcrypto at start.
std::array<std::uint64_t, 2> digest_key(std::span<const std::uint8_t> bytes) {
  fz_sha256 state;
  fz_sha256_init(&state);
  fz_sha256_update(&state, bytes.data(), bytes.size());
  unsigned char digest[32];
  fz_sha256_final(&state, digest);
  std::array<std::uint64_t, 2> key{};
  for (int i = 0; i < 16; ++i) key[i / 8] = key[i / 8] << 8 | digest[i];
  return key;
}

// A font key that means the same font in every document of the run: a program's digest, so
// that no two programs share one; a font without a program can only be told by its name and
// object, and nothing is built from it.
std::array<std::uint64_t, 2> unembedded_font_key(const std::string& name, int object) {
  const std::string label = "no program\n" + name + "\n" + std::to_string(object);
  return digest_key({reinterpret_cast<const std::uint8_t*>(label.data()), label.size()});
}

std::optional<std::uint32_t> weight_class(fz_context* ctx, fz_font* font) {
  auto face = static_cast<FT_Face>(fz_font_ft_face(ctx, font));
  if (!face) return std::nullopt;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (!os2 || os2->usWeightClass == 0) return std::nullopt;
  return os2->usWeightClass;
}

// The digest is kept with the copy: a large program's digest, taken again for every page that
// uses it, cost more than reading the page's text. Gives the cached copy, or `local` when
// there is no cache.
FontProgramCache::Program* copy_program(fz_context* ctx, fz_font* font, int object,
                                        FontProgramCache* programs,
                                        FontProgramCache::Program& local) {
  if (programs && object > 0) {
    auto found = programs->by_object.find(object);
    if (found != programs->by_object.end()) return &found->second;
  }
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx, font->buffer, &data);
  local.bytes = base::share(base::Bytes(data, data + size));
  if (programs && object > 0) return &programs->by_object.emplace(object, local).first->second;
  return &local;
}

// The style and font record of one font, or none when neither its program nor the pre-scan
// says anything of it.
std::optional<RunStyle> style_of(TextCollector& c, fz_font* font) {
  if (fz_font_t3_procs(c.ctx, font)) return std::nullopt;
  const auto scanned = c.prescan.fonts.find(font);
  RunStyle run;
  std::string name;
  FontProgramCache::Program copied;
  FontProgramCache::Program* program = nullptr;
  const int object = scanned != c.prescan.fonts.end() ? scanned->second.object : 0;
  if (font->buffer) {
    const fz_font_flags_t* flags = fz_font_flags(font);
    // The dictionary's BaseFont when we met it: MuPDF cuts names at 32 bytes.
    name = scanned != c.prescan.fonts.end() ? scanned->second.name : fz_font_name(c.ctx, font);
    const int pdf_flags = scanned != c.prescan.fonts.end() ? scanned->second.flags : 0;
    const bool italic = (pdf_flags & 64) != 0 || flags->is_italic;
    const bool serif = (pdf_flags & 2) != 0;
    const bool fixed = (pdf_flags & 1) != 0 || flags->is_mono;
    run.style = classify_pdf_font(name, weight_class(c.ctx, font), italic, serif, fixed);
    // MuPDF draws a font the file does not embed with one of its own, which is no program of
    // this file.
    const bool embedded =
        scanned != c.prescan.fonts.end() ? scanned->second.embedded : !flags->ft_substitute;
    if (embedded) program = copy_program(c.ctx, font, object, c.programs, copied);
  } else if (scanned != c.prescan.fonts.end()) {
    name = scanned->second.name;
    run.style = scanned->second.style;
  } else {
    return std::nullopt;
  }
  auto& record = c.span_fonts[font];
  if (!record) {
    record = std::make_shared<SpanFont>();
    record->name = name_without_subset_tag(name);
    if (program && !program->key) program->key = digest_key(*program->bytes);
    record->key = program ? *program->key : unembedded_font_key(name, object);
    if (program) record->program = program->bytes;
  }
  run.font = record;
  return run;
}

std::array<std::uint8_t, 3> rgb_of(fz_context* ctx, fz_colorspace* space, const float* color,
                                   fz_color_params params) {
  if (!space || !color) return {0, 0, 0};
  float rgb[3] = {0, 0, 0};
  bool ok = true;
  fz_try(ctx) { fz_convert_color(ctx, space, color, fz_device_rgb(ctx), rgb, nullptr, params); }
  fz_catch(ctx) { ok = false; }
  if (!ok) return {0, 0, 0};
  std::array<std::uint8_t, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = colour_byte(rgb[i]);
  return out;
}

bool is_zero_width(char32_t c) {
  return c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

// A ligature character as its letters, so that "find" finds "ﬁnd".
std::u32string_view ligature_letters(char32_t c) {
  switch (c) {
    case 0xFB00:
      return U"ff";
    case 0xFB01:
      return U"fi";
    case 0xFB02:
      return U"fl";
    case 0xFB03:
      return U"ffi";
    case 0xFB04:
      return U"ffl";
    case 0xFB05:
      return U"st";
    case 0xFB06:
      return U"st";
    default:
      return {};
  }
}

// A character MuPDF gives, or none: -1 and U+FFFD carry no text, and a code that is no Unicode
// scalar becomes U+FFFD so that span text is always valid UTF-8.
std::optional<char32_t> character_of(int ucs) {
  if (ucs == -1 || ucs == 0xFFFD) return std::nullopt;
  if (ucs < 0 || ucs > 0x10FFFF || (ucs >= 0xD800 && ucs <= 0xDFFF)) return U'\uFFFD';
  return static_cast<char32_t>(ucs);
}

enum class DrawMode { fill, stroke };

struct Glyph {
  int gid = -1;
  float x = 0;
  float y = 0;
  std::u32string text;
};

// What every glyph of a span shares: only its origin moves the glyph matrix.
struct SpanScale {
  float height = 0;     // of an em, up the glyph
  float em_across = 0;  // along the baseline
};

// What a glyph's advance comes to along the baseline: the same for every glyph of one id in a
// span, so that a span's repeated letters are measured once. One slot an id, the last kept.
struct AdvanceCache {
  struct Slot {
    int gid = -1;
    float width = 0;  // in thousandths of an em
    float advance = 0;
    float angle = 0;
    // The glyph's character, already among its font's glyph ids.
    char32_t character = 0;
    bool noted = false;
    // Its ink, which within one span depends on nothing but the glyph.
    float ink_left = 0, ink_right = 0, ink_top = 0, ink_bottom = 0;
  };
  static constexpr std::size_t kSlots = 64;
  std::array<Slot, kSlots> slots{};
};

SpanScale scale_of(const fz_text_span& span, fz_matrix ctm) {
  const fz_matrix t = fz_concat(span.trm, ctm);
  return {std::hypot(t.c, t.d), std::hypot(t.a, t.b)};
}

// A glyph's whole matrix, as fz_concat(trm, ctm) gives it with the glyph's origin in trm: of a
// span's glyphs only the origin moves, so the rest is worked out once, as `shape`.
fz_matrix placed_at(fz_matrix shape, fz_matrix ctm, float x, float y) {
  shape.e = x * ctm.a + y * ctm.c + ctm.e;
  shape.f = x * ctm.b + y * ctm.d + ctm.f;
  return shape;
}

// The glyph's outline box as the font draws it (a Type 3 glyph's as its procedure paints),
// through the glyph's whole matrix, skew and all, measured along and across its baseline from
// its origin. A box more than two ems past the glyph is a broken font's, not ink.
void measure_ink(fz_context* ctx, fz_font* font, int gid, fz_matrix placed, const SpanScale& scale,
                 TextSpan& out) {
  fz_matrix shape = placed;
  shape.e = shape.f = 0;
  const fz_matrix along = fz_concat(shape, fz_rotate(-out.angle));
  const fz_rect ink = fz_bound_glyph(ctx, font, gid, along);
  const float em = std::max(scale.height, scale.em_across);
  if (!std::isfinite(ink.x0) || !std::isfinite(ink.x1) || !std::isfinite(ink.y0) ||
      !std::isfinite(ink.y1) || !(ink.x1 > ink.x0) || !(ink.y1 > ink.y0) || !(em > 0) ||
      !(out.height > 0))
    return;
  out.ink_left = std::clamp(-ink.x0, 0.0f, 2 * em);
  out.ink_right = std::clamp(ink.x1, 0.0f, out.advance + 2 * em);
  out.ink_top = std::clamp(ink.y1, 0.0f, 2 * em) / out.height;
  out.ink_bottom = std::clamp(-ink.y0, 0.0f, 2 * em) / out.height;
}

std::size_t ink_slot(const fz_font* font, int gid, fz_matrix t) {
  std::uint64_t h = reinterpret_cast<std::uintptr_t>(font) * 0x9E3779B97F4A7C15ull;
  for (float f : {t.a, t.b, t.c, t.d}) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    h = (h ^ bits) * 0x100000001B3ull;
  }
  h ^= static_cast<std::uint32_t>(gid) * 0x85EBCA6Bull;
  return static_cast<std::size_t>(h ^ (h >> 29)) % InkCache::kSlots;
}

void set_ink(fz_context* ctx, InkCache& cache, fz_font* font, int gid, fz_matrix placed,
             const SpanScale& scale, TextSpan& out) {
  InkSlot& slot = cache.slots[ink_slot(font, gid, placed)];
  if (slot.font == font && slot.gid == gid && slot.a == placed.a && slot.b == placed.b &&
      slot.c == placed.c && slot.d == placed.d) {
    out.ink_left = slot.left;
    out.ink_right = slot.right;
    out.ink_top = slot.top;
    out.ink_bottom = slot.bottom;
    return;
  }
  measure_ink(ctx, font, gid, placed, scale, out);
  // A slot holds its font, so that no other font later met at the same address finds it.
  if (slot.font != font) {
    fz_keep_font(ctx, font);
    fz_drop_font(ctx, const_cast<fz_font*>(slot.font));
  }
  slot = {font,     gid,          placed.a,      placed.b,    placed.c,
          placed.d, out.ink_left, out.ink_right, out.ink_top, out.ink_bottom};
}

void drop_ink_fonts(fz_context* ctx, InkCache& cache) {
  for (InkSlot& slot : cache.slots) {
    fz_drop_font(ctx, const_cast<fz_font*>(slot.font));
    slot.font = nullptr;
  }
}

// How a glyph run reached the device.
struct Paint {
  std::optional<float> stroke_width;  // stroked
  // Only a clipping path (text rendering modes 4 to 7): a glyph already shown at its place by
  // the same operator's fill or stroke is not another one. How far back that twin can lie.
  std::size_t clip_window = 0;
};

// The glyph's text, ligatures as their letters; false when it is a zero-width character too
// narrow to stand for a space.
bool glyph_text(const Glyph& glyph, TextSpan& out) {
  std::u32string text;
  for (char32_t ch : glyph.text) {
    std::u32string_view letters = ligature_letters(ch);
    if (letters.empty()) {
      text += ch;
    } else {
      text += letters;
    }
  }
  if (text.size() == 1 && is_zero_width(text[0])) {
    if (!(out.advance >= 0.1f * out.height)) return false;
    text = U" ";
  }
  for (char32_t ch : text) base::append_utf8(out.text, ch);
  return true;
}

// Whether the same glyph already stands at this place among the `window` spans before `end`.
bool shown_already(const TextCollector& c, const TextSpan& out, std::size_t end,
                   std::size_t window) {
  window = std::min(window, kStrokeMergeWindow);
  const std::size_t stop = end > window ? end - window : 0;
  for (std::size_t i = end; i > stop; --i) {
    const TextSpan& earlier = c.spans[i - 1];
    if (earlier.text == out.text && std::fabs(earlier.x - out.x) <= 0.01f &&
        std::fabs(earlier.y - out.y) <= 0.01f)
      return true;
  }
  return false;
}

// A stroke of a glyph already filled at the same place among the spans before `end` marks that
// one as stroked too; true when there was one.
bool stroke_of_filled(TextCollector& c, const TextSpan& out, std::size_t end, float stroke_width) {
  const std::size_t stop = end > kStrokeMergeWindow ? end - kStrokeMergeWindow : 0;
  for (std::size_t i = end; i > stop; --i) {
    TextSpan& earlier = c.spans[i - 1];
    if (!earlier.stroke_width && earlier.text == out.text &&
        std::fabs(earlier.x - out.x) <= 0.01f && std::fabs(earlier.y - out.y) <= 0.01f) {
      earlier.stroke_width = stroke_width;
      return true;
    }
  }
  return false;
}

// What every glyph of one fz_text_span shares as it reaches the collector.
struct SpanRun {
  const fz_text_span& span;
  SpanScale scale;
  fz_matrix shape;  // the glyph matrix bar its origin
  fz_matrix ctm;
  bool type3 = false;
  const std::optional<RunStyle>& style;
  const std::array<std::uint8_t, 3>& color;
  const Paint& paint;
  AdvanceCache advances;
};

void add_glyph(TextCollector& c, SpanRun& run, const Glyph& glyph) {
  // A glyph without text still takes up the place of words an /ActualText gives.
  if (glyph.text.empty() && c.replacing == 0) return;
  const fz_text_span& span = run.span;
  const std::optional<RunStyle>& style = run.style;
  const bool type3 = run.type3;
  AdvanceCache::Slot& slot =
      run.advances.slots[static_cast<std::size_t>(std::max(glyph.gid, 0)) % AdvanceCache::kSlots];
  const bool measured = glyph.gid >= 0 && slot.gid == glyph.gid;
  if (style && glyph.text.size() == 1 && !type3 && glyph.gid >= 1 && glyph.gid <= 65535 &&
      !(measured && slot.noted && slot.character == glyph.text[0])) {
    auto& ids = style->font->glyph_ids;
    ids.try_emplace(glyph.text[0], static_cast<std::uint16_t>(glyph.gid));
  }
  float width = 500;
  if (measured) {
    width = slot.width;
  } else if (type3) {
    // A Type 3 glyph is as wide as its /Widths entry through the /FontMatrix, which MuPDF
    // keeps per code in text space.
    if (span.font->t3widths && glyph.gid >= 0 && glyph.gid < 256)
      width = span.font->t3widths[glyph.gid] * 1000.0f;
  } else if (glyph.gid >= 0) {
    width = fz_advance_glyph(c.ctx, span.font, glyph.gid, 0) * 1000.0f;
  }
  if (!std::isfinite(width)) width = 500;
  if (style && glyph.text.size() == 1 && is_zero_width(glyph.text[0]) && width >= 100 && !type3 &&
      glyph.gid >= 1 && glyph.gid <= 65535) {
    style->font->glyph_ids.try_emplace(U' ', static_cast<std::uint16_t>(glyph.gid));
  }
  const fz_matrix t = placed_at(run.shape, run.ctm, glyph.x, glyph.y);
  // Built where it is kept, and taken back out if not: a span is too big to build aside and
  // move.
  const std::size_t before = c.spans.size();
  TextSpan& out = c.spans.emplace_back();
  out.x = t.e;
  out.y = t.f;
  out.height = run.scale.height;
  if (measured) {
    out.advance = slot.advance;
    out.angle = slot.angle;
    out.ink_left = slot.ink_left;
    out.ink_right = slot.ink_right;
    out.ink_top = slot.ink_top;
    out.ink_bottom = slot.ink_bottom;
  } else {
    const float ax = t.a * width / 1000.0f;
    const float ay = t.b * width / 1000.0f;
    out.advance = std::hypot(ax, ay);
    out.angle = std::atan2(ay, ax) * kDegrees;
    if (glyph.gid >= 0) {
      set_ink(c.ctx, c.ink, span.font, glyph.gid, t, run.scale, out);
      slot = {glyph.gid, width, out.advance, out.angle};
      if (glyph.text.size() == 1) slot.character = glyph.text[0];
      slot.noted = glyph.text.size() == 1;
      slot.ink_left = out.ink_left;
      slot.ink_right = out.ink_right;
      slot.ink_top = out.ink_top;
      slot.ink_bottom = out.ink_bottom;
    }
  }
  if (glyph.text.size() == 1 && glyph.text[0] < 0x80) {
    // Most glyphs: one ASCII letter, no ligature, no zero-width character.
    out.text.assign(1, static_cast<char>(glyph.text[0]));
  } else {
    bool shown = false;
    try {
      shown = glyph_text(glyph, out);
    } catch (...) {
      c.spans.pop_back();
      throw;
    }
    if (!shown) {
      c.spans.pop_back();
      return;
    }
  }
  const Paint& paint = run.paint;
  if ((paint.clip_window > 0 && shown_already(c, out, before, paint.clip_window)) ||
      (paint.stroke_width && stroke_of_filled(c, out, before, *paint.stroke_width))) {
    c.spans.pop_back();
    return;
  }
  out.stroke_width = paint.stroke_width;
  out.color = run.color;
  if (style) {
    out.font = style->style.font;
    out.bold = style->style.bold ? 1 : 0;
    out.italic = style->style.italic ? 1 : 0;
    out.source_font = style->font;
  }
}

void collect_glyph_spans(TextCollector& c, const fz_text* text, fz_matrix ctm,
                         const std::array<std::uint8_t, 3>& color, const Paint& paint) {
  for (const fz_text_span* span = text->head; span; span = span->next) {
    if (!span->font) continue;
    const std::optional<RunStyle> style = style_of(c, span->font);
    std::unique_lock<std::mutex> held;
    if (style) held = std::unique_lock<std::mutex>(style->font->lock);
    fz_matrix trm = span->trm;
    trm.e = trm.f = 0;
    SpanRun run{*span,
                scale_of(*span, ctm),
                fz_concat(trm, ctm),
                ctm,
                fz_font_t3_procs(c.ctx, span->font) != nullptr,
                style,
                color,
                paint,
                {}};
    Glyph glyph;
    bool open = false;
    for (int i = 0; i < span->len; ++i) {
      const fz_text_item& item = span->items[i];
      if (item.gid == -1 && open) {
        if (auto ch = character_of(item.ucs)) glyph.text += *ch;
        continue;
      }
      if (open) add_glyph(c, run, glyph);
      glyph.gid = item.gid;
      glyph.x = item.x;
      glyph.y = item.y;
      glyph.text.clear();
      if (auto ch = character_of(item.ucs)) glyph.text += *ch;
      open = true;
    }
    if (open) add_glyph(c, run, glyph);
  }
}

TextCollector& collector_of(fz_device* dev) {
  return *reinterpret_cast<CollectorDevice*>(dev)->collector;
}

// No C++ exception may cross MuPDF's C frames; a glyph we cannot keep is lost, not the page.
template <typename F>
void guarded(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

void on_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
                  fz_colorspace* space, const float* color, float, fz_color_params params) {
  guarded([&] {
    collect_glyph_spans(collector_of(dev), text, ctm, rgb_of(ctx, space, color, params), {});
  });
}

float scale_of(fz_matrix m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

void on_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text,
                    const fz_stroke_state* stroke, fz_matrix ctm, fz_colorspace* space,
                    const float* color, float, fz_color_params params) {
  guarded([&] {
    const float width = (stroke ? stroke->linewidth : 1.0f) * scale_of(ctm);
    collect_glyph_spans(collector_of(dev), text, ctm, rgb_of(ctx, space, color, params),
                        {width, 0});
  });
}

void on_ignore_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  guarded([&] { collect_glyph_spans(collector_of(dev), text, ctm, {0, 0, 0}, {}); });
}

// Text that only clips what is painted after it (an outlined or shaded title) shows as much as
// any other; its twin from the fill or stroke of the same operator, if any, came just before.
void collect_clip_text(fz_device* dev, const fz_text* text, fz_matrix ctm) {
  std::size_t glyphs = 0;
  for (const fz_text_span* span = text->head; span; span = span->next)
    glyphs += static_cast<std::size_t>(std::max(0, span->len));
  collect_glyph_spans(collector_of(dev), text, ctm, {0, 0, 0}, {std::nullopt, glyphs + 64});
}

void on_clip_text(fz_context*, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  guarded([&] { collect_clip_text(dev, text, ctm); });
}

void on_clip_stroke_text(fz_context*, fz_device* dev, const fz_text* text, const fz_stroke_state*,
                         fz_matrix ctm, fz_rect) {
  guarded([&] { collect_clip_text(dev, text, ctm); });
}

struct PathWalk {
  std::vector<Bounds>* rects;
  fz_matrix ctm;
  bool open = false;
  Bounds current{};
  bool any = false;

  void flush() {
    if (open) rects->push_back(any ? current : Bounds{});
    open = false;
    any = false;
  }
  void start() {
    flush();
    open = true;
  }
  void point(float x, float y) {
    if (!open) open = true;
    const fz_point p = fz_transform_point(fz_make_point(x, y), ctm);
    if (std::isnan(p.x) || std::isnan(p.y)) return;
    if (!any) {
      current = {p.x, p.y, p.x, p.y};
      any = true;
      return;
    }
    current.min_x = std::min(current.min_x, p.x);
    current.min_y = std::min(current.min_y, p.y);
    current.max_x = std::max(current.max_x, p.x);
    current.max_y = std::max(current.max_y, p.y);
  }
};

PathWalk& walk_of(void* arg) { return *static_cast<PathWalk*>(arg); }

void walk_moveto(fz_context*, void* arg, float x, float y) {
  walk_of(arg).start();
  walk_of(arg).point(x, y);
}
void walk_lineto(fz_context*, void* arg, float x, float y) { walk_of(arg).point(x, y); }
void walk_curveto(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3,
                  float y3) {
  walk_of(arg).point(x1, y1);
  walk_of(arg).point(x2, y2);
  walk_of(arg).point(x3, y3);
}
void walk_closepath(fz_context*, void*) {}
void walk_quadto(fz_context*, void* arg, float x1, float y1, float x2, float y2) {
  walk_of(arg).point(x1, y1);
  walk_of(arg).point(x2, y2);
}
void walk_curvetov(fz_context*, void* arg, float x2, float y2, float x3, float y3) {
  walk_of(arg).point(x2, y2);
  walk_of(arg).point(x3, y3);
}
void walk_rectto(fz_context*, void* arg, float x1, float y1, float x2, float y2) {
  PathWalk& walk = walk_of(arg);
  walk.start();
  walk.point(x1, y1);
  walk.point(x2, y1);
  walk.point(x2, y2);
  walk.point(x1, y2);
}

void collect_path_rects(fz_context* ctx, TextCollector& c, const fz_path* path, fz_matrix ctm) {
  static const fz_path_walker walker = {walk_moveto, walk_lineto,   walk_curveto,  walk_closepath,
                                        walk_quadto, walk_curvetov, walk_curvetov, walk_rectto};
  PathWalk walk{&c.rects, ctm};
  fz_try(ctx) { fz_walk_path(ctx, path, &walker, &walk); }
  fz_catch(ctx) {}
  walk.flush();
}

void on_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int, fz_matrix ctm,
                  fz_colorspace*, const float*, float, fz_color_params) {
  guarded([&] { collect_path_rects(ctx, collector_of(dev), path, ctm); });
}

void on_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state*,
                    fz_matrix ctm, fz_colorspace*, const float*, float, fz_color_params) {
  guarded([&] { collect_path_rects(ctx, collector_of(dev), path, ctm); });
}

// [SECTION] Words given by /ActualText

// Consecutive glyphs on one baseline: a piece of the marked content's area.
struct GlyphRun {
  std::size_t first = 0;
  std::size_t end = 0;
  float length = 0;  // from the first glyph's origin to the farthest end along the baseline
};

std::vector<GlyphRun> runs_of(const std::vector<TextSpan>& glyphs) {
  std::vector<GlyphRun> runs;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const TextSpan& g = glyphs[i];
    if (!runs.empty()) {
      const TextSpan& first = glyphs[runs.back().first];
      const Offset at = offset_along(first, g);
      const float h = std::max(first.height, g.height);
      if (angle_apart(first.angle, g.angle) < 1 && std::fabs(at.across) < 0.3f * h &&
          at.along > -0.5f * h) {
        runs.back().end = i + 1;
        runs.back().length = std::max(runs.back().length, at.along + g.advance);
        continue;
      }
    }
    runs.push_back({i, i + 1, g.advance});
  }
  return runs;
}

// The glyphs of a marked content replaced by the characters of its /ActualText, spread evenly
// over the glyphs' place so that a word found in it is boxed where its glyphs show. Where the
// glyphs lie on several baselines, each piece takes a share of the characters by its length.
void replace_with_actual_text(TextCollector& c, std::size_t first, const std::string& actual) {
  if (first >= c.spans.size()) return;
  std::vector<TextSpan> glyphs(
      std::make_move_iterator(c.spans.begin() + static_cast<std::ptrdiff_t>(first)),
      std::make_move_iterator(c.spans.end()));
  c.spans.resize(first);
  const std::u32string chars = base::utf8_code_points(actual);
  if (chars.empty()) return;
  const std::vector<GlyphRun> runs = runs_of(glyphs);
  float total = 0;
  for (const GlyphRun& run : runs) total += std::max(run.length, 0.0f);
  std::size_t given = 0;
  float reached = 0;
  for (std::size_t r = 0; r < runs.size() && given < chars.size(); ++r) {
    const GlyphRun& run = runs[r];
    reached += std::max(run.length, 0.0f);
    std::size_t until = chars.size();
    if (r + 1 < runs.size() && total > 0) {
      until = std::min(chars.size(),
                       static_cast<std::size_t>(std::lround(chars.size() * reached / total)));
    }
    if (until <= given) continue;
    const TextSpan& lead = glyphs[run.first];
    float top = 0, bottom = 0, height = 0;
    for (std::size_t i = run.first; i < run.end; ++i) {
      const TextSpan& g = glyphs[i];
      if (!(g.height > 0)) continue;
      height = std::max(height, g.height);
      top = std::max(top, g.ink_top * g.height);
      bottom = std::max(bottom, g.ink_bottom * g.height);
    }
    const TextSpan& last = glyphs[run.end - 1];
    const float overhang =
        std::max(0.0f, offset_along(lead, last).along + last.ink_right - run.length);
    const std::size_t count = until - given;
    const float share = run.length / static_cast<float>(count);
    const float r_angle = lead.angle / kDegrees;
    for (std::size_t k = 0; k < count; ++k) {
      TextSpan out = lead;
      out.text.clear();
      base::append_utf8(out.text, chars[given + k]);
      out.x = lead.x + share * static_cast<float>(k) * std::cos(r_angle);
      out.y = lead.y + share * static_cast<float>(k) * std::sin(r_angle);
      out.advance = share;
      out.height = height > 0 ? height : lead.height;
      out.ink_top = out.height > 0 ? top / out.height : 0;
      out.ink_bottom = out.height > 0 ? bottom / out.height : 0;
      out.ink_left = k == 0 ? lead.ink_left : 0;
      out.ink_right = k + 1 == count ? share + overhang : 0;
      c.spans.push_back(std::move(out));
    }
    given = until;
  }
}

// The run processor's own handlers of marked content, which ours call on; one page is read on
// a thread at a time.
struct MarkedHooks {
  TextCollector* collector = nullptr;
  void (*op_BMC)(fz_context*, pdf_processor*, const char*) = nullptr;
  void (*op_BDC)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*) = nullptr;
  void (*op_EMC)(fz_context*, pdf_processor*) = nullptr;
  void (*op_ET)(fz_context*, pdf_processor*) = nullptr;
};
thread_local MarkedHooks* t_hooks = nullptr;

void open_marked(TextCollector& c, const char* actual) {
  Marked marked;
  marked.first_span = c.spans.size();
  if (actual) {
    marked.actual = actual;
    ++c.replacing;
  }
  c.marked.push_back(std::move(marked));
}

void close_marked(TextCollector& c) {
  if (c.marked.empty()) return;
  Marked marked = std::move(c.marked.back());
  c.marked.pop_back();
  if (!marked.actual) return;
  --c.replacing;
  // Nested /ActualText gives way to the outer one, as other readers have it.
  if (c.replacing == 0) replace_with_actual_text(c, marked.first_span, *marked.actual);
}

// The interpreter holds a text object's glyphs until its ET: told to end it here, it hands them
// over at the edge of the marked content they belong to, and goes on at the same text position.
void hooked_BMC(fz_context* ctx, pdf_processor* proc, const char* tag) {
  guarded([&] { open_marked(*t_hooks->collector, nullptr); });
  t_hooks->op_BMC(ctx, proc, tag);
}

void hooked_BDC(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw,
                pdf_obj* cooked) {
  pdf_obj* actual = pdf_dict_get(ctx, cooked ? cooked : raw, PDF_NAME(ActualText));
  const char* text = pdf_is_string(ctx, actual) ? pdf_to_text_string(ctx, actual) : nullptr;
  if (text) t_hooks->op_ET(ctx, proc);
  guarded([&] { open_marked(*t_hooks->collector, text); });
  t_hooks->op_BDC(ctx, proc, tag, raw, cooked);
}

void hooked_EMC(fz_context* ctx, pdf_processor* proc) {
  const std::vector<Marked>& marked = t_hooks->collector->marked;
  if (!marked.empty() && marked.back().actual) t_hooks->op_ET(ctx, proc);
  guarded([&] { close_marked(*t_hooks->collector); });
  t_hooks->op_EMC(ctx, proc);
}

// The page's content stream as the interpreter runs it for a page, with our handlers of marked
// content in place of its own.
void run_page_contents(fz_context* ctx, pdf_document* doc, pdf_page* page, fz_device* dev,
                       fz_matrix ctm, TextCollector& c) {
  MarkedHooks hooks;
  hooks.collector = &c;
  pdf_processor* proc = nullptr;
  fz_default_colorspaces* default_cs = nullptr;
  fz_var(proc);
  fz_var(default_cs);
  fz_try(ctx) {
    default_cs = pdf_load_default_colorspaces(ctx, doc, page);
    if (default_cs) fz_set_default_colorspaces(ctx, dev, default_cs);
    fz_rect mediabox;
    fz_matrix page_ctm;
    pdf_page_transform(ctx, page, &mediabox, &page_ctm);
    proc = pdf_new_run_processor(ctx, dev, fz_concat(page_ctm, ctm), "View", nullptr, default_cs,
                                 nullptr);
    hooks.op_BMC = proc->op_BMC;
    hooks.op_BDC = proc->op_BDC;
    hooks.op_EMC = proc->op_EMC;
    hooks.op_ET = proc->op_ET;
    if (hooks.op_BMC && hooks.op_BDC && hooks.op_EMC && hooks.op_ET) {
      proc->op_BMC = hooked_BMC;
      proc->op_BDC = hooked_BDC;
      proc->op_EMC = hooked_EMC;
      t_hooks = &hooks;
    }
    pdf_process_contents(ctx, proc, doc, pdf_page_resources(ctx, page),
                         pdf_page_contents(ctx, page), nullptr);
    pdf_close_processor(ctx, proc);
  }
  fz_always(ctx) {
    t_hooks = nullptr;
    pdf_drop_processor(ctx, proc);
    fz_drop_default_colorspaces(ctx, default_cs);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// [SECTION] Text in tiling patterns

// More copies than this of a cell's glyphs are not placed one by one: each glyph of the cell
// is then boxed as the whole area the pattern fills.
constexpr std::size_t kMostTileCopies = 20000;

TextSpan placed_through(const TextSpan& s, fz_matrix m) {
  TextSpan out = s;
  const fz_point origin = fz_transform_point(fz_make_point(s.x, s.y), m);
  const float r = s.angle / kDegrees;
  const fz_point along =
      fz_transform_vector(fz_make_point(s.advance * std::cos(r), s.advance * std::sin(r)), m);
  const fz_point up =
      fz_transform_vector(fz_make_point(-s.height * std::sin(r), s.height * std::cos(r)), m);
  const float scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
  out.x = origin.x;
  out.y = origin.y;
  out.advance = std::hypot(along.x, along.y);
  out.height = std::hypot(up.x, up.y);
  const fz_point unit = fz_transform_vector(fz_make_point(std::cos(r), std::sin(r)), m);
  out.angle = std::atan2(unit.y, unit.x) * kDegrees;
  const float stretch = std::hypot(unit.x, unit.y);
  out.ink_left = s.ink_left * stretch;
  out.ink_right = s.ink_right * stretch;
  if (out.stroke_width) *out.stroke_width *= scale;
  return out;
}

// A glyph's box as Find would box it.
fz_rect cell_box(const TextSpan& s) {
  const Rect r = glyph_rectangle(s);
  return {r.x, r.y, r.x + r.width, r.y + r.height};
}

bool meets(fz_rect a, fz_rect b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

int on_begin_tile(fz_context*, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
                  fz_matrix ctm, int) {
  guarded([&] {
    TextCollector& c = collector_of(dev);
    c.tiles.push_back({area, view, xstep, ystep, ctm, c.spans.size()});
  });
  return 0;  // nothing kept: the cell's content is run each time
}

// The cell's glyphs, once for every tile in which they show inside the area.
void place_tile(TextCollector& c, const Tile& tile) {
  if (tile.first_span >= c.spans.size()) return;
  std::vector<TextSpan> cell(
      std::make_move_iterator(c.spans.begin() + static_cast<std::ptrdiff_t>(tile.first_span)),
      std::make_move_iterator(c.spans.end()));
  c.spans.resize(tile.first_span);
  const fz_rect area = tile.area;
  const bool steps = std::isfinite(tile.xstep) && std::isfinite(tile.ystep) &&
                     std::fabs(tile.xstep) > 0.001f && std::fabs(tile.ystep) > 0.001f &&
                     fz_is_valid_rect(area) && !fz_is_infinite_rect(area);
  // The tiles whose cell can meet the area, counted before any is placed.
  double first_i = 0, last_i = 0, first_j = 0, last_j = 0;
  if (steps) {
    const float xs = std::fabs(tile.xstep), ys = std::fabs(tile.ystep);
    first_i = std::floor((area.x0 - tile.view.x1) / xs);
    last_i = std::ceil((area.x1 - tile.view.x0) / xs);
    first_j = std::floor((area.y0 - tile.view.y1) / ys);
    last_j = std::ceil((area.y1 - tile.view.y0) / ys);
  }
  const double tiles = (last_i - first_i + 1) * (last_j - first_j + 1);
  if (!steps || !(tiles * static_cast<double>(cell.size()) <= kMostTileCopies)) {
    // Where the copies cannot be told one by one, every glyph covers the whole area.
    const fz_rect whole = fz_transform_rect(area, tile.ctm);
    if (!fz_is_valid_rect(whole) || fz_is_infinite_rect(whole)) return;
    const float step = (whole.x1 - whole.x0) / static_cast<float>(cell.size());
    for (std::size_t k = 0; k < cell.size(); ++k) {
      TextSpan out = std::move(cell[k]);
      out.x = whole.x0 + step * static_cast<float>(k);
      out.y = whole.y0;
      out.angle = 0;
      out.advance = step;
      out.height = whole.y1 - whole.y0;
      out.ink_top = 1;
      out.ink_bottom = 0;
      out.ink_left = out.x - whole.x0;
      out.ink_right = whole.x1 - out.x;
      c.spans.push_back(std::move(out));
    }
    return;
  }
  const float xs = std::fabs(tile.xstep), ys = std::fabs(tile.ystep);
  // The glyphs arrive placed as the first tile shows them; back in the cell's own space they
  // are moved to each tile and placed again.
  const fz_matrix to_cell = fz_invert_matrix(tile.ctm);
  std::vector<fz_rect> boxes;
  boxes.reserve(cell.size());
  for (const TextSpan& s : cell) boxes.push_back(fz_transform_rect(cell_box(s), to_cell));
  for (double j = first_j; j <= last_j; ++j) {
    for (double i = first_i; i <= last_i; ++i) {
      const float dx = static_cast<float>(i) * xs, dy = static_cast<float>(j) * ys;
      const fz_rect shown = fz_intersect_rect(fz_translate_rect(tile.view, dx, dy), area);
      if (fz_is_empty_rect(shown)) continue;
      const fz_matrix place = fz_concat(fz_concat(to_cell, fz_translate(dx, dy)), tile.ctm);
      for (std::size_t k = 0; k < cell.size(); ++k) {
        if (!meets(fz_translate_rect(boxes[k], dx, dy), shown)) continue;
        c.spans.push_back(placed_through(cell[k], place));
      }
    }
  }
}

void on_end_tile(fz_context*, fz_device* dev) {
  guarded([&] {
    TextCollector& c = collector_of(dev);
    if (c.tiles.empty()) return;
    const Tile tile = c.tiles.back();
    c.tiles.pop_back();
    place_tile(c, tile);
  });
}

}  // namespace

namespace {

// TeX's Computer Modern faces and their European twins are named by a short code and a design
// size ("cmr10", "cmbx12", "sfrm1000") that says none of the usual words: none when the name
// is not one of them.
std::optional<FontClass> tex_face_class(std::string name) {
  // A subset's tag ("iyczzb+cmr10") goes first.
  if (const std::size_t plus = name.find('+'); plus != std::string::npos) name.erase(0, plus + 1);
  if (name.size() < 4 || !(name.starts_with("cm") || name.starts_with("sf"))) return std::nullopt;
  std::size_t end = 2;
  while (end < name.size() && name[end] >= 'a' && name[end] <= 'z') ++end;
  if (end == 2 || end == name.size() ||
      !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(end), name.end(),
                   [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
    return std::nullopt;
  const std::string code = name.substr(2, end - 2);
  struct Face {
    const char* code;
    char kind;  // r serif, s sans, t typewriter
    bool bold, italic;
  };
  static constexpr Face kCm[] = {
      {"r", 'r', false, false},   {"bx", 'r', true, false},   {"b", 'r', true, false},
      {"ti", 'r', false, true},   {"sl", 'r', false, true},   {"csc", 'r', false, false},
      {"mi", 'r', false, true},   {"bxti", 'r', true, true},  {"bxsl", 'r', true, true},
      {"ss", 's', false, false},  {"ssbx", 's', true, false}, {"ssi", 's', false, true},
      {"ssdc", 's', true, false}, {"tt", 't', false, false},  {"itt", 't', false, true},
      {"sltt", 't', false, true},
  };
  static constexpr Face kEc[] = {
      {"rm", 'r', false, false}, {"bx", 'r', true, false}, {"ti", 'r', false, true},
      {"sl", 'r', false, true},  {"bi", 'r', true, true},  {"cc", 'r', false, false},
      {"ss", 's', false, false}, {"sx", 's', true, false}, {"si", 's', false, true},
      {"tt", 't', false, false}, {"it", 't', false, true}, {"st", 't', false, true},
  };
  const std::span<const Face> faces =
      name.starts_with("cm") ? std::span<const Face>(kCm) : std::span<const Face>(kEc);
  for (const Face& face : faces) {
    if (code != face.code) continue;
    FontClass style;
    if (face.kind == 'r') style.font = Times{};
    if (face.kind == 't') style.font = Courier{};
    style.bold = face.bold;
    style.italic = face.italic;
    return style;
  }
  return std::nullopt;
}

}  // namespace

FontClass classify_pdf_font(const std::string& font_name, std::optional<std::uint32_t> weight,
                            bool italic, bool serif, bool fixed_pitch) {
  const std::string name = lower_case(font_name);
  if (auto tex = tex_face_class(name)) return *tex;
  FontClass style;
  if (fixed_pitch || contains_any(name, {"courier", "mono", "consolas", "menlo", "monaco"})) {
    style.font = Courier{};
  } else if (serif ||
             contains_any(
                 name, {"times",   "serif",    "roman",   "georgia",  "garamond",    "cambria",
                        "antiqua", "palatino", "bookman", "century",  "baskerville", "minion",
                        "caslon",  "bodoni",   "charter", "utopia",   "libertine",   "constantia",
                        "didot",   "goudy",    "tinos",   "nimbusrom"})) {
    style.font = contains_any(name, {"sans"}) ? FontChoice{Helvetica{}} : FontChoice{Times{}};
  }
  if (weight) {
    style.bold = *weight > 599;
  } else {
    style.bold = contains_any(name, {"bold", "black", "heavy", "semibold", "demibold"});
  }
  style.italic = italic || contains_any(name, {"italic", "oblique"});
  return style;
}

// [SECTION] Extraction

PageTextLayer extract_page_text(const mupdf::Document& pdf, std::uint64_t page_index,
                                FontProgramCache* programs) {
  PageTextLayer layer;
  if (page_index >= static_cast<std::uint64_t>(std::max(0, pdf.page_count()))) return layer;
  fz_context* ctx = pdf.context().get();
  pdf_document* doc = pdf_specifics(ctx, pdf.get());
  if (!doc) return layer;
  TextCollector collector;
  collector.ctx = ctx;
  collector.programs = programs;
  // Pages of one document draw about as many glyphs each: room for as many as the last page
  // read here spares growing the list several times over. A page of a great many glyphs sets no
  // such room for every page after it.
  constexpr std::size_t kMostRoom = 20000;
  thread_local std::size_t last_count = 0;
  collector.spans.reserve(std::min(last_count + last_count / 8, kMostRoom));
  pdf_page* page = nullptr;
  fz_device* dev = nullptr;
  fz_var(page);
  fz_var(dev);
  fz_try(ctx) {
    page = pdf_load_page(ctx, doc, static_cast<int>(page_index));
    scan_page_fonts(ctx, doc, pdf_page_resources(ctx, page), kPrescanDepth, collector.prescan);
    auto* device = fz_new_derived_device(ctx, CollectorDevice);
    dev = &device->super;
    device->collector = &collector;
    dev->fill_text = on_fill_text;
    dev->stroke_text = on_stroke_text;
    dev->ignore_text = on_ignore_text;
    dev->clip_text = on_clip_text;
    dev->clip_stroke_text = on_clip_stroke_text;
    dev->fill_path = on_fill_path;
    dev->stroke_path = on_stroke_path;
    dev->begin_tile = on_begin_tile;
    dev->end_tile = on_end_tile;
    // The interpreter starts from the page's own transform; undoing it leaves user space.
    fz_rect mediabox;
    fz_matrix page_ctm;
    pdf_page_transform(ctx, page, &mediabox, &page_ctm);
    const fz_matrix ctm = fz_invert_matrix(page_ctm);
    run_page_contents(ctx, doc, page, dev, ctm, collector);
    pdf_run_page_annots(ctx, page, dev, ctm, nullptr);
    pdf_run_page_widgets(ctx, page, dev, ctm, nullptr);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_page(ctx, reinterpret_cast<fz_page*>(page));
    for (pdf_font_desc* desc : collector.prescan.kept) pdf_drop_font(ctx, desc);
    drop_ink_fonts(ctx, collector.ink);
  }
  fz_catch(ctx) {}
  // Marked content left open where the page ends, or where its content could be read no
  // further, ends there.
  guarded([&] {
    while (!collector.marked.empty()) close_marked(collector);
  });
  last_count = collector.spans.size();
  layer.spans = std::move(collector.spans);
  layer.rects = std::move(collector.rects);
  return layer;
}

// [SECTION] Lines and reading order

bool reads_right_to_left(std::string_view text) {
  for (char32_t c : base::utf8_code_points(text)) {
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return true;
    if (d == U_LEFT_TO_RIGHT) return false;
  }
  return false;
}

namespace {

enum class Flow { left_to_right, right_to_left, number, neutral };

Flow flow_of(std::string_view text) {
  // Most spans are one glyph of plain ASCII, which need not be decoded.
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80) {
    const UCharDirection d = u_charDirection(static_cast<UChar32>(text[0]));
    if (d == U_LEFT_TO_RIGHT) return Flow::left_to_right;
    if (d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER) return Flow::number;
    return Flow::neutral;
  }
  for (char32_t c : base::utf8_code_points(text)) {
    const UCharDirection d = u_charDirection(static_cast<UChar32>(c));
    if (d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC) return Flow::right_to_left;
    if (d == U_LEFT_TO_RIGHT) return Flow::left_to_right;
    if (d == U_EUROPEAN_NUMBER || d == U_ARABIC_NUMBER) return Flow::number;
  }
  return Flow::neutral;
}

// How far S lies after L along the line: rightwards, or leftwards when right-to-left text is
// drawn right to left.
float gap_between(const TextSpan& l, const TextSpan& s) {
  if (s.x < l.x && (reads_right_to_left(l.text) || reads_right_to_left(s.text))) {
    return l.x - (s.x + s.advance);
  }
  return s.x - (l.x + l.advance);
}

// How S joins the line whose last span is L.
enum class Join { no, after, before };

// A span whose middle lies before L's origin and whose end meets it was drawn after the letter
// it precedes, as generators that place a word's letters from its last one do.
bool joins_before(float back_gap, float s_middle_before_l, float h, float l_height) {
  return s_middle_before_l > 0 && 1.2f * h > back_gap && back_gap > -0.5f * l_height;
}

// `backwards`: whether a span may join before L, which only a line of one span, or one whose
// spans so far were each placed before the last, takes; an accent drawn after the letters that
// follow it is not the start of its line.
Join join_of(const TextSpan& l, const TextSpan& s, float h, bool backwards, float& gap) {
  if (upright(l)) {
    // Horizontal text keeps the tests exactly as they always were.
    gap = gap_between(l, s);
    if (!(0.3f * h > std::fabs(l.y - s.y) && std::fabs(l.angle - s.angle) < 1)) return Join::no;
    if (1.2f * h > gap && gap > -0.5f * l.height) return Join::after;
    if (!backwards) return Join::no;
    gap = l.x - (s.x + s.advance);
    return joins_before(gap, l.x - (s.x + 0.5f * s.advance), h, l.height) ? Join::before : Join::no;
  }
  if (!(angle_apart(l.angle, s.angle) < 1)) return Join::no;
  const Offset at = offset_along(l, s);
  if (!(0.3f * h > std::fabs(at.across))) return Join::no;
  gap = at.along - l.advance;
  if (1.2f * h > gap && gap > -0.5f * l.height) return Join::after;
  if (!backwards) return Join::no;
  gap = -at.along - s.advance;
  return joins_before(gap, -at.along - 0.5f * s.advance, h, l.height) ? Join::before : Join::no;
}

// The inserted space between L and S, at the end of whichever comes first along the line.
TextSpan space_between(const TextSpan& l, const TextSpan& s, Join join, float gap) {
  TextSpan space = l;
  space.text = " ";
  space.advance = gap;
  if (upright(l)) {
    space.x = s.x < l.x ? s.x + s.advance : l.x + l.advance;
    return space;
  }
  const TextSpan& first = join == Join::before ? s : l;
  const float r = l.angle / kDegrees;
  space.x = first.x + first.advance * std::cos(r);
  space.y = first.y + first.advance * std::sin(r);
  return space;
}

// A line some of whose letters joined before the one drawn ahead of them is put in order along
// its direction; right-to-left letters drawn leftwards stay as drawn, being read that way.
void order_along(TextLine& line) {
  const TextSpan origin = line.front();
  std::vector<std::pair<float, std::size_t>> keys;
  keys.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    keys.emplace_back(upright(origin) ? line[i].x : offset_along(origin, line[i]).along, i);
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  TextLine ordered;
  ordered.reserve(line.size());
  for (const auto& [key, i] : keys) ordered.push_back(std::move(line[i]));
  line = std::move(ordered);
}

}  // namespace

bool upright(const TextSpan& span) { return std::fabs(span.angle) < 1; }

std::vector<TextLine> group_spans_into_lines(const std::vector<TextSpan>& spans) {
  return group_spans_into_lines(std::vector<TextSpan>(spans));
}

std::vector<TextLine> group_spans_into_lines(std::vector<TextSpan>&& spans) {
  // Which spans go to which line is settled first, and each span then moved once, into a line
  // of its own final size: a span is big, and moving each twice cost as much as the grouping.
  // A line's spans lie in one run of `spans`, less the blank ones dropped between lines.
  struct Cut {
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t size = 0;  // its spans and inserted spaces
  };
  struct Space {
    std::size_t before = 0;  // the span it goes in front of
    Join join = Join::no;
    float gap = 0;
  };
  enum : std::uint8_t { kDropped, kKept };
  std::vector<Cut> cuts;
  std::vector<Space> spaces;
  std::vector<std::uint8_t> kept(spans.size(), kDropped);
  // Lines, by index, that took a letter drawn before the one ahead of it.
  std::vector<std::size_t> unordered;
  bool backwards = false;  // the open line may take a span before its last one
  std::size_t last = 0;    // the open line's last span
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TextSpan& s = spans[i];
    if (!cuts.empty()) {
      const TextSpan& l = spans[last];
      const float h = std::isnan(s.height) ? l.height : std::max(l.height, s.height);
      float gap = 0;
      const Join join = join_of(l, s, h, backwards, gap);
      if (join != Join::no) {
        backwards = join == Join::before;
        if (join == Join::before && !reads_right_to_left(l.text) && !reads_right_to_left(s.text) &&
            (unordered.empty() || unordered.back() != cuts.size() - 1)) {
          unordered.push_back(cuts.size() - 1);
        }
        if (gap > 0.15f * l.height && l.text != " " && s.text != " ") {
          spaces.push_back({i, join, gap});
          ++cuts.back().size;
        }
        kept[i] = kKept;
        cuts.back().end = i + 1;
        ++cuts.back().size;
        last = i;
        continue;
      }
    }
    if (is_blank(s.text)) continue;
    kept[i] = kKept;
    cuts.push_back({i, i + 1, 1});
    last = i;
    backwards = true;
  }
  std::vector<TextLine> lines(cuts.size());
  std::size_t next_space = 0;
  for (std::size_t n = 0; n < cuts.size(); ++n) {
    TextLine& line = lines[n];
    line.reserve(cuts[n].size);
    for (std::size_t i = cuts[n].first; i < cuts[n].end; ++i) {
      if (kept[i] == kDropped) continue;
      if (next_space < spaces.size() && spaces[next_space].before == i) {
        const Space& space = spaces[next_space++];
        line.push_back(space_between(line.back(), spans[i], space.join, space.gap));
      }
      line.push_back(std::move(spans[i]));
    }
  }
  for (std::size_t i : unordered) order_along(lines[i]);
  for (TextLine& line : lines) {
    while (!line.empty() && is_blank(line.back().text)) line.pop_back();
  }
  std::erase_if(lines, [](const TextLine& line) { return line.empty(); });
  return lines;
}

// Only a right-to-left letter turns any spans round, and no ASCII text holds one.
bool drawn_in_reading_order(const TextLine& line) {
  for (const TextSpan& span : line) {
    for (char ch : span.text) {
      if (static_cast<unsigned char>(ch) >= 0x80) return false;
    }
  }
  return true;
}

std::vector<std::size_t> reading_order(const TextLine& line) {
  std::vector<std::size_t> order(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) order[i] = i;
  if (drawn_in_reading_order(line)) return order;
  std::vector<Flow> flows;
  flows.reserve(line.size());
  for (const TextSpan& span : line) flows.push_back(flow_of(span.text));
  std::size_t i = 0;
  while (i < line.size()) {
    if (flows[i] != Flow::right_to_left) {
      ++i;
      continue;
    }
    // The run: from this right-to-left span to the last one before any left-to-right span.
    std::size_t last = i;
    std::size_t j = i + 1;
    for (; j < line.size() && flows[j] != Flow::left_to_right; ++j) {
      if (flows[j] == Flow::right_to_left) last = j;
    }
    if (last > i && line[i].x < line[last].x) {
      std::vector<std::size_t> turned;
      std::size_t k = last + 1;
      while (k > i) {
        --k;
        if (flows[k] != Flow::number) {
          turned.push_back(k);
          continue;
        }
        std::size_t start = k;
        while (start > i && flows[start - 1] == Flow::number) --start;
        for (std::size_t n = start; n <= k; ++n) turned.push_back(n);
        k = start;
      }
      std::copy(turned.begin(), turned.end(), order.begin() + static_cast<std::ptrdiff_t>(i));
    }
    i = last + 1;
  }
  return order;
}

std::string line_text(const TextLine& line) {
  std::string out;
  if (drawn_in_reading_order(line)) {
    for (const TextSpan& span : line) out += span.text;
    return out;
  }
  for (std::size_t i : reading_order(line)) out += line[i].text;
  return out;
}

}  // namespace pdfedit::text
