/*
 * Runs PDF command-line programs on bytes held in memory and turns what they print or draw into
 * values a test can compare. run starts a program and collects its output and exit code;
 * run_tool_on first puts the bytes into a temporary file whose path takes the place of "{}".
 * checked turns a wrong exit code into a test failure, and program_output and read_with pass their
 * runs through it, while qpdf_check and pdfinfo hand the raw ToolRun to the caller to judge.
 * draw_page and pdftotext_words build on read_with and parse the picture or the markup.
 */
#include "pdfedit/testing/tools.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pdfedit::testing {

namespace {

// `bytes` in a file of a folder of its own, for as long as it is held.
class TempPdf {
 public:
  explicit TempPdf(std::span<const std::uint8_t> bytes) : path_(dir_ / "file.pdf") {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The flush makes a failed write show here rather than in the stream's destructor, where it
    // would go unnoticed. The empty path then tells run_tool_on not to start the program.
    if (!out.flush()) path_.clear();
  }
  std::string path() const { return path_.string(); }

 private:
  // dir_ must stay declared before path_: members are initialised in this order, and path_ is
  // built from dir_.
  base::testing::TempDir dir_{"corvel-tool"};
  std::filesystem::path path_;
};

ToolRun run(const std::vector<std::string>& argv) {
  ToolRun result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  // Made before the fork: the child of a threaded process may not allocate.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    // execvp returns only when the program could not be started. _exit then ends the child without
    // flushing stdio buffers copied from the test process, and checked reads 127 as "could not be
    // started".
    execvp(args[0], args.data());
    _exit(127);
  }
  ::close(fds[1]);
  // Reading ends once every copy of the pipe's write end is closed, so the parent has closed its
  // own first; with it open, read would wait for ever. The pipe is drained before waitpid because
  // a program that filled it would block and never exit.
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  // A failed fork or a program ended by a signal leaves exit_code at -1, which matches no accepted
  // code of 0 or more.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.exit_code = WEXITSTATUS(status);
  return result;
}

// A binary PPM (P6, maxval 255), as both renderers write it.
std::optional<DrawnPage> read_ppm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  // Takes the single whitespace byte after maxval. Skipping white space with >> could also swallow
  // pixel bytes that happen to look like spaces.
  in.get();
  if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0) return std::nullopt;
  DrawnPage page;
  page.width = width;
  page.height = height;
  page.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  if (!in.read(reinterpret_cast<char*>(page.rgb.data()),
               static_cast<std::streamsize>(page.rgb.size())))
    return std::nullopt;
  return page;
}

std::string joined(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& arg : argv) out += (out.empty() ? "" : " ") + arg;
  return out;
}

}  // namespace

ToolRun run_tool_on(std::span<const std::uint8_t> pdf, std::vector<std::string> argv) {
  TempPdf file(pdf);
  if (file.path().empty()) return {};
  for (auto& arg : argv)
    if (arg == "{}") arg = file.path();
  return run(argv);
}

namespace {

std::string checked(const std::string& command, const ToolRun& run, int accepted) {
  if (run.exit_code == 127)
    ADD_FAILURE() << command << " could not be started:\n" << run.output;
  else if (run.exit_code != accepted)
    ADD_FAILURE() << command << " failed (exit " << run.exit_code << "):\n" << run.output;
  return run.output;
}

}  // namespace

std::string program_output(const std::vector<std::string>& argv, int accepted) {
  return checked(joined(argv), run(argv), accepted);
}

std::string read_with(std::span<const std::uint8_t> pdf, std::vector<std::string> argv,
                      int accepted) {
  // Joined before argv is moved from, since the order in which function arguments are evaluated is
  // not fixed. A failure message therefore shows "{}" and not the temporary path.
  const std::string command = joined(argv);
  return checked(command, run_tool_on(pdf, std::move(argv)), accepted);
}

ToolRun qpdf_check(std::span<const std::uint8_t> pdf) {
  return run_tool_on(pdf, {"qpdf", "--check", "{}"});
}

std::string pdftotext(std::span<const std::uint8_t> pdf, int first, int last) {
  std::vector<std::string> argv{"pdftotext", "-q"};
  // Pages 2 to 2 give `pdftotext -q -f 2 -l 2 {} -`; the last "-" sends the text to standard
  // output, where run collects it.
  if (first > 0) argv.insert(argv.end(), {"-f", std::to_string(first)});
  if (last > 0) argv.insert(argv.end(), {"-l", std::to_string(last)});
  argv.insert(argv.end(), {"{}", "-"});
  return read_with(pdf, argv);
}

ToolRun pdfinfo(std::span<const std::uint8_t> pdf, std::vector<std::string> extra_args) {
  std::vector<std::string> argv{"pdfinfo"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  argv.push_back("{}");
  return run_tool_on(pdf, argv);
}

std::string pdfinfo_field(const std::string& report, const std::string& field) {
  std::istringstream lines(report);
  std::string line;
  // The colon keeps "Page" from matching a line that starts with "Pages:". For "Pages:   3" the
  // value is "   3", and the trimming below returns "3".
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

std::array<int, 3> DrawnPage::at(double x, double y) const {
  // Points become pixels by dpi / 72, and y is flipped because rows run down from the top: on a
  // page 792 points high at 144 dpi, (100, 700) is column 200, row 184. The clamp puts a point on
  // the far edge into the last column or row; it needs a width and height of at least 1.
  const int px = std::clamp(static_cast<int>(std::floor(x * dpi / 72.0)), 0, width - 1);
  const int py =
      std::clamp(static_cast<int>(std::floor((page_height - y) * dpi / 72.0)), 0, height - 1);
  const std::uint8_t* p = &rgb[(static_cast<std::size_t>(py) * width + px) * 3];
  return {p[0], p[1], p[2]};
}

std::optional<DrawnPage> draw_page(std::span<const std::uint8_t> pdf, int page, Renderer renderer,
                                   double dpi, int degrees) {
  if (degrees != 0 && renderer != Renderer::Mutool) {
    ADD_FAILURE() << "only mutool turns a drawn page";
    return std::nullopt;
  }
  const base::testing::TempDir drawn_in("corvel-draw");
  const std::filesystem::path& folder = drawn_in.path();
  const std::string resolution = std::to_string(static_cast<int>(dpi));
  std::vector<std::string> argv;
  std::filesystem::path out;
  if (renderer == Renderer::Mutool) {
    out = folder / "page.ppm";
    argv = {"mutool",
            "draw",
            "-q",
            "-r",
            resolution,
            "-R",
            std::to_string(degrees),
            "-o",
            out.string(),
            "{}",
            std::to_string(page)};
  } else {
    // With -singlefile pdftoppm adds only ".ppm" to the root name it is given, so the root "page"
    // ends up as this file.
    out = folder / "page.ppm";
    argv = {"pdftoppm",
            "-q",
            "-r",
            resolution,
            "-f",
            std::to_string(page),
            "-l",
            std::to_string(page),
            "-singlefile",
            "{}",
            (folder / "page").string()};
  }
  read_with(pdf, argv);
  auto drawn = read_ppm(out);
  if (!drawn) {
    ADD_FAILURE() << joined(argv) << " drew no picture";
    return std::nullopt;
  }
  drawn->dpi = dpi;
  drawn->page_height = drawn->height * 72.0 / dpi;
  return drawn;
}

bool near_colour(const std::array<int, 3>& colour, const std::array<int, 3>& wanted,
                 int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(colour[i] - wanted[i]) > tolerance) return false;
  return true;
}

std::vector<PdfWord> pdftotext_words(std::span<const std::uint8_t> pdf) {
  const std::string html = read_with(pdf, {"pdftotext", "-bbox", "{}", "-"});
  std::vector<PdfWord> words;
  int page = 0;
  for (std::size_t at = 0; at < html.size();) {
    const std::size_t next_page = html.find("<page ", at);
    const std::size_t next_word = html.find("<word ", at);
    if (next_word == std::string::npos) break;
    // When no page tag is left, next_page is npos, larger than any word's position, so the
    // remaining words stay on the current page.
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
