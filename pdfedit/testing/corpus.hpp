#pragma once

// The real-world PDFs kept beside the project (read-only), found from the source folder.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pdfedit::testing {

std::filesystem::path source_dir();
std::filesystem::path corpus_dir();
std::filesystem::path corpus_file(const std::string& name);
// How many PDFs the corpus holds; the sweeps fail when they find fewer.
inline constexpr std::size_t kCorpusSize = 31;
// Every corpus PDF, sorted; the calling test fails when the folder is missing or short.
std::vector<std::filesystem::path> corpus_pdfs();

}  // namespace pdfedit::testing
