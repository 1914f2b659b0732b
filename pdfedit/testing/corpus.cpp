/*
 * Finds the corpus folder, lists its PDFs and checks a sweep that saves them against a fixed table
 * of expected refusals. The folder is reached from the source folder, which an environment
 * variable may override at run time. CorpusSaves judges each file as it is reported, and its
 * destructor then judges the table entries that never came up as refused.
 */
#include "pdfedit/testing/corpus.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>

namespace pdfedit::testing {

std::filesystem::path source_dir() {
  // A variable set to nothing counts as unset and falls back to the compiled-in folder.
  if (const char* dir = std::getenv("CORVEL_SOURCE_DIR"); dir && *dir) return dir;
  return CORVEL_SOURCE_DIR;
}

std::filesystem::path corpus_dir() { return source_dir() / ".." / "shared" / "corpus"; }

std::filesystem::path corpus_file(const std::string& name) { return corpus_dir() / name; }

std::vector<std::filesystem::path> corpus_pdfs() {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // Passing `ec` makes a missing folder an empty loop instead of an exception, so the count below
  // reports it.
  for (const auto& entry : std::filesystem::directory_iterator(corpus_dir(), ec))
    if (entry.path().extension() == ".pdf") out.push_back(entry.path());
  // Directory order is unspecified; sorting makes runs visit the files in the same order.
  std::sort(out.begin(), out.end());
  // A sweep over a missing or emptied folder would pass having checked nothing.
  if (out.size() < kCorpusSize)
    ADD_FAILURE() << corpus_dir() << " holds " << out.size() << " PDFs, not the " << kCorpusSize
                  << " the sweeps were written for";
  return out;
}

const std::map<std::string, std::string>& corpus_save_refusals() {
  static const std::map<std::string, std::string> refusals = {
      {"libreoffice-writer-password_libreoffice-writer-password.pdf",
       "This PDF is password protected, so it cannot be changed."},
      {"unreadable-meta-data_unreadablemetadata.pdf", "The list of pages in this PDF is damaged."},
  };
  return refusals;
}

bool CorpusSaves::saved(const std::filesystem::path& file,
                        const std::optional<std::string>& refusal) {
  const std::string name = file.filename().string();
  const auto& refusals = corpus_save_refusals();
  const auto listed = refusals.find(name);
  if (!refusal) {
    EXPECT_EQ(listed, refusals.end()) << name << " saved, so it leaves the list of refusals";
    ++saved_;
    return true;
  }
  if (listed == refusals.end())
    ADD_FAILURE() << name << " was refused, though it saved before: " << *refusal;
  else
    EXPECT_EQ(*refusal, listed->second) << name;
  // Recorded even when the refusal itself failed the test, so the final count includes it; as a
  // set, it counts a name once however often it is refused.
  refused_.insert(name);
  return false;
}

CorpusSaves::~CorpusSaves() {
  std::cout << "[ corpus   ] " << saved_ << " files saved and checked, " << refused_.size()
            << " refused and skipped\n";
  // This runs as the object goes out of scope, so a sweep must have reported every listed file by
  // then, or the test fails.
  for (const auto& [name, sentence] : corpus_save_refusals())
    EXPECT_TRUE(refused_.contains(name)) << name << " was not refused: " << sentence;
}

base::Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return base::Bytes(std::istreambuf_iterator<char>(in), {});
}

base::SharedBytes read_corpus(const std::string& name) {
  return base::share(read_bytes(corpus_file(name)));
}

}  // namespace pdfedit::testing
