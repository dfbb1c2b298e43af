// What a vault's index read of its item files, kept across a lock: written
// into one wiping buffer, sealed under a key derived from the vault's VMK,
// and taken back by the next session on the same keys.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/record_bytes.hpp"
#include "crypto_core/kept_seal.hpp"
#include "vault_core/manager/kept_files.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/manager/session_index.hpp"
#include "vault_core/store/files.hpp"

namespace vault_core::manager {

namespace {

// The first bytes of a kept file, then the blob's nonce and its sealed bytes.
constexpr std::string_view kept_file_magic = "ORBKEPT2";
// Far above what 100,000 items keep: a larger file is not of this program.
constexpr std::uintmax_t kept_file_largest = std::uintmax_t{1} << 31;

// The first byte of every kept index: another reads as nothing. Bumped
// whenever the layout or what an item's texts are made of changes, so that
// texts an earlier build kept beside the vault's files are read again.
constexpr std::uint8_t index_seal_layout = 1;

void write_texts(base::RecordWriter& write, const TextList& values) {
  write.number<std::uint32_t>(static_cast<std::uint32_t>(values.size()));
  for (const Text& value : values) write.text(value.view());
}

void read_texts(base::RecordReader& read, TextList& values) {
  const std::uint32_t count = read.count(4);
  values.reserve(count);
  for (std::uint32_t i = 0; read.ok() && i < count; ++i) values.emplace_back(read.text());
}

void write_optional_identity(base::RecordWriter& write, const std::optional<base::FileIdentity>& identity) {
  write.flag(identity.has_value());
  if (identity) write.identity(*identity);
}

std::optional<base::FileIdentity> read_optional_identity(base::RecordReader& read) {
  if (!read.flag()) return std::nullopt;
  return read.identity();
}

void write_stamp(base::RecordWriter& write, const ManifestStamp& stamp) {
  write.identity(stamp.manifest);
  write_optional_identity(write, stamp.signature);
  write_optional_identity(write, stamp.log);
}

ManifestStamp read_stamp(base::RecordReader& read) {
  ManifestStamp stamp;
  stamp.manifest = read.identity();
  stamp.signature = read_optional_identity(read);
  stamp.log = read_optional_identity(read);
  return stamp;
}

}  // namespace

base::SecretBytes SessionIndex::kept_texts() const {
  base::SecretBytes out;
  base::RecordWriter write(out);
  write.number(index_seal_layout);
  // The host index, while it is of this manifest and of the files as they
  // are now: it stands again after the unlock while the manifest read then
  // is the same and the watches saw nothing meanwhile.
  const bool keep_hosts = watching && loaded && settled && hosts.valid && hosts.generation == generation &&
                          hosts.files_epoch == files_epoch && hosts.host_keys_version != 0;
  write.flag(keep_hosts);
  if (keep_hosts) {
    write_stamp(write, stamp);
    write.number(hosts.host_keys_version);
    write.number<std::uint32_t>(static_cast<std::uint32_t>(hosts.always.size()));
    for (const std::uint32_t at : hosts.always) write.number(at);
    write.number<std::uint32_t>(static_cast<std::uint32_t>(hosts.by_key.size()));
    for (const auto& [key, at] : hosts.by_key) {
      write.text(key.view());
      write.number(at);
    }
  }
  // In the manifest's order, each with its position there: the next session
  // reads the same manifest, and finds each listed at once, walking it in order.
  // Only a stamp that shows every later change can stand for the file.
  std::vector<std::pair<std::uint32_t, const ItemTexts*>> kept;
  kept.reserve(items.size());
  for (std::uint32_t at = 0; at < manifest.items.size(); ++at)
    if (const auto found = items.find(manifest.items[at].id); found != items.end() && found->second.settled)
      kept.emplace_back(at, &found->second);
  // How many texts follow: the table they go back into is made that size at once.
  write.number<std::uint32_t>(static_cast<std::uint32_t>(kept.size()));
  for (const auto& [at, held] : kept) {
    const ItemTexts& texts = *held;
    write.raw(manifest.items[at].id.bytes);
    write.number(at);
    // Compared with its files since the folders' last event: the watches
    // carried across the lock vouch for it while they stay quiet.
    write.flag(watching && texts.checked_epoch == files_epoch);
    write_item_files(write, texts.stamp);
    write.number(texts.stamp.version);
    write.number(texts.stamp.updated_at);
    write.flag(texts.readable);
    write.text(texts.search_texts.joined());
    write.flag(texts.addresses.login_body);
    write.number<std::uint32_t>(static_cast<std::uint32_t>(texts.addresses.urls.size()));
    for (const LoginUrl& url : texts.addresses.urls) {
      write.text(url.url.view());
      write.number(static_cast<std::uint8_t>(url.match_mode));
    }
    write_texts(write, texts.addresses.url_fields);
    write.flag(texts.account_name.has_value());
    if (texts.account_name) write.text(texts.account_name->view());
    // Host keys stand only for the rules that made them: their version goes with them.
    write_texts(write, texts.host_keys);
    write.number(texts.host_keys_version);
  }
  return out;
}

void SessionIndex::adopt_kept_texts(std::span<const std::uint8_t> kept, KeptFolderWatches* watches, const Path& root) {
  // Looked at after this index's own watches began (they did before its
  // manifest was read): between the two, no change goes unseen.
  const bool quiet = watches != nullptr && watching && watches->quiet_since(root);
  base::RecordReader read(kept);
  if (read.number<std::uint8_t>() != index_seal_layout || !read.ok()) return;
  std::optional<HostIndex> kept_hosts;
  if (read.flag()) {
    const ManifestStamp kept_stamp = read_stamp(read);
    HostIndex held;
    held.host_keys_version = read.number<std::uint32_t>();
    const std::size_t listed = manifest.items.size();
    bool in_range = true;
    for (std::uint32_t i = 0, count = read.count(4); read.ok() && i < count; ++i) {
      held.always.push_back(read.number<std::uint32_t>());
      in_range = in_range && held.always.back() < listed;
    }
    const std::uint32_t keyed = read.count(8);
    held.by_key.reserve(keyed);
    for (std::uint32_t i = 0; read.ok() && i < keyed; ++i) {
      Text key(read.text());
      held.by_key.emplace_back(std::move(key), read.number<std::uint32_t>());
      in_range = in_range && held.by_key.back().second < listed;
    }
    // Its positions are of the manifest it was built from: these files, unchanged (their stamps show every change).
    if (read.ok() && in_range && quiet && settled && kept_stamp == stamp) kept_hosts = std::move(held);
  }
  items.reserve(items.size() + read.count(20));
  while (read.ok() && !read.at_end()) {
    base::Uuid id;
    read.raw(id.bytes);
    const std::uint32_t kept_at = read.number<std::uint32_t>();
    const bool vouched = read.flag();
    ItemTexts texts;
    texts.settled = true;
    read_item_files(read, texts.stamp);
    texts.stamp.version = read.number<std::uint32_t>();
    texts.stamp.updated_at = read.number<std::int64_t>();
    texts.readable = read.flag();
    texts.search_texts = JoinedTexts::of_joined(read.text());
    texts.addresses.login_body = read.flag();
    const std::uint32_t urls = read.count(5);
    texts.addresses.urls.reserve(urls);
    for (std::uint32_t i = 0; read.ok() && i < urls; ++i) {
      LoginUrl url;
      url.url = Text(read.text());
      url.match_mode = static_cast<UrlMatchMode>(read.number<std::uint8_t>());
      texts.addresses.urls.push_back(std::move(url));
    }
    read_texts(read, texts.addresses.url_fields);
    if (read.flag()) texts.account_name = Text(read.text());
    read_texts(read, texts.host_keys);
    texts.host_keys_version = read.number<std::uint32_t>();
    if (!read.ok()) break;
    // Never in place of what this session read itself; never for an unlisted
    // item. Where the lock's manifest had it, this one has it unless it changed.
    const bool listed_there = kept_at < manifest.items.size() && manifest.items[kept_at].id == id;
    if (!listed_there && !position_of(id)) continue;
    const auto [slot, added] = items.try_emplace(id);
    if (!added) continue;
    // Otherwise checked_epoch stays 0: the stamp is compared with the files before the texts are used.
    if (quiet && vouched) texts.checked_epoch = files_epoch;
    slot->second = std::move(texts);
    hosts.valid = false;
  }
  // Taken only over nothing this session built itself.
  if (kept_hosts && read.ok() && !hosts.valid) {
    hosts = std::move(*kept_hosts);
    hosts.valid = true;
    hosts.generation = generation;
    hosts.files_epoch = files_epoch;
  }
}

VaultResult<KeptIndex> ItemListing::seal_index_texts(const VaultKeys& keys) const {
  base::SecretBytes kept;
  KeptFolderWatches watches;
  {
    std::lock_guard lock(vault_.locks_->index_mutex);
    SessionIndex& index = vault_.locks_->index;
    // What happened in the folders up to now shows in the epoch the texts are judged by.
    if (index.watching) index.look_at_folders(vault_.root_);
    kept = index.kept_texts();
    watches = index.take_folder_watches(vault_.root_);
  }
  auto sealed = crypto_core::seal_kept(keys, crypto_core::kept_index_labels, kept);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  return KeptIndex{std::move(*sealed), std::move(watches)};
}

void SessionIndex::take_look(const ItemMetadata& entry, const ItemStamp& looked, std::uint64_t epoch) {
  // A look of an earlier epoch may have missed a change since.
  if (epoch != files_epoch) return;
  const auto known = items.find(entry.id);
  if (known == items.end()) return;
  ItemTexts& slot = known->second;
  if (!slot.settled || !(slot.stamp == looked) || looked.version != entry.version ||
      looked.updated_at != entry.updated_at)
    return;
  slot.checked_epoch = epoch;
}

VaultResult<void> ItemListing::take_looks(const VaultKeys& keys, std::span<const ItemMetadata* const> entries,
                                          std::span<const ItemStamp* const> looks, std::uint64_t epoch) const {
  return vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    // Only what the manifest lists now, as it lists it.
    for (std::size_t i = 0; i < entries.size() && i < looks.size(); ++i)
      if (const auto at = index.position_of(entries[i]->id))
        index.take_look(index.manifest.items[*at], *looks[i], epoch);
    return {};
  });
}

VaultResult<crypto_core::SealedBlob> ItemListing::seal_index_texts_in_use(const VaultKeys& keys) const {
  base::SecretBytes kept;
  {
    std::lock_guard lock(vault_.locks_->index_mutex);
    SessionIndex& index = vault_.locks_->index;
    if (index.watching) index.look_at_folders(vault_.root_);
    kept = index.kept_texts();
  }
  auto sealed = crypto_core::seal_kept(keys, crypto_core::kept_index_labels, kept);
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  return std::move(*sealed);
}

VaultResult<void> ItemListing::adopt_index_texts(const VaultKeys& keys, KeptIndex& kept) const {
  auto opened = crypto_core::open_kept(keys, crypto_core::kept_index_labels, kept.sealed);
  // Sealed under other keys (a rotation, another account): nothing is adopted.
  if (!opened) return {};
  return vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    index.adopt_kept_texts(*opened, &kept.watches, vault_.root_);
    return {};
  });
}

VaultResult<std::vector<bool>> ItemListing::index_vouches_for(const VaultKeys& keys,
                                                              std::span<const ItemMetadata* const> entries,
                                                              std::span<const ItemStamp* const> stamps) const {
  std::vector<bool> vouched(entries.size());
  auto used = vault_.use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    for (std::size_t i = 0; i < entries.size() && i < stamps.size(); ++i)
      vouched[i] = index.vouches_for(*entries[i], *stamps[i]);
    return {};
  });
  if (!used) return std::unexpected(used.error());
  return vouched;
}

bool write_kept_file(const Path& root, std::string_view name, const crypto_core::SealedBlob& sealed) {
  // In a folder of their own: the vault's folder stays as the last check
  // of its files left it (a change there has the next unlock check them all).
  const Path folder = root / kept_folder_name;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    if (!std::filesystem::create_directory(folder, error) && error) return false;
    if (!base::sync_directory(root)) return false;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(kept_file_magic.size() + sealed.nonce.size() + sealed.ciphertext.size());
  bytes.insert(bytes.end(), kept_file_magic.begin(), kept_file_magic.end());
  bytes.insert(bytes.end(), sealed.nonce.begin(), sealed.nonce.end());
  bytes.insert(bytes.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
  return base::write_file_atomic(folder / name, bytes).has_value();
}

std::optional<crypto_core::SealedBlob> read_kept_file(const Path& root, std::string_view name) {
  const Path path = root / kept_folder_name / name;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kept_file_largest) return std::nullopt;
  auto bytes = read_file(path);
  crypto_core::SealedBlob sealed;
  const std::size_t nonce_at = kept_file_magic.size();
  const std::size_t head = nonce_at + sealed.nonce.size();
  if (!bytes || bytes->size() < head || !std::equal(kept_file_magic.begin(), kept_file_magic.end(), bytes->begin()))
    return std::nullopt;
  std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(nonce_at), sealed.nonce.size(), sealed.nonce.begin());
  sealed.ciphertext.assign(bytes->begin() + static_cast<std::ptrdiff_t>(head), bytes->end());
  return sealed;
}

void write_item_files(base::RecordWriter& write, const ItemStamp& stamp) {
  write.flag(stamp.in_trash);
  write.identity(stamp.item);
  write_optional_identity(write, stamp.signature);
}

void read_item_files(base::RecordReader& read, ItemStamp& stamp) {
  stamp.in_trash = read.flag();
  stamp.item = read.identity();
  stamp.signature = read_optional_identity(read);
}

}  // namespace vault_core::manager
