// sync_identity: the identity files of the home vault's folder against their
// copies on that vault's own sync storage. The newer document (by
// created_at) wins; on a tie with other content the remote one does.
#include <string>

#include "base/log.hpp"
#include "safecore/api/rotation/identity_secret.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/sync/provider_state.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace safecore::api::shared_vault {

namespace sv = vault_core::shared_vault;

namespace {

enum class SyncAction { Nothing, Upload, Download };

// Leaves out created_at and the schema version, because the caller has already found those equal
// when it asks.
bool same_identity_content(const sv::IdentityDoc& a, const sv::IdentityDoc& b) {
  return a.user_id == b.user_id && a.display_name == b.display_name && a.ed25519_pk_b64 == b.ed25519_pk_b64 &&
         a.x25519_pk_b64 == b.x25519_pk_b64 && a.device_hint == b.device_hint;
}

// Works on the documents alone and touches no storage. One side missing means copying from the
// other; with both missing there is nothing to do.
SyncAction decide_identity_sync(const std::optional<sv::IdentityDoc>& local,
                                const std::optional<sv::IdentityDoc>& remote) {
  if (!local) return remote ? SyncAction::Download : SyncAction::Nothing;
  if (!remote) return SyncAction::Upload;
  // A tie needs equal schema versions as well as equal times. With local 2000 and remote 1000 the
  // result is Upload. With both at 1000 but different versions this test fails, the comparison
  // below is false, and the result is Download.
  if (local->schema_version == remote->schema_version && local->created_at == remote->created_at)
    return same_identity_content(*local, *remote) ? SyncAction::Nothing : SyncAction::Download;
  return local->created_at > remote->created_at ? SyncAction::Upload : SyncAction::Download;
}

// A view, not a copy: the string must outlive the span.
std::span<const std::uint8_t> identity_bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
std::string identity_text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

struct IdentityRemoteNames {
  std::string doc;
  std::string secret;
};

std::expected<void, FfiError> upload_identity(const std::filesystem::path& folder, const sync_core::RemoteStore& store,
                                              const IdentityRemoteNames& names) {
  for (auto [local, remote] :
       {std::pair{identity_doc_file_name, &names.doc}, std::pair{rotation::identity_secret_file_name, &names.secret}}) {
    auto bytes = read_file(folder / local);
    if (!bytes) return std::unexpected(FfiError::from_io_error(std::move(bytes.error())));
    if (auto put = store.put(*remote, identity_bytes_of(*bytes)); !put)
      return std::unexpected(api::sync::vault_error_from_sync(std::move(put.error())));
  }
  return {};
}

// The secret must open under the home vault's session to the document's keys.
std::expected<void, FfiError> check_downloaded_identity(session::CoreState& state, std::string_view home_vault_id,
                                                        const sv::IdentityDoc& doc, const std::string& secret_text) {
  // The secret's text is parsed before a session is asked for, so a malformed file is reported as
  // Corrupted without any key being used.
  auto wrapped = base::json::read<crypto_core::WrappedIdentity>(secret_text);
  if (!wrapped)
    return std::unexpected(FfiError::Corrupted{"downloaded identity.secret.enc: " + json_error_text(wrapped.error())});
  // Opening the secret shows that it belongs to this vault, and comparing both public keys shows
  // that the document belongs to the secret. The two files are fetched separately and could come
  // from different uploads. The comparison is of encoded texts, so the document must use the
  // encoding key_text produces.
  auto matches = state.with_session(home_vault_id, [&](session::Session& s) -> std::expected<bool, FfiError> {
    auto identity = crypto_core::open_identity_secret(*wrapped, s.keys);
    if (!identity) return std::unexpected(FfiError::from_crypto_error(identity.error()));
    return doc.x25519_pk_b64 == sv::key_text(identity->x25519_public) &&
           doc.ed25519_pk_b64 == sv::key_text(identity->signing_key.verifying_key().bytes());
  });
  // with_session can also end in an abort, which this function's error type can't carry, so it is
  // turned into Internal. After that test, ffi_error() can be dereferenced.
  if (!matches) {
    if (matches.error().is_aborted()) return std::unexpected(FfiError::Internal{matches.error().describe()});
    return std::unexpected(*matches.error().ffi_error());
  }
  if (!*matches)
    return std::unexpected(FfiError::Corrupted{"downloaded identity.json does not carry the keys of its secret"});
  return {};
}

// A local pair with other keys than the downloaded one is kept beside it, so
// keys sealed to it stay openable.
std::expected<void, FfiError> keep_replaced_identity(const std::filesystem::path& folder, std::int64_t now) {
  // The time in the name keeps copies from different replacements apart: a clock of 1700 gives the
  // suffix ".replaced.1700" on both files, which also shows that they belong together.
  const std::string suffix = ".replaced." + std::to_string(now);
  for (std::string_view name : {identity_doc_file_name, rotation::identity_secret_file_name}) {
    const std::filesystem::path file = folder / name;
    // One of the pair may be missing; the other is still kept.
    if (!can_examine(file)) continue;
    auto bytes = read_file(file);
    if (!bytes) return std::unexpected(FfiError::from_io_error(std::move(bytes.error())));
    // This is a copy, not a rename, so the live files stay in place until download_identity
    // overwrites them.
    auto kept = write_file_atomic(folder / (std::string(name) + suffix), *bytes);
    if (!kept) return std::unexpected(FfiError::from_io_error(std::move(kept.error())));
  }
  return {};
}

// Fetches and checks the whole pair in memory before it changes the folder, so a failed fetch, a
// bad document or a mismatched secret leaves the local identity as it was.
std::expected<void, FfiError> download_identity(session::CoreState& state, std::string_view home_vault_id,
                                                const std::filesystem::path& folder,
                                                const sync_core::RemoteStore& store, const IdentityRemoteNames& names,
                                                const std::optional<sv::IdentityDoc>& local) {
  auto secret = store.get(names.secret);
  if (!secret) return std::unexpected(api::sync::vault_error_from_sync(std::move(secret.error())));
  auto doc_bytes = store.get(names.doc);
  if (!doc_bytes) return std::unexpected(api::sync::vault_error_from_sync(std::move(doc_bytes.error())));
  const std::string doc_text = identity_text_of(*doc_bytes);
  const std::string secret_text = identity_text_of(*secret);
  auto doc = sv::read_identity_doc(doc_text);
  if (!doc) return std::unexpected(FfiError::Corrupted{"downloaded identity.json: " + json_error_text(doc.error())});
  if (auto checked = check_downloaded_identity(state, home_vault_id, *doc, secret_text); !checked) return checked;
  // Copies are kept just when a key differs. A newer document with the same keys, such as one with
  // a changed display name, replaces the local one without a backup. If the backup fails, the
  // download stops before the old pair is overwritten.
  if (local && (local->x25519_pk_b64 != doc->x25519_pk_b64 || local->ed25519_pk_b64 != doc->ed25519_pk_b64))
    if (auto kept = keep_replaced_identity(folder, state.clock().unix_ms()); !kept) return kept;
  // The secret goes first and the document last, since the document's created_at decides the next
  // sync. If the second write fails, the old document is still there, the remote one still wins,
  // and the download is tried again.
  if (auto written = write_file_atomic(folder / rotation::identity_secret_file_name, secret_text); !written)
    return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  if (auto written = write_file_atomic(folder / identity_doc_file_name, doc_text); !written)
    return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

std::optional<sv::IdentityDoc> remote_identity_doc(const sync_core::RemoteStore& store, const std::string& path) {
  auto bytes = store.get(path);
  if (!bytes) return std::nullopt;
  auto doc = sv::read_identity_doc(identity_text_of(*bytes));
  if (!doc) return std::nullopt;
  return std::move(*doc);
}

}  // namespace

void sync_identity(session::CoreState& state, std::string_view home_vault_id, const std::filesystem::path& folder,
                   const base::Uuid& vault_uuid, const sync_core::RemoteStore& store) {
  // Remote copies lie under the vault's uuid with the same file names as in the local folder, so
  // vaults that share a storage don't overwrite each other's identity.
  const IdentityRemoteNames names{vault_uuid.to_string() + "/" + std::string(identity_doc_file_name),
                                  vault_uuid.to_string() + "/" + std::string(rotation::identity_secret_file_name)};
  auto read_local = read_identity_doc(folder);
  const std::optional<sv::IdentityDoc> local = read_local ? std::move(*read_local) : std::nullopt;
  const std::optional<sv::IdentityDoc> remote = remote_identity_doc(store, names.doc);
  // Starts out as success; the upload or download below replaces it, and an error from either ends
  // in the log, not with the caller.
  std::expected<void, FfiError> outcome;
  switch (decide_identity_sync(local, remote)) {
    case SyncAction::Nothing: return;
    case SyncAction::Upload: outcome = upload_identity(folder, store, names); break;
    case SyncAction::Download: outcome = download_identity(state, home_vault_id, folder, store, names, local); break;
  }
  if (!outcome) base::log_line("[Orbalen] shared identity sync failed: " + outcome.error().debug());
}

}  // namespace safecore::api::shared_vault
