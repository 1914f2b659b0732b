#include "pdfedit/testing/corpus.hpp"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace pdfedit::testing {

std::filesystem::path source_dir() {
  if (const char* dir = std::getenv("CORVEL_SOURCE_DIR"); dir && *dir) return dir;
  return CORVEL_SOURCE_DIR;
}

std::filesystem::path corpus_dir() { return source_dir() / ".." / "shared" / "corpus"; }

std::filesystem::path corpus_file(const std::string& name) { return corpus_dir() / name; }

std::vector<std::filesystem::path> corpus_pdfs() {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(corpus_dir(), ec))
    if (entry.path().extension() == ".pdf") out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  // A sweep over a missing or emptied folder would pass having checked nothing.
  if (out.size() < kCorpusSize)
    ADD_FAILURE() << corpus_dir() << " holds " << out.size() << " PDFs, not the " << kCorpusSize
                  << " the sweeps were written for";
  return out;
}

}  // namespace pdfedit::testing
