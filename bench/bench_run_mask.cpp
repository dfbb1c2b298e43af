// The masking pump of `orbalen run` over a 256 MiB stream of text with
// secrets sprinkled in, with 5, 50 and 250 rules, beside the yardsticks
// `cat` (a plain copy) and `sed` (one substitution per pattern) over the
// same file. The pump reads the file through a pipe, as from a child, and
// writes to /dev/null.
#include <fcntl.h>
#include <fmt/core.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/time.hpp"
#include "cli/run/mask.hpp"

namespace {

// Writes one log file into a temporary folder, then times several readers of it and prints each as
// seconds and MiB/s. The pump runs inside this process on a table built from the values, while the
// yardsticks run through the shell. All timings come from the same clock, and the pump and sed get
// the same values under the same VAR_ labels, so their rows compare. One seeded generator makes
// the values first and the stream second, and that order keeps the data the same from run to run.
constexpr std::size_t stream_bytes = 256u << 20;

// Values hold letters and digits only, so sed_script can paste them into a pattern without
// escaping.
std::vector<std::string> make_values(std::size_t count, std::mt19937_64& random) {
  constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> values;
  for (std::size_t i = 0; i < count; ++i) {
    std::string value;
    for (int j = 0; j < 20; ++j) value.push_back(alphabet[random() % alphabet.size()]);
    values.push_back(value);
  }
  return values;
}

// Log-like lines, one in 64 holding one of the values.
void write_stream(const std::filesystem::path& path, const std::vector<std::string>& values, std::mt19937_64& random) {
  std::ofstream out(path, std::ios::binary);
  std::size_t written = 0;
  std::string line;
  // The line that crosses the limit is still written whole, so the file ends less than one line
  // over 256 MiB.
  for (std::size_t n = 0; written < stream_bytes; ++n) {
    line =
        fmt::format("2026-12-16T05:00:{:02d} worker {} handled request {} in {} ms", n % 60, n % 7, n, random() % 900);
    if (n % 64 == 0) line += " token=" + values[random() % values.size()];
    line += '\n';
    out << line;
    written += line.size();
  }
}

double seconds_since(const base::Clock& clock, base::BootTime start) {
  return std::chrono::duration<double>(clock.boot_now().since_boot - start.since_boot).count();
}

double time_pump(const std::filesystem::path& path, const std::vector<std::string>& values) {
  std::vector<cli::run::MaskRule> rules;
  for (std::size_t i = 0; i < values.size(); ++i)
    for (auto& form : cli::run::mask_forms(values[i])) rules.push_back({fmt::format("VAR_{}", i), std::move(form)});
  // Built before the clock starts, so the table's cost is left out; sed's time includes its start
  // and the reading of its script.
  auto table = std::make_shared<const cli::run::MaskTable>(std::move(rules));
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const int sink = ::open("/dev/null", O_WRONLY);
  const auto& clock = base::system_clock();
  const auto start = clock.boot_now();
  // A pipe holds far less than the file, so a single thread doing both ends would block once it
  // filled. Closing the write end gives the pump its end of input.
  std::thread feeder([&] {
    const int in = ::open(path.c_str(), O_RDONLY);
    char buffer[65536];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
      (void)!::write(fds[1], buffer, static_cast<size_t>(n));
    ::close(in);
    ::close(fds[1]);
  });
  cli::run::pump_output(fds[0], sink, std::move(table));
  feeder.join();
  const double took = seconds_since(clock, start);
  ::close(sink);
  return took;
}

double time_shell(const std::string& command) {
  const auto& clock = base::system_clock();
  const auto start = clock.boot_now();
  if (std::system(command.c_str()) != 0) return -1;
  return seconds_since(clock, start);
}

std::string sed_script(const std::filesystem::path& path, const std::vector<std::string>& values) {
  std::ofstream out(path);
  for (std::size_t i = 0; i < values.size(); ++i) out << "s/" << values[i] << "/****(VAR_" << i << ")/g\n";
  return path.string();
}

void report(std::string_view what, double seconds) {
  // The nominal size is used, so 2 seconds prints as 128.0 MiB/s.
  const double mib = static_cast<double>(stream_bytes) / (1 << 20);
  fmt::print("{:<28} {:>8.2f} s {:>10.1f} MiB/s\n", what, seconds, mib / seconds);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/orbalen-bench-mask-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  std::mt19937_64 random(42);
  const auto all_values = make_values(250, random);
  const auto stream = root / "stream.txt";
  write_stream(stream, all_values, random);
  fmt::print("stream: {} MiB of log lines, one in 64 with a secret\n", stream_bytes >> 20);
  report("cat", time_shell(fmt::format("cat '{}' > /dev/null", stream.string())));
  for (const std::size_t count : {5u, 50u, 250u}) {
    // The stream draws on all 250 values, so 5 rules match about one secret in 50 and 250 rules
    // match them all.
    const std::vector<std::string> values(all_values.begin(), all_values.begin() + static_cast<long>(count));
    report(fmt::format("orbalen pump, {} rules", count), time_pump(stream, values));
    const auto script = sed_script(root / "mask.sed", values);
    report(fmt::format("sed, {} patterns", count),
           time_shell(fmt::format("sed -f '{}' '{}' > /dev/null", script, stream.string())));
  }
  std::filesystem::remove_all(root);
  return 0;
}
