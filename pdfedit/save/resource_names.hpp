#pragma once

// Resource names that do not clash with what the page already holds: content flattened by an
// earlier save still draws with the fonts and pictures its names point at.

#include <map>
#include <string>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdfedit/save/content_placement.hpp"

namespace pdfedit::save {

// The collected content's "Kq" names (with their "/") that the page's resources already use,
// each mapped to a fresh name; the content's operators are rewritten to the fresh names.
std::map<std::string, std::string> rename_taken_resources(QPDFObjectHandle resources,
                                                          content::PageContent& content);

// The name a resource of the collected content is finally stored under.
std::string final_name(const std::map<std::string, std::string>& renamed, const std::string& name);

}  // namespace pdfedit::save
