#pragma once

// The real-world PDFs kept beside the project (read-only), found from the source folder.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/bytes.hpp"

namespace pdfedit::testing {

std::filesystem::path source_dir();
std::filesystem::path corpus_dir();
std::filesystem::path corpus_file(const std::string& name);
// How many PDFs the corpus holds; the sweeps fail when they find fewer.
inline constexpr std::size_t kCorpusSize = 31;
// Every corpus PDF, sorted; the calling test fails when the folder is missing or short.
std::vector<std::filesystem::path> corpus_pdfs();

// A whole file's bytes; empty when it cannot be read, which the test's own checks then show.
base::Bytes read_bytes(const std::filesystem::path& path);
// A corpus file's bytes, by file name.
base::SharedBytes read_corpus(const std::string& name);

// The corpus files the save refuses, by file name, each with the sentence it gives. Every other
// corpus file saves.
const std::map<std::string, std::string>& corpus_save_refusals();

// Keeps a corpus sweep honest about the files it could not check. Each file's save is told to
// it; a refusal of a file the list above does not name, or with another sentence, fails the
// test. At the end of the sweep it says how many files it skipped, and fails when a file the
// list names was not refused: one that saves now leaves the list.
class CorpusSaves {
 public:
  CorpusSaves() = default;
  CorpusSaves(const CorpusSaves&) = delete;
  CorpusSaves& operator=(const CorpusSaves&) = delete;
  ~CorpusSaves();

  // Whether the sweep goes on to check what `file` saved to: false when `refusal` holds the
  // save's sentence.
  bool saved(const std::filesystem::path& file, const std::optional<std::string>& refusal);

 private:
  std::size_t saved_ = 0;
  std::set<std::string> refused_;
};

}  // namespace pdfedit::testing
