/*
 * Builds nested bookmarks from the text lines of the pages. Lines are first merged and cleaned
 * into candidates, each with a page index and a size key. The candidates as a whole then fix the
 * body size, so nothing can be accepted until every page has been read. Accepted headings get
 * levels by size, and a final pass nests them in reading order. Page indices point into the
 * caller's vector throughout and become page keys only in the finished bookmarks.
 */
#include "pdfedit/structure/headings.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "base/utf8.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit {
namespace {

struct Line {
  std::string text;
  float size = 0;
  float y = 0;
};

struct Candidate {
  std::string title;
  std::size_t page = 0;  // into the pages given
  std::int32_t key = 0;
};

struct Heading {
  std::string title;
  std::size_t page = 0;
  std::int32_t key = 0;
  int level = 0;
};

std::int32_t size_key(float size) {
  const double twice = std::round(2.0 * static_cast<double>(size));
  if (std::isnan(twice)) return 0;
  constexpr double most = std::numeric_limits<std::int32_t>::max();
  constexpr double least = std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::clamp(twice, least, most));
}

std::size_t characters(std::string_view text) { return base::utf8_code_points(text).size(); }

bool has_letter(std::string_view text) {
  for (char32_t c : base::utf8_code_points(text)) {
    if (u_isUAlphabetic(c)) return true;
  }
  return false;
}

// A line whose baseline lies within 0.3 of the larger size of the line before it on its page
// continues that line: a heading drawn in pieces, or words a little above or below.
std::vector<Line> page_lines(const std::vector<text::TextLine>& lines) {
  std::vector<Line> out;
  for (const text::TextLine& spans : lines) {
    Line line;
    for (const text::TextSpan& span : spans) {
      line.text += span.text;
      line.size = std::max(line.size, span.height);
    }
    if (line.text.empty()) continue;
    // The text is not empty here, so there is at least one span to read.
    line.y = spans.front().y;
    // A merged line keeps the y of its first piece, so later pieces are measured from there and
    // can't drift down the page step by step. At size 12 the limit is 3.6.
    if (!out.empty() &&
        std::abs(line.y - out.back().y) < 0.3f * std::max(out.back().size, line.size)) {
      out.back().text += ' ';
      out.back().text += line.text;
      out.back().size = std::max(out.back().size, line.size);
    } else {
      out.push_back(std::move(line));
    }
  }
  return out;
}

std::vector<Heading> find_headings(const std::vector<Candidate>& candidates) {
  std::map<std::int32_t, std::uint64_t> characters_by_key;
  // Holds sets of pages, so a title repeated on one page counts once towards the limit of three
  // pages.
  std::map<std::pair<std::int32_t, std::string>, std::set<std::size_t>> pages_of;
  for (const Candidate& c : candidates) {
    characters_by_key[c.key] += characters(c.title);
    pages_of[{c.key, c.title}].insert(c.page);
  }
  std::int32_t body = 0;
  std::uint64_t most = 0;
  for (const auto& [key, count] : characters_by_key) {  // ascending: the smaller key wins a tie
    if (count > most) {
      most = count;
      body = key;
    }
  }
  // In half points as well: a 12 point body has key 24 and a threshold of 27.6, so headings start
  // at key 28, or 14 points.
  const double threshold = candidates.empty() ? 0.0 : 1.15 * body;

  std::vector<Heading> headings;
  bool joinable = false;
  const Candidate* previous = nullptr;
  for (const Candidate& c : candidates) {
    const std::size_t length = characters(c.title);
    const bool accepted = c.key >= threshold && length >= 2 && length <= 120 &&
                          has_letter(c.title) && pages_of[{c.key, c.title}].size() < 3;
    if (accepted) {
      // Joins a heading that runs over several lines. Only the candidate directly before counts,
      // so a rejected line between two pieces keeps them apart. The length limit applies to each
      // line, and a joined title may exceed it.
      if (joinable && previous->page == c.page && previous->key == c.key) {
        headings.back().title += ' ';
        headings.back().title += c.title;
      } else {
        headings.push_back({c.title, c.page, c.key, 0});
      }
    }
    joinable = accepted;
    previous = &c;
  }
  return headings;
}

void give_levels(std::vector<Heading>& headings) {
  // Largest first, and taken from accepted headings only. Keys 48, 36, 32 and 28 give levels 1, 2
  // and 3, and headings with key 28 are dropped.
  std::set<std::int32_t, std::greater<>> keys;
  for (const Heading& h : headings) keys.insert(h.key);
  std::map<std::int32_t, int> level_of;
  int level = 0;
  for (std::int32_t key : keys) {
    if (++level > 3) break;
    level_of[key] = level;
  }
  std::vector<Heading> kept;
  for (Heading& h : headings) {
    auto found = level_of.find(h.key);
    if (found == level_of.end()) continue;
    h.level = found->second;
    kept.push_back(std::move(h));
    if (kept.size() == kMostHeadings) break;
  }
  headings = std::move(kept);
}

// Each heading goes under the closest earlier heading of a smaller level.
std::vector<Bookmark> nest_headings(const std::vector<Heading>& headings, std::size_t& cursor,
                                    int parent_level, const std::vector<HeadingPage>& pages) {
  std::vector<Bookmark> out;
  // The cursor is shared by all depths, so each heading is used once. With levels 1, 3, 2, 1, the
  // 3 and the 2 both become children of the first 1, and the last 1 ends that call and starts a
  // new entry at the top.
  while (cursor < headings.size() && headings[cursor].level > parent_level) {
    const Heading& h = headings[cursor++];
    Bookmark bookmark{pages[h.page].page_key, h.title, {}, std::nullopt};
    bookmark.children = nest_headings(headings, cursor, h.level, pages);
    out.push_back(std::move(bookmark));
  }
  return out;
}

}  // namespace

std::string normalise_heading_title(std::string_view text) {
  std::string out;
  bool space = false;
  for (char32_t c : base::utf8_code_points(text)) {
    if (text::is_white_space(c)) {
      // The space is only remembered here and written before the next visible character, which
      // drops it at both ends.
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    base::append_utf8(out, c);
  }
  return out;
}

std::vector<Bookmark> bookmarks_from_headings(const std::vector<HeadingPage>& pages) {
  std::vector<Candidate> candidates;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    // A page without lines is skipped, but its index still counts, so p stays valid for the
    // caller's vector.
    if (!pages[p].lines) continue;
    for (Line& line : page_lines(*pages[p].lines)) {
      std::string title = normalise_heading_title(line.text);
      if (!title.empty()) candidates.push_back({std::move(title), p, size_key(line.size)});
    }
  }
  std::vector<Heading> headings = find_headings(candidates);
  give_levels(headings);
  std::size_t cursor = 0;
  // Levels start at 1, so a parent level of 0 takes in every heading.
  return nest_headings(headings, cursor, 0, pages);
}

}  // namespace pdfedit
