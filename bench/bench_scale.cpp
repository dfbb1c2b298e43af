// How the core's reads and writes grow with the vault: list, plain search,
// deep search, items for a URL, a create, an update and the resident size,
// with the same file steps as each write takes done alone on the same disk
// beside them (atomic, flushed 4 KiB files and one flushed append: a create
// writes the item file and its signature, an update also the history copy
// and its signature, and each one record of the manifest's change log), at 1,000
// and 10,000 items (and 100,000 with --with-100000: its vault takes about
// 1.7 GB of disk and minutes to write). Each size runs in a child process
// of its own, so that its resident size is its own; each timing is the
// median of repeated calls on a warm session (the index warmed as an unlock
// warms it). Prints each figure, then the growth exponent of each operation
// (the slope of log time over log items between neighbouring sizes, and
// the least-squares fit over all of them): 1 is linear, 0 constant.
// The medians never meet the change log's fold (one change in 1,024 writes
// the whole manifest instead of appending a record), so it is timed apart:
// the change that folds, and its share of each of the 1,024 changes.
#include <fmt/core.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/session_vault.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/setters.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> operations = {"list",     "plain search",        "deep search", "URL lookup",
                                             "create",   "create's file steps", "update",      "update's file steps",
                                             "log fold", "resident MiB"};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The median of calls repeated for about half a second (at least 5, at most 200).
template <class Call>
double median_ms(Call&& call) {
  std::vector<double> samples;
  const auto begun = Clock::now();
  while (samples.size() < 5 || (samples.size() < 200 && ms_since(begun) < 500)) {
    const auto start = Clock::now();
    call();
    samples.push_back(ms_since(start));
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The file steps of a write without the vault's work: files of 4 KiB
// written beside the vault, flushed and renamed into place with the folder
// flushed, and one record of 600 bytes appended and flushed.
class FileStepsAlone {
 public:
  explicit FileStepsAlone(const std::filesystem::path& folder) : folder_(folder / "yardstick") {
    std::filesystem::create_directories(folder_);
    log_ = ::open((folder_ / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  ~FileStepsAlone() {
    if (log_ >= 0) ::close(log_);
  }
  bool run(int files) {
    const std::string page(4096, 'x');
    for (int i = 0; i < files; ++i) {
      const std::string name = "file" + std::to_string(i);
      const auto temp = folder_ / ("." + name + ".tmp");
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) return false;
      const bool written =
          ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size()) && ::fsync(fd) == 0;
      ::close(fd);
      if (!written || ::rename(temp.c_str(), (folder_ / name).c_str()) != 0) return false;
      const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0) return false;
      const bool synced = ::fsync(dir) == 0;
      ::close(dir);
      if (!synced) return false;
    }
    const std::string record(600, 'r');
    return ::write(log_, record.data(), record.size()) == static_cast<ssize_t>(record.size()) && ::fdatasync(log_) == 0;
  }

 private:
  std::filesystem::path folder_;
  int log_ = -1;
};

// The medians of two calls made in turn, so that both meet the same disk
// (shared, its speed changing from one moment to the next).
template <class Ours, class Yardstick>
std::pair<double, double> paired_median_ms(Ours&& ours, Yardstick&& yardstick) {
  std::vector<double> a, b;
  const auto begun = Clock::now();
  while (a.size() < 5 || (a.size() < 200 && ms_since(begun) < 1000)) {
    auto start = Clock::now();
    ours();
    a.push_back(ms_since(start));
    start = Clock::now();
    yardstick();
    b.push_back(ms_since(start));
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return {a[a.size() / 2], b[b.size() / 2]};
}

// The manifest file's inode: a whole write renames a new file into place.
ino_t manifest_inode(const std::filesystem::path& folder) {
  struct ::stat st {};
  return ::stat((folder / "manifest.enc").c_str(), &st) == 0 ? st.st_ino : 0;
}

// The time of the change that folds the log, found by making changes (a
// use of the item, one record each) until one writes the manifest whole;
// none when no change within the log's bound did.
std::optional<double> fold_ms(safecore::session::CoreState& state, const std::filesystem::path& folder,
                              const std::string& item_id) {
  const ino_t before = manifest_inode(folder);
  for (std::uint32_t i = 0; i <= vault_core::manager::VaultManager::max_log_records; ++i) {
    const auto start = Clock::now();
    if (!safecore::items::record_item_use(state, item_id, std::string_view("default"))) return std::nullopt;
    const double taken = ms_since(start);
    if (manifest_inode(folder) != before) return taken;
  }
  return std::nullopt;
}

double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

safecore::api::vault::ItemInput new_login(std::size_t i) {
  safecore::api::vault::ItemInput input;
  input.title = "Written " + std::to_string(i);
  input.body = safecore::api::vault::ItemBodyDto::SecureNote{base::SecretString("a note written by the benchmark")};
  return input;
}

// One size, in this (child) process: "operation value" lines on `out`.
int measure(std::size_t items, FILE* out) {
  bench::SessionVault vault("scale", items, [](std::size_t i) { return bench::sample_login(i, true); });
  auto& state = vault.state;
  state.index_warmer().set_enabled(true);
  state.index_warmer().start(state, {"default"});
  state.index_warmer().wait_until_done();
  namespace items_api = safecore::items;
  bool ok = true;
  auto check = [&](bool good) { ok = ok && good; };
  const double list = median_ms([&] {
    check(items_api::list_items(state, {false, true, true, std::nullopt, std::nullopt}).has_value());
  });
  const double plain = median_ms(
      [&] { check(items_api::search_items(state, "account 12", items_api::SearchDepth::manifest).has_value()); });
  const double deep = median_ms(
      [&] { check(items_api::search_items(state, "user4242@", items_api::SearchDepth::content).has_value()); });
  const double url =
      median_ms([&] { check(items_api::find_items_for_url(state, "https://www.site42.example/login").has_value()); });
  std::size_t written = 0;
  std::string last_id;
  FileStepsAlone steps(vault.folder());
  const auto [create, create_steps] = paired_median_ms(
      [&] {
        auto created = items_api::create_item(state, new_login(written++), std::string_view("default"));
        check(created.has_value());
        if (created) last_id = created->id;
      },
      [&] { check(steps.run(2)); });
  std::uint32_t version = 1;
  const auto [update, update_steps] = paired_median_ms(
      [&] {
        check(items_api::update_item(state, last_id, version++, new_login(written++), std::string_view("default"))
                  .has_value());
      },
      [&] { check(steps.run(4)); });
  const auto fold = fold_ms(state, vault.folder(), last_id);
  if (!ok || !fold) return 1;
  fmt::print(out, "list {}\nplain search {}\ndeep search {}\nURL lookup {}\n", list, plain, deep, url);
  fmt::print(out, "create {}\ncreate's file steps {}\nupdate {}\nupdate's file steps {}\n", create, create_steps,
             update, update_steps);
  fmt::print(out, "log fold {}\nresident MiB {}\n", *fold, resident_mib());
  return 0;
}

// Runs one size in a child; its figures by operation, none when it failed.
std::map<std::string, double> measure_in_child(std::size_t items) {
  std::FILE* results = std::tmpfile();
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int status = measure(items, results);
    std::fflush(results);
    ::_exit(status);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::map<std::string, double> figures;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return figures;
  std::rewind(results);
  char line[256];
  while (std::fgets(line, sizeof line, results)) {
    std::string text(line);
    const auto space = text.rfind(' ');
    figures[text.substr(0, space)] = std::strtod(text.c_str() + space + 1, nullptr);
  }
  std::fclose(results);
  return figures;
}

double slope(double n1, double v1, double n2, double v2) {
  return std::log(std::max(v2, 1e-6) / std::max(v1, 1e-6)) / std::log(n2 / n1);
}

double fitted_slope(const std::vector<double>& sizes, const std::vector<double>& values) {
  double mx = 0, my = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    mx += std::log(sizes[i]);
    my += std::log(std::max(values[i], 1e-6));
  }
  mx /= static_cast<double>(sizes.size());
  my /= static_cast<double>(sizes.size());
  double num = 0, den = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const double dx = std::log(sizes[i]) - mx;
    num += dx * (std::log(std::max(values[i], 1e-6)) - my);
    den += dx * dx;
  }
  return den > 0 ? num / den : 0;
}

}  // namespace

static int bench_main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {1'000, 10'000};
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--with-100000") sizes.push_back(100'000);
  if (sizes.size() == 2) fmt::print("100,000 items left out (--with-100000 adds them: ~1.7 GB of disk)\n");
  std::vector<std::map<std::string, double>> by_size;
  for (const std::size_t items : sizes) {
    const auto start = Clock::now();
    auto figures = measure_in_child(items);
    if (figures.size() != operations.size()) {
      fmt::print("the run at {} items failed\n", items);
      return 1;
    }
    for (const auto& name : operations)
      fmt::print("{} items: {} {:.3f}{}\n", items, name, figures[name], name == "resident MiB" ? "" : " ms");
    for (const std::string write : {"create", "update"})
      fmt::print("{} items: {} beyond its file steps {:.3f} ms (goal: at most 3 ms)\n", items, write,
                 figures[write] - figures[write + "'s file steps"]);
    fmt::print("{} items: log fold's share of each change {:.3f} ms (one change in {} folds)\n", items,
               figures["log fold"] / vault_core::manager::VaultManager::max_log_records,
               vault_core::manager::VaultManager::max_log_records);
    fmt::print("{} items: whole run (vault written and measured) {:.1f} s\n", items, ms_since(start) / 1000);
    by_size.push_back(std::move(figures));
  }
  std::vector<double> ns(sizes.begin(), sizes.end());
  for (const auto& name : operations) {
    std::vector<double> values;
    std::string steps;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      values.push_back(by_size[i][name]);
      if (i > 0)
        steps +=
            fmt::format(" {}→{}: {:.2f}", sizes[i - 1], sizes[i], slope(ns[i - 1], values[i - 1], ns[i], values[i]));
    }
    fmt::print("growth exponent of {}:{}; fitted {:.2f}\n", name, steps, fitted_slope(ns, values));
  }
  return 0;
}

// The core's threads end before exit() does, as in the desktop program.
int main(int argc, char** argv) {
  const int code = bench_main(argc, argv);
  safecore::lifecycle::shut_down_core();
  return code;
}
