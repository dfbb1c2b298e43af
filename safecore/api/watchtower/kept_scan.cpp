#include "safecore/api/watchtower/kept_scan.hpp"

#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "crypto_core/blake3.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/xchacha.hpp"

namespace safecore::api::watchtower {

namespace {

// The first byte of every sealed cache: another layout reads as nothing.
constexpr std::uint8_t scan_seal_layout = 1;

class ScanSealWriter {
 public:
  explicit ScanSealWriter(base::SecretBytes& out) : out_(out) {}
  template <class Number>
  void number(Number value) {
    std::uint8_t bytes[sizeof(Number)];
    std::memcpy(bytes, &value, sizeof(Number));
    out_.insert(out_.end(), bytes, bytes + sizeof(Number));
  }
  void flag(bool value) { number<std::uint8_t>(value ? 1 : 0); }
  template <class Number>
  void optional(const std::optional<Number>& value) {
    flag(value.has_value());
    if (value) number(*value);
  }
  void raw(std::span<const std::uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void text(std::string_view value) {
    number<std::uint32_t>(static_cast<std::uint32_t>(value.size()));
    out_.insert(out_.end(), value.begin(), value.end());
  }
  void identity(const base::FileIdentity& id) {
    number(id.device);
    number(id.inode);
    number(id.size);
    number(id.mtime_ns);
    number(id.ctime_ns);
  }

 private:
  base::SecretBytes& out_;
};

// Every read is checked against what is left; the first that does not fit
// stops the reading.
class ScanSealReader {
 public:
  explicit ScanSealReader(std::span<const std::uint8_t> in) : in_(in) {}
  bool ok() const noexcept { return ok_; }
  bool at_end() const noexcept { return at_ == in_.size(); }
  template <class Number>
  Number number() {
    Number value{};
    if (!fits(sizeof(Number))) return value;
    std::memcpy(&value, in_.data() + at_, sizeof(Number));
    at_ += sizeof(Number);
    return value;
  }
  bool flag() { return number<std::uint8_t>() != 0; }
  template <class Number>
  std::optional<Number> optional() {
    if (!flag()) return std::nullopt;
    return number<Number>();
  }
  void raw(std::span<std::uint8_t> bytes) {
    if (!fits(bytes.size())) return;
    std::memcpy(bytes.data(), in_.data() + at_, bytes.size());
    at_ += bytes.size();
  }
  std::string_view text() {
    const auto size = number<std::uint32_t>();
    if (!fits(size)) return {};
    std::string_view value(reinterpret_cast<const char*>(in_.data() + at_), size);
    at_ += size;
    return value;
  }
  base::FileIdentity identity() {
    base::FileIdentity id;
    id.device = number<std::uint64_t>();
    id.inode = number<std::uint64_t>();
    id.size = number<std::int64_t>();
    id.mtime_ns = number<std::int64_t>();
    id.ctime_ns = number<std::int64_t>();
    return id;
  }
  // A count of things each at least `least` bytes long: never more than what is left could hold.
  std::uint32_t count(std::size_t least) {
    const auto n = number<std::uint32_t>();
    if (ok_ && n > (in_.size() - at_) / least) ok_ = false;
    return ok_ ? n : 0;
  }

 private:
  bool fits(std::size_t size) {
    if (ok_ && in_.size() - at_ >= size) return true;
    ok_ = false;
    return false;
  }
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::span<const std::uint8_t> kept_scan_aad_bytes() {
  return {reinterpret_cast<const std::uint8_t*>(crypto_core::labels::kept_scan_aad.data()),
          crypto_core::labels::kept_scan_aad.size()};
}

base::SecretKey32 kept_scan_key(const crypto_core::VaultKeys& keys) {
  base::SecretKey32 key;
  crypto_core::blake3::derive_key(crypto_core::labels::kept_scan_context, keys.vmk.bytes(), key.mutable_bytes());
  return key;
}

void write_scan_entry(ScanSealWriter& write, const watchtower_core::checks::ScanItem& entry) {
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
  write.optional(entry.strength);
  write.flag(entry.has_totp);
  write.flag(entry.site_supports_2fa);
}

watchtower_core::checks::ScanItem read_scan_entry(ScanSealReader& read) {
  watchtower_core::checks::ScanItem entry;
  entry.expires_at = read.optional<std::int64_t>();
  entry.expiry_window_ms = read.optional<std::int64_t>();
  entry.kind = std::string(read.text());
  entry.title = std::string(read.text());
  for (std::uint32_t i = 0, urls = read.count(4); read.ok() && i < urls; ++i) entry.urls.emplace_back(read.text());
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
  if (cache.trace_key.size() != 32 || cache.items.empty()) return std::nullopt;
  base::SecretBytes kept;
  ScanSealWriter write(kept);
  write.number(scan_seal_layout);
  write.number(cache.local_shift);
  write.number(cache.estimator);
  write.raw(cache.trace_key);
  for (const auto& [id, item] : cache.items) {
    // Only entries whose files can be compared after the unlock are worth keeping.
    if (!item.files) continue;
    write.raw(id.bytes);
    write.number(item.version);
    write.number(item.updated_at);
    write.flag(item.files->in_trash);
    write.identity(item.files->item);
    write.flag(item.files->signature.has_value());
    if (item.files->signature) write.identity(*item.files->signature);
    write.number<std::uint32_t>(static_cast<std::uint32_t>(item.entries.size()));
    for (const auto& entry : item.entries) write_scan_entry(write, entry);
  }
  auto sealed = crypto_core::seal_blob(kept_scan_key(keys), kept, kept_scan_aad_bytes());
  if (!sealed) return std::nullopt;
  return std::move(*sealed);
}

std::optional<ScanCache> open_scan_cache(const crypto_core::SealedBlob& sealed, const crypto_core::VaultKeys& keys) {
  auto opened = crypto_core::open_blob(kept_scan_key(keys), sealed, kept_scan_aad_bytes());
  // Sealed under other keys (a rotation, another account): nothing is taken back.
  if (!opened) return std::nullopt;
  ScanSealReader read(*opened);
  if (read.number<std::uint8_t>() != scan_seal_layout) return std::nullopt;
  ScanCache cache;
  cache.from_before_a_lock = true;
  cache.local_shift = read.number<std::int64_t>();
  cache.estimator = read.number<std::uintptr_t>();
  cache.trace_key.resize(32);
  read.raw(cache.trace_key);
  while (read.ok() && !read.at_end()) {
    base::Uuid id;
    read.raw(id.bytes);
    CachedScanItem item;
    item.version = read.number<std::uint32_t>();
    item.updated_at = read.number<std::int64_t>();
    vault_core::manager::ItemStamp files;
    files.in_trash = read.flag();
    files.item = read.identity();
    if (read.flag()) files.signature = read.identity();
    files.version = item.version;
    files.updated_at = item.updated_at;
    item.files = files;
    for (std::uint32_t i = 0, entries = read.count(16); read.ok() && i < entries; ++i)
      item.entries.push_back(read_scan_entry(read));
    if (!read.ok()) return std::nullopt;
    cache.items.insert_or_assign(id, std::move(item));
  }
  if (!read.ok()) return std::nullopt;
  return cache;
}

void seal_scan_cache_for_unlock(session::CoreState& state, AuditState& audit, ScanCache last) {
  if (last.vault_id.empty() || last.items.empty()) return;
  auto sealed = state.with_session(
      last.vault_id, [&](session::Session& session) -> vault_core::VaultResult<std::optional<crypto_core::SealedBlob>> {
        return seal_scan_cache(last, session.keys);
      });
  // A session gone or a lock poisoned: the next scan reads the vault whole.
  if (sealed && *sealed) audit.keep_sealed_scan(std::move(last.vault_id), std::move(**sealed));
}

}  // namespace safecore::api::watchtower
