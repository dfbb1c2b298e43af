// A LastPass CSV of 10,000 logins imported into a fresh vault on disk, the
// writes in batches (one flush and one manifest write per batch), beside two
// yardsticks in the same run: the same 10,000 logins made by single-item
// creates (each flushed and listed on its own), and Python's csv module
// reading the same file. Each runs in a process of its own, so each figure's
// peak resident size (from wait4) is its own. Prints one figure a line.
// Needs python3 (scripts/setup installs it).
#include <fmt/core.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/vault_fixture.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/store/paths.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int default_item_count = 10'000;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string lastpass_csv(int item_count) {
  std::string out = "url,username,password,totp,extra,name,grouping,fav\r\n";
  for (int i = 0; i < item_count; ++i)
    out += fmt::format(
        "https://site{0}.example/login,user{0}@example.com,\"pw,{0}\"\"Xk9\",,Security questions are in the other "
        "item.,Account {0},Personal\\Web,{1}\r\n",
        i, i % 7 == 0 ? 1 : 0);
  return out;
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Adds to `writes` the renames onto "manifest.enc" the watch has seen since
// the last call; -1 once the kernel's queue overflowed.
void count_manifest_writes(int watch_fd, int& writes) {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(watch_fd, buffer, sizeof buffer);
    if (got <= 0 || writes < 0) return;
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & IN_Q_OVERFLOW) {
        writes = -1;
        return;
      }
      if (event->len > 0 && std::string_view(event->name) == vault_core::manifest_file_name) ++writes;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

// The child's part: a fresh vault in `folder`, then the import of the CSV
// ("import") or the single-item creates ("creates"). Prints its own figures.
int run_child(std::string_view what, const fs::path& csv, const fs::path& folder, int item_count) {
  const auto keys = bench::random_vault_keys();
  auto vault = vault_core::manager::VaultManager::create(folder, keys, std::string("Bench"));
  if (!vault) return 1;
  const int watch_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_fd < 0 || ::inotify_add_watch(watch_fd, folder.c_str(), IN_MOVED_TO) < 0) return 1;
  int writes = 0;
  const auto start = Clock::now();
  if (what == "import") {
    const std::string text = text_of(csv);
    auto result = vault_core::manager::import_lastpass_batch(*vault, keys, text, base::l10n::Language::En);
    if (!result || static_cast<int>(result->imported) != item_count) return 1;
  } else {
    for (int i = 0; i < item_count; ++i) {
      if (!vault->edits().create_item(keys, bench::sample_login(static_cast<std::size_t>(i), true))) return 1;
      // Read before the kernel's queue of events fills.
      if (i % 256 == 0) count_manifest_writes(watch_fd, writes);
    }
  }
  const double ms = ms_since(start);
  count_manifest_writes(watch_fd, writes);
  auto listed = vault->listing().list_items(keys, vault_core::manager::ItemListFilter::everything());
  if (!listed || static_cast<int>(listed->size()) != item_count) return 1;
  fmt::print("{}_ms {:.1f}\n{}_manifest_writes {}\n", what, ms, what, writes);
  ::close(watch_fd);
  return 0;
}

struct Run {
  double ms = 0;
  double peak_mib = 0;
  bool ok = false;
  int status = 0;  // as wait4 gave it
};

// Runs the command; wall time and peak resident size.
Run run_process(const std::vector<std::string>& argv) {
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.ms = ms_since(start);
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.status = status;
  return run;
}

int failed(std::string_view what, const Run& run) {
  fmt::print(stderr, "{} process ended with wait status {:#x}\n", what, run.status);
  return 1;
}

int run(const char* self, const fs::path& dir, int item_count) {
  const fs::path csv = dir / "lastpass.csv";
  std::ofstream(csv, std::ios::binary) << lastpass_csv(item_count);
  fmt::print("items {} csv_bytes {}\n", item_count, fs::file_size(csv));
  const std::string count = std::to_string(item_count);

  const Run import = run_process({self, "--child", "import", csv.string(), (dir / "imported").string(), count});
  if (!import.ok) return failed("import", import);
  fmt::print("import_process_ms {:.1f} peak_mib {:.1f}\n", import.ms, import.peak_mib);

  const Run creates = run_process({self, "--child", "creates", csv.string(), (dir / "created").string(), count});
  if (!creates.ok) return failed("single creates", creates);
  fmt::print("single_creates_process_ms {:.1f} peak_mib {:.1f}\n", creates.ms, creates.peak_mib);

  const Run python = run_process(
      {"python3", "-c", "import csv, sys\nrows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))",
       csv.string()});
  if (!python.ok) {
    fmt::print("python3 not available: no csv yardstick\n");
    return 0;
  }
  fmt::print("python_csv_reader_process_ms {:.1f} peak_mib {:.1f}\n", python.ms, python.peak_mib);
  fmt::print("single_creates / import = {:.1f}x; import / python csv = {:.1f}x\n",
             creates.ms / std::max(import.ms, 0.1), import.ms / std::max(python.ms, 0.1));
  fmt::print("import_process_ms {:.1f} goal_3000_ms {}\n", import.ms, import.ms <= 3000 ? "met" : "missed");
  return 0;
}

}  // namespace

// An item count as the only argument makes a smaller run; the default is
// the 10,000 logins. ORBALEN_BENCH_DIR chooses the disk (the temporary
// folder otherwise): the flushes are what the batches save.
int main(int argc, char** argv) {
  if (argc == 6 && std::string_view(argv[1]) == "--child")
    return run_child(argv[2], argv[3], argv[4], std::atoi(argv[5]));
  const int item_count = argc > 1 ? std::atoi(argv[1]) : default_item_count;
  if (item_count <= 0) return 2;
  const char* chosen = std::getenv("ORBALEN_BENCH_DIR");
  const fs::path base = chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::temp_directory_path();
  const fs::path dir = base / fmt::format("orbalen-bench-csv-import-{}", ::getpid());
  fs::create_directories(dir);
  const int rc = run(argv[0], dir, item_count);
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (rc != 0) fmt::print(stderr, "bench_csv_import_batches failed\n");
  return rc;
}
