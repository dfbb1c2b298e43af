// A sync round with nothing changed on either side, for a 5,000-item vault
// on `rclone serve webdav` over loopback: the first round of a process (a
// new store and the file hashes loaded from disk, as the core starts) and a
// warm one, beside the same round made to read the whole manifest (what a
// round cost before it could ask whether the manifest changed), and beside
// `rclone sync` of the same vault folder with nothing changed, in the same
// run. Goal: the no-change round within 100 ms plus its requests' own time.
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/uuid.hpp"
#include "bench/rclone_server.hpp"
#include "bench/sync_bench_fixture.hpp"
#include "safecore/api/sync/forwarding_store.hpp"
#include "safecore/webdav/webdav_store.hpp"
#include "sync_core/engine/hash_cache.hpp"
#include "sync_core/engine/remote_seen.hpp"
#include "sync_core/engine/round.hpp"

namespace {

namespace fs = std::filesystem;
using sync_core::SyncResult;

// Counts the store calls of a round and the bytes they brought back.
class CountingStore final : public safecore::api::sync::ForwardingStore {
 public:
  using ForwardingStore::ForwardingStore;
  SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override {
    ++calls;
    return inner().list();
  }
  SyncResult<std::vector<sync_core::RemoteFileEntry>> list_under(std::string_view prefix) const override {
    ++calls;
    return inner().list_under(prefix);
  }
  SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override {
    ++calls;
    auto got = inner().get(path);
    if (got) bytes += got->size();
    return got;
  }
  SyncResult<sync_core::VersionedBytes> get_versioned(std::string_view path) const override {
    ++calls;
    auto got = inner().get_versioned(path);
    if (got) bytes += got->bytes.size();
    return got;
  }
  SyncResult<std::optional<sync_core::VersionedBytes>> get_if_changed(std::string_view path,
                                                                      const std::string& known) const override {
    ++calls;
    auto got = inner().get_if_changed(path, known);
    if (got && *got) bytes += (*got)->bytes.size();
    return got;
  }
  SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override {
    ++calls;
    return inner().head(path);
  }
  SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> data) const override {
    ++calls;
    return inner().put(path, data);
  }
  SyncResult<sync_core::ConditionalPut> put_if(std::string_view path, std::span<const std::uint8_t> data,
                                               const std::optional<std::string>& expected) const override {
    ++calls;
    return inner().put_if(path, data, expected);
  }
  SyncResult<void> delete_file(std::string_view path) const override {
    ++calls;
    return inner().delete_file(path);
  }
  mutable std::atomic<std::uint64_t> calls{0}, bytes{0};
};

struct RoundFigures {
  double ms = -1;
  std::uint64_t calls = 0;
  std::uint64_t bytes = 0;
};

struct Vault {
  fs::path folder;
  std::string url;
  base::Uuid device = *base::generate_uuid_v4();
  base::Uuid vault = *base::generate_uuid_v4();
};

// One round with its own store; `hashes` as the core keeps them.
RoundFigures round_of(const Vault& v, sync_core::engine::FileHashCache* hashes) {
  auto store = safecore::webdav::WebDavStore::create(
      safecore::webdav::WebDavSettings{v.url,
                                       std::string(bench::rclone_user),
                                       base::SecretString(std::string(bench::rclone_password)),
                                       {},
                                       std::nullopt});
  if (!store) return {};
  const CountingStore counted(**store);
  const bench::PlainSealer sealer;
  sync_core::engine::SyncContext context{.vault_folder = v.folder,
                                         .store = counted,
                                         .sealer = sealer,
                                         .device_id = v.device,
                                         .vault_id = v.vault,
                                         .hash_cache = hashes};
  const auto start = std::chrono::steady_clock::now();
  const auto report = sync_core::engine::run_sync(context, sync_core::engine::default_conflict_decision);
  const double ms = bench::ms_since(start);
  if (!report) {
    fmt::print(stderr, "round failed: {}\n", report.error().display());
    return {};
  }
  if (hashes != nullptr) (void)hashes->save(v.folder / sync_core::engine::hash_cache_file_name);
  return {ms, counted.calls.load(), counted.bytes.load()};
}

// As the core starts: the hashes kept on disk, a new store.
RoundFigures first_round_of_process(const Vault& v) {
  auto hashes = sync_core::engine::FileHashCache::load(v.folder / sync_core::engine::hash_cache_file_name);
  return round_of(v, &hashes);
}

void print(std::string_view what, const RoundFigures& round, double yardstick) {
  fmt::print("{:<34} {:>9.1f} {:>9} {:>11} {:>16.1f} {:>7.2f}\n", what, round.ms, round.calls, round.bytes, yardstick,
             yardstick > 0 ? round.ms / yardstick : 0.0);
}

}  // namespace

// The item count may be given on the command line.
int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
  const fs::path root = fs::temp_directory_path() / ("orbalen-bench-quiet-" + base::generate_uuid_v4()->to_string());
  Vault v;
  v.folder = root / "vault";
  bench::fill_item_files(v.folder, count, 1024);
  int failed = 0;
  {
    const bench::RcloneServer server(root);
    if (!server.running()) {
      fmt::print(stderr, "rclone serve webdav did not start\n");
      failed = 1;
    } else {
      v.url = server.origin() + "/round/";
      sync_core::engine::FileHashCache warm_hashes;
      failed |= round_of(v, &warm_hashes).ms < 0;  // uploads everything
      // A WebDAV manifest token is trusted once it is two of the server's seconds old.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!failed && !fs::exists(v.folder / sync_core::engine::remote_seen_file_name) &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        failed |= round_of(v, &warm_hashes).ms < 0;
      }
      const RoundFigures first = first_round_of_process(v);
      const RoundFigures warm = round_of(v, &warm_hashes);
      fs::remove(v.folder / sync_core::engine::remote_seen_file_name);
      const RoundFigures whole = round_of(v, &warm_hashes);
      const double rclone = bench::rclone_sync_unchanged_ms(root, v.folder, server.origin());
      fmt::print("{} items; yardstick: rclone sync of the vault folder with nothing changed\n", count);
      fmt::print("{:<34} {:>9} {:>9} {:>11} {:>16} {:>7}\n", "no-change round", "ms", "requests", "bytes in",
                 "rclone sync ms", "ratio");
      print("first round of a process", first, rclone);
      print("warm round", warm, rclone);
      print("warm round, manifest read whole", whole, rclone);
      failed |= first.ms < 0 || warm.ms < 0 || rclone < 0;
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return failed;
}
