/*
 * Keeps a local record of the keys first seen for each user and reports whether a freshly fetched
 * identity still carries them. fetch_checked_identity verifies the document's signature with the
 * key inside it, and then check_identity_pin compares or records the pin. The pins live in a file
 * under the identity folder, which each operation reads again and writes back whole when it
 * changes them. The two calls that take the session state first require it to be unlocked and then
 * find that folder through the identity vault.
 */
#include "safecore/api/shared_vault/pins.hpp"

#include <algorithm>

#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/session/state.hpp"
#include "sync_core/shared_docs.hpp"
#include "vault_core/shared_vault/member_list.hpp"

namespace safecore::api::shared_vault {

namespace sv = vault_core::shared_vault;

namespace {

// Changes the bytes A to Z alone, whatever the locale: "Bob-7" becomes "bob-7", while other bytes,
// such as those of non-ASCII letters, stay as they are.
std::string pin_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Two failures are kept apart: an error while asking for the lock state is passed on, and a plain
// "no" becomes NotUnlocked.
CoreResult<IdentityVault> pin_identity_vault(session::CoreState& state) {
  auto unlocked = state.is_unlocked();
  if (!unlocked) return std::unexpected(std::move(unlocked.error()));
  if (!*unlocked) return std::unexpected(FfiError::NotUnlocked{});
  return resolve_identity_vault(state);
}

std::unexpected<FfiError> pin_corrupted(std::string text) {
  return std::unexpected<FfiError>(FfiError::Corrupted{std::move(text)});
}

}  // namespace

// Yields one of the three pin states as text. A changed key is a normal result, not an error, so
// the caller has to look at the value; errors stand for pins that could not be read or written.
std::expected<std::string, FfiError> check_identity_pin(const std::filesystem::path& identity_folder,
                                                        std::string_view user_id, std::string_view ed25519_text,
                                                        std::string_view x25519_text, std::string_view fingerprint,
                                                        std::int64_t now) {
  auto pins = read_identity_pins(identity_folder);
  if (!pins) return std::unexpected(std::move(pins.error()));
  const std::string lowered = pin_ascii_lower(user_id);
  const auto found = std::ranges::find_if(
      *pins, [&](const sv::PinnedIdentity& pin) { return sv::user_ids_equal(pin.user_id, lowered); });
  // An existing pin is left as it is, even on a mismatch. If A and B are pinned and B and C
  // arrive, the answer is "changed", and it stays so on every later call with those keys until the
  // pin is removed.
  if (found != pins->end())
    return std::string(found->ed25519_pk_b64 == ed25519_text && found->x25519_pk_b64 == x25519_text ? pin_match
                                                                                                    : pin_changed);
  // The new pin must reach the file before "first_seen" is reported; if the write fails, the
  // caller gets the error and the next call meets the user as new again.
  pins->push_back({lowered, std::string(ed25519_text), std::string(x25519_text), std::string(fingerprint), now});
  if (auto written = write_identity_pins(identity_folder, *pins); !written) return std::unexpected(written.error());
  return std::string(pin_first_seen);
}

std::expected<void, FfiError> remove_identity_pin(const std::filesystem::path& identity_folder,
                                                  std::string_view user_id) {
  auto pins = read_identity_pins(identity_folder);
  if (!pins) return std::unexpected(std::move(pins.error()));
  // Removes each entry that matches the id. An id without a pin is no error: the list is then
  // written back with the same entries.
  std::erase_if(*pins, [&](const sv::PinnedIdentity& pin) { return sv::user_ids_equal(pin.user_id, user_id); });
  return write_identity_pins(identity_folder, *pins);
}

std::expected<IdentityInfo, FfiError> fetch_checked_identity(const std::filesystem::path& identity_folder,
                                                             const sync_core::RemoteStore& store,
                                                             std::string_view user_id, std::int64_t now) {
  auto fetched = sync_core::fetch_identity_doc(store, user_id);
  if (!fetched) return std::unexpected(FfiError::from_sync_error(std::move(fetched.error())));
  auto bytes = sv::decode_key_text(fetched->doc.ed25519_pk_b64);
  if (!bytes) return pin_corrupted("remote ed25519_pk_b64: " + std::string(bytes.error().text()));
  // Checked first because the span below has a fixed extent of 32 and must not be built over a
  // shorter buffer.
  if (bytes->size() != 32) return pin_corrupted("remote ed25519_pk length must be 32 bytes");
  auto key = crypto_core::parse_verifying_key(std::span<const std::uint8_t, 32>(bytes->data(), 32));
  if (!key) return pin_corrupted("invalid ed25519 verifying key");
  // The signature covers this text, produced again from the parsed document, so the signing side
  // must have formatted it byte for byte the same way. A change to pretty_text would break
  // identities that are already published.
  const std::string text = sv::pretty_text(fetched->doc);
  const std::span<const std::uint8_t> signed_bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // The key comes from the document itself, so this proves that the document belongs to the holder
  // of that key, not which person that is. The pin supplies the link to earlier contacts.
  if (!crypto_core::verify_signature(*key, signed_bytes, fetched->signature))
    return pin_corrupted("identity self-signature invalid");
  auto info = identity_info_from_doc(fetched->doc);
  if (!info) return std::unexpected(std::move(info.error()));
  // Reached only with a verified signature, so a damaged document cannot become the first pin for
  // a user.
  auto status = check_identity_pin(identity_folder, fetched->doc.user_id, fetched->doc.ed25519_pk_b64,
                                   fetched->doc.x25519_pk_b64, info->fingerprint, now);
  if (!status) return std::unexpected(std::move(status.error()));
  info->pin_state = std::move(*status);
  return std::move(*info);
}

CoreResult<void> clear_identity_pin(session::CoreState& state, std::string_view user_id) {
  auto vault = pin_identity_vault(state);
  if (!vault) return std::unexpected(std::move(vault.error()));
  if (auto removed = remove_identity_pin(vault->folder, user_id); !removed)
    return std::unexpected(std::move(removed.error()));
  return {};
}

CoreResult<std::vector<PinnedIdentity>> list_pinned_identities(session::CoreState& state) {
  auto vault = pin_identity_vault(state);
  if (!vault) return std::unexpected(std::move(vault.error()));
  auto pins = read_identity_pins(vault->folder);
  if (!pins) return std::unexpected(std::move(pins.error()));
  std::vector<PinnedIdentity> out;
  out.reserve(pins->size());
  // The pins are a local copy read from the file, so their strings can be moved out; the
  // initialisers follow the field order of the API record.
  for (auto& pin : *pins)
    out.push_back({std::move(pin.user_id), std::move(pin.ed25519_pk_b64), std::move(pin.x25519_pk_b64),
                   std::move(pin.fingerprint), pin.first_seen_at});
  return out;
}

}  // namespace safecore::api::shared_vault
