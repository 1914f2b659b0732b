#pragma once

// The independent checkers (qpdf, pdftotext, pdfinfo) run on bytes held in memory.

#include <string>
#include <vector>

#include "base/bytes.hpp"

namespace pdfedit::testing {

struct ToolRun {
  int exit_code = -1;
  std::string output;  // standard output and standard error, in the order written
  bool operator==(const ToolRun&) const = default;
};

// Writes `pdf` to a private temporary file and runs `argv` with every "{}" argument replaced by
// that file's path.
ToolRun run_tool_on(const base::Bytes& pdf, std::vector<std::string> argv);

// `qpdf --check`; passes when the exit code is 0 (qpdf gives 3 for warnings).
ToolRun qpdf_check(const base::Bytes& pdf);
// Text of pages first..last (1-based; 0 for all) in reading order.
std::string pdftotext(const base::Bytes& pdf, int first = 0, int last = 0);
ToolRun pdfinfo(const base::Bytes& pdf, std::vector<std::string> extra_args = {});
// One field of pdfinfo's report ("Pages", "Title", ...), trimmed; empty when missing.
std::string pdfinfo_field(const std::string& report, const std::string& field);

}  // namespace pdfedit::testing
