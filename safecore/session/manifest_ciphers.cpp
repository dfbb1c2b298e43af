/*
 * Turns sync manifests into sealed bytes and back: the plain bytes are encrypted like an item
 * under one fixed id and written as compact JSON, and opening parses that JSON before decrypting.
 * SessionManifestCipher reaches the vault's keys through with_session on each call, while
 * KeyManifestCipher works from its own keys_ without a session. Both go through the same helpers,
 * so with equal keys they share one format and differ in how they report failures.
 */
#include "safecore/session/manifest_ciphers.hpp"

#include <string_view>

#include "crypto_core/item.hpp"
#include "safecore/json_files.hpp"
#include "safecore/session/pseudo_item_ids.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::session {

namespace {

using sync::SyncError;

// The text view borrows the sealed bytes, so they are not copied before parsing. Malformed JSON
// ends as Serialization before any key is used.
std::expected<crypto_core::EncryptedItemBlob, SyncError> parse_blob(std::span<const std::uint8_t> sealed) {
  const std::string_view text(reinterpret_cast<const char*>(sealed.data()), sealed.size());
  auto blob = base::json::read<crypto_core::EncryptedItemBlob>(text);
  if (!blob) return std::unexpected(SyncError::Serialization{json_error_text(blob.error())});
  return std::move(*blob);
}

// The item id given here has to stay the one both open methods pass.
std::expected<std::vector<std::uint8_t>, crypto_core::CryptoError> seal_manifest(std::span<const std::uint8_t> plain,
                                                                                 const crypto_core::VaultKeys& keys) {
  auto blob = crypto_core::seal_item(plain, sync_manifest_item_id, keys);
  if (!blob) return std::unexpected(blob.error());
  const std::string text = json_text(*blob, base::json::Layout::compact);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A failure of the session path, as the sync engine sees it.
SyncError unavailable(std::string_view what, const CoreFailure& failure, bool manifest_unopened = false) {
  // is_aborted decides which of the two pointers may be dereferenced.
  const std::string detail = failure.is_aborted() ? failure.aborted()->message : failure.ffi_error()->debug();
  return SyncError::Unavailable{.text = std::string(what) + detail,
                                .lasting = false,
                                .unreachable = false,
                                .manifest_unopened = manifest_unopened};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, SyncError> SessionManifestCipher::seal(
    std::span<const std::uint8_t> plain) const {
  auto sealed =
      state_.with_session(vault_id_, [&](Session& session) -> std::expected<std::vector<std::uint8_t>, FfiError> {
        auto bytes = seal_manifest(plain, session.keys);
        if (!bytes) return std::unexpected(FfiError::from_crypto_error(bytes.error()));
        return std::move(*bytes);
      });
  if (!sealed) return std::unexpected(unavailable("manifest encrypt: ", sealed.error()));
  return std::move(*sealed);
}

std::expected<base::SecretBytes, SyncError> SessionManifestCipher::open(std::span<const std::uint8_t> sealed) const {
  // Parsed outside the session, so malformed bytes are refused without asking for it.
  auto blob = parse_blob(sealed);
  if (!blob) return std::unexpected(std::move(blob.error()));
  auto plain = state_.with_session(vault_id_, [&](Session& session) -> std::expected<base::SecretBytes, FfiError> {
    auto opened = crypto_core::open_item(*blob, sync_manifest_item_id, session.keys);
    if (!opened) return std::unexpected(FfiError::from_crypto_error(opened.error()));
    return std::move(*opened);
  });
  // The flag is set for every failure of with_session, a session that could not be had as well as
  // a failed decryption; a parse failure above returns without it.
  if (!plain) return std::unexpected(unavailable("manifest decrypt: ", plain.error(), true));
  return std::move(*plain);
}

std::expected<std::vector<std::uint8_t>, SyncError> KeyManifestCipher::seal(std::span<const std::uint8_t> plain) const {
  auto bytes = seal_manifest(plain, keys_);
  // Without a session in between, the crypto error stays typed instead of becoming text.
  if (!bytes) return std::unexpected(SyncError::Crypto{bytes.error()});
  return std::move(*bytes);
}

std::expected<base::SecretBytes, SyncError> KeyManifestCipher::open(std::span<const std::uint8_t> sealed) const {
  auto blob = parse_blob(sealed);
  if (!blob) return std::unexpected(std::move(blob.error()));
  auto opened = crypto_core::open_item(*blob, sync_manifest_item_id, keys_);
  if (!opened) return std::unexpected(SyncError::Crypto{opened.error()});
  return std::move(*opened);
}

}  // namespace safecore::session
