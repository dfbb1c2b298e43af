/*
 * Turns a keyset bundle into compact JSON and back, fetches one with checks on its schema and ids,
 * and makes and checks its two sealed tags. A tag is a text that is sealed and kept as Base64;
 * checking opens it and compares the result with a text rebuilt from the bundle's own fields. Both
 * directions share the text builders, so a change to a text format makes tags already stored stop
 * matching. Nothing is kept between calls, and a fetch leaves the tags to the two verify
 * functions.
 */
#include "sync_core/keyset_bundle.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/encoding.hpp"
#include "base/json/codec.hpp"
#include "crypto_core/blake3.hpp"
#include "sync_core/labels.hpp"
#include "vault_core/records/key_records.hpp"

// Field table through which bundles are read and written as JSON. The quoted names are the stored
// keys, so renaming one cuts off bundles already in a store. An explicit specialization has to
// stand before its first use below.
template <>
struct base::json::Record<sync_core::KeysetBundle> {
  using T = sync_core::KeysetBundle;
  static constexpr std::string_view name = "KeysetBundle";
  static constexpr auto fields =
      std::make_tuple(required("schema_version", &T::schema_version), required("vault_id", &T::vault_id),
                      required("bundle_version", &T::bundle_version), required("pushed_at", &T::pushed_at),
                      required("pushed_by", &T::pushed_by), required("account", &T::account),
                      required("keyslot", &T::keyslot), optional("version_tag", &T::version_tag).omitted_when_empty(),
                      optional("rekeyed_at", &T::rekeyed_at).omitted_when_empty(),
                      optional("password_changed_at", &T::password_changed_at).omitted_when_empty(),
                      optional("account_tag", &T::account_tag).omitted_when_empty());
};

namespace sync_core {

namespace {

std::span<const std::uint8_t> keyset_text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The opened bytes of a Base64 tag; none when either step fails.
std::optional<base::SecretBytes> open_keyset_tag(std::string_view tag, const SyncSealer& sealer) {
  auto sealed = base::base64_decode(tag, base::Base64Form::standard_padded);
  if (!sealed) return std::nullopt;
  auto plain = sealer.open(std::span<const std::uint8_t>(sealed->data(), sealed->size()));
  if (!plain) return std::nullopt;
  return std::move(*plain);
}

// The size test comes first because std::equal reads text.size() bytes from plain without a bound
// of its own. The cast matters where char is signed: byte 0xE9 would be -23 as a char and never
// equal 233.
bool opens_to(const base::SecretBytes& plain, std::string_view text) {
  return plain.size() == text.size() && std::equal(text.begin(), text.end(), plain.data(), [](char c, std::uint8_t b) {
           return static_cast<std::uint8_t>(c) == b;
         });
}

}  // namespace

std::string keyset_bundle_path(const base::Uuid& vault_id) {
  return vault_id.to_string() + "/" + std::string(keyset_bundle_file_name);
}

SyncResult<std::vector<std::uint8_t>> encode_keyset_bundle(const KeysetBundle& bundle) {
  const std::string json = vault_core::record_to_compact(bundle);
  return std::vector<std::uint8_t>(json.begin(), json.end());
}

SyncResult<KeysetBundle> decode_keyset_bundle(std::string_view json) {
  auto bundle = base::json::read<KeysetBundle>(json);
  if (!bundle) return std::unexpected(SyncError::serialization(bundle.error()));
  return std::move(*bundle);
}

SyncResult<KeysetBundle> fetch_keyset_bundle(const RemoteStore& store, const base::Uuid& vault_id,
                                             const std::optional<base::Uuid>& expected_vault_id) {
  auto bytes = store.get(keyset_bundle_path(vault_id));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto bundle = decode_keyset_bundle({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!bundle) return bundle;
  // Older schemas pass; a bundle with schema 3 ends here with UnsupportedManifestSchema{3}.
  if (bundle->schema_version > KeysetBundle::current_schema_version)
    return std::unexpected(SyncError::UnsupportedManifestSchema{bundle->schema_version});
  // The ids inside the bundle must match the folder it was fetched from, so a bundle copied over
  // from another vault's folder is refused.
  const bool names_vault = bundle->vault_id == vault_id && bundle->keyslot.vault_id == vault_id.bytes &&
                           bundle->account.account_id == bundle->keyslot.account_id &&
                           (!expected_vault_id || bundle->vault_id == *expected_vault_id);
  if (!names_vault) return std::unexpected(SyncError::VaultIdMismatch{});
  return bundle;
}

// For version 7 pushed at 1000 the text is the label followed by "<vault id>|7|1000". A tag made
// for version 6 therefore does not match a bundle that says 7.
std::string version_tag_text(const base::Uuid& vault_id, std::uint64_t bundle_version, std::int64_t pushed_at) {
  return fmt::format("{}{}|{}|{}", labels::keyset_version, vault_id.to_string(), bundle_version, pushed_at);
}

std::string account_digest(const crypto_core::AccountKeySet& account) {
  // Works on a copy with the algorithm name fixed, so two records that differ just in that name
  // give the same digest. same_password_material leaves the name out as well, and the two must
  // keep agreeing.
  crypto_core::KdfParams kdf = account.kdf;
  kdf.algorithm = "argon2id";
  crypto_core::blake3::Hasher hasher;
  // The temporary JSON lives to the end of the statement, so the borrowed bytes are valid during
  // update. The order, kdf before wrapped_ark, is part of the digest.
  hasher.update(keyset_text_bytes(vault_core::record_to_compact(kdf)));
  hasher.update(keyset_text_bytes(vault_core::record_to_compact(account.wrapped_ark)));
  std::array<std::uint8_t, crypto_core::blake3::out_size> digest{};
  hasher.finalize(digest);
  return base::hex_encode(digest);
}

std::string account_tag_text(const base::Uuid& vault_id, std::uint64_t bundle_version, std::int64_t password_changed_at,
                             const crypto_core::AccountKeySet& account) {
  return fmt::format("{}{}|{}|{}|{}", labels::account_password, vault_id.to_string(), bundle_version,
                     password_changed_at, account_digest(account));
}

SyncResult<std::string> make_keyset_tag(std::string_view text, const SyncSealer& sealer) {
  auto sealed = sealer.seal(keyset_text_bytes(text));
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return base::base64_encode(*sealed, base::Base64Form::standard_padded);
}

SyncResult<bool> verify_keyset_version_tag(const KeysetBundle& bundle, const SyncSealer& sealer) {
  if (!bundle.version_tag) return false;
  const auto plain = open_keyset_tag(*bundle.version_tag, sealer);
  if (plain && opens_to(*plain, version_tag_text(bundle.vault_id, bundle.bundle_version, bundle.pushed_at)))
    return true;
  return std::unexpected(
      SyncError(SyncError::DataCorrupted{"keyset bundle version tag does not match \u2014 remote bundle was altered"})
          .with_cause(base::ErrorCause::KeysetTagMismatch));
}

AccountTagCheck verify_account_tag(const KeysetBundle& bundle, const SyncSealer& sealer) {
  if (!bundle.password_changed_at || !bundle.account_tag) return {};
  const std::int64_t changed_at = *bundle.password_changed_at;
  const auto plain = open_keyset_tag(*bundle.account_tag, sealer);
  // The text takes in bundle_version, so an account tag fits one version of the bundle and has to
  // be sealed again for the next, even with the password unchanged.
  const bool verified =
      plain && opens_to(*plain, account_tag_text(bundle.vault_id, bundle.bundle_version, changed_at, bundle.account));
  return {verified, changed_at};
}

bool same_password_material(const crypto_core::AccountKeySet& a, const crypto_core::AccountKeySet& b) {
  return a.kdf.memory_kib == b.kdf.memory_kib && a.kdf.time_cost == b.kdf.time_cost &&
         a.kdf.parallelism == b.kdf.parallelism && a.kdf.salt == b.kdf.salt && a.wrapped_ark == b.wrapped_ark;
}

}  // namespace sync_core
