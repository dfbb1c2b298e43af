// What a vault's index read of its item files, kept across a lock: written
// into one wiping buffer, sealed under a key derived from the vault's VMK,
// and taken back by the next session on the same keys.
#include <bit>
#include <string_view>

#include "base/record_bytes.hpp"
#include "crypto_core/kept_seal.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/manager/session_index.hpp"

namespace vault_core::manager {

namespace {

void write_texts(base::RecordWriter& write, const TextList& values) {
  write.number<std::uint32_t>(static_cast<std::uint32_t>(values.size()));
  for (const Text& value : values) write.text(value.view());
}

void read_texts(base::RecordReader& read, TextList& values) {
  for (std::uint32_t i = 0, count = read.count(4); read.ok() && i < count; ++i) values.emplace_back(read.text());
}

}  // namespace

base::SecretBytes SessionIndex::kept_texts() const {
  base::SecretBytes out;
  base::RecordWriter write(out);
  for (const auto& [id, texts] : items) {
    // Only a stamp that shows every later change can stand for the file.
    if (!texts.settled) continue;
    write.raw(id.bytes);
    // Compared with its files since the folders' last event: the watches
    // carried across the lock vouch for it while they stay quiet.
    write.flag(watching && texts.checked_epoch == files_epoch);
    write.flag(texts.stamp.in_trash);
    write.identity(texts.stamp.item);
    write.flag(texts.stamp.signature.has_value());
    if (texts.stamp.signature) write.identity(*texts.stamp.signature);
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
    // Host keys stand only for the function that made them, in this process.
    write_texts(write, texts.host_keys);
    write.number(std::bit_cast<std::uintptr_t>(texts.host_keys_of));
  }
  return out;
}

void SessionIndex::adopt_kept_texts(std::span<const std::uint8_t> kept, KeptFolderWatches* watches, const Path& root) {
  // Looked at after this index's own watches began (they did before its
  // manifest was read): between the two, no change goes unseen.
  const bool quiet = watches != nullptr && watching && watches->quiet_since(root);
  base::RecordReader read(kept);
  while (read.ok() && !read.at_end()) {
    base::Uuid id;
    read.raw(id.bytes);
    const bool vouched = read.flag();
    ItemTexts texts;
    texts.settled = true;
    texts.stamp.in_trash = read.flag();
    texts.stamp.item = read.identity();
    if (read.flag()) texts.stamp.signature = read.identity();
    texts.stamp.version = read.number<std::uint32_t>();
    texts.stamp.updated_at = read.number<std::int64_t>();
    texts.readable = read.flag();
    texts.search_texts = JoinedTexts::of_joined(read.text());
    texts.addresses.login_body = read.flag();
    for (std::uint32_t i = 0, urls = read.count(5); read.ok() && i < urls; ++i) {
      LoginUrl url;
      url.url = Text(read.text());
      url.match_mode = static_cast<UrlMatchMode>(read.number<std::uint8_t>());
      texts.addresses.urls.push_back(std::move(url));
    }
    read_texts(read, texts.addresses.url_fields);
    if (read.flag()) texts.account_name = Text(read.text());
    read_texts(read, texts.host_keys);
    texts.host_keys_of = std::bit_cast<HostKeysFn>(read.number<std::uintptr_t>());
    if (!read.ok()) break;
    // Never in place of what this session read itself; never for an unlisted item.
    if (!position_of(id) || items.contains(id)) continue;
    // Otherwise checked_epoch stays 0: the stamp is compared with the files before the texts are used.
    if (quiet && vouched) texts.checked_epoch = files_epoch;
    items.emplace(id, std::move(texts));
    hosts.valid = false;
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

}  // namespace vault_core::manager
