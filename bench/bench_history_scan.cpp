// The history scan over 1 GiB of history text holding 5,000 vault secrets
// (size in MiB as the first argument), beside the same search by
// `grep -F -c -f` and `rg -F -c -f` with the secrets as fixed patterns. The
// scan searches every form of every secret (JSON escapes, base64 at three
// alignments, percent escapes), the yardsticks only the secrets themselves.
// One figure a line.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "watchtower_core/ai_chat/history_scan.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string random_word(std::mt19937_64& random, std::size_t length) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";
  std::string out(length, 'a');
  for (char& c : out) c = letters[random() % (sizeof letters - 1)];
  return out;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Seconds the command took; -1 when it failed (status 1, no match, counts
// as success for grep and rg).
double timed_command(const std::string& command) {
  const auto start = Clock::now();
  const int status = std::system((command + " >/dev/null").c_str());
  if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path dir =
      fs::path(tmp != nullptr ? tmp : "/tmp") / ("orbalen-bench-history-" + std::to_string(::getpid()));
  fs::create_directories(dir / "history");

  std::mt19937_64 random(42);
  std::vector<watchtower_core::ai_chat::SecretInput> inputs;
  {
    std::ofstream patterns(dir / "patterns.txt");
    for (int i = 0; i < 5'000; ++i) {
      std::string secret = "sk-" + random_word(random, 21);
      patterns << secret << '\n';
      base::Uuid id;
      id.bytes[14] = static_cast<std::uint8_t>(i >> 8);
      id.bytes[15] = static_cast<std::uint8_t>(i);
      inputs.push_back({base::SecretString(secret), id});
    }
  }
  // JSON lines of chat text; one line in 200 quotes a secret.
  const std::size_t files = 16;
  for (std::size_t f = 0; f < files; ++f) {
    std::ofstream out(dir / "history" / ("session-" + std::to_string(f) + ".jsonl"), std::ios::binary);
    std::size_t written = 0;
    std::size_t line = 0;
    while (written < mebibytes * (1u << 20) / files) {
      std::string text = "{\"role\":\"user\",\"content\":\"" + random_word(random, 180);
      if (++line % 200 == 0) text += " " + std::string(inputs[random() % inputs.size()].value.view());
      text += "\"}\n";
      out << text;
      written += text.size();
    }
  }

  const std::vector<watchtower_core::ai_chat::HistorySource> sources = {{dir / "history", "Claude Code"}};
  const auto start = Clock::now();
  const auto scan = watchtower_core::ai_chat::scan_history(sources, inputs, [](std::uint64_t, std::uint64_t) {});
  const double ours = seconds_since(start);
  const double mib = static_cast<double>(scan.bytes_read) / (1u << 20);
  std::printf("history_mib %.0f\n", mib);
  std::printf("secrets %zu\n", inputs.size());
  std::printf("hits %zu\n", scan.hits.size());
  std::printf("history_scan_seconds %.2f\n", ours);
  std::printf("history_scan_mib_per_s %.0f\n", mib / ours);
  const std::string args = " -F -c -f '" + (dir / "patterns.txt").string() + "' '" + (dir / "history").string() + "'";
  const double grep = timed_command("grep -r" + args);
  std::printf("grep_F_c_f_seconds %.2f\n", grep);
  const double rg = timed_command("rg" + args);
  std::printf("rg_F_c_f_seconds %.2f\n", rg);
  fs::remove_all(dir);
  return 0;
}
