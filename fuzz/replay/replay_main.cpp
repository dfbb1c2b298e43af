// Replays one harness: every seed file, then simple mutations of them (bit
// flips, byte changes, cuts, copies, splices) for the given seconds, each
// input in a heap block of its exact size. The mutations follow a fixed
// random sequence; the input being run is kept in the working folder, so a
// crash leaves it behind.
//
//   orbalen_fuzz_replay HARNESS SECONDS [SEED_FOLDER...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/replay/harness_table.hpp"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written before each run, so that a crash leaves its input behind.
std::string current_file;
void keep_current(const Bytes& input) {
  std::ofstream out(current_file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
}

void run(const orbalen::fuzz::Harness& harness, const Bytes& input) {
  keep_current(input);
  std::vector<std::uint8_t> copy(input);
  harness.one(copy.data(), copy.size());
}

Bytes mutate(const std::vector<Bytes>& seeds, std::mt19937_64& random) {
  Bytes out = seeds[random() % seeds.size()];
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int step = 0; step < steps; ++step) {
    const std::size_t at = out.empty() ? 0 : random() % out.size();
    switch (random() % 7) {
      case 0:
        if (!out.empty()) out[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:
        if (!out.empty()) {
          static constexpr std::uint8_t special[] = {0, 0x7f, 0x80, 0xff, '"', '\\', '{', '[', ',', '\n', '<', '0'};
          out[at] = special[random() % std::size(special)];
        }
        break;
      case 2:
        out.resize(at);  // cut
        break;
      case 3: {
        const std::size_t count = std::min<std::size_t>(out.size() - at, 1 + random() % 16);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + count));
        break;
      }
      case 4: {
        const std::size_t count = std::min<std::size_t>(out.size() - at, 1 + random() % 64);
        const Bytes piece(out.begin() + static_cast<std::ptrdiff_t>(at),
                          out.begin() + static_cast<std::ptrdiff_t>(at + count));
        const std::size_t to = out.empty() ? 0 : random() % out.size();
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(to), piece.begin(), piece.end());
        break;
      }
      case 5: {
        const Bytes& other = seeds[random() % seeds.size()];
        if (other.empty()) break;
        const std::size_t from = random() % other.size();
        out.resize(at);
        out.insert(out.end(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        break;
      }
      default: out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
    }
    if (out.size() > (1u << 20)) out.resize(1u << 20);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orbalen_fuzz_replay HARNESS SECONDS [SEED_FOLDER...]\n");
    return 2;
  }
  const std::string_view name = argv[1];
  const auto all = orbalen::fuzz::harnesses();
  const auto found = std::find_if(all.begin(), all.end(), [&](const auto& h) { return h.name == name; });
  if (found == all.end()) {
    std::fprintf(stderr, "orbalen_fuzz_replay: no harness %s\n", argv[1]);
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  current_file = "replay-" + std::string(name) + "-input";
  std::fprintf(stderr, "%s: a crash leaves its input in %s\n", argv[1], (fs::current_path() / current_file).c_str());
  if (const char* tmp = std::getenv("ORBALEN_FUZZ_TMP"); tmp && *tmp) fs::create_directories(tmp);

  std::vector<fs::path> files;
  for (int i = 3; i < argc; ++i) {
    std::error_code error;
    if (!fs::is_directory(argv[i], error)) continue;
    for (const auto& entry : fs::directory_iterator(argv[i]))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Bytes> seeds;
  for (const auto& file : files) seeds.push_back(read_file(file));
  if (seeds.empty()) seeds.push_back(Bytes{'x'});

  int init_argc = 1;
  char** init_argv = argv;
  if (found->init != nullptr) found->init(&init_argc, &init_argv);

  for (const Bytes& seed : seeds) run(*found, seed);
  std::mt19937_64 random(0x6f7262616c656eULL);
  std::size_t runs = seeds.size();
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    run(*found, mutate(seeds, random));
    ++runs;
  }
  std::error_code ignored;
  fs::remove(current_file, ignored);
  std::printf("%s: %zu seeds, %zu inputs\n", argv[1], seeds.size(), runs);
  return 0;
}
