// What a vault's index read of its item files, kept across a lock: written
// into one wiping buffer, sealed under a key derived from the vault's VMK,
// and taken back by the next session on the same keys.
#include <bit>
#include <cstring>
#include <string_view>

#include "crypto_core/blake3.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/xchacha.hpp"
#include "vault_core/manager/manager_internal.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/manager/session_index.hpp"

namespace vault_core::manager {

namespace {

class KeptWriter {
 public:
  explicit KeptWriter(base::SecretBytes& out) : out_(out) {}
  template <class Number>
  void number(Number value) {
    std::uint8_t bytes[sizeof(Number)];
    std::memcpy(bytes, &value, sizeof(Number));
    out_.insert(out_.end(), bytes, bytes + sizeof(Number));
  }
  void flag(bool value) { number<std::uint8_t>(value ? 1 : 0); }
  void text(std::string_view value) {
    number<std::uint32_t>(static_cast<std::uint32_t>(value.size()));
    out_.insert(out_.end(), value.begin(), value.end());
  }
  void texts(const TextList& values) {
    number<std::uint32_t>(static_cast<std::uint32_t>(values.size()));
    for (const Text& value : values) text(value.view());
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
class KeptReader {
 public:
  explicit KeptReader(std::span<const std::uint8_t> in) : in_(in) {}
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
  std::string_view text() {
    const auto size = number<std::uint32_t>();
    if (!fits(size)) return {};
    std::string_view value(reinterpret_cast<const char*>(in_.data() + at_), size);
    at_ += size;
    return value;
  }
  void texts(TextList& values) {
    const auto count = number<std::uint32_t>();
    for (std::uint32_t i = 0; ok_ && i < count; ++i) values.emplace_back(text());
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

std::span<const std::uint8_t> kept_index_aad() {
  return {reinterpret_cast<const std::uint8_t*>(crypto_core::labels::kept_index_aad.data()),
          crypto_core::labels::kept_index_aad.size()};
}

base::SecretKey32 kept_index_key(const VaultKeys& keys) {
  base::SecretKey32 key;
  crypto_core::blake3::derive_key(crypto_core::labels::kept_index_context, keys.vmk.bytes(), key.mutable_bytes());
  return key;
}

}  // namespace

base::SecretBytes SessionIndex::kept_texts() const {
  base::SecretBytes out;
  KeptWriter write(out);
  for (const auto& [id, texts] : items) {
    // Only a stamp that shows every later change can stand for the file.
    if (!texts.settled) continue;
    out.insert(out.end(), id.bytes.begin(), id.bytes.end());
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
    write.texts(texts.addresses.url_fields);
    write.flag(texts.account_name.has_value());
    if (texts.account_name) write.text(texts.account_name->view());
    // Host keys stand only for the function that made them, in this process.
    write.texts(texts.host_keys);
    write.number(std::bit_cast<std::uintptr_t>(texts.host_keys_of));
  }
  return out;
}

void SessionIndex::adopt_kept_texts(std::span<const std::uint8_t> kept) {
  KeptReader read(kept);
  while (read.ok() && !read.at_end()) {
    base::Uuid id;
    for (auto& byte : id.bytes) byte = read.number<std::uint8_t>();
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
    const auto urls = read.number<std::uint32_t>();
    for (std::uint32_t i = 0; read.ok() && i < urls; ++i) {
      LoginUrl url;
      url.url = Text(read.text());
      url.match_mode = static_cast<UrlMatchMode>(read.number<std::uint8_t>());
      texts.addresses.urls.push_back(std::move(url));
    }
    read.texts(texts.addresses.url_fields);
    if (read.flag()) texts.account_name = Text(read.text());
    read.texts(texts.host_keys);
    texts.host_keys_of = std::bit_cast<HostKeysFn>(read.number<std::uintptr_t>());
    if (!read.ok()) break;
    // Never in place of what this session read itself; never for an unlisted item.
    if (!position_of(id) || items.contains(id)) continue;
    // checked_epoch stays 0: the stamp is compared with the files before the texts are used.
    items.emplace(id, std::move(texts));
    hosts.valid = false;
  }
}

VaultResult<crypto_core::SealedBlob> VaultManager::seal_index_texts(const VaultKeys& keys) const {
  base::SecretBytes kept;
  {
    std::lock_guard lock(locks_->index_mutex);
    kept = locks_->index.kept_texts();
  }
  const base::SecretKey32 key = kept_index_key(keys);
  auto sealed = crypto_core::seal_blob(key, kept, kept_index_aad());
  if (!sealed) return std::unexpected(VaultError::crypto(sealed.error()));
  return std::move(*sealed);
}

VaultResult<void> VaultManager::adopt_index_texts(const VaultKeys& keys, const crypto_core::SealedBlob& kept) const {
  const base::SecretKey32 key = kept_index_key(keys);
  auto opened = crypto_core::open_blob(key, kept, kept_index_aad());
  // Sealed under other keys (a rotation, another account): nothing is adopted.
  if (!opened) return {};
  return use_index(keys, [&](SessionIndex& index) -> VaultResult<void> {
    index.adopt_kept_texts(*opened);
    return {};
  });
}

}  // namespace vault_core::manager
