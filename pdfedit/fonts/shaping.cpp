/*
 * Turns text into positioned glyphs in the order they are displayed. shape_cached cleans the text
 * and looks it up by face and cleaned text; on a miss shape_text cuts it into paragraphs,
 * visual_runs cuts each paragraph into runs of one direction, HarfBuzz shapes each run, and
 * assign_cluster_texts gives the run's characters back to its glyphs. The cache is the one state
 * shared between calls, and its lock is held for the look-up and the insertion but not while
 * shaping.
 */
#include "pdfedit/fonts/shaping.hpp"

#include <fribidi.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "base/utf8.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/sfnt.hpp"

namespace pdfedit::fonts {

namespace {

// The number of entries at which the whole cache is emptied before the next insertion.
constexpr std::size_t cache_limit = 4000;

struct CacheKey {
  std::uint32_t face;
  std::string text;
  bool operator==(const CacheKey&) const = default;
};
struct CacheKeyHash {
  std::size_t operator()(const CacheKey& key) const {
    // Face indices are small numbers, so the multiplier spreads them over the high bits; a plain
    // xor would alter just the lowest bits of the text's hash.
    return std::hash<std::string>()(key.text) ^
           (static_cast<std::size_t>(key.face) * 0x9E3779B97F4A7C15ull);
  }
};
struct ShapeCache {
  std::mutex lock;
  std::unordered_map<CacheKey, std::shared_ptr<const ShapedText>, CacheKeyHash> entries;
};
ShapeCache& shape_cache() {
  // Allocated on first use and not destroyed, so a call made while static objects are being torn
  // down still finds a live lock and map.
  static auto* cache = new ShapeCache;
  return *cache;
}

// Makes texts that should shape alike share one cache entry: "a", tab, "b" becomes "a b". Soft
// hyphens and zero-width spaces go, but joiners (U+200C, U+200D) stay because they change how
// letters connect.
std::string normalise(std::string_view text) {
  std::u32string out;
  for (char32_t c : base::utf8_code_points(text)) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) {
      out.push_back(' ');
    } else if (c != 0xAD && c != 0x200B && c != 0x2060 && c != 0xFEFF) {
      out.push_back(c);
    }
  }
  return base::utf8_of(out);
}

template <class T, void (*destroy)(T*)>
struct HbPtr {
  // Sole owner of one HarfBuzz reference. Copying is deleted because two owners would release the
  // same reference twice.
  T* p;
  explicit HbPtr(T* pointer) : p(pointer) {}
  HbPtr(const HbPtr&) = delete;
  HbPtr& operator=(const HbPtr&) = delete;
  ~HbPtr() { destroy(p); }
};
using Blob = HbPtr<hb_blob_t, hb_blob_destroy>;
using Face = HbPtr<hb_face_t, hb_face_destroy>;
using Font = HbPtr<hb_font_t, hb_font_destroy>;
using Buffer = HbPtr<hb_buffer_t, hb_buffer_destroy>;

struct Run {
  std::size_t start;  // in characters of the paragraph
  std::size_t length;
  FriBidiLevel level;
};

// The paragraph's runs in visual order, the paragraph taken as one line.
std::vector<Run> visual_runs(const std::u32string& chars) {
  // FriBidi fills the parallel arrays step by step: types first, then brackets from the types,
  // then levels from both. If a step fails, the paragraph comes back as one left-to-right run, so
  // the text is still shown.
  const auto n = static_cast<FriBidiStrIndex>(chars.size());
  std::vector<FriBidiChar> text(chars.begin(), chars.end());
  std::vector<FriBidiCharType> types(chars.size());
  std::vector<FriBidiBracketType> brackets(chars.size());
  std::vector<FriBidiLevel> levels(chars.size());
  fribidi_get_bidi_types(text.data(), n, types.data());
  fribidi_get_bracket_types(text.data(), n, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                          levels.data()) == 0) {
    return {Run{0, chars.size(), 0}};
  }
  // Rule L1 for the end of the line; no reordering flags, only the levels are wanted.
  if (fribidi_reorder_line(0, types.data(), n, 0, direction, levels.data(), nullptr, nullptr) ==
      0) {
    return {Run{0, chars.size(), 0}};
  }

  std::vector<Run> runs;
  for (std::size_t i = 0; i < chars.size();) {
    std::size_t end = i + 1;
    while (end < chars.size() && levels[end] == levels[i]) ++end;
    // Neighbouring characters with the same level form one run; an odd level reads right to left.
    runs.push_back(Run{i, end - i, levels[i]});
    i = end;
  }
  // Rule L2: from the highest level down to the lowest odd one, reverse every sequence of
  // runs at that level or above.
  FriBidiLevel highest = 0;
  // Lies above the highest level the bidirectional algorithm assigns, so with no odd level found
  // the loop below does not run and the logical order stays.
  FriBidiLevel lowest_odd = 127;
  for (const Run& run : runs) {
    highest = std::max(highest, run.level);
    if (run.level % 2 == 1) lowest_odd = std::min(lowest_odd, run.level);
  }
  // For runs A, B, C, D at levels 0, 1, 2, 1, level 2 reverses C alone and level 1 reverses B C D,
  // which gives A D C B. Whole runs move here; the characters inside a right-to-left run are
  // turned round later by HarfBuzz.
  for (int level = highest; level >= lowest_odd && level > 0; --level) {
    for (std::size_t i = 0; i < runs.size();) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < runs.size() && runs[end].level >= level) ++end;
      std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                   runs.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
    }
  }
  return runs;
}

// The first character with a script of its own decides for the run, so leading digits, spaces and
// punctuation are skipped. A run with none of its own gives HB_SCRIPT_INVALID.
hb_script_t guess_script(const std::u32string& chars) {
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  for (char32_t c : chars) {
    const hb_script_t script = hb_unicode_script(unicode, c);
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
        script != HB_SCRIPT_UNKNOWN) {
      return script;
    }
  }
  return HB_SCRIPT_INVALID;
}

float round_half_away(float value) { return std::round(value); }

// Direction marks, joiners, variation selectors and the like: they steer shaping and then
// draw nothing, so they get no glyph and no glyph carries them.
bool draws_nothing(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// The characters each glyph of a cluster stands for (one run's glyphs).
void assign_cluster_texts(hb_font_t* font, const std::string& run_text,
                          const hb_glyph_info_t* infos, const hb_glyph_position_t* positions,
                          unsigned count, bool rtl, std::vector<std::string>& texts) {
  // The distinct cluster starts in ascending order. A cluster's text reaches from its start to the
  // next greater start, whatever order the glyphs stand in. In "office" with one glyph for "ffi"
  // the starts are 0, 1, 4, 5, so the glyph at 1 takes bytes 1 to 3.
  std::vector<std::uint32_t> bounds;
  for (unsigned i = 0; i < count; ++i) bounds.push_back(infos[i].cluster);
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  texts.assign(count, {});

  std::vector<std::uint32_t> visited;
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t cluster = infos[i].cluster;
    // A cluster is handled whole at its first glyph; its later glyphs are passed over.
    if (std::find(visited.begin(), visited.end(), cluster) != visited.end()) continue;
    visited.push_back(cluster);
    const auto next = std::upper_bound(bounds.begin(), bounds.end(), cluster);
    const std::size_t end = next == bounds.end() ? run_text.size() : *next;
    std::string cluster_text;
    if (cluster <= run_text.size() && end <= run_text.size()) {
      cluster_text = run_text.substr(cluster, end - cluster);
    }
    // A start inside a character gives no text.
    if (!cluster_text.empty() && (static_cast<unsigned char>(cluster_text[0]) & 0xC0) == 0x80) {
      cluster_text.clear();
    }
    std::u32string chars = base::utf8_code_points(cluster_text);
    if (std::erase_if(chars, draws_nothing) > 0) cluster_text = base::utf8_of(chars);

    std::vector<unsigned> members;
    for (unsigned j = i; j < count; ++j) {
      if (infos[j].cluster == cluster) members.push_back(j);
    }
    // Tries to give each glyph its own character: a letter and its accent may share a cluster yet
    // still be the font's plain glyphs for the two characters.
    std::vector<std::optional<char32_t>> matches;
    bool all_match = true;
    for (unsigned member : members) {
      std::optional<char32_t> match;
      for (char32_t c : chars) {
        hb_codepoint_t glyph = 0;
        if (hb_font_get_nominal_glyph(font, c, &glyph) && glyph == infos[member].codepoint) {
          match = c;
          break;
        }
      }
      all_match = all_match && match.has_value();
      matches.push_back(match);
    }
    if (all_match && members.size() == chars.size()) {
      std::u32string spelled;
      for (const auto& match : matches) spelled.push_back(*match);
      // Glyphs of a right-to-left run stand in display order, the reverse of the characters, so
      // the spelling is turned round before it is compared.
      if (rtl) std::reverse(spelled.begin(), spelled.end());
      if (spelled == chars) {
        for (std::size_t k = 0; k < members.size(); ++k) {
          texts[members[k]].clear();
          base::append_utf8(texts[members[k]], *matches[k]);
        }
        continue;
      }
    }
    // Without a one-to-one match a single glyph carries the whole cluster's text. The first one
    // that advances is preferred, since marks often have no advance; if none advances, the first
    // glyph takes it. The others stay empty, so joining the texts does not repeat characters.
    unsigned carrier = members.front();
    for (unsigned member : members) {
      if (positions[member].x_advance > 0) {
        carrier = member;
        break;
      }
    }
    texts[carrier] = cluster_text;
  }
}

}  // namespace

ShapedText shape_text(std::span<const std::uint8_t> data, std::string_view text) {
  if (data.size() < 12 || !has_single_font_tag(data)) return {};
  // The blob reads the caller's bytes in place, so the data must outlive the shaping done here.
  Blob blob(hb_blob_create(reinterpret_cast<const char*>(data.data()),
                           static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY, nullptr,
                           nullptr));
  Face face(hb_face_create(blob.p, 0));
  if (hb_face_get_glyph_count(face.p) == 0) return {};
  unsigned upem = hb_face_get_upem(face.p);
  if (const auto head = find_sfnt_table(data, "head"); head && head->size() >= 20) {
    // The units per em are taken from the table itself, with 1 as the floor because they divide
    // below.
    upem = std::max<unsigned>(read_u16(*head, 18), 1);
  }
  Font font(hb_font_create(face.p));
  // With the scale equal to the units per em HarfBuzz answers in font units, which scale turns
  // into thousandths: 1229 units at 2048 per em give 600.1.
  hb_font_set_scale(font.p, static_cast<int>(upem), static_cast<int>(upem));
  const bool has_hmtx = find_sfnt_table(data, "hmtx").has_value();
  const float scale = 1000.0f / static_cast<float>(upem);

  ShapedText out;
  const std::u32string all = base::utf8_code_points(text);
  // Bidirectional levels are resolved per paragraph, so the text is cut at paragraph separators
  // first. Texts from shape_cached have had their line breaks turned into spaces by then.
  std::size_t paragraph_start = 0;
  while (paragraph_start < all.size()) {
    std::size_t paragraph_end = paragraph_start;
    while (paragraph_end < all.size() &&
           fribidi_get_bidi_type(all[paragraph_end]) != FRIBIDI_TYPE_BS) {
      ++paragraph_end;
    }
    if (paragraph_end < all.size()) ++paragraph_end;  // the separator ends its paragraph
    const std::u32string paragraph = all.substr(paragraph_start, paragraph_end - paragraph_start);
    paragraph_start = paragraph_end;

    for (const Run& run : visual_runs(paragraph)) {
      // A run is shaped from its own UTF-8 copy, so the cluster numbers HarfBuzz returns are byte
      // offsets into run_text, as assign_cluster_texts expects.
      const std::u32string run_chars = paragraph.substr(run.start, run.length);
      const std::string run_text = base::utf8_of(run_chars);
      const bool rtl = run.level % 2 == 1;
      Buffer buffer(hb_buffer_create());
      hb_buffer_add_utf8(buffer.p, run_text.data(), static_cast<int>(run_text.size()), 0,
                         static_cast<int>(run_text.size()));
      hb_buffer_set_content_type(buffer.p, HB_BUFFER_CONTENT_TYPE_UNICODE);
      hb_buffer_set_direction(buffer.p, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_set_script(buffer.p, guess_script(run_chars));
      hb_buffer_set_flags(buffer.p, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
      hb_shape(font.p, buffer.p, nullptr, 0);

      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.p, &count);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.p, &count);
      std::vector<std::string> texts;
      assign_cluster_texts(font.p, run_text, infos, positions, count, rtl, texts);
      for (unsigned i = 0; i < count; ++i) {
        ShapedGlyph glyph;
        glyph.text = std::move(texts[i]);
        glyph.advance = static_cast<float>(positions[i].x_advance) * scale;
        glyph.x_offset = static_cast<float>(positions[i].x_offset) * scale;
        glyph.y_offset = static_cast<float>(positions[i].y_offset) * scale;
        // The glyph's advance before kerning and other positioning, which may differ from
        // glyph.advance. A font without hmtx has no widths of its own, hence 0.
        const float own =
            has_hmtx ? static_cast<float>(hb_font_get_glyph_h_advance(font.p, infos[i].codepoint))
                     : 0.0f;
        glyph.width = round_half_away(own * scale);
        // A glyph number that does not fit 16 bits becomes 0, the missing glyph, rather than being
        // cut to some other glyph's number.
        glyph.glyph =
            infos[i].codepoint <= 0xFFFF ? static_cast<std::uint16_t>(infos[i].codepoint) : 0;
        out.push_back(std::move(glyph));
      }
    }
  }
  return out;
}

std::shared_ptr<const ShapedText> shape_cached(std::uint32_t face_index, std::string_view text) {
  const auto face = registered_face(face_index);
  if (!face) return std::make_shared<const ShapedText>();
  CacheKey key{face_index, normalise(text)};
  ShapeCache& cache = shape_cache();
  {
    std::lock_guard lock(cache.lock);
    if (auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
  }
  // Shaping runs outside the lock, so a slow text does not hold up other threads. Two threads may
  // shape the same text at once; the later result replaces the earlier and both pointers stay
  // valid.
  auto shaped = std::make_shared<const ShapedText>(shape_text(*face->data, key.text));
  std::lock_guard lock(cache.lock);
  // Emptying the map frees just the cache's own references; results already handed out live on
  // through their shared pointers.
  if (cache.entries.size() >= cache_limit) cache.entries.clear();
  cache.entries.insert_or_assign(std::move(key), shaped);
  return shaped;
}

std::size_t shape_cache_size() {
  ShapeCache& cache = shape_cache();
  std::lock_guard lock(cache.lock);
  return cache.entries.size();
}

}  // namespace pdfedit::fonts
