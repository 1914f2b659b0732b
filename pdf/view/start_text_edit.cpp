/*
 * Turns the words under a click into a text edit mark. start_text_edit finds the page, its text
 * line at the point and, through clicked_run, the neighbouring spans in the same style, then joins
 * them into one mark and opens it for editing. edit_font picks the family in order: the standard
 * font, an installed family of that name, the PDF's own font program, and last stand_in. The list
 * of installed families and the families built from font programs are kept in app.editing, so
 * later clicks reuse them.
 */
#include "pdf/view/start_text_edit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "pdf/shell/font_fallback.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/rebuild_cmap.hpp"
#include "pdfedit/fonts/sfnt.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdf::view {

namespace {

using pdfedit::text::TextLine;
using pdfedit::text::TextSpan;

bool blank(const TextSpan& span) { return pdfedit::text::is_blank(span.text); }

// The line must not be empty. The reach is 1 unit past either end, a quarter of the tallest span
// below the first span's y and 0.95 of it above: at y 700 and height 12 that is 697 to 711.4.
// Spans whose height is NaN do not count towards the tallest.
bool contains(const TextLine& line, pdfedit::Point p) {
  float tallest = 0;
  for (const TextSpan& span : line)
    if (!std::isnan(span.height)) tallest = std::max(tallest, span.height);
  const TextSpan& first = line.front();
  const TextSpan& last = line.back();
  const float x0 = first.x;
  const float xe = x0 + std::fabs(last.x + last.advance - x0);
  return p.x >= x0 - 1 && p.x <= xe + 1 && p.y >= first.y - 0.25f * tallest &&
         p.y <= first.y + 0.95f * tallest;
}

// Widths are compared in hundredths, so 0.501 and 0.504 match; a missing width matches just
// another missing one.
bool same_stroke(const std::optional<float>& a, const std::optional<float>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::lround(*a * 100) == std::lround(*b * 100);
}

bool same_font(const TextSpan& a, const TextSpan& b) {
  if (!a.source_font || !b.source_font) return !a.source_font && !b.source_font;
  return a.source_font->key == b.source_font->key;
}

bool same_style(const TextSpan& a, const TextSpan& b) {
  return a.bold == b.bold && a.italic == b.italic && a.color == b.color && same_font(a, b) &&
         same_stroke(a.stroke_width, b.stroke_width);
}

// The spans of the run around the clicked span, without blanks at its start.
std::vector<TextSpan> clicked_run(const TextLine& line, float x) {
  // The first span with words whose right end reaches x is taken, so a click in a gap goes to the
  // span after it; beyond the last, the last one with words is used.
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (blank(line[i])) continue;
    if (line[i].x + line[i].advance >= x) {
      clicked = i;
      break;
    }
  }
  if (!clicked)
    for (std::size_t i = line.size(); i-- > 0;)
      if (!blank(line[i])) {
        clicked = i;
        break;
      }
  if (!clicked) return {};
  // Blanks join the run whatever their style, and words are compared with the clicked span. With
  // bold A, blank, plain B, blank, bold C and a click on B, the run is B and the blank after it.
  const TextSpan& style = line[*clicked];
  std::size_t begin = *clicked;
  for (std::size_t i = *clicked; i-- > 0;) {
    if (!blank(line[i]) && !same_style(line[i], style)) break;
    begin = i;
  }
  std::size_t end = *clicked + 1;
  for (std::size_t i = end; i < line.size(); ++i) {
    if (!blank(line[i]) && !same_style(line[i], style)) break;
    end = i + 1;
  }
  while (begin < end && blank(line[begin])) ++begin;
  return {line.begin() + static_cast<std::ptrdiff_t>(begin),
          line.begin() + static_cast<std::ptrdiff_t>(end)};
}

bool standard_name(const std::string& name) {
  for (const char* prefix : {"Helvetica", "Times", "Courier", "Symbol", "ZapfDingbats"})
    if (name.starts_with(prefix)) return true;
  return false;
}

// Reduces a name to lower-case ASCII letters and digits so that spellings can be compared: "Open
// Sans" and "OpenSans" both give "opensans".
std::string name_key(std::string_view name) {
  std::string key;
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
    if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

std::optional<std::uint32_t> installed_family(state::App& app, const std::string& base_name) {
  // Style parts after a comma or hyphen are cut off. "ArialMT" gives the candidates "arialmt" and
  // then "arial", and the full name is tried against the whole list before a shortened one.
  const std::string key = name_key(base_name.substr(0, base_name.find_first_of(",-")));
  if (key.empty()) return std::nullopt;
  std::vector<std::string> candidates{key};
  for (std::string_view suffix : {"psmt", "mt", "ps", "std", "lt"})
    if (key.size() > suffix.size() && key.ends_with(suffix))
      candidates.push_back(key.substr(0, key.size() - suffix.size()));
  if (!app.editing.system_fonts.collection)
    app.editing.system_fonts = shell::list_system_families();
  for (const std::string& candidate : candidates)
    for (const std::string& family : app.editing.system_fonts.family_names) {
      if (name_key(family) != candidate) continue;
      const auto loaded = shell::load_system_family(app.editing.system_fonts, family);
      const auto* embedded = loaded ? std::get_if<pdfedit::Embedded>(&*loaded) : nullptr;
      // The first family whose name matches decides: if it does not load, no other is tried.
      if (!embedded) return std::nullopt;
      return embedded->index;
    }
  return std::nullopt;
}

state::EmbeddedFontFamily family_from_program(const pdfedit::text::SpanFont& font,
                                              const TextSpan& first) {
  if (!font.program || !*font.program) return {};
  const base::ByteBuffer& program = **font.program;
  if (program.size() < 4 || !pdfedit::fonts::has_single_font_tag(program)) return {};
  std::map<char32_t, std::uint16_t> glyphs;
  {
    // The map is copied under the lock so that the rebuild below runs without holding it.
    std::lock_guard<std::mutex> held(font.lock);
    glyphs = font.glyph_ids;
  }
  auto rebuilt = pdfedit::fonts::rebuild_cmap(program, glyphs);
  if (!rebuilt) return {};
  char tag[16];
  // Part of the font's key goes into the family name to help tell apart fonts that share a name.
  std::snprintf(tag, sizeof tag, "%x", static_cast<unsigned>(font.key[0] & 0xFFFFFFFFu));
  std::array<std::optional<pdfedit::fonts::FaceSource>, 4> sources;
  // The slot is 1 for bold plus 2 for italic, so bold italic goes to 3; the other faces stay
  // empty.
  sources[(first.bold ? 1 : 0) + (first.italic ? 2 : 0)] =
      pdfedit::fonts::FaceSource{std::move(*rebuilt), 0};
  const auto family =
      pdfedit::fonts::register_font_family(font.name + " (in this file, " + tag + ")", sources);
  if (!family) return {};
  pdfedit::fonts::set_family_fallback(*family, first.font);
  return {true, *family};
}

bool narrow_name(std::string_view name) {
  const std::string key = name_key(name);
  for (std::string_view word : {"narrow", "condensed", "compressed"})
    if (key.find(word) != std::string::npos) return true;
  return false;
}

// For words the page's own font cannot set: the standard font of its kind, or, where that
// would show them in another kind of type, the nearest installed family.
pdfedit::FontChoice stand_in(state::App& app, const TextSpan& first) {
  const pdfedit::FontChoice substitute = first.font;
  const bool narrow = first.source_font && narrow_name(first.source_font->name);
  if (!app.editing.system_fonts.collection)
    app.editing.system_fonts = shell::list_system_families();
  const auto near = shell::load_nearest_family(app.editing.system_fonts, substitute, narrow);
  if (!near) return substitute;
  pdfedit::fonts::set_family_fallback(*near, substitute);
  return pdfedit::Embedded{*near};
}

pdfedit::FontChoice edit_font(state::App& app, const TextSpan& first, const std::string& text) {
  if (!first.source_font) return stand_in(app, first);
  const pdfedit::text::SpanFont& font = *first.source_font;
  // No standard font is narrow: "Helvetica-Narrow" is set like any other font.
  if (standard_name(font.name) && !narrow_name(font.name)) return first.font;
  if (auto family = installed_family(app, font.name)) {
    pdfedit::fonts::set_family_fallback(*family, first.font);
    return pdfedit::Embedded{*family};
  }
  // A family that could not be built is stored too, so a failed program is not tried again at the
  // next click.
  auto entry = app.editing.embedded_font_families.find(font.key);
  if (entry == app.editing.embedded_font_families.end())
    entry = app.editing.embedded_font_families.emplace(font.key, family_from_program(font, first))
                .first;
  if (!entry->second.usable) return stand_in(app, first);
  const std::uint32_t face =
      pdfedit::fonts::family_face_for_style(entry->second.family, first.bold, first.italic);
  // An embedded program may lack some characters, so it is used when its face covers the words
  // being edited.
  if (!pdfedit::fonts::face_covers_text(face, text)) return stand_in(app, first);
  return pdfedit::Embedded{entry->second.family};
}

}  // namespace

void start_text_edit(state::App& app, std::uint64_t page_key, pdfedit::Point point) {
  if (!app.document) return;
  state::Document& document = *app.document;
  auto entry = std::find_if(document.pages.begin(), document.pages.end(),
                            [&](const pdfedit::PageEntry& p) { return p.page_key == page_key; });
  if (entry == document.pages.end()) return;
  const auto* source = std::get_if<pdfedit::FilePage>(&entry->origin);
  if (!source) return;

  const std::vector<TextLine>& lines = state::page_text(document, source->index);
  const bool any_text = std::any_of(lines.begin(), lines.end(), [](const TextLine& line) {
    std::string text;
    for (const TextSpan& span : line) text += span.text;
    return !pdfedit::text::is_blank(text);
  });
  if (!any_text) {
    app.dialogs.read_words_page = source->index;
    return;
  }
  auto line = std::find_if(lines.begin(), lines.end(),
                           [&](const TextLine& l) { return !l.empty() && contains(l, point); });
  if (line == lines.end()) return;
  const std::vector<TextSpan> run = clicked_run(*line, point.x);
  if (run.empty()) return;

  std::string joined;
  for (const TextSpan& span : run) joined += span.text;
  const std::string text(pdfedit::text::trim_white_space_end(joined));
  const TextSpan& first = run.front();
  // clicked_run starts the run with a span that is not blank, so the search finds one. Measuring
  // to it leaves trailing blanks out of the width: from 72 to a last span at 120 with advance 30
  // gives 78.
  auto last = std::find_if(run.rbegin(), run.rend(), [](const TextSpan& s) { return !blank(s); });
  pdfedit::TextEdit edit;
  edit.text = text;
  edit.width = last->x + last->advance - first.x;
  edit.height = first.height;
  edit.font_size = first.height;
  edit.family = edit_font(app, first, text);
  edit.bold = first.bold != 0;
  edit.italic = first.italic != 0;
  edit.color = {first.color[0] / 255.0f, first.color[1] / 255.0f, first.color[2] / 255.0f};
  edit.stroke = first.stroke_width;

  // The snapshot comes before the mark so that undo takes the mark away, and it is dropped again
  // if none was added.
  const std::uint64_t snapshot = state::push_undo(document);
  const auto id = state::add_mark(document, page_key, first.x, first.y, edit);
  if (!id) {
    state::drop_undo_snapshot(document, snapshot);
    return;
  }
  app.per_document.selected_mark = id;
  app.per_document.editing_mark = id;
  app.per_document.text_edit_original = state::TextEditOriginal{*id, text, snapshot};
}

}  // namespace pdf::view
