#pragma once

// The real-world PDFs kept beside the project (read-only), found from the source folder.

#include <filesystem>
#include <vector>

namespace pdfedit::testing {

std::filesystem::path source_dir();
std::filesystem::path corpus_dir();
std::filesystem::path corpus_file(const std::string& name);
std::vector<std::filesystem::path> corpus_pdfs();

}  // namespace pdfedit::testing
