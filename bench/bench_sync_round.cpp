// Sync rounds over a local-folder store for vaults of 1,000, 10,000 and
// 20,000 items: a first round into an empty store, then a round with no
// change (which must read no item file and make the same number of store
// requests at every size), beside `find items -type f | xargs b3sum` over the
// same folder, what re-reading and hashing every item file costs.
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "bench/sync_bench_fixture.hpp"
#include "sync_core/engine/hash_cache.hpp"
#include "sync_core/engine/round.hpp"
#include "sync_core/local_folder_store.hpp"
#include "vault_core/store/paths.hpp"

namespace {

namespace fs = std::filesystem;

// Counts every request the round makes of the store.
class CountingStore final : public sync_core::RemoteStore {
 public:
  explicit CountingStore(const sync_core::RemoteStore& inner) : inner_(inner) {}
  mutable std::atomic<std::uint64_t> requests{0};

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override {
    ++requests;
    return inner_.list();
  }
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override {
    ++requests;
    return inner_.get(path);
  }
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override {
    ++requests;
    return inner_.put(path, bytes);
  }
  sync_core::SyncResult<void> put_staged(std::string_view path, std::span<const std::uint8_t> bytes) const override {
    ++requests;
    return inner_.put_staged(path, bytes);
  }
  // One sync of the store's disk, not a request.
  sync_core::SyncResult<void> flush_staged() const override { return inner_.flush_staged(); }
  sync_core::SyncResult<void> delete_file(std::string_view path) const override {
    ++requests;
    return inner_.delete_file(path);
  }
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override {
    ++requests;
    return inner_.head(path);
  }
  std::uint32_t max_concurrency() const override { return inner_.max_concurrency(); }
  bool is_materialized(std::string_view path) const override { return inner_.is_materialized(path); }
  std::optional<std::string> published_vault_id() const override { return std::nullopt; }

 private:
  const sync_core::RemoteStore& inner_;
};

struct Measured {
  double ms = 0;
  std::uint64_t files_read = 0;
  std::uint64_t requests = 0;
};

Measured measure_round(sync_core::engine::SyncContext& context, sync_core::engine::FileHashCache& cache,
                       const CountingStore& store) {
  const auto reads = cache.files_read();
  const auto requests = store.requests.load();
  const auto start = std::chrono::steady_clock::now();
  auto report = sync_core::engine::run_sync(context, sync_core::engine::default_conflict_decision);
  const auto end = std::chrono::steady_clock::now();
  if (!report) fmt::print(stderr, "round failed: {}\n", report.error().display());
  return {std::chrono::duration<double, std::milli>(end - start).count(), cache.files_read() - reads,
          store.requests.load() - requests};
}

double b3sum_ms(const fs::path& folder) {
  const std::string command = "cd '" + folder.string() + "' && find items -type f | xargs b3sum > /dev/null";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Sizes may be given on the command line (for profiling a smaller run).
int main(int argc, char** argv) {
  std::vector<std::size_t> counts = {1000, 10000, 20000};
  if (argc > 1) counts.clear();
  for (int i = 1; i < argc; ++i) counts.push_back(std::strtoul(argv[i], nullptr, 10));
  const fs::path root = fs::temp_directory_path() / ("orbalen-bench-sync-" + base::generate_uuid_v4()->to_string());
  const bench::PlainSealer sealer;
  fmt::print("{:>7} {:>12} {:>8} {:>9} {:>12} {:>8} {:>9} {:>12}\n", "items", "first ms", "read", "requests",
             "no-change ms", "read", "requests", "b3sum ms");
  for (const std::size_t count : counts) {
    const fs::path folder = root / fmt::format("vault-{}", count);
    bench::fill_item_files(folder, count, 700);  // the size a typical login record seals to
    fs::create_directories(root / fmt::format("store-{}", count));
    const sync_core::LocalFolderStore folder_store(root / fmt::format("store-{}", count));
    const CountingStore store(folder_store);
    sync_core::engine::FileHashCache cache;
    sync_core::engine::SyncContext context{.vault_folder = folder,
                                           .store = store,
                                           .sealer = sealer,
                                           .device_id = *base::generate_uuid_v4(),
                                           .vault_id = *base::generate_uuid_v4(),
                                           .hash_cache = &cache};
    const Measured first = measure_round(context, cache, store);
    const Measured again = measure_round(context, cache, store);
    fmt::print("{:>7} {:>12.1f} {:>8} {:>9} {:>12.1f} {:>8} {:>9} {:>12.1f}\n", count, first.ms, first.files_read,
               first.requests, again.ms, again.files_read, again.requests, b3sum_ms(folder));
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
