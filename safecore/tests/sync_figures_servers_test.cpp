// Figures of sync over nginx dav (a measurement, run on demand under the
// label "long"): the requests, bytes down and up and the peak memory of a
// join and of a one-edit round at 5,000 and 50,000 items, counted by a
// proxy in front of the server, beside `rclone sync` of the same folder
// through the same proxy. Printed one figure a line; only sanity is checked.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "safecore/api/sync/bootstrap.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/net/support/fault_proxy.hpp"
#include "safecore/tests/sync_device_support.hpp"
#include "safecore/tests/sync_join_support.hpp"

// Gives both the program's own sync and a spawned rclone the origin of one proxy, so the same
// counters measure them. A measurement keeps one order: zero the counters, run a single operation,
// then let `counted` add up the exchanges. Memory comes from elsewhere: from this process's status
// file for the join and the one-edit round, from the child's status file for rclone. The steps
// build on each other, since the first upload fills the store that the join and rclone read, and
// the second rclone run starts from the copy the first one left.
extern char** environ;

namespace sync_figures_servers_test {

namespace fs = std::filesystem;
namespace sync = safecore::api::sync;
using sync_device_support::Device;

int port_of(const std::string& origin) { return std::stoi(origin.substr(origin.rfind(':') + 1)); }

// `field` includes its colon, so the extra character skipped is the tab after it; std::stoull
// passes over the padding and stops before " kB". "VmRSS:", a tab and " 1234 kB" give 1234. A
// field that is not found gives 0.
std::uint64_t status_kib(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::stoull(line.substr(field.size() + 1));
  return 0;
}

// The process's peak resident size starts again from what it holds now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// `counted` leaves peak_kib at 0 and the caller fills it in, so the "first upload" line prints a
// peak of 0.0 MB.
struct Figures {
  std::uint64_t requests = 0, down = 0, up = 0, peak_kib = 0;
};

// An exchange can be listed later than its request is counted, so this waits until the list has
// caught up; summing at once could miss the last bytes. After 30 seconds it sums what is there
// rather than hang.
Figures counted(fault_proxy::FaultProxy& proxy) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (proxy.exchanges().size() < proxy.requests() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Figures figures;
  for (const auto& exchange : proxy.exchanges()) {
    ++figures.requests;
    figures.down += exchange.bytes;
    figures.up += exchange.bytes_up;
  }
  return figures;
}

// Traffic is in units of 1,000,000 bytes, memory in units of 1,024 KiB: 2,500,000 bytes print as
// 2.50 MB, 2,048 KiB as 2.0 MB.
void print(std::string_view what, std::size_t items, const Figures& f) {
  std::cout << fmt::format("{} at {} items: {} requests, {:.2f} MB down, {:.2f} MB up, peak {:.1f} MB\n", what, items,
                           f.requests, f.down / 1e6, f.up / 1e6, f.peak_kib / 1024.0)
            << std::flush;
}

// Runs `rclone sync` of the vault's folder into `into`, its peak resident size kept.
std::uint64_t rclone_sync(const std::string& origin, const std::string& vault, const fs::path& into,
                          const fs::path& config) {
  // Lies beside `into`, so the caller must have created the parent folder; otherwise the shell
  // cannot open the file and the function returns 0.
  const std::string obscured_file = (into.parent_path() / "obscured").string();
  std::vector<std::string> args = {"rclone",
                                   "sync",
                                   ":webdav:vaults/" + vault,
                                   into.string(),
                                   "--config",
                                   config.string(),
                                   "--webdav-url",
                                   origin,
                                   "--webdav-user",
                                   std::string(dav_servers::user),
                                   "--webdav-pass",
                                   "",
                                   "-q"};
  // The obscured password, as rclone itself makes it.
  {
    const std::string command = fmt::format("rclone obscure '{}' > '{}'", dav_servers::password, obscured_file);
    if (std::system(command.c_str()) != 0) return 0;
    std::ifstream in(obscured_file);
    // Index 11 is the empty string after "--webdav-pass"; an argument added before it moves the
    // index. std::getline also drops the newline that ends the output.
    std::getline(in, args[11]);
  }
  // These pointers lead into the strings of `args`, which must stay unchanged until the spawn; the
  // null pointer ends the list.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "rclone", nullptr, nullptr, argv.data(), environ) != 0) return 0;
  // Its own peak, read while it runs: the spawned child's usage would count
  // this process's memory from before the exec.
  std::uint64_t peak = 0;
  int status = 0;
  // VmHWM only rises while the program runs, so the last sample stands for the whole run, short of
  // growth in the final few milliseconds. The status is read before waitpid: until the child is
  // reaped its pid cannot pass to another process.
  for (;;) {
    std::ifstream in(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(in, line);)
      if (line.starts_with("VmHWM:")) peak = std::max<std::uint64_t>(peak, std::stoull(line.substr(6)));
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A failed run also gives 0, which the caller takes as failure, so a partial copy's peak is not
  // reported.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return peak;
}

class SyncFiguresLong : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SyncFiguresLong, JoinAndOneEditRoundOverNginxBesideRclone) {
  base::testing::TempDir remote{"orbalen-figures"};
  dav_servers::DavServer dav(dav_servers::DavKind::nginx, remote.path());
  if (const auto missing = dav.missing_program(); !missing.empty()) GTEST_SKIP() << missing << " is missing";
  ASSERT_TRUE(dav.running()) << dav.log();
  fault_proxy::FaultProxy proxy(port_of(dav.origin()));
  const std::string url = proxy.origin() + "/vaults";
  const std::size_t items = GetParam();

  safecore::test::TestAccount account = safecore::test::shared_account();
  Device other{account};
  std::vector<std::string> ids;
  for (std::size_t n = 0; n < items; ++n) ids.push_back(other.create(fmt::format("Item {}", n)));
  auto configured = sync::configure_webdav(
      other.state(),
      {url, std::string(dav_servers::user), base::SecretString(std::string(dav_servers::password)), std::nullopt}, {});
  ASSERT_TRUE(configured) << configured.error().describe();
  // Zeroed after configuring, so the requests of the setup stay out of the upload's figures.
  proxy.count_from_zero();
  auto first = sync::sync_now_with_decisions(other.state(), std::nullopt, {});
  ASSERT_TRUE(first) << first.error().describe();
  print("first upload", items, counted(proxy));

  sync_join_support::FreshComputer fresh;
  sync::WireJoinArguments wire;
  wire.provider = "webdav";
  wire.webdav_url = url;
  wire.webdav_username = std::string(dav_servers::user);
  sync::SyncSecrets secrets;
  secrets.webdav_password = base::SecretString(std::string(dav_servers::password));
  auto request = sync::join_request_from_wire(std::move(wire), std::move(secrets),
                                              base::SecretString(safecore::test::test_password), {}, {});
  ASSERT_TRUE(request);
  proxy.count_from_zero();
  // This process already holds the other computer's state, so only growth is reported. The
  // baseline is read, then the peak is reset, then the join runs: 300,000 KiB before and a peak of
  // 340,000 give 40,000, printed as 39.1 MB. Without the reset, the peak of the first upload could
  // show up here.
  const std::uint64_t before_join = status_kib("VmRSS:");
  reset_peak();
  auto joined = fresh.join(std::move(*request));
  ASSERT_TRUE(joined) << joined.error().describe();
  Figures join = counted(proxy);
  join.peak_kib = status_kib("VmHWM:") - before_join;
  print("join", items, join);

  // A round whose manifest the store has held for a while, as after a
  // pause: its ETag is then older than the server's clock tick.
  const fs::path manifest = dav.root() / "vaults" / other.vault_uuid().to_string() / "sync.manifest.enc";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Looks at the manifest on the server's own disk, which sends nothing through the proxy. It
  // waits until the file is three seconds old, but goes on after 30 seconds in any case.
  while (fs::file_time_type::clock::now() - fs::last_write_time(manifest) < std::chrono::seconds(3) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  other.edit(ids[items / 2], [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Edited"); });
  proxy.count_from_zero();
  const std::uint64_t before_round = status_kib("VmRSS:");
  reset_peak();
  auto edited = sync::sync_now_with_decisions(other.state(), std::nullopt, {});
  ASSERT_TRUE(edited) << edited.error().describe();
  Figures round = counted(proxy);
  round.peak_kib = status_kib("VmHWM:") - before_round;
  print("one-edit round", items, round);
  EXPECT_EQ(edited->uploaded, 1u);

  const std::string vault = other.vault_uuid().to_string();
  // Only the parent is created here; rclone makes the "vault" folder itself, and the parent also
  // takes the obscured password.
  const fs::path copy = remote.path() / "rclone-copy" / "vault";
  fs::create_directories(copy.parent_path());
  // A path of its own keeps rclone away from the configuration of whoever runs the test; the
  // remote is described wholly by arguments.
  const fs::path config = remote.path() / "rclone-copy" / "rclone.conf";
  proxy.count_from_zero();
  Figures rclone_first = {};
  // The peak is the return value, while the traffic can be summed only once rclone has ended, so
  // the figures are put together in two steps.
  rclone_first.peak_kib = rclone_sync(proxy.origin(), vault, copy, config);
  ASSERT_GT(rclone_first.peak_kib, 0u) << "rclone sync failed";
  const Figures rclone_first_counts = counted(proxy);
  rclone_first.requests = rclone_first_counts.requests;
  rclone_first.down = rclone_first_counts.down;
  rclone_first.up = rclone_first_counts.up;
  print("rclone sync, first", items, rclone_first);

  // Changes another item than the earlier edit (at 5,000 items, index 1,666 instead of 2,500). The
  // round that uploads it also passes through the proxy, so the counters are zeroed after it and
  // hold rclone's requests alone.
  other.edit(ids[items / 3], [](vault_core::ItemPayload& p) { p.title = vault_core::Text("Edited again"); });
  auto again = sync::sync_now_with_decisions(other.state(), std::nullopt, {});
  ASSERT_TRUE(again) << again.error().describe();
  proxy.count_from_zero();
  Figures rclone_edit = {};
  rclone_edit.peak_kib = rclone_sync(proxy.origin(), vault, copy, config);
  ASSERT_GT(rclone_edit.peak_kib, 0u) << "rclone sync failed";
  const Figures rclone_edit_counts = counted(proxy);
  rclone_edit.requests = rclone_edit_counts.requests;
  rclone_edit.down = rclone_edit_counts.down;
  rclone_edit.up = rclone_edit_counts.up;
  print("rclone sync after one edit", items, rclone_edit);
}

// The item count becomes the end of the test's name, as 5000 or 50000, so one size can be run by
// filter.
INSTANTIATE_TEST_SUITE_P(Real, SyncFiguresLong, ::testing::Values(std::size_t{5'000}, std::size_t{50'000}),
                         [](const auto& param_info) { return std::to_string(param_info.param); });

}  // namespace sync_figures_servers_test
