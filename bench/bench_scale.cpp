// How the core's reads and writes grow with the vault: list, plain search,
// deep search, items for a URL, a create, and the resident size, at 1,000
// and 10,000 items (and 100,000 with --with-100000: its vault takes about
// 1.7 GB of disk and minutes to write). Each size runs in a child process
// of its own, so that its resident size is its own; each timing is the
// median of repeated calls on a warm session (the index warmed as an unlock
// warms it). Prints each figure, then the growth exponent of each operation
// (the slope of log time over log items between neighbouring sizes, and
// the least-squares fit over all of them): 1 is linear, 0 constant.
#include <fmt/core.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/session_vault.hpp"
#include "safecore/items/listing.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/items/writes.hpp"
#include "safecore/session/state.hpp"

namespace {

using Clock = std::chrono::steady_clock;

const std::vector<std::string> operations = {"list",       "plain search", "deep search",
                                             "URL lookup", "create",       "resident MiB"};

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
  const double create = median_ms(
      [&] { check(items_api::create_item(state, new_login(written++), std::string_view("default")).has_value()); });
  if (!ok) return 1;
  fmt::print(out, "list {}\nplain search {}\ndeep search {}\nURL lookup {}\ncreate {}\nresident MiB {}\n", list, plain,
             deep, url, create, resident_mib());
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

int main(int argc, char** argv) {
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
