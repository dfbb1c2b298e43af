/*
 * Finds the folder that holds this user's identity and runs the operations on it. Calls start at
 * resolve_identity_vault, which picks the vault and may first move an identity in from another
 * folder. The secret is sealed under the keys of that vault's session, so reading or writing it
 * goes through with_session. The master password is a separate check against the account and does
 * not decrypt the secret. Enabling and rotating both write a fresh key pair through
 * new_identity_files and then try to publish it. The document and the secret on disk must describe
 * the same keys, and publishing checks this before it signs.
 */
#include "safecore/api/shared_vault/identity.hpp"

#include <algorithm>
#include <system_error>

#include "base/log.hpp"
#include "crypto_core/account.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/account_store/vault_folders.hpp"
#include "safecore/api/rotation/identity_secret.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"
#include "safecore/session/state.hpp"
#include "safecore/text/unicode_trim.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/records/key_records.hpp"
#include "vault_core/shared_vault/member_list.hpp"
#include "vault_core/time/now.hpp"

namespace safecore::api::shared_vault {

namespace sv = vault_core::shared_vault;
using crypto_core::IdentityKeys;

namespace {

// The cause travels beside the text, so a missing identity can be told from other invalid input
// without comparing strings.
std::unexpected<FfiError> identity_invalid(std::string text, base::ErrorCause cause = base::ErrorCause::None) {
  return std::unexpected<FfiError>(FfiError(FfiError::InvalidInput{std::move(text)}).with_cause(cause));
}

const std::array<std::uint8_t, 32>& identity_ed25519(const IdentityKeys& identity) {
  return identity.signing_key.verifying_key().bytes();
}

// Two different failures come out of this: the state query itself may fail and its error is passed
// on, while a plain "no" becomes NotUnlocked.
CoreResult<void> identity_require_unlocked(session::CoreState& state) {
  auto unlocked = state.is_unlocked();
  if (!unlocked) return std::unexpected(std::move(unlocked.error()));
  if (!*unlocked) return std::unexpected(FfiError::NotUnlocked{});
  return {};
}

// The data directory is taken to be the parent of the vault folder, so "/data/v1" gives "/data". A
// bare "v1" has no parent and is refused. The root "/" counts as its own parent in
// std::filesystem, which is why the second test is needed.
CoreResult<std::filesystem::path> identity_data_dir(const IdentityVault& vault) {
  if (!vault.folder.has_parent_path() || vault.folder.parent_path() == vault.folder)
    return std::unexpected(FfiError::Internal{"vault path has no parent"});
  return vault.folder.parent_path();
}

// ---- the move of an identity left in an older folder

std::optional<account_store::VaultFolder> identity_migration_source(const std::filesystem::path& data,
                                                                    const IdentityVault& identity) {
  // A folder list that can't be read counts as nothing to move, so resolving the vault goes on
  // without the migration.
  auto folders = account_store::list_vault_folders(data);
  if (!folders) return std::nullopt;
  // The first folder that passes all three tests wins, in the order of the list. The target itself
  // is skipped, and so are shared vaults, whose folders must not be taken for the home of a
  // personal identity.
  for (auto& folder : *folders)
    if (folder.name != identity.vault_id && !is_shared_vault(folder.path) &&
        can_examine(folder.path / rotation::identity_secret_file_name))
      return std::move(folder);
  return std::nullopt;
}

// Moves one file or folder by renaming. A source that isn't there is a success, because not every
// identity has these parts, and a target that already exists is left as it is instead of being
// overwritten.
std::expected<void, FfiError> move_identity_part(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as
  // present. The error_code form keeps a file system error from throwing.
  if (!std::filesystem::exists(std::filesystem::symlink_status(from, error))) return {};
  if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) return {};
  auto moved = rename_path(from, to);
  if (!moved) return std::unexpected(FfiError::from_io_error(std::move(moved.error())));
  return {};
}

// The secret can't just be copied, since it is sealed under the source vault's keys. It is opened
// in the source's session and sealed again in the target's, so both vaults must have a usable
// session. The source's document and secret are removed last, once the target holds its own.
CoreResult<void> move_identity(session::CoreState& state, const account_store::VaultFolder& source,
                               const IdentityVault& target) {
  // The gate is asked before any key is opened; a refusal is reported as NotUnlocked and leaves
  // both folders untouched.
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});
  auto opened = state.with_session(source.name, [&](session::Session& s) -> std::expected<IdentityKeys, FfiError> {
    auto secret = load_identity_secret(source.path, s.keys);
    if (!secret) return std::unexpected(std::move(secret.error()));
    // The source was chosen because its secret file was found, but the file can be gone by now,
    // and an empty result must not be dereferenced.
    if (!*secret) return std::unexpected(FfiError::NotFound{});
    return std::move(**secret);
  });
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto sealed = state.with_session(target.vault_id,
                                   [&](session::Session& s) -> std::expected<crypto_core::WrappedIdentity, FfiError> {
                                     auto wrapped = crypto_core::seal_identity_secret(*opened, s.keys);
                                     if (!wrapped) return std::unexpected(FfiError::from_crypto_error(wrapped.error()));
                                     return std::move(*wrapped);
                                   });
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  // The document is copied byte for byte, which keeps its created_at. It goes in before the secret
  // because migrate_identity takes the target's secret file as the sign that an identity is
  // already there. If the document can't be written, the target still has no secret and the next
  // resolve tries again.
  auto doc_bytes = read_file(source.path / identity_doc_file_name);
  if (!doc_bytes) return std::unexpected(FfiError::from_io_error(std::move(doc_bytes.error())));
  if (auto copied = write_file_atomic(target.folder / identity_doc_file_name, *doc_bytes); !copied)
    return std::unexpected(FfiError::from_io_error(std::move(copied.error())));
  if (auto written =
          write_json_file(target.folder / rotation::identity_secret_file_name, *sealed, base::json::Layout::pretty);
      !written)
    return std::unexpected(std::move(written.error()));
  for (std::string_view name : {identity_pins_file_name, shared_vaults_folder_name})
    if (auto moved = move_identity_part(source.path / name, target.folder / name); !moved)
      return std::unexpected(std::move(moved.error()));
  (void)remove_path(source.path / rotation::identity_secret_file_name);
  (void)remove_path(source.path / identity_doc_file_name);
  return {};
}

// Returns nothing on purpose: a failed move must not stop resolve_identity_vault, which calls this
// each time it finds a primary vault. An identity already in the target ends it at once, so a
// second one in another folder is never merged in.
void migrate_identity(session::CoreState& state, const std::filesystem::path& data, const IdentityVault& identity) {
  if (can_examine(identity.folder / rotation::identity_secret_file_name)) return;
  auto source = identity_migration_source(data, identity);
  if (!source) return;
  auto moved = move_identity(state, *source, identity);
  if (!moved) {
    // An aborted call is dropped without a log line. The test also has to come before ffi_error()
    // is dereferenced below, as only the other kind of error is read that way.
    if (moved.error().is_aborted()) return;
    base::log_line("[Orbalen] shared identity migration from " + source->name +
                   " deferred: " + moved.error().ffi_error()->debug());
    return;
  }
  base::log_line("[Orbalen] shared identity moved from " + source->name + " into " + identity.vault_id);
}

// ---- documents and records

sv::IdentityDoc identity_document_of(std::string user_id, std::optional<std::string> display_name,
                                     std::optional<std::string> device_hint, const IdentityKeys& identity,
                                     std::int64_t now) {
  // The schema version is not set here and keeps the default of the record type.
  sv::IdentityDoc doc;
  doc.user_id = std::move(user_id);
  doc.display_name = std::move(display_name);
  // Just the two public keys enter the document; the private halves are stored separately in the
  // sealed secret.
  doc.ed25519_pk_b64 = sv::key_text(identity_ed25519(identity));
  doc.x25519_pk_b64 = sv::key_text(identity.x25519_public);
  // sync_identity compares this time to choose between the local and the remote copy, so a new key
  // pair needs a new time to win over the old one.
  doc.created_at = now;
  doc.device_hint = std::move(device_hint);
  return doc;
}

// Takes the keys from the opened identity, so nothing has to be decoded and it can't fail, unlike
// identity_info_from_doc, which starts from the texts of a document.
IdentityInfo identity_info_from_keys(const sv::IdentityDoc& doc, const IdentityKeys& identity) {
  return IdentityInfo{doc.user_id,
                      sv::key_text(identity.x25519_public),
                      sv::key_text(identity_ed25519(identity)),
                      crypto_core::identity_fingerprint(identity.x25519_public, identity_ed25519(identity)),
                      doc.display_name,
                      doc.device_hint,
                      std::nullopt};
}

// Generates and seals before it touches the folder, so a failure in either step leaves the
// existing files as they were. It doesn't check for an identity already present; enable_sharing
// does that itself, and rotate_self_identity means to replace one.
std::expected<IdentityInfo, FfiError> new_identity_files(const std::filesystem::path& folder,
                                                         const crypto_core::VaultKeys& keys, sv::IdentityDoc doc,
                                                         std::int64_t now) {
  auto identity = crypto_core::generate_identity();
  if (!identity) return std::unexpected(FfiError::from_crypto_error(identity.error()));
  auto sealed = crypto_core::seal_identity_secret(*identity, keys);
  if (!sealed) return std::unexpected(FfiError::from_crypto_error(sealed.error()));
  // The user id, display name and device hint are taken over from the given document. Its keys and
  // creation time are not, since they belong to the pair being replaced or were never filled in.
  sv::IdentityDoc written = identity_document_of(std::move(doc.user_id), std::move(doc.display_name),
                                                 std::move(doc.device_hint), *identity, now);
  if (auto stored = write_identity_files(folder, written, *sealed); !stored) return std::unexpected(stored.error());
  return identity_info_from_keys(written, *identity);
}

// Turning sharing on and rotating end with a publish that may fail silently.
void publish_after_change(session::CoreState& state, std::string_view master_password) {
  // Resolves the vault and checks the password a second time, then reads back the secret just
  // written, so what gets published is what the disk holds.
  auto identity = unlock_identity_with_password(state, master_password);
  if (identity) publish_identity_best_effort(state, *identity);
}

struct PreparedIdentityCall {
  IdentityVault vault;
};

// Shared first steps of enabling and rotating. The cheap lock test comes first and the costly
// password check last, so a locked state or an unresolved vault is reported without a key
// derivation.
CoreResult<PreparedIdentityCall> prepare_identity_call(session::CoreState& state, std::string_view master_password) {
  if (auto unlocked = identity_require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  auto vault = resolve_identity_vault(state);
  if (!vault) return std::unexpected(std::move(vault.error()));
  auto data = identity_data_dir(*vault);
  if (!data) return std::unexpected(std::move(data.error()));
  if (auto checked = check_master_password(*data, master_password); !checked)
    return std::unexpected(std::move(checked.error()));
  return PreparedIdentityCall{std::move(*vault)};
}

// Compares decoded bytes instead of text. A text that doesn't decode gives false, the same answer
// as a different key.
bool key_text_decodes_to(std::string_view text, std::span<const std::uint8_t> key) {
  auto bytes = sv::decode_key_text(text);
  return bytes && std::ranges::equal(*bytes, key);
}

}  // namespace

CoreResult<IdentityVault> resolve_identity_vault(session::CoreState& state) {
  auto data = data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  // A primary vault takes precedence over whichever vault is open now, so the identity doesn't
  // follow the user from vault to vault.
  if (auto home = account_store::primary_vault_folder(*data)) {
    IdentityVault identity{home->name, home->path};
    migrate_identity(state, *data, identity);
    return identity;
  }
  // Without a primary vault the current one serves, and no migration is tried on this path.
  auto current = state.current_vault_id();
  if (!current) return std::unexpected(std::move(current.error()));
  auto folder = vault_dir(*current);
  if (!folder) return std::unexpected(std::move(folder.error()));
  // A shared vault's folder would lose the identity together with the vault.
  if (is_shared_vault(*folder))
    return identity_invalid(std::string(identity_missing_text), base::ErrorCause::SharedIdentityMissing);
  return IdentityVault{std::move(*current), std::move(*folder)};
}

// The directory must be the one holding the account record, which the callers here derive with
// identity_data_dir. Success is the whole answer: the unlocked result is dropped, and no session
// is opened by it.
std::expected<void, FfiError> check_master_password(const std::filesystem::path& data_dir,
                                                    std::string_view master_password) {
  auto account = account_store::load_account(data_dir);
  if (!account) return std::unexpected(std::move(account.error()));
  auto unlocked = crypto_core::account::unlock_account(master_password, *account);
  if (!unlocked) return std::unexpected(FfiError::from_crypto_error(unlocked.error()));
  return {};
}

// There are three outcomes: an error when the file can't be read or opened, an empty optional when
// there is no secret, and the keys. Callers must test both layers before they use the value, and
// they decide themselves what a missing secret means.
std::expected<std::optional<IdentityKeys>, FfiError> load_identity_secret(const std::filesystem::path& identity_folder,
                                                                          const crypto_core::VaultKeys& keys) {
  auto wrapped = read_wrapped_identity(identity_folder);
  if (!wrapped) return std::unexpected(std::move(wrapped.error()));
  if (!*wrapped) return std::optional<IdentityKeys>{};
  auto identity = crypto_core::open_identity_secret(**wrapped, keys);
  if (!identity) return std::unexpected(FfiError::from_crypto_error(identity.error()));
  return std::optional<IdentityKeys>(std::move(*identity));
}

// A correct password isn't enough here. The vault also needs a session, because the secret opens
// with the session's keys, and the password just confirms that the user agrees to this one
// operation.
CoreResult<IdentityKeys> unlock_identity_with_password(session::CoreState& state, std::string_view master_password) {
  auto vault = resolve_identity_vault(state);
  if (!vault) return std::unexpected(std::move(vault.error()));
  auto data = identity_data_dir(*vault);
  if (!data) return std::unexpected(std::move(data.error()));
  if (auto checked = check_master_password(*data, master_password); !checked)
    return std::unexpected(std::move(checked.error()));
  return state.with_session(vault->vault_id, [&](session::Session& s) -> std::expected<IdentityKeys, FfiError> {
    auto secret = load_identity_secret(vault->folder, s.keys);
    if (!secret) return std::unexpected(std::move(secret.error()));
    if (!*secret) return identity_invalid(std::string(identity_missing_text), base::ErrorCause::SharedIdentityMissing);
    return std::move(**secret);
  });
}

// Reads the plain document, so it needs neither a session nor the password. No document means
// sharing was never turned on and gives the SharedIdentityMissing cause.
std::expected<std::string, FfiError> read_my_user_id(const std::filesystem::path& identity_folder) {
  auto doc = read_identity_doc(identity_folder);
  if (!doc) return std::unexpected(std::move(doc.error()));
  if (!*doc) return identity_invalid(std::string(identity_missing_text), base::ErrorCause::SharedIdentityMissing);
  return std::move((*doc)->user_id);
}

std::expected<IdentityInfo, FfiError> identity_info_from_doc(const sv::IdentityDoc& doc) {
  auto x25519 = sv::decode_key_text(doc.x25519_pk_b64);
  if (!x25519) return identity_invalid("invalid x25519_pk_b64: " + std::string(x25519.error().text()));
  auto ed25519 = sv::decode_key_text(doc.ed25519_pk_b64);
  if (!ed25519) return identity_invalid("invalid ed25519_pk_b64: " + std::string(ed25519.error().text()));
  // This must stay ahead of the copies below: they write into 32-byte arrays without a bound of
  // their own, so a key text that decodes to 33 bytes would run past the end, and one of 31 would
  // leave a zero byte in the fingerprint's input.
  if (x25519->size() != 32 || ed25519->size() != 32) return identity_invalid("pubkey lengths must be 32 bytes");
  crypto_core::X25519PublicKey x{};
  std::array<std::uint8_t, 32> e{};
  std::ranges::copy(*x25519, x.begin());
  std::ranges::copy(*ed25519, e.begin());
  return IdentityInfo{doc.user_id,      doc.x25519_pk_b64, doc.ed25519_pk_b64, crypto_core::identity_fingerprint(x, e),
                      doc.display_name, doc.device_hint,   std::nullopt};
}

// Sends the local document, signed with the identity's own key. The caller supplies the opened
// identity, and the document is read again from the folder, so the two can differ and have to be
// compared first.
std::expected<void, FfiError> publish_own_identity(const std::filesystem::path& identity_folder,
                                                   const sync_core::RemoteStore& store, const IdentityKeys& identity) {
  auto doc = read_identity_doc(identity_folder);
  if (!doc) return std::unexpected(std::move(doc.error()));
  if (!*doc) return identity_invalid("identity not enabled locally");
  auto ed25519 = sv::decode_key_text((*doc)->ed25519_pk_b64);
  if (!ed25519)
    return std::unexpected(
        FfiError::Corrupted{"local identity ed25519_pk_b64: " + std::string(ed25519.error().text())});
  // Both keys: a document whose encryption key was swapped must not go out
  // under this identity's signature.
  if (!std::ranges::equal(*ed25519, identity_ed25519(identity)) ||
      !key_text_decodes_to((*doc)->x25519_pk_b64, identity.x25519_public))
    return std::unexpected(FfiError::Corrupted{"local identity.json ed25519_pk does not match loaded identity"});
  // The signature covers exactly these bytes. Any change to the layout or the order of fields in
  // pretty_text changes what is signed.
  const std::string text = sv::pretty_text(**doc);
  const auto signature =
      crypto_core::sign(identity.signing_key,
                        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (auto published = sync_core::publish_identity_doc(store, **doc, signature); !published)
    return std::unexpected(FfiError::from_sync_error(std::move(published.error())));
  return {};
}

void publish_identity_best_effort(session::CoreState& state, const IdentityKeys& identity) {
  auto vault = resolve_identity_vault(state);
  if (!vault) return;
  auto store = shared_storage_store(state, *vault);
  if (!store) return;
  if (auto published = publish_own_identity(vault->folder, **store, identity); !published)
    base::log_line("[Orbalen] shared vault: publish identity failed: " + published.error().debug());
}

// Creates the first identity in the resolved vault. An existing secret file gives AlreadyExists
// and is not overwritten; replacing keys is the job of rotate_self_identity.
CoreResult<IdentityInfo> enable_sharing(session::CoreState& state, std::string_view user_id,
                                        std::string_view master_password, std::optional<std::string> display_name,
                                        std::optional<std::string> device_hint) {
  auto prepared = prepare_identity_call(state, master_password);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const IdentityVault& vault = prepared->vault;
  const std::int64_t now = vault_core::time::now_ms(state.clock());
  auto info = state.with_session(vault.vault_id, [&](session::Session& s) -> std::expected<IdentityInfo, FfiError> {
    // Trimming is used for the test alone. A user id of three spaces is refused, while " ann " is
    // accepted and stored with its spaces.
    if (text::trim_unicode_white_space(user_id).empty()) return identity_invalid("user_id empty");
    if (can_examine(vault.folder / rotation::identity_secret_file_name))
      return std::unexpected(FfiError::AlreadyExists{});
    sv::IdentityDoc doc;
    doc.user_id = std::string(user_id);
    doc.display_name = std::move(display_name);
    doc.device_hint = std::move(device_hint);
    return new_identity_files(vault.folder, s.keys, std::move(doc), now);
  });
  if (!info) return std::unexpected(std::move(info.error()));
  // The files are already written, so the identity is returned as enabled whatever becomes of the
  // publish.
  publish_after_change(state, master_password);
  return std::move(*info);
}

// Answers from the document alone, without the master password or the secret. An empty optional
// means sharing is off, which is not an error here, unlike in read_my_user_id.
CoreResult<std::optional<IdentityInfo>> get_self_identity(session::CoreState& state) {
  if (auto unlocked = identity_require_unlocked(state); !unlocked) return std::unexpected(std::move(unlocked.error()));
  auto vault = resolve_identity_vault(state);
  if (!vault) return std::unexpected(std::move(vault.error()));
  auto doc = read_identity_doc(vault->folder);
  if (!doc) return std::unexpected(std::move(doc.error()));
  if (!*doc) return std::optional<IdentityInfo>{};
  auto info = identity_info_from_doc(**doc);
  if (!info) return std::unexpected(std::move(info.error()));
  return std::optional<IdentityInfo>(std::move(*info));
}

// Replaces the key pair but keeps the user id, display name and device hint. It needs an existing
// document and a secret that opens.
CoreResult<IdentityInfo> rotate_self_identity(session::CoreState& state, std::string_view master_password) {
  auto prepared = prepare_identity_call(state, master_password);
  if (!prepared) return std::unexpected(std::move(prepared.error()));
  const IdentityVault& vault = prepared->vault;
  const std::int64_t now = vault_core::time::now_ms(state.clock());
  auto info = state.with_session(vault.vault_id, [&](session::Session& s) -> std::expected<IdentityInfo, FfiError> {
    auto doc = read_identity_doc(vault.folder);
    if (!doc) return std::unexpected(std::move(doc.error()));
    if (!*doc) return identity_invalid("identity not enabled");
    // The old keys are opened just as a check and aren't passed on. A secret that is missing or
    // won't open under this session stops the rotation before anything is written.
    auto old = load_identity_secret(vault.folder, s.keys);
    if (!old) return std::unexpected(std::move(old.error()));
    if (!*old) return identity_invalid("identity.secret.enc missing");
    return new_identity_files(vault.folder, s.keys, std::move(**doc), now);
  });
  if (!info) return std::unexpected(std::move(info.error()));
  publish_after_change(state, master_password);
  return std::move(*info);
}

}  // namespace safecore::api::shared_vault
