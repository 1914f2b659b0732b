#include "pdfedit/testing/tools.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace pdfedit::testing {

namespace {

class TempPdf {
 public:
  explicit TempPdf(const base::Bytes& bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvel-test-XXXXXX.pdf");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) return;
    path_ = name.data();
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  ~TempPdf() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

ToolRun run(const std::vector<std::string>& argv) {
  ToolRun result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  ::close(fds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace

ToolRun run_tool_on(const base::Bytes& pdf, std::vector<std::string> argv) {
  TempPdf file(pdf);
  if (file.path().empty()) return {};
  for (auto& arg : argv)
    if (arg == "{}") arg = file.path();
  return run(argv);
}

ToolRun qpdf_check(const base::Bytes& pdf) { return run_tool_on(pdf, {"qpdf", "--check", "{}"}); }

std::string pdftotext(const base::Bytes& pdf, int first, int last) {
  std::vector<std::string> argv{"pdftotext", "-q"};
  if (first > 0) argv.insert(argv.end(), {"-f", std::to_string(first)});
  if (last > 0) argv.insert(argv.end(), {"-l", std::to_string(last)});
  argv.insert(argv.end(), {"{}", "-"});
  return run_tool_on(pdf, argv).output;
}

ToolRun pdfinfo(const base::Bytes& pdf, std::vector<std::string> extra_args) {
  std::vector<std::string> argv{"pdfinfo"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  argv.push_back("{}");
  return run_tool_on(pdf, argv);
}

std::string pdfinfo_field(const std::string& report, const std::string& field) {
  std::istringstream lines(report);
  std::string line;
  const std::string key = field + ":";
  while (std::getline(lines, line)) {
    if (line.rfind(key, 0) != 0) continue;
    auto value = line.substr(key.size());
    auto start = value.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    auto end = value.find_last_not_of(" \r");
    return value.substr(start, end - start + 1);
  }
  return "";
}

std::vector<PdfWord> pdftotext_words(const base::Bytes& pdf) {
  const std::string html = run_tool_on(pdf, {"pdftotext", "-bbox", "{}", "-"}).output;
  std::vector<PdfWord> words;
  int page = 0;
  for (std::size_t at = 0; at < html.size();) {
    const std::size_t next_page = html.find("<page ", at);
    const std::size_t next_word = html.find("<word ", at);
    if (next_word == std::string::npos) break;
    if (next_page < next_word) {
      ++page;
      at = next_page + 1;
      continue;
    }
    PdfWord word;
    word.page = page;
    char text[512] = {};
    if (std::sscanf(html.c_str() + next_word,
                    "<word xMin=\"%f\" yMin=\"%f\" xMax=\"%f\" yMax=\"%f\">%511[^<]", &word.x0,
                    &word.y0, &word.x1, &word.y1, text) == 5) {
      word.text = text;
      words.push_back(std::move(word));
    }
    at = next_word + 1;
  }
  return words;
}

std::optional<PdfWord> find_pdf_word(const std::vector<PdfWord>& words, std::string_view text,
                                     int page) {
  for (const PdfWord& word : words)
    if (word.text == text && (page == 0 || word.page == page)) return word;
  return std::nullopt;
}

}  // namespace pdfedit::testing
