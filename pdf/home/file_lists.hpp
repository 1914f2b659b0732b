#pragma once

// Home's search box and its three lists: Recents, Favourites and the workspace's PDFs.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/cloud/account.hpp"
#include "pdf/shell/recent_files.hpp"
#include "pdf/state/home_state.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::shell {
class Shell;
}

namespace pdf::home {

void home_search_box(std::string& search);

// The recent files that still exist, read from recent.json when none are kept.
const std::vector<shell::RecentEntry>& load_recents_for_home(state::HomeState& home);

// The entries of the tab whose path holds `query` (already trimmed and lower-cased).
std::vector<shell::RecentEntry> filter_pdfs_by_query(const std::vector<shell::RecentEntry>& recents,
                                                     bool favourites_only, std::string_view query);

// How many characters of a row's second line fit in a row `width` wide.
std::size_t second_line_length(float width);

void home_tabs(state::HomeTab& tab);

// The tab row and the list of the selected tab.
struct HomeInputs;
void home_file_list(state::HomeState& home, cloud::CloudAccount& account, const HomeInputs& inputs);

void home_list_header(float width, std::string_view date_caption);
ui::Interaction home_file_row(float width, const std::string& name, const std::string& second_line,
                              const std::string& date, const std::string& tooltip);

}  // namespace pdf::home
