// A full upload of a 2,000-item vault (4 KiB item files) by one sync round
// to `rclone serve webdav` on loopback, beside `rclone copy --transfers 6`
// of the same item files to the same server: what a well-tuned WebDAV
// client takes for the same bytes. Goal: the round at most 1.2 times it.
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/uuid.hpp"
#include "bench/rclone_server.hpp"
#include "bench/sync_bench_fixture.hpp"
#include "safecore/webdav/webdav_store.hpp"
#include "sync_core/engine/round.hpp"
#include "vault_core/store/paths.hpp"

namespace {

namespace fs = std::filesystem;
using bench::ms_since;

double sync_round_ms(const fs::path& vault, const std::string& url) {
  auto store = safecore::webdav::WebDavStore::create(safecore::webdav::WebDavSettings{
      url, std::string(bench::rclone_user), base::SecretString(std::string(bench::rclone_password)), {}, std::nullopt});
  if (!store) return -1;
  const bench::PlainSealer sealer;
  sync_core::engine::SyncContext context{.vault_folder = vault,
                                         .store = **store,
                                         .sealer = sealer,
                                         .device_id = *base::generate_uuid_v4(),
                                         .vault_id = *base::generate_uuid_v4()};
  const auto start = std::chrono::steady_clock::now();
  const auto report = sync_core::engine::run_sync(context, sync_core::engine::default_conflict_decision);
  const double ms = ms_since(start);
  if (!report) {
    fmt::print(stderr, "round failed: {}\n", report.error().display());
    return -1;
  }
  return ms;
}

double rclone_copy_ms(const fs::path& folder, const fs::path& source, const std::string& url) {
  return bench::rclone_run_ms(folder, {"copy", "--transfers", "6"}, source, url, "rclone-copy");
}

}  // namespace

// The item count may be given on the command line.
int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
  const fs::path root = fs::temp_directory_path() / ("orbalen-bench-webdav-" + base::generate_uuid_v4()->to_string());
  const fs::path vault = root / "vault";
  bench::fill_item_files(vault, count, 4096);
  int failed = 0;
  {
    const bench::RcloneServer server(root);
    if (!server.running()) {
      fmt::print(stderr, "rclone serve webdav did not start\n");
      failed = 1;
    } else {
      const double round = sync_round_ms(vault, server.origin() + "/round/");
      const double copy = rclone_copy_ms(root, vault_core::items_dir(vault), server.origin());
      fmt::print("{:>7} {:>14} {:>18} {:>7}\n", "items", "sync round ms", "rclone copy -6 ms", "ratio");
      fmt::print("{:>7} {:>14.1f} {:>18.1f} {:>7.2f}\n", count, round, copy, copy > 0 ? round / copy : 0.0);
      failed = round < 0 || copy < 0;
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return failed;
}
