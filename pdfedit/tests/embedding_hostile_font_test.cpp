#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <qpdf/QPDF.hh>

#include "pdfedit/embedding/embedded_font.hpp"
#include "pdfedit/embedding/run_text.hpp"
#include "pdfedit/embedding/sfnt_tables.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/save/content_placement.hpp"

namespace pdfedit::embedding {
namespace {

constexpr std::uint64_t megabyte = 1024 * 1024;

// A field of /proc/self/status in bytes, 0 when missing.
std::uint64_t status_value(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
  }
  return 0;
}
std::uint64_t status_bytes(const std::string& field) { return status_value(field) * 1024; }

struct Bounded {
  int exit_code = -1;  // -1 when the child died
  std::uint64_t peak_growth = 0;
};

// Runs `work` in a child process that may map at most `limit` more bytes than it had when it
// began. The sanitizers reserve their memory up front, so their large allocations still meet
// the limit; the growth of the child's peak resident memory is measured as well.
Bounded run_bounded(std::uint64_t limit, const std::function<int()>& work) {
  // The child of a fork taken while another thread holds an allocator lock waits for ever.
  if (status_value("Threads") != 1) {
    ADD_FAILURE() << "run_bounded forks, so it runs only while this process has one thread";
    return {};
  }
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const rlimit cap{status_bytes("VmSize") + limit, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &cap);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const std::uint64_t before = status_bytes("VmRSS");
    const int code = work();
    const std::uint64_t peak = status_bytes("VmHWM");
    const std::uint64_t growth = peak > before ? peak - before : 0;
    if (write(channel[1], &growth, sizeof growth) != sizeof growth) _exit(90);
    _exit(code);
  }
  close(channel[1]);
  Bounded result;
  if (read(channel[0], &result.peak_growth, sizeof result.peak_growth) !=
      sizeof result.peak_growth) {
    result.peak_growth = 0;
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// About 190 KB of TrueType whose short offsets go back to 0 at every other glyph, so each even
// glyph is the whole outline table: a composite naming 21,000 even glyphs. Copying every glyph
// it pulls in would take gigabytes.
base::Bytes looping_truetype() {
  constexpr std::uint16_t glyph_count = 30000;
  base::Bytes glyf;
  put_u16(glyf, 0xFFFF);  // a composite
  for (int i = 0; i < 4; ++i) put_u16(glyf, 0);
  constexpr int components = 21000;
  for (int k = 0; k < components; ++k) {
    put_u16(glyf, k + 1 < components ? 0x0022 : 0x0002);  // more components; x and y offsets
    put_u16(glyf, static_cast<std::uint16_t>(2 + 2 * (k % 14999)));
    put_u8(glyf, 0);
    put_u8(glyf, 0);
  }
  base::Bytes loca;
  for (int i = 0; i <= glyph_count; ++i) {
    put_u16(loca, i % 2 == 0 ? 0 : static_cast<std::uint16_t>(glyf.size() / 2));
  }
  base::Bytes head(54, 0);
  set_u32(head, 0, 0x00010000u);
  set_u32(head, 12, 0x5F0F3CF5u);
  set_u16(head, 18, 1000);
  base::Bytes hhea(36, 0);
  set_u32(hhea, 0, 0x00010000u);
  set_u16(hhea, 4, 800);
  set_u16(hhea, 34, 1);
  base::Bytes maxp(32, 0);
  set_u32(maxp, 0, 0x00010000u);
  set_u16(maxp, 4, glyph_count);
  base::Bytes hmtx;
  put_u16(hmtx, 500);
  put_u16(hmtx, 0);
  return assemble_sfnt(0x00010000u, {{"head", head},
                                     {"hhea", hhea},
                                     {"maxp", maxp},
                                     {"hmtx", hmtx},
                                     {"loca", loca},
                                     {"glyf", glyf}});
}

// About 130 KB: one face whose 4,000 table records all name the same 64 KB of data.
base::Bytes repeating_collection() {
  constexpr std::uint32_t tables = 4000;
  base::Bytes out;
  for (const char c : std::string_view("ttcf")) out.push_back(static_cast<std::uint8_t>(c));
  put_u32(out, 0x00010000u);
  put_u32(out, 1);
  put_u32(out, 16);
  put_u32(out, 0x00010000u);
  put_u16(out, static_cast<std::uint16_t>(tables));
  for (int i = 0; i < 3; ++i) put_u16(out, 0);
  const std::uint32_t data_at = 16 + 12 + 16 * tables;
  for (std::uint32_t i = 0; i < tables; ++i) {
    put_u32(out, 0x74000000u + i);  // distinct tags
    put_u32(out, 0);
    put_u32(out, data_at);
    put_u32(out, 64 * 1024);
  }
  out.resize(data_at + 64 * 1024, 0);
  return out;
}

TEST(HostileFonts, GiveTheSentenceWithinBoundedMemory) {
  const base::Bytes truetype = looping_truetype();
  ASSERT_GT(truetype.size(), 150'000u);
  const auto embedded = run_bounded(64 * megabyte, [&] {
    const auto family = fonts::register_font_family(
        "Hostile Looping Sans",
        {fonts::FaceSource{truetype, 0}, std::nullopt, std::nullopt, std::nullopt});
    if (!family) return 10;
    const std::uint32_t face = fonts::family_face_for_style(*family, false, false);
    content::PageContent content;
    write_run_text(content, "x", fonts::registered_face_font, face, 12, 72, 700, {0, 0, 0}, 0);
    if (!content.font_use || !content.font_use->contains(face)) return 11;
    auto pdf = qpdf::empty_pdf();
    if (!pdf) return 12;
    const auto font = write_embedded_font(**pdf, face, content.font_use->at(face));
    if (font) return 13;
    return font.error() == "A font this file uses could not be read." ? 0 : 14;
  });
  EXPECT_EQ(embedded.exit_code, 0);
  EXPECT_LT(embedded.peak_growth, 64 * megabyte);

  const base::Bytes collection = repeating_collection();
  const auto cut = run_bounded(64 * megabyte, [&] {
    const auto family = fonts::register_font_family(
        "Hostile Repeating Collection",
        {fonts::FaceSource{collection, 0}, std::nullopt, std::nullopt, std::nullopt});
    return family ? 20 : 0;
  });
  EXPECT_EQ(cut.exit_code, 0);
  EXPECT_LT(cut.peak_growth, 64 * megabyte);
}

}  // namespace
}  // namespace pdfedit::embedding
