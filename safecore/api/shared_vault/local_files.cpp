/*
 * Turns the shared-vault files on this device into records and back, with two ways of reading.
 * Notes, member caches and markers fold every failure into "nothing", while the identity files and
 * pins go through read_local_record, which keeps a missing file apart from an unreadable or
 * damaged one. Writers first create their folder, except the marker writer, and then replace whole
 * files. Nothing is held in memory between calls, so the files are the only shared state, and
 * write_members_cache depends on the order in which it writes them.
 */
#include "safecore/api/shared_vault/local_files.hpp"

#include <system_error>

#include "safecore/account_store/vault_folders.hpp"
#include "safecore/api/rotation/identity_secret.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/json_files.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/records/key_records.hpp"

namespace safecore::api::shared_vault {

namespace sv = vault_core::shared_vault;

namespace {

// Returns the bare unexpected value, which converts to an expected of any value type, so the void
// writers and the optional readers can share it.
std::unexpected<FfiError> local_io_failure(base::IoError error) {
  return std::unexpected(FfiError::from_io_error(std::move(error)));
}

std::expected<void, FfiError> write_local_text(const fs::path& path, std::string_view text) {
  auto written = write_file_atomic(path, text);
  if (!written) return local_io_failure(std::move(written.error()));
  return {};
}

// Runs before each write, not just the first, so a folder that is already there has to count as
// success.
std::expected<void, FfiError> create_local_folder(const fs::path& folder) {
  auto created = create_folder_tree(folder);
  if (!created) return local_io_failure(std::move(created.error()));
  return {};
}

// None when the file cannot be examined, else its whole text or the I/O error.
std::expected<std::optional<std::string>, FfiError> read_local_if_present(const fs::path& path) {
  // Looking first is what separates "missing" from "unreadable": read_file alone would report both
  // as an I/O error. A file that disappears between the two calls gives the error.
  if (!can_examine(path)) return std::optional<std::string>{};
  auto text = read_file(path);
  if (!text) return local_io_failure(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

// The outcomes are an I/O error, an empty optional for a missing file, Corrupted for text the
// reader refuses, and the record. The reader sees text that lives only during this call, so its
// record must not keep views into it.
template <class T, class Reader>
std::expected<std::optional<T>, FfiError> read_local_record(const fs::path& path, Reader reader) {
  auto text = read_local_if_present(path);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::optional<T>{};
  auto record = reader(**text);
  if (!record) return std::unexpected(FfiError::Corrupted{json_error_text(record.error())});
  return std::optional<T>(std::move(*record));
}

}  // namespace

// The error_code overload keeps the status query from throwing on a file system error. Status
// follows links, so a link whose target is gone gives false, as does a path that may not be looked
// up.
bool can_examine(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  return !error && fs::exists(status);
}

// The folder name comes from a parsed id, not from caller text, so it cannot contain path
// separators.
fs::path shared_dir(const fs::path& base, const base::Uuid& id) {
  return base / shared_vaults_folder_name / id.to_string();
}

// Callers cannot tell a damaged note from a missing one. In invite_best_effort, either case leads
// to an invitation with an empty name.
std::optional<sv::SharedVaultConfig> read_shared_config(const fs::path& base, const base::Uuid& id) {
  auto text = read_file(shared_dir(base, id) / shared_config_file_name);
  if (!text) return std::nullopt;
  auto config = sv::read_shared_config(*text);
  if (!config) return std::nullopt;
  return std::move(*config);
}

std::expected<void, FfiError> write_shared_config(const fs::path& base, const sv::SharedVaultConfig& config) {
  // The folder follows from the id inside the note, so a note cannot land under another vault's
  // id.
  const fs::path folder = shared_dir(base, config.shared_vault_id);
  if (auto created = create_local_folder(folder); !created) return created;
  return write_local_text(folder / shared_config_file_name, sv::pretty_text(config));
}

std::expected<void, FfiError> write_members_cache(const fs::path& base, const sv::MemberList& list,
                                                  const crypto_core::Ed25519Signature& signature) {
  const fs::path folder = shared_dir(base, list.shared_vault_id);
  if (auto created = create_local_folder(folder); !created) return created;
  if (auto cache = write_local_text(folder / members_cache_file_name, sv::pretty_text(list)); !cache) return cache;
  // The signature is stored as raw bytes, not as text, and so does not go through
  // write_local_text.
  auto sig = write_file_atomic(folder / members_cache_sig_file_name, std::span<const std::uint8_t>(signature));
  if (!sig) return local_io_failure(std::move(sig.error()));
  // The anchor moves last, once list and signature are both on disk. If version 6 replaces version
  // 5 and the signature write fails, the anchor still says 5 and does not claim a version that was
  // not fully stored.
  auto anchored = sync_core::write_last_seen_members_version(base, list.shared_vault_id, list.members_version);
  if (!anchored) return std::unexpected(FfiError::from_sync_error(std::move(anchored.error())));
  return {};
}

std::optional<sv::MemberList> parse_members_cache(std::string bytes) {
  auto list = sv::read_member_list(bytes);
  bytes.clear();
  if (!list) return std::nullopt;
  return std::move(*list);
}

// The signature file next to the cache is not checked here, so the result is a cached list and not
// a verified one.
std::optional<sv::MemberList> read_members_cache(const fs::path& base, const base::Uuid& id) {
  auto text = read_file(shared_dir(base, id) / members_cache_file_name);
  if (!text) return std::nullopt;
  return parse_members_cache(std::move(*text));
}

std::expected<std::optional<sv::IdentityDoc>, FfiError> read_identity_doc(const fs::path& identity_folder) {
  return read_local_record<sv::IdentityDoc>(identity_folder / identity_doc_file_name,
                                            [](std::string_view text) { return sv::read_identity_doc(text); });
}

// What comes back is still wrapped; no key is opened here.
std::expected<std::optional<crypto_core::WrappedIdentity>, FfiError> read_wrapped_identity(
    const fs::path& identity_folder) {
  return read_local_record<crypto_core::WrappedIdentity>(
      identity_folder / rotation::identity_secret_file_name,
      [](std::string_view text) { return base::json::read<crypto_core::WrappedIdentity>(text); });
}

std::expected<void, FfiError> write_identity_files(const fs::path& identity_folder, const sv::IdentityDoc& doc,
                                                   const crypto_core::WrappedIdentity& wrapped) {
  if (auto created = create_local_folder(identity_folder); !created) return created;
  if (auto written = write_local_text(identity_folder / identity_doc_file_name, sv::pretty_text(doc)); !written)
    return written;
  return write_json_file(identity_folder / rotation::identity_secret_file_name, wrapped, base::json::Layout::pretty);
}

// A missing file becomes an empty list, which check_pinned_keys then treats as "not confirmed".
// Damage stays an error, so lost pins are not mistaken for a user who has none yet.
std::expected<std::vector<sv::PinnedIdentity>, FfiError> read_identity_pins(const fs::path& identity_folder) {
  auto pins = read_local_record<std::vector<sv::PinnedIdentity>>(
      identity_folder / identity_pins_file_name, [](std::string_view text) { return sv::read_identity_pins(text); });
  if (!pins) return std::unexpected(std::move(pins.error()));
  if (!*pins) return std::vector<sv::PinnedIdentity>{};
  return std::move(**pins);
}

// Replaces the whole file: the caller passes the full list, and a pin left out of it is forgotten.
std::expected<void, FfiError> write_identity_pins(const fs::path& identity_folder,
                                                  const std::vector<sv::PinnedIdentity>& pins) {
  if (auto created = create_local_folder(identity_folder); !created) return created;
  return write_local_text(identity_folder / identity_pins_file_name, sv::pretty_text(pins));
}

std::optional<sv::Marker> read_marker(const fs::path& vault_folder) {
  auto text = read_file(vault_folder / account_store::shared_vault_marker);
  if (!text) return std::nullopt;
  auto marker = sv::read_marker(*text);
  if (!marker) return std::nullopt;
  return std::move(*marker);
}

// Does not create the folder, unlike the other writers, so the vault folder must exist beforehand.
std::expected<void, FfiError> write_marker(const fs::path& vault_folder, const sv::Marker& marker) {
  return write_local_text(vault_folder / account_store::shared_vault_marker, sv::pretty_text(marker));
}

// A folder with a damaged marker still counts as shared here, although read_marker gives nothing
// for it and find_vault_by_shared_id passes over it.
bool is_shared_vault(const fs::path& vault_folder) {
  return account_store::folder_holds(vault_folder, account_store::shared_vault_marker);
}

// Reads the marker of one folder after another, so the cost grows with the number of vaults. The
// first match wins if two folders carry the same id. An unavailable data folder gives the same
// answer as "not held here".
std::optional<std::string> find_vault_by_shared_id(const base::Uuid& shared_vault_id) {
  auto data = data_dir();
  if (!data) return std::nullopt;
  auto folders = account_store::list_vault_folders(*data);
  if (!folders) return std::nullopt;
  for (const auto& folder : *folders) {
    auto marker = read_marker(folder.path);
    if (marker && marker->shared_vault_id == shared_vault_id) return folder.name;
  }
  return std::nullopt;
}

}  // namespace safecore::api::shared_vault
