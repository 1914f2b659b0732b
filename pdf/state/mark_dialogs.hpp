#pragma once

// What the frame does with the answers of the link and redaction windows. The windows edit a
// working copy; only these functions change the document, each with one undo step.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/document_windows.hpp"
#include "pdf/state/find_state.hpp"

namespace pdf::state {

struct App;
struct Document;

// The link window's fields checked: the sentence shown once the main button was pressed, or
// the target to store (the accepted address, or the 1-based page number).
struct LinkCheck {
  std::optional<std::string> problem;
  std::string address;
  std::uint64_t page_number = 0;
  bool operator==(const LinkCheck&) const = default;
};

LinkCheck check_link_editor(const LinkEditor& editor, std::uint64_t page_count);

// "This PDF has 1 page" or "This PDF has {} pages".
std::string page_count_sentence(std::uint64_t page_count);

// Remove wins over the buttons; the main button with a problem only shows it.
void apply_link_result(App& app, LinkEditor copy, const LinkCheck& check, bool remove,
                       const DialogResult& result);

using PageListParse = base::Result<std::vector<std::uint64_t>>;

// The Redact pages list against the page order as it is now (no pages without a document).
PageListParse parse_redact_pages(const App& app, std::string_view list);

void apply_redact_pages_result(App& app, std::string copy, const PageListParse& parsed,
                               const DialogResult& result);

// The number of matches of `phrases`, searched only when the list or Find's options differ
// from the ones the copy's cached count was found for; the copy keeps the new key and count,
// and the phrases that found nothing.
std::uint64_t redact_list_count(App& app, RedactListWindow& copy,
                                const std::vector<std::string>& phrases);

void apply_redact_list_result(App& app, RedactListWindow copy,
                              const std::vector<std::string>& phrases, const DialogResult& result);

// One undo step of redaction boxes over `matches`, each a point wider on every side so the
// glyphs' edges go too, and the status sentence that counts them.
void mark_matches_for_redaction(App& app, const std::vector<PageMatch>& matches);

}  // namespace pdf::state
