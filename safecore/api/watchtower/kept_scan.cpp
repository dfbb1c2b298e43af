/*
 * Turns a scan cache into one sealed blob and back, and puts that blob in memory and on disk
 * around a lock. Sealing flattens the cache into a byte record; opening reads the same fields in
 * the same order, so the writing and reading halves have to change together. Both functions that
 * store a blob borrow the vault's keys and root inside with_session and write the file after it
 * returns. The vault id, scan count and epoch are not in the record: the caller that opens a blob
 * fills them in.
 */
#include "safecore/api/watchtower/kept_scan.hpp"

#include <algorithm>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

#include "base/record_bytes.hpp"
#include "crypto_core/kept_seal.hpp"
#include "vault_core/manager/kept_files.hpp"

namespace safecore::api::watchtower {

namespace {

// The first byte of every sealed cache: another layout reads as nothing.
constexpr std::uint8_t scan_seal_layout = 4;

// The password's text is not written even if the entry still has one; its trace stands for it. A
// change of fields or order here needs the same change in read_scan_entry and a new
// scan_seal_layout, or older blobs would be misread.
void write_scan_entry(base::RecordWriter& write, const watchtower_core::checks::ScanItem& entry) {
  write.optional(entry.expires_at);
  write.optional(entry.expiry_window_ms);
  write.text(entry.kind);
  write.text(entry.title);
  write.number<std::uint32_t>(static_cast<std::uint32_t>(entry.urls.size()));
  for (const auto& url : entry.urls) write.text(url);
  write.flag(entry.password_trace.has_value());
  if (entry.password_trace) {
    write.raw(entry.password_trace->digest);
    write.number(entry.password_trace->code_points);
  }
  write.raw(entry.item_id.bytes);
  write.number(entry.password_changed_at);
  // The score travels with the entry, so an unchanged item is not rated again after the unlock.
  write.optional(entry.strength);
  write.flag(entry.has_totp);
  write.flag(entry.site_supports_2fa);
}

// Does not report a short read itself: the caller has to check read.ok() before it uses the entry.
watchtower_core::checks::ScanItem read_scan_entry(base::RecordReader& read) {
  watchtower_core::checks::ScanItem entry;
  entry.expires_at = read.optional<std::int64_t>();
  entry.expiry_window_ms = read.optional<std::int64_t>();
  entry.kind = std::string(read.text());
  entry.title = std::string(read.text());
  const std::uint32_t urls = read.count(4);
  entry.urls.reserve(urls);
  // The loop ends at the first failed read, whatever count was read before it.
  for (std::uint32_t i = 0; read.ok() && i < urls; ++i) entry.urls.emplace_back(read.text());
  if (read.flag()) {
    watchtower_core::checks::PasswordTrace trace;
    read.raw(trace.digest);
    trace.code_points = read.number<std::uint32_t>();
    entry.password_trace = trace;
  }
  read.raw(entry.item_id.bytes);
  entry.password_changed_at = read.number<std::int64_t>();
  entry.strength = read.optional<std::uint8_t>();
  entry.has_totp = read.flag();
  entry.site_supports_2fa = read.flag();
  return entry;
}

}  // namespace

std::optional<crypto_core::SealedBlob> seal_scan_cache(const ScanCache& cache, const crypto_core::VaultKeys& keys) {
  // Ratings of rules without a version could not be told from another's once sealed.
  if (cache.trace_key.size() != 32 || cache.items.empty() || cache.rating_rules == 0) return std::nullopt;
  base::SecretBytes kept;
  base::RecordWriter write(kept);
  write.number(scan_seal_layout);
  // Expiry times in the entries were computed with this shift, so cache_for drops the items when
  // it differs: an offset of -120 minutes gives 7,200,000 ms, and a later scan at -60 gives
  // 3,600,000 and starts over.
  write.number(cache.local_shift);
  write.number(cache.rating_rules);
  // Passwords read after the unlock must be traced under this same key, or equal passwords in old
  // and new entries would no longer have equal traces.
  write.raw(cache.trace_key);
  // How many items follow: the table they go back into is made that size at once.
  write.number<std::uint32_t>(static_cast<std::uint32_t>(
      std::ranges::count_if(cache.items, [](const auto& cached) { return cached.second.files.has_value(); })));
  for (const auto& [id, item] : cache.items) {
    // Only entries whose files can be compared after the unlock are worth keeping.
    if (!item.files) continue;
    write.raw(id.bytes);
    write.number(item.version);
    write.number(item.updated_at);
    vault_core::manager::write_item_files(write, *item.files);
    // Zero is a valid count: a project with no secret values is kept with no entries, so it need
    // not be read again to learn that.
    write.number<std::uint32_t>(static_cast<std::uint32_t>(item.entries.size()));
    for (const auto& entry : item.entries) write_scan_entry(write, entry);
  }
  auto sealed = crypto_core::seal_kept(keys, crypto_core::kept_scan_labels, kept);
  if (!sealed) return std::nullopt;
  return std::move(*sealed);
}

std::optional<ScanCache> open_scan_cache(const crypto_core::SealedBlob& sealed, const crypto_core::VaultKeys& keys) {
  auto opened = crypto_core::open_kept(keys, crypto_core::kept_scan_labels, sealed);
  // Sealed under other keys (a rotation, another account): nothing is taken back.
  if (!opened) return std::nullopt;
  base::RecordReader read(*opened);
  if (read.number<std::uint8_t>() != scan_seal_layout) return std::nullopt;
  ScanCache cache;
  // Makes the next scan compare each item's files before it reuses the entries; without it a
  // change made while locked could go unnoticed.
  cache.from_before_a_lock = true;
  // Every seal a lock keeps in memory went to the file as well.
  cache.on_disk = true;
  cache.local_shift = read.number<std::int64_t>();
  cache.rating_rules = read.number<std::uint32_t>();
  cache.trace_key.resize(32);
  read.raw(cache.trace_key);
  cache.items.reserve(read.count(49));
  // The end of the bytes ends the loop, not the item count, which serves for the reservation
  // alone.
  while (read.ok() && !read.at_end()) {
    base::Uuid id;
    read.raw(id.bytes);
    CachedScanItem item;
    item.version = read.number<std::uint32_t>();
    item.updated_at = read.number<std::int64_t>();
    vault_core::manager::ItemStamp files;
    vault_core::manager::read_item_files(read, files);
    // files_as_read compares this stamp with a fresh one, so it gets the version and time that
    // were written once for the item.
    files.version = item.version;
    files.updated_at = item.updated_at;
    item.files = files;
    const std::uint32_t entries = read.count(16);
    item.entries.reserve(entries);
    for (std::uint32_t i = 0; read.ok() && i < entries; ++i) item.entries.push_back(read_scan_entry(read));
    // Checked before the insert, so a half-read item never enters the cache.
    if (!read.ok()) return std::nullopt;
    cache.items.insert_or_assign(id, std::move(item));
  }
  // Catches bytes that end within the header, where the loop above is never entered.
  if (!read.ok()) return std::nullopt;
  return cache;
}

void seal_scan_cache_for_unlock(session::CoreState& state, AuditState& audit, ScanCache last) {
  if (last.vault_id.empty() || last.items.empty()) return;
  std::filesystem::path root;
  auto sealed = state.with_session(
      last.vault_id, [&](session::Session& session) -> vault_core::VaultResult<std::optional<crypto_core::SealedBlob>> {
        // Copied out because the file is written after the session has been let go.
        root = session.manager.root();
        return seal_scan_cache(last, session.keys);
      });
  // A session gone or a lock poisoned: the next scan reads the vault whole.
  if (!sealed || !*sealed) return;
  // On disk as well, for the first scan after a restart (outside the sessions lock).
  if (!last.on_disk)
    (void)vault_core::manager::write_kept_file(root, vault_core::manager::kept_scan_file_name, **sealed);
  // Reached even when the file could not be written: the copy in memory still serves the next
  // unlock in this process.
  audit.keep_sealed_scan(std::move(last.vault_id), std::move(**sealed));
}

// Leaves the cache with the caller, who stores the result in on_disk; true there spares the next
// lock a second write of the same entries.
bool write_scan_cache(session::CoreState& state, const ScanCache& cache) {
  if (cache.vault_id.empty() || cache.items.empty()) return false;
  std::filesystem::path root;
  auto sealed = state.with_session(
      cache.vault_id,
      [&](session::Session& session) -> vault_core::VaultResult<std::optional<crypto_core::SealedBlob>> {
        root = session.manager.root();
        return seal_scan_cache(cache, session.keys);
      });
  // Written outside the sessions lock.
  return sealed && *sealed &&
         vault_core::manager::write_kept_file(root, vault_core::manager::kept_scan_file_name, **sealed);
}

// Gives the bytes still sealed; whether they belong to this vault's keys shows only in
// open_scan_cache.
std::optional<crypto_core::SealedBlob> sealed_scan_on_disk(const std::filesystem::path& vault_root) {
  return vault_core::manager::read_kept_file(vault_root, vault_core::manager::kept_scan_file_name);
}

}  // namespace safecore::api::watchtower
