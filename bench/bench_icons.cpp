// Site icon normalisation over 1,000 mixed icons (PNG, JPEG, GIF, WebP,
// BMP and ICO of 16 to 512 pixels, some with clear margins), beside
// ImageMagick's `convert FILE -trim png:-` over the same files, the
// yardstick. The icons are made once by Pillow into a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_core/services/favicon_images.hpp"

namespace {

namespace fs = std::filesystem;

// Both benchmarks draw on one set of icons, which a Python script writes to disk and icons() loads
// on first use. The normaliser gets the bytes from memory, while the external command gets the
// paths, so its figure includes process start and file reading. The script's fixed seed makes the
// same choices in each run. A 64-pixel icon with divisor 4 has margin 16, so its ellipse spans
// pixels 8 to 55 and leaves 8 clear on each side.
constexpr const char* make_icons = R"(
import random, sys
from PIL import Image, ImageDraw
random.seed(7)
folder = sys.argv[1]
formats = ["png", "jpeg", "gif", "webp", "bmp", "ico"]
for i in range(1000):
    side = random.choice([16, 32, 48, 64, 128, 180, 256, 512])
    image = Image.new("RGBA", (side, side), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    margin = side // random.choice([2, 4, 8, 16])
    colour = tuple(random.randrange(256) for _ in range(3)) + (255,)
    draw.ellipse([margin // 2, margin // 2, side - margin // 2 - 1, side - margin // 2 - 1], fill=colour)
    draw.rectangle([side // 3, side // 3, side // 2, side // 2], fill=(255, 255, 255, 255))
    kind = formats[i % len(formats)]
    path = "%s/icon%04d.%s" % (folder, i, kind)
    if kind in ("jpeg", "bmp"):
        image = image.convert("RGB")
    if kind == "ico":
        image.save(path, sizes=[(min(side, 256), min(side, 256))])
    else:
        image.save(path)
)";

struct Icons {
  fs::path folder;
  std::vector<std::vector<std::uint8_t>> files;
  std::vector<fs::path> paths;
};

const Icons& icons() {
  // The static is filled once, by whichever benchmark runs first. Both call icons() before their
  // timed loop, so making the icons is not measured.
  static const Icons made = [] {
    Icons out;
    out.folder = fs::temp_directory_path() / "orbalen-bench-icons";
    // The folder name is fixed, so icons left from an earlier run would otherwise be loaded too.
    fs::remove_all(out.folder);
    fs::create_directories(out.folder);
    const auto script = out.folder / "make.py";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(script) << make_icons;
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + out.folder.string() + "'";
    if (std::system(command.c_str()) != 0) std::abort();
    for (const auto& entry : fs::directory_iterator(out.folder)) {
      // The script lies in the same folder and is not an icon.
      if (entry.path().extension() == ".py") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      out.files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      out.paths.push_back(entry.path());
    }
    return out;
  }();
  return made;
}

void normalise_all(benchmark::State& state) {
  const auto& set = icons();
  std::size_t made = 0;
  for (auto _ : state) {
    for (const auto& file : set.files) {
      auto icon = app_core::services::FaviconImages::normalize(file);
      made += icon ? 1 : 0;
      benchmark::DoNotOptimize(icon);
    }
  }
  state.counters["icons"] = static_cast<double>(set.files.size());
  // The count runs over all passes, so it is divided back to one: 3,000 successes in 3 passes give
  // 1,000.
  state.counters["normalised"] = static_cast<double>(made) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set.files.size()));
}
BENCHMARK(normalise_all)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: one ImageMagick process a file, as a shell loop would.
void imagemagick_trim_all(benchmark::State& state) {
  const auto& set = icons();
  for (auto _ : state) {
    for (const auto& path : set.paths) {
      const std::string command = "/usr/bin/convert '" + path.string() + "' -trim png:- >/dev/null 2>&1";
      benchmark::DoNotOptimize(std::system(command.c_str()));
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set.paths.size()));
}
// The work happens in child processes, so wall time is what counts; one pass already starts a
// process per icon.
BENCHMARK(imagemagick_trim_all)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
