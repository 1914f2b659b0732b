/*
 * Turns each frame's answer from the link, redact-pages and redact-list windows into marks on the
 * open document. Typed fields are first checked into a result that the matching apply function
 * takes together with the window's working copy. Each apply function then stores the copy back,
 * drops it, or pushes an undo step and changes the marks. The two redaction paths stop at a
 * warning that may call them again later with the same answer, so what they were given can be
 * older than the document they change.
 */
#include "pdf/state/mark_dialogs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "pdf/state/app.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/phrase_search.hpp"
#include "pdf/state/search_text.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/stamping/page_list.hpp"
#include "pdfedit/structure/link_target.hpp"

namespace pdf::state {
namespace {

// A whole number as typed, one "+" allowed before it; none when it is not one or does not fit.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  // std::from_chars accepts no plus sign, so it goes first. "+7" reads as 7, while "+" alone
  // leaves nothing and "++7" fails the digit test.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Digits alone can still overflow: 18446744073709551616 is one past the largest value and gives
  // none.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The page's whole area as shown, in the page space marks are placed in.
pdfedit::Rect whole_page(const PageGeometry& geometry) {
  const auto& [a, b, c, d, e, f] = geometry.transform;
  // The transform takes page points to shown ones, so its inverse is needed here. A determinant of
  // zero has no inverse and gives an empty rectangle rather than a division by zero.
  const double det = a * d - b * c;
  if (det == 0) return {};
  auto to_page = [&](double sx, double sy) {
    sx -= e;
    sy -= f;
    return std::pair{(d * sx - c * sy) / det, (a * sy - b * sx) / det};
  };
  const auto [x0, y0] = to_page(0, 0);
  const auto [x1, y1] = to_page(geometry.width, geometry.height);
  // A turn can swap which corner is the smaller. With the transform 0, 1, -1, 0, 800, 0 and a
  // shown size of 800 by 600, the corners come back as (0, 800) and (600, 0), giving a box at 0, 0
  // that is 600 wide and 800 high.
  return {static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
          static_cast<float>(std::abs(x1 - x0)), static_cast<float>(std::abs(y1 - y0))};
}

// The list "a" with only match case on gives "a", a zero byte, then "10". The key is never empty,
// even for an empty list.
std::string redact_list_key(std::string_view list, const FindOptions& options) {
  std::string key(list);
  key += '\0';
  key += options.match_case ? '1' : '0';
  key += options.whole_words ? '1' : '0';
  return key;
}

}  // namespace

std::string page_count_sentence(std::uint64_t page_count) {
  return page_count == 1 ? "This PDF has 1 page"
                         : "This PDF has " + std::to_string(page_count) + " pages";
}

LinkCheck check_link_editor(const LinkEditor& editor, std::uint64_t page_count) {
  LinkCheck check;
  if (editor.web) {
    auto address = pdfedit::check_link_target(editor.address);
    if (address) {
      check.address = std::move(address).value();
    } else {
      check.problem = address.error();
    }
    return check;
  }
  // Page numbers count from 1, so "0" is refused, and with no pages every number is.
  const std::optional<std::uint64_t> n = whole_number(trimmed(editor.page));
  if (n && *n >= 1 && *n <= page_count) {
    check.page_number = *n;
  } else {
    check.problem = page_count_sentence(page_count);
  }
  return check;
}

void apply_link_result(App& app, LinkEditor copy, const LinkCheck& check, bool remove,
                       const DialogResult& result) {
  // Escape is looked at before `remove`, so it closes the window with the link kept.
  if (result.escaped || !app.document) {
    if (result.escaped) app.dialogs.link_editor.reset();
    return;
  }
  Document& document = *app.document;
  if (remove) {
    push_undo(document);
    std::erase_if(document.marks, [&](const pdfedit::Mark& m) { return m.id == copy.mark.id; });
    app.per_document.selected_mark.reset();
    app.per_document.also_selected.clear();
    app.dialogs.link_editor.reset();
    return;
  }
  if (result.button == 1u) {
    app.dialogs.link_editor.reset();
    return;
  }
  // Button 0 is the main one and 1 closes without a change. With no button pressed the working
  // copy goes back, so that typing lasts into the next frame.
  if (result.button != 0u) {
    app.dialogs.link_editor = std::move(copy);
    return;
  }
  copy.show_errors = true;
  auto* link = std::get_if<pdfedit::Link>(&copy.mark.kind);
  // The page number is tested again against the document as it is now, because it becomes an index
  // below: 12 checked earlier with 10 pages left keeps the window open.
  if (check.problem || !link || (!copy.web && check.page_number > document.pages.size())) {
    app.dialogs.link_editor = std::move(copy);
    return;
  }
  if (copy.web) {
    link->url = check.address;
    link->to_page.reset();
    link->to_top.reset();
  } else {
    const std::uint64_t key = document.pages[check.page_number - 1].page_key;
    // `to_top` belongs to the page linked to before, so it survives only when the target stays the
    // same. The comparison must come before `to_page` is overwritten.
    if (link->to_page != key) link->to_top.reset();
    link->to_page = key;
    link->url.reset();
  }
  push_undo(document);
  if (copy.editing) {
    auto kept = std::find_if(document.marks.begin(), document.marks.end(),
                             [&](const pdfedit::Mark& m) { return m.id == copy.mark.id; });
    if (kept != document.marks.end()) *kept = std::move(copy.mark);
  } else if (auto id = add_mark(document, copy.mark.page, copy.mark.x, copy.mark.y,
                                std::move(copy.mark.kind))) {
    app.per_document.selected_mark = id;
    app.per_document.also_selected.clear();
  }
  app.dialogs.link_editor.reset();
}

PageListParse parse_redact_pages(const App& app, std::string_view list) {
  return pdfedit::parse_page_list(list, app.document ? app.document->pages.size() : 0);
}

void apply_redact_pages_result(App& app, std::string copy, const PageListParse& parsed,
                               const DialogResult& result) {
  if (!result.escaped && !result.button) {
    app.dialogs.redact_pages = std::move(copy);
    return;
  }
  app.dialogs.redact_pages.reset();
  if (result.escaped || result.button != 0u || !parsed || parsed.value().empty()) return;
  // The window is already closed here, so the callback carries its own copies of the answer and
  // runs this function again from the start.
  if (!confirm_redaction_warning(
          app,
          [copy, parsed, result](App& a) { apply_redact_pages_result(a, copy, parsed, result); }) ||
      !app.document)
    return;
  Document& document = *app.document;
  push_undo(document);
  std::uint64_t marked = 0;
  for (const std::uint64_t index : parsed.value()) {
    // The indexes, counted from 0, come from an earlier parse, so one past the present last page
    // is skipped.
    if (index >= document.pages.size()) continue;
    const pdfedit::Rect r = whole_page(page_geometry(document, index));
    if (add_mark(document, document.pages[index].page_key, r.x, r.y,
                 pdfedit::Redact{r.width, r.height}))
      ++marked;
  }
  const std::size_t listed = parsed.value().size();
  app.ribbon.status_text =
      listed == 1
          ? "Page " + std::to_string(parsed.value().front() + 1) +
                " marked for redaction. It is taken out of the file when you save."
          : std::to_string(listed) +
                " pages marked for redaction. They are taken out of the file when you save.";
}

std::uint64_t redact_list_count(App& app, RedactListWindow& copy,
                                const std::vector<std::string>& phrases) {
  std::string key = redact_list_key(copy.list, app.per_document.find.options);
  // `phrases` must be the ones taken from `copy.list`, since the key holds only the list's text
  // and the options.
  if (copy.cached_key != key) {
    copy.cached_count = 0;
    copy.cached_missing.clear();
    for (const std::string& phrase : phrases) {
      // Searching one phrase at a time shows which of them found nothing.
      const std::size_t found = find_phrases_on_pages(app, {phrase}).size();
      copy.cached_count += found;
      if (found == 0) copy.cached_missing.push_back(phrase);
    }
    copy.cached_key = std::move(key);
  }
  return copy.cached_count;
}

void apply_redact_list_result(App& app, RedactListWindow copy,
                              const std::vector<std::string>& phrases, const DialogResult& result) {
  if (!result.escaped && !result.button) {
    app.dialogs.redact_list = std::move(copy);
    return;
  }
  app.dialogs.redact_list.reset();
  if (result.escaped || result.button != 0u) return;
  if (!confirm_redaction_warning(app, [copy, phrases, result](App& a) {
        apply_redact_list_result(a, copy, phrases, result);
      }))
    return;
  // The cache holds only counts, so the rectangles are searched for here.
  const std::vector<PageMatch> matches = find_phrases_on_pages(app, phrases);
  mark_matches_for_redaction(app, matches);
}

void mark_matches_for_redaction(App& app, const std::vector<PageMatch>& matches) {
  if (!app.document || matches.empty()) return;
  Document& document = *app.document;
  push_undo(document);
  for (const PageMatch& match : matches) {
    // A match can have several rectangles and gets a box for each, while the status counts
    // matches. A rectangle at 10, 20 sized 50 by 12 becomes a box at 9, 19 sized 52 by 14.
    for (const pdfedit::Rect& r : match.rects)
      add_mark(document, match.page, r.x - 1, r.y - 1, pdfedit::Redact{r.width + 2, r.height + 2});
  }
  app.ribbon.status_text = "Marked " + std::to_string(matches.size()) +
                           " for redaction. They are taken out of the file when you save.";
}

}  // namespace pdf::state
