// Where libFuzzer is missing: the same target over the seed inputs and a fixed number of
// deterministic mutations of them, taking libFuzzer's -runs=, -seed= and -rss_limit_mb=.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// The target is defined in another source and must be linked in. It takes a pointer and a length,
// and an empty vector may pass a null pointer with length 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Input = std::vector<std::uint8_t>;

// An xorshift generator: equal starting states give equal sequences, which makes a run repeatable.
// The state must not be 0, because shifts and exclusive-ors of 0 stay 0 for good.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Gives 0 to n - 1; the test for 0 avoids a division by zero.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Writes the low `bytes` bytes of the value, highest first, and stops at the end of the input.
// With two bytes, 0x10000 therefore goes in as 00 00.
void put_be(Input& input, std::size_t at, std::uint32_t value, int bytes) {
  for (int k = 0; k < bytes && at + k < input.size(); ++k)
    input[at + k] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - k)));
}

// A few edits of the kinds that break font files: stray bytes, numbers at their limits,
// offsets and lengths changed, pieces cut out or repeated.
Input mutate(Input input, Random& random) {
  static constexpr std::uint32_t edges[] = {0,      1,          2,          0x7F,       0x80,
                                            0xFF,   0x100,      0x7FFF,     0x8000,     0xFFFF,
                                            0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  const std::size_t edits = 1 + random.below(4);
  // Makes one to four edits. An empty input comes back unchanged, since `at` needs a byte to point
  // to.
  for (std::size_t e = 0; e < edits && !input.empty(); ++e) {
    const std::size_t at = random.below(input.size());
    switch (random.below(6)) {
      case 0:
        input[at] = static_cast<std::uint8_t>(random.next());
        break;
      case 1:
        put_be(input, at, edges[random.below(std::size(edges))], 2);
        break;
      case 2:
        put_be(input, at, edges[random.below(std::size(edges))], 4);
        break;
      case 3:
        // Values run up to twice the size, so that about half of them point past the end when read
        // as an offset.
        put_be(input, at, static_cast<std::uint32_t>(random.below(input.size() * 2)), 4);
        break;
      case 4:
        // Cuts the tail but keeps at least one byte, so later edits still have something to work
        // on.
        input.resize(at + 1);
        break;
      default: {
        // The piece is copied out first, because a vector may not insert a range of its own
        // elements. The length is 0 to 255, cut to what follows `at`.
        const std::size_t length = std::min<std::size_t>(random.below(256), input.size() - at);
        const Input piece(input.begin() + static_cast<std::ptrdiff_t>(at),
                          input.begin() + static_cast<std::ptrdiff_t>(at + length));
        input.insert(input.begin() + static_cast<std::ptrdiff_t>(random.below(input.size())),
                     piece.begin(), piece.end());
      }
    }
  }
  return input;
}

Input read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An argument with another name returns the fallback. The caller passes the current value there,
// so one argument changes only the number it names.
std::uint64_t number_after(std::string_view arg, std::string_view name, std::uint64_t fallback) {
  return arg.substr(0, name.size()) == name ? std::stoull(std::string(arg.substr(name.size())))
                                            : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t runs = 10000, seed = 1, rss_limit_mb = 2048;
  std::vector<Input> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Options other than the three below are skipped, and are not taken for paths.
    if (arg.starts_with("-")) {
      runs = number_after(arg, "-runs=", runs);
      seed = number_after(arg, "-seed=", seed);
      rss_limit_mb = number_after(arg, "-rss_limit_mb=", rss_limit_mb);
      continue;
    }
    const std::filesystem::path path(arg);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path))
        seeds.push_back(read_file(entry.path()));
    } else {
      seeds.push_back(read_file(path));
    }
  }
  // One empty input stands in when no seeds were given, which also keeps the modulo by
  // `seeds.size()` below from dividing by zero.
  if (seeds.empty()) seeds.push_back({});
  for (const auto& input : seeds) LLVMFuzzerTestOneInput(input.data(), input.size());
  // The multiplication spreads small seeds over all 64 bits, and the final 1 bit keeps the state
  // from being 0, even for seed 0.
  Random random{seed * 0x9E3779B97F4A7C15ull | 1};
  for (std::uint64_t run = 0; run < runs; ++run) {
    const Input input = mutate(seeds[run % seeds.size()], random);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process, so the limit is
  // compared once, after all runs.
  const std::uint64_t peak_mb = static_cast<std::uint64_t>(usage.ru_maxrss) / 1024;
  std::printf("%llu inputs, peak resident memory %llu MB\n",
              static_cast<unsigned long long>(runs + seeds.size()),
              static_cast<unsigned long long>(peak_mb));
  if (peak_mb > rss_limit_mb) {
    std::printf("over the limit of %llu MB\n", static_cast<unsigned long long>(rss_limit_mb));
    return 1;
  }
  return 0;
}
