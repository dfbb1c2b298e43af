#include "sync_core/shared_docs.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/json/codec.hpp"
#include "vault_core/store/files.hpp"

namespace sync_core {

namespace {

constexpr std::string_view identities_folder = "identities/";
constexpr std::string_view invites_folder = "invites/";

template <class T>
std::string encode(const T& value, base::json::Layout layout) {
  std::string out;
  base::json::Writer writer(out, layout);
  base::json::write(writer, value);
  return out;
}

template <class T>
SyncResult<T> decode(std::span<const std::uint8_t> bytes) {
  auto value = base::json::read<T>(vault_core::as_text(bytes));
  if (!value) return std::unexpected(SyncError::serialization(value.error()));
  return std::move(*value);
}

SyncResult<DocSignature> signature_of(const std::vector<std::uint8_t>& bytes, std::string_view what) {
  if (bytes.size() != DocSignature{}.size())
    return std::unexpected(
        SyncError::DataCorrupted{fmt::format("{} length must be 64 bytes, got {}", what, bytes.size())});
  DocSignature signature{};
  std::copy(bytes.begin(), bytes.end(), signature.begin());
  return signature;
}

std::string identity_path(std::string_view user_id) {
  return std::string(identities_folder) + safe_doc_key(user_id) + ".json";
}
std::string invites_path(std::string_view invitee) {
  return std::string(invites_folder) + safe_doc_key(invitee) + ".json";
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool kept_in_key(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.' || c == '_' || c == '@';
}

// Bytes a UTF-8 sequence starting with `lead` takes (a stray byte counts one).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::filesystem::path anchor_folder(const std::filesystem::path& dir, const base::Uuid& id) {
  return dir / "shared_vaults" / id.to_string();
}
constexpr std::string_view anchor_file_name = "last_seen_members_version.json";

std::span<const std::uint8_t> bytes_of(const std::string& text) { return vault_core::as_bytes(text); }

}  // namespace

std::string members_doc_path(const base::Uuid& id) { return id.to_string() + "/members.json"; }
std::string members_sig_path(const base::Uuid& id) { return id.to_string() + "/members.json.sig"; }

std::string safe_doc_key(std::string_view user_id) {
  std::string key;
  for (std::size_t i = 0; i < user_id.size();) {
    const auto c = static_cast<unsigned char>(user_id[i]);
    if (kept_in_key(c)) {
      key += static_cast<char>(c);
      ++i;
      continue;
    }
    key += '_';
    i += std::min(sequence_length(c), user_id.size() - i);
  }
  return key;
}

std::string encode_member_list_compact(const MemberList& list) { return vault_core::shared_vault::compact_text(list); }
std::string encode_identity_doc_pretty(const IdentityDoc& doc) { return vault_core::shared_vault::pretty_text(doc); }
std::string encode_invites_pretty(const std::vector<InviteEntry>& invites) {
  return encode(invites, base::json::Layout::pretty);
}
std::string encode_local_members_version(const LocalMembersVersion& anchor) {
  return encode(anchor, base::json::Layout::pretty);
}

SyncResult<void> encode_member_list(const RemoteStore& store, const base::Uuid& expected_id, const MemberList& list,
                                    const DocSignature& signature) {
  if (list.shared_vault_id != expected_id) return std::unexpected(SyncError::VaultIdMismatch{});
  if (auto put = store.put(members_doc_path(expected_id), bytes_of(encode_member_list_compact(list))); !put) return put;
  return store.put(members_sig_path(expected_id), signature);
}

SyncResult<SignedDoc<MemberList>> fetch_member_list(const RemoteStore& store, const base::Uuid& id) {
  auto bytes = store.get(members_doc_path(id));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto list = decode<MemberList>(*bytes);
  if (!list) return std::unexpected(std::move(list.error()));
  if (list->shared_vault_id != id) return std::unexpected(SyncError::VaultIdMismatch{});
  auto sig_bytes = store.get(members_sig_path(id));
  if (!sig_bytes) return std::unexpected(std::move(sig_bytes.error()));
  auto signature = signature_of(*sig_bytes, "members.json.sig");
  if (!signature) return std::unexpected(std::move(signature.error()));
  return SignedDoc<MemberList>{std::move(*list), *signature};
}

SyncResult<void> publish_identity_doc(const RemoteStore& store, const IdentityDoc& doc, const DocSignature& signature) {
  const std::string path = identity_path(doc.user_id);
  if (auto put = store.put(path, bytes_of(encode_identity_doc_pretty(doc))); !put) return put;
  return store.put(path + ".sig", signature);
}

SyncResult<SignedDoc<IdentityDoc>> fetch_identity_doc(const RemoteStore& store, std::string_view user_id) {
  const std::string path = identity_path(user_id);
  auto bytes = store.get(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto doc = decode<IdentityDoc>(*bytes);
  if (!doc) return std::unexpected(std::move(doc.error()));
  if (doc->schema_version > 1) return std::unexpected(SyncError::UnsupportedManifestSchema{doc->schema_version});
  if (!equal_ignoring_ascii_case(doc->user_id, user_id))
    return std::unexpected(SyncError::DataCorrupted{
        fmt::format("identity doc user_id mismatch: requested={} got={}", user_id, doc->user_id)});
  auto sig_bytes = store.get(path + ".sig");
  if (!sig_bytes) return std::unexpected(std::move(sig_bytes.error()));
  auto signature = signature_of(*sig_bytes, "identity sig");
  if (!signature) return std::unexpected(std::move(signature.error()));
  return SignedDoc<IdentityDoc>{std::move(*doc), *signature};
}

SyncResult<std::vector<InviteEntry>> fetch_invites(const RemoteStore& store, std::string_view invitee) {
  auto bytes = store.get(invites_path(invitee));
  if (!bytes) {
    if (bytes.error().is<SyncError::RemoteNotFound>()) return std::vector<InviteEntry>{};
    return std::unexpected(std::move(bytes.error()));
  }
  return decode<std::vector<InviteEntry>>(*bytes);
}

SyncResult<void> record_invite(const RemoteStore& store, std::string_view invitee, InviteEntry entry) {
  auto invites = fetch_invites(store, invitee);
  if (!invites) return std::unexpected(std::move(invites.error()));
  std::erase_if(*invites, [&](const InviteEntry& e) { return e.shared_vault_id == entry.shared_vault_id; });
  invites->push_back(std::move(entry));
  return store.put(invites_path(invitee), bytes_of(encode_invites_pretty(*invites)));
}

SyncResult<void> remove_invite(const RemoteStore& store, std::string_view invitee, const base::Uuid& shared_vault_id) {
  auto invites = fetch_invites(store, invitee);
  if (!invites) return std::unexpected(std::move(invites.error()));
  const auto removed =
      std::erase_if(*invites, [&](const InviteEntry& e) { return e.shared_vault_id == shared_vault_id; });
  if (removed == 0) return {};
  if (invites->empty()) return store.delete_file(invites_path(invitee));
  return store.put(invites_path(invitee), bytes_of(encode_invites_pretty(*invites)));
}

SyncResult<void> check_members_version(std::optional<std::uint64_t> last_seen, std::uint64_t remote_version) {
  if (last_seen && remote_version < *last_seen)
    return std::unexpected(SyncError::DataCorrupted{
        fmt::format("remote members_version {} regressed below local-seen {}", remote_version, *last_seen)});
  return {};
}

SyncResult<std::optional<std::uint64_t>> read_last_seen_members_version(const std::filesystem::path& dir,
                                                                        const base::Uuid& id) {
  const auto path = anchor_folder(dir, id) / anchor_file_name;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return std::optional<std::uint64_t>{};
  auto bytes = vault_core::read_file(path);
  if (!bytes) return std::unexpected(SyncError::io(0, "read " + path.string() + ": " + bytes.error().describe()));
  auto anchor = decode<LocalMembersVersion>(*bytes);
  if (!anchor) return std::unexpected(std::move(anchor.error()));
  return std::optional<std::uint64_t>(anchor->last_seen_version);
}

SyncResult<void> write_last_seen_members_version(const std::filesystem::path& dir, const base::Uuid& id,
                                                 std::uint64_t version, const base::Clock& clock) {
  const auto folder = anchor_folder(dir, id);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(SyncError::io(error.value(), "create folder " + folder.string()));
  const LocalMembersVersion anchor{version, std::max<std::int64_t>(clock.unix_ms(), 0)};
  auto written = vault_core::write_file_atomic(folder / anchor_file_name, encode_local_members_version(anchor));
  if (!written) return std::unexpected(SyncError::Vault{std::move(written.error())});
  return {};
}

}  // namespace sync_core
