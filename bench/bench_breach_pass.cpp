// The breach pass over 300 distinct range prefixes against a loopback HTTPS
// stand-in that answers each range after 100 ms with a padded body of about
// 40 KB, beside `curl --parallel --parallel-max 8` fetching the same 300
// addresses from the same server. With 8 requests at once the floor is
// 300 / 8 × 100 ms = 3,750 ms. One figure a line.
#include <unistd.h>

#include <fmt/core.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "watchtower_core/checks/breached.hpp"
#include "watchtower_core/checks/hibp_client.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace {

namespace fs = std::filesystem;
namespace breached = watchtower_core::checks::breached;
using Clock = std::chrono::steady_clock;

constexpr std::size_t prefix_count = 300;
constexpr std::chrono::milliseconds latency{100};
constexpr int padding_lines = 900;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Count-0 lines around the real one, as the padding service adds them.
std::string padded_range(const std::string& suffix, std::size_t n) {
  std::string body;
  for (int i = 0; i < padding_lines; ++i) {
    body += fmt::format("{:035X}:0\r\n", 0x1000000000ull + static_cast<unsigned>(i));
    if (i == padding_lines / 2 && n % 10 == 0) body += suffix + ":" + std::to_string(n + 1) + "\r\n";
  }
  return body;
}

struct Passwords {
  std::vector<watchtower_core::checks::ScanItem> items;
  std::map<std::string, std::string> ranges;  // prefix to body
};

// Passwords whose digests start with 300 different prefixes; one in ten is
// listed in its range.
Passwords distinct_prefix_passwords() {
  Passwords out;
  for (std::size_t i = 0; out.items.size() < prefix_count; ++i) {
    const std::string password = "bench-password-" + std::to_string(i);
    const std::string digest = breached::digest_hex(password);
    const std::string prefix = digest.substr(0, 5);
    if (out.ranges.contains(prefix)) continue;
    out.ranges.emplace(prefix, padded_range(digest.substr(5), out.items.size()));
    watchtower_core::checks::ScanItem item;
    item.kind = "login";
    item.title = "Account " + std::to_string(out.items.size());
    item.password = base::SecretString(password);
    item.item_id.bytes[14] = static_cast<std::uint8_t>(out.items.size() >> 8);
    item.item_id.bytes[15] = static_cast<std::uint8_t>(out.items.size());
    out.items.push_back(std::move(item));
  }
  return out;
}

double curl_parallel_ms(const test_support::HttpsStandIn& server, const Passwords& passwords, const fs::path& dir) {
  const fs::path config = dir / "curl.config";
  {
    std::ofstream out(config);
    for (const auto& [prefix, body] : passwords.ranges)
      out << "url = \"" << server.origin() << "/range/" << prefix << "\"\noutput = \"/dev/null\"\n";
  }
  const std::string command = fmt::format(
      "curl --silent --show-error --no-progress-meter --fail --parallel --parallel-max 8 --cacert '{}' -K '{}'",
      server.ca_file().string(), config.string());
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double ms = ms_since(start);
  return status == 0 ? ms : -1;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / fmt::format("orbalen-bench-breach-{}", ::getpid());
  fs::create_directories(dir);
  const Passwords passwords = distinct_prefix_passwords();
  test_support::HttpsStandIn server(dir, [&](const test_support::StandInRequest& request) {
    const auto found = passwords.ranges.find(request.path.substr(request.path.rfind('/') + 1));
    if (found == passwords.ranges.end()) return test_support::StandInReply{404, "", latency};
    return test_support::StandInReply{200, found->second, latency};
  });

  breached::RangeServiceSettings settings;
  settings.base_url = server.origin() + "/range/";
  settings.ca_file = server.ca_file();
  auto client = breached::HibpRangeClient::make(settings);
  if (!client) {
    std::fprintf(stderr, "no range client: %s\n", client.error().display().c_str());
    return 1;
  }
  const auto start = Clock::now();
  const auto outcome = breached::check_breached(
      breached::BreachConfig{.fetcher = *client, .max_threads = 8, .time_budget = std::chrono::seconds(120)},
      passwords.items);
  const double ours = ms_since(start);
  const int our_peak = server.peak_concurrency();

  fmt::print("prefixes {}\nlatency_ms {}\nfloor_ms {}\n", prefix_count, latency.count(),
             prefix_count * latency.count() / 8);
  fmt::print("breach_pass_ms {:.0f} (findings {}, incomplete {}, peak {} at once)\n", ours, outcome.findings.size(),
             outcome.incomplete, our_peak);
  const double curl = curl_parallel_ms(server, passwords, dir);
  if (curl >= 0)
    fmt::print("curl_parallel_8_ms {:.0f}\n", curl);
  else
    fmt::print("curl_parallel_8_ms failed\n");
  std::error_code ec;
  fs::remove_all(dir, ec);
  return outcome.incomplete ? 1 : 0;
}
