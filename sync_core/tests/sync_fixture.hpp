// Devices that hold a vault folder and sync it through one store, and a
// store wrapper that fails or changes the store at a chosen call.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/tests/file_text.hpp"
#include "base/time.hpp"
#include "base/uuid.hpp"
#include "sync_core/engine/hash_cache.hpp"
#include "sync_core/engine/round.hpp"
#include "sync_core/local_folder_store.hpp"
#include "vault_core/purge_log/purge_log.hpp"
#include "vault_core/store/paths.hpp"

namespace sync_fixture {

namespace fs = std::filesystem;

inline base::Uuid uuid(std::string_view text) { return *base::parse_uuid(text); }

inline const base::Uuid vault_id = uuid("6f1c2b7e-0d3a-4c5e-9f10-2a3b4c5d6e7f");

// Item id number n, in a fixed order of bytes.
inline base::Uuid item_id(int n) {
  base::Uuid id = uuid("01890a5d-ac96-774b-bcce-b30209000000");
  id.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  id.bytes[15] = static_cast<std::uint8_t>(n);
  return id;
}

inline std::string read_text(const fs::path& path) { return base::testing::file_text(path); }

inline void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Seals by prefixing a marker, so a test sees that the store holds sealed bytes.
class MarkingSealer final : public sync_core::SyncSealer {
 public:
  sync_core::SyncResult<std::vector<std::uint8_t>> seal(std::span<const std::uint8_t> plain) const override {
    std::vector<std::uint8_t> out(marker.begin(), marker.end());
    out.insert(out.end(), plain.begin(), plain.end());
    return out;
  }
  sync_core::SyncResult<base::SecretBytes> open(std::span<const std::uint8_t> sealed) const override {
    if (sealed.size() < marker.size() || !std::equal(marker.begin(), marker.end(), sealed.begin()))
      return std::unexpected(sync_core::SyncError::Unavailable{
          .text = "not sealed here", .lasting = false, .unreachable = false, .manifest_unopened = true});
    base::SecretBytes plain;
    plain.assign(sealed.begin() + static_cast<std::ptrdiff_t>(marker.size()), sealed.end());
    return plain;
  }
  static constexpr std::string_view marker = "sealed:";
};

enum class Op { list, get, put, remove, head };

// Forwards to a store; a hook sees every call first and may fail it (or act
// on the inner store, as another device would).
class HookedStore final : public sync_core::RemoteStore {
 public:
  using Hook = std::function<std::optional<sync_core::SyncError>(Op, std::string_view path)>;
  explicit HookedStore(const sync_core::RemoteStore& inner) : inner_(inner) {}

  void set_hook(Hook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  std::uint32_t concurrency = 16;
  // False: put_if writes whatever the file holds and says it could not check.
  bool checks_conditions = true;
  mutable std::atomic<int> calls{0};
  mutable std::atomic<int> puts{0};

  sync_core::SyncResult<std::vector<sync_core::RemoteFileEntry>> list() const override {
    if (auto failed = before(Op::list, "")) return std::unexpected(std::move(*failed));
    return inner_.list();
  }
  sync_core::SyncResult<std::vector<std::uint8_t>> get(std::string_view path) const override {
    if (auto failed = before(Op::get, path)) return std::unexpected(std::move(*failed));
    return inner_.get(path);
  }
  sync_core::SyncResult<void> put(std::string_view path, std::span<const std::uint8_t> bytes) const override {
    if (auto failed = before(Op::put, path)) return std::unexpected(std::move(*failed));
    ++puts;
    return inner_.put(path, bytes);
  }
  // As a decorator must: the conditional operations reach the inner store,
  // unless the test plays a server that ignores conditions.
  sync_core::SyncResult<sync_core::VersionedBytes> get_versioned(std::string_view path) const override {
    if (auto failed = before(Op::get, path)) return std::unexpected(std::move(*failed));
    return inner_.get_versioned(path);
  }
  sync_core::SyncResult<sync_core::ConditionalPut> put_if(std::string_view path, std::span<const std::uint8_t> bytes,
                                                          const std::optional<std::string>& expected) const override {
    if (auto failed = before(Op::put, path)) return std::unexpected(std::move(*failed));
    ++puts;
    if (!checks_conditions) {
      if (auto written = inner_.put(path, bytes); !written) return std::unexpected(std::move(written.error()));
      return sync_core::ConditionalPut::unchecked;
    }
    return inner_.put_if(path, bytes, expected);
  }
  sync_core::SyncResult<std::optional<std::string>> acquire_lock(std::string_view path) const override {
    return inner_.acquire_lock(path);
  }
  sync_core::SyncResult<void> release_lock(std::string_view path, const std::string& token) const override {
    return inner_.release_lock(path, token);
  }
  sync_core::SyncResult<void> delete_file(std::string_view path) const override {
    if (auto failed = before(Op::remove, path)) return std::unexpected(std::move(*failed));
    return inner_.delete_file(path);
  }
  sync_core::SyncResult<sync_core::RemoteFileMeta> head(std::string_view path) const override {
    if (auto failed = before(Op::head, path)) return std::unexpected(std::move(*failed));
    return inner_.head(path);
  }
  std::uint32_t max_concurrency() const override { return concurrency; }
  bool is_materialized(std::string_view path) const override { return inner_.is_materialized(path); }
  std::optional<std::string> published_vault_id() const override { return std::nullopt; }

 private:
  std::optional<sync_core::SyncError> before(Op op, std::string_view path) const {
    ++calls;
    Hook hook;
    {
      std::lock_guard lock(mutex_);
      hook = hook_;
    }
    return hook ? hook(op, path) : std::nullopt;
  }

  const sync_core::RemoteStore& inner_;
  mutable std::mutex mutex_;
  Hook hook_;
};

// One device: its vault folder and id, syncing with the test's clock.
struct Device {
  fs::path folder;
  base::Uuid id{};
  const base::Clock& clock;
  sync_core::engine::FileHashCache* cache = nullptr;

  sync_core::SyncResult<sync_core::engine::SyncReport> sync(
      const sync_core::RemoteStore& store,
      const sync_core::engine::ConflictDecider& decider = sync_core::engine::default_conflict_decision) const {
    static const MarkingSealer sealer;
    sync_core::engine::SyncContext context{.vault_folder = folder,
                                           .store = store,
                                           .sealer = sealer,
                                           .device_id = id,
                                           .vault_id = vault_id,
                                           .clock = clock,
                                           .hash_cache = cache};
    return sync_core::engine::run_sync(context, decider);
  }

  fs::path live(const base::Uuid& item) const { return vault_core::item_path(folder, item); }
  fs::path trashed(const base::Uuid& item) const { return vault_core::trash_item_path(folder, item); }
  void write(const base::Uuid& item, std::string_view text) const { write_text(live(item), text); }
  void trash(const base::Uuid& item) const {
    fs::create_directories(trashed(item).parent_path());
    fs::rename(live(item), trashed(item));
  }
  void restore(const base::Uuid& item) const {
    fs::create_directories(live(item).parent_path());
    fs::rename(trashed(item), live(item));
  }
  // As the vault store purges: files gone, the purge logged.
  void purge(const base::Uuid& item) const {
    fs::remove(live(item));
    fs::remove(trashed(item));
    (void)vault_core::purge_log::record_purge(folder, item, clock.unix_ms());
  }
  std::string text(const base::Uuid& item) const { return read_text(live(item)); }
  bool has_live(const base::Uuid& item) const { return fs::exists(live(item)); }
  bool has_trashed(const base::Uuid& item) const { return fs::exists(trashed(item)); }
};

// A temporary folder with a store and devices; the clock reads the real time
// at the start (file times are real) and moves only when a test moves it.
class World {
 public:
  World() : root_(fs::temp_directory_path() / ("orbalen-sync-" + base::generate_uuid_v4()->to_string())) {
    fs::create_directories(root_ / "store");
  }
  ~World() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Device device(int n) {
    base::Uuid id = uuid("00000000-0000-4000-8000-000000000000");
    id.bytes[15] = static_cast<std::uint8_t>(n);
    return Device{root_ / ("device-" + std::to_string(n)), id, clock, nullptr};
  }
  const sync_core::LocalFolderStore& store() const { return store_; }
  const fs::path& store_root() const { return store_.root(); }

  base::testing::TestClock clock{std::chrono::system_clock::now()};

 private:
  fs::path root_;
  sync_core::LocalFolderStore store_{root_ / "store"};
};

}  // namespace sync_fixture
