/*
 * Makes, stores and uses passkeys for browser requests. Registration generates a key, wraps it in
 * a tagged custom item and saves that item inside one with_every_session call; sign-in walks the
 * sessions for a matching item, rebuilds the key from its fields, asks the user and then signs.
 * The tag and the field labels are the contract between the two paths: what passkey_item writes,
 * held_passkeys and decoded_passkey read back. Failures of key and vault work go through the
 * refusal helpers, which keep their detail out of the reply.
 */
#include "safecore/native_socket/browser_passkeys.hpp"

#include <algorithm>
#include <charconv>

#include <curl/curl.h>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/browser_credentials.hpp"
#include "safecore/native_socket/browser_refusal.hpp"
#include "safecore/passkey/passkey.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/origin.hpp"
#include "vault_core/host_match.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::native_socket {

namespace {

using vault_core::CustomField;
using vault_core::CustomFieldType;
using vault_core::ItemPayload;

// The labels are the stored format: items already in vaults are found by these exact texts, so
// changing one would leave existing passkeys unmatched at sign-in.
constexpr std::string_view credential_id_label = "passkey_credential_id";
constexpr std::string_view private_key_label = "passkey_private_key";
constexpr std::string_view algorithm_label = "passkey_algorithm";
constexpr std::string_view rp_id_label = "passkey_rp_id";
constexpr std::string_view user_handle_label = "passkey_user_handle";

std::span<const std::uint8_t> bytes_of(const base::SecretString& text) { return text.as_bytes(); }

// Walks the site's list in its own order and takes the first algorithm that is one of the two
// handled here: with ES256 listed before EdDSA the answer is ES256. Without a list it is EdDSA.
std::int32_t chosen_algorithm(const std::optional<std::vector<std::int32_t>>& wanted) {
  if (wanted)
    for (const std::int32_t algorithm : *wanted)
      if (algorithm == passkey::eddsa_algorithm || algorithm == passkey::es256_algorithm) return algorithm;
  return passkey::eddsa_algorithm;
}

CustomField passkey_field(std::string_view label, std::string_view value, CustomFieldType type) {
  CustomField field;
  field.id = base::generate_uuid_v7().value_or(base::Uuid{});
  field.label = vault_core::Text(label);
  field.field_type = type;
  field.value = vault_core::Text(value);
  return field;
}

// Any algorithm but ES256 is written as EdDSA, which fits because chosen_algorithm yields one of
// these two.
std::string passkey_notes(bool chinese, std::string_view rp_id, std::int32_t algorithm) {
  const std::string_view name = algorithm == passkey::es256_algorithm ? "ES256" : "EdDSA";
  return safecore::l10n::CoreLocalizations::of_chinese(chinese).passkey_item_notes(rp_id, name, algorithm);
}

ItemPayload passkey_item(const socket_requests::WebauthnCreate& request, const passkey::StoredPasskey& stored,
                         bool chinese) {
  ItemPayload payload;
  payload.title = vault_core::Text(request.rp_name.value_or(request.rp_id));
  // The user name has no field of its own; decoded_passkey reads it back from the subtitle as the
  // account.
  if (request.user_name) payload.subtitle = vault_core::Text(*request.user_name);
  // Both lookups skip entries without this tag before reading them, so an item lacking it would be
  // neither offered nor replaced.
  payload.tags.push_back(vault_core::Text(passkey_tag));
  payload.custom_fields.push_back(
      passkey_field(credential_id_label, stored.credential_id_b64, CustomFieldType::Concealed));
  payload.custom_fields.push_back(
      passkey_field(private_key_label, stored.private_key_b64.view(), CustomFieldType::Concealed));
  payload.custom_fields.push_back(
      passkey_field(algorithm_label, std::to_string(stored.algorithm), CustomFieldType::Text));
  // Stored exactly as sent: the lookups compare it with the request's rp_id byte for byte, with no
  // change of case.
  payload.custom_fields.push_back(passkey_field(rp_id_label, request.rp_id, CustomFieldType::Text));
  payload.custom_fields.push_back(
      passkey_field(user_handle_label, request.user_handle_b64, CustomFieldType::Concealed));
  payload.body.value =
      vault_core::CustomItemBody{vault_core::Text(passkey_notes(chinese, request.rp_id, stored.algorithm))};
  return payload;
}

// The last field with the label (a repeated label: the last one counts).
const CustomField* field_named(const ItemPayload& payload, std::string_view label) {
  const CustomField* found = nullptr;
  for (const auto& field : payload.custom_fields)
    if (field.label.view() == label) found = &field;
  return found;
}

// Stops at the first match, unlike field_named. The pointer aims into the payload, which must stay
// alive and unchanged while it is used; null means no such label.
const CustomField* first_field_named(const ItemPayload& payload, std::string_view label) {
  for (const auto& field : payload.custom_fields)
    if (field.label.view() == label) return &field;
  return nullptr;
}

bool has_passkey_tag(const vault_core::ItemMetadata& entry) {
  return std::any_of(entry.tags.begin(), entry.tags.end(),
                     [](const vault_core::Text& tag) { return tag.view() == passkey_tag; });
}

// Reads the whole text as one decimal number, or gives nothing. from_chars takes a leading minus
// but no plus, hence the plus is cut off first: "+7" gives 7 and "-7" gives -7, while "7x", " 7",
// an empty text and a number beyond 32 bits fail.
std::optional<std::int32_t> strict_int32(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // After the cut "+-7" would read as a valid -7, so a second sign is refused here.
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (text.front() == '-' && text.size() == 1) return std::nullopt;
  return value;
}

struct HeldPasskey {
  base::Uuid item_id;
  std::string credential_id;
  std::optional<std::string> user_handle;
};

// The passkeys of one vault for the relying party, archived ones included.
std::vector<HeldPasskey> held_passkeys(const session::Session& session, std::string_view rp_id,
                                       const std::vector<vault_core::ItemMetadata>& entries) {
  std::vector<HeldPasskey> held;
  for (const auto& entry : entries) {
    if (!has_passkey_tag(entry)) continue;
    auto item = session.manager.get_item(session.keys, entry.id);
    // An item that cannot be read is passed over, so a single damaged one does not block the
    // others.
    if (!item) continue;
    const CustomField* rp = first_field_named(*item, rp_id_label);
    const CustomField* credential = first_field_named(*item, credential_id_label);
    if (rp == nullptr || rp->value.view() != rp_id || credential == nullptr) continue;
    // The handle is optional here: without one the passkey still counts for exclusion but is not
    // taken for an older one of the same account.
    const CustomField* handle = first_field_named(*item, user_handle_label);
    held.push_back(HeldPasskey{entry.id, std::string(credential->value.view()),
                               handle ? std::optional<std::string>(handle->value.view()) : std::nullopt});
  }
  return held;
}

// Tells whether a session holds a passkey the site listed. It reads archived items too, and
// compares decoded ids so that differing padding or alphabet cannot hide a match.
bool excluded_anywhere(session::SessionMap& sessions, const socket_requests::WebauthnCreate& request) {
  for (auto& [vault_id, session] : sessions) {
    auto entries =
        session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter::live_and_archived());
    if (!entries) continue;
    for (const auto& held : held_passkeys(session, request.rp_id, *entries))
      for (const auto& excluded : request.exclude_credential_ids_b64)
        if (b64_ids_equal(held.credential_id, excluded)) return true;
  }
  return false;
}

// A sign-in's passkey, decoded, with what the reply names.
struct FoundPasskey {
  passkey::PasskeyKey key;
  std::string credential_id;
  std::optional<std::string> user_handle;
  std::string title;
  std::string account;  // the user name the site gave the passkey
};

bool allowed(const std::vector<std::string>& allow_list, std::string_view credential_id) {
  // An empty list is how a site asks for any passkey of its own, so it admits each id rather than
  // none.
  if (allow_list.empty()) return true;
  return std::any_of(allow_list.begin(), allow_list.end(),
                     [&](const std::string& allowed_id) { return b64_ids_equal(allowed_id, credential_id); });
}

// The decoded key of a matching item, or the Internal text it fails with.
std::expected<FoundPasskey, std::string> decoded_passkey(const ItemPayload& item, std::string credential_id) {
  const CustomField* secret = field_named(item, private_key_label);
  if (secret == nullptr) return std::unexpected(std::string("passkey item missing private key"));
  const CustomField* algorithm_text = field_named(item, algorithm_label);
  if (algorithm_text == nullptr) return std::unexpected(std::string("passkey item missing algorithm field"));
  const auto algorithm = strict_int32(algorithm_text->value.view());
  if (!algorithm) return std::unexpected(std::string("passkey algorithm field corrupted"));
  auto key =
      passkey::from_stored(passkey::StoredPasskey{credential_id, base::SecretString(secret->value.view()), *algorithm});
  if (!key) return std::unexpected("decode passkey: " + key.error().display());
  const CustomField* handle = field_named(item, user_handle_label);
  // The strings are copied out of the item, because the result outlives both the payload and the
  // session callback.
  return FoundPasskey{std::move(*key), std::move(credential_id),
                      handle ? std::optional<std::string>(handle->value.view()) : std::nullopt,
                      std::string(item.title.view()),
                      item.subtitle ? std::string(item.subtitle->view()) : std::string()};
}

// The first usable passkey for the request in one vault; a damaged match
// is noted in `last_error` and the walk goes on.
std::optional<FoundPasskey> passkey_in_vault(const session::Session& session,
                                             const socket_requests::WebauthnGet& request, std::string& last_error) {
  auto entries = session.manager.listing().list_items(session.keys, {});
  if (!entries) {
    last_error = "list_items: " + entries.error().describe();
    return std::nullopt;
  }
  for (const auto& entry : *entries) {
    if (!has_passkey_tag(entry)) continue;
    auto item = session.manager.get_item(session.keys, entry.id);
    if (!item) continue;
    const CustomField* rp = field_named(*item, rp_id_label);
    const CustomField* credential = field_named(*item, credential_id_label);
    if (rp == nullptr || rp->value.view() != request.rp_id || credential == nullptr) continue;
    // Checked before decoding, so a damaged passkey the site did not ask for cannot set
    // last_error.
    if (!allowed(request.allow_credential_ids_b64, credential->value.view())) continue;
    auto found = decoded_passkey(*item, std::string(credential->value.view()));
    if (found) return std::move(*found);
    last_error = std::move(found.error());
  }
  return std::nullopt;
}

}  // namespace

// Padding is cut first since both decoding forms are unpadded. The URL-safe alphabet is tried
// before the standard one: "-_8=" passes the first and "+/8" the second, and both give the bytes
// FB FF.
std::expected<base::SecretBytes, std::string> decode_b64_lenient(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (auto url_safe = base::base64_decode(text, base::Base64Form::url_unpadded)) return std::move(*url_safe);
  auto standard = base::base64_decode(text, base::Base64Form::standard_unpadded);
  if (standard) return std::move(*standard);
  std::string fault = passkey::b64_fault(text);
  if (fault.empty()) fault = std::string(base::describe(standard.error()));
  return std::unexpected("base64 decode: " + fault);
}

// Lets an id match however it was spelled: "-_8=" equals "+/8". If only one side decodes, the
// texts necessarily differ and the answer is false.
bool b64_ids_equal(std::string_view a, std::string_view b) {
  auto left = decode_b64_lenient(a);
  auto right = decode_b64_lenient(b);
  if (left && right) return *left == *right;
  return a == b;
}

// Checks in order that an origin is present, is https, can be serialized and has a host the
// relying party id covers; each step has its own error code. For the host login.example.com the id
// example.com passes and example.org does not.
std::expected<std::string, std::string> webauthn_rp_origin(std::string_view rp_id,
                                                           const std::optional<std::string>& origin) {
  if (!origin) return std::unexpected(std::string("origin_required"));
  if (!is_https(*origin)) return std::unexpected(std::string("origin_must_be_https"));
  auto serialized = socket_requests::https_origin_text(*origin);
  if (!serialized) return std::unexpected(std::string("invalid_origin"));
  const std::string host = base::ascii_lower(host_of(*origin));
  const std::string rp = base::ascii_lower(vault_core::trim_white_space(rp_id));
  // The added dot keeps the match on a label boundary: notexample.com ends with example.com but
  // not with .example.com.
  const bool fits = host == rp || (host.size() > rp.size() && host.ends_with("." + rp));
  // An id for which registrable_domain gives nothing is refused even when the host ends with it,
  // so a bare public suffix such as com cannot act as relying party.
  if (rp.empty() || !fits || !vault_core::host_match::registrable_domain(rp))
    return std::unexpected(std::string("rp_id_origin_mismatch"));
  return std::move(*serialized);
}

// Returns the decoded text itself rather than rewritten JSON, because a WebAuthn signature covers
// the hash of exactly these bytes. Text that is not JSON gives invalid_client_data; JSON of
// another shape, type or origin gives client_data_origin_mismatch.
std::expected<base::SecretString, std::string> webauthn_check_client_data(std::string_view client_data_b64,
                                                                          std::string_view origin) {
  auto bytes = decode_b64_lenient(client_data_b64);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  base::SecretString text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  auto parsed = base::json::parse_value(text.view());
  if (!parsed) return std::unexpected(std::string("invalid_client_data"));
  const auto* object = parsed->if_object();
  const auto* type = object ? object->find("type") : nullptr;
  const auto* sent_origin = object ? object->find("origin") : nullptr;
  const auto* cross = object ? object->find("crossOrigin") : nullptr;
  // The type test keeps the data of a registration from being signed as a sign-in. The origin is
  // compared byte for byte, so it has to come in the same serialized form. crossOrigin may be
  // absent or false; true is refused.
  const bool fits = type && type->if_string() && type->if_string()->view() == "webauthn.get" && sent_origin &&
                    sent_origin->if_string() && sent_origin->if_string()->view() == origin &&
                    !(cross && cross->if_bool() && *cross->if_bool());
  if (!fits) return std::unexpected(std::string("client_data_origin_mismatch"));
  return text;
}

void write_webauthn_create(base::json::Writer& writer, const WebauthnCreateReply& reply) {
  writer.begin_object();
  writer.key("credential_id_b64");
  writer.string(reply.credential_id_b64);
  writer.key("attestation_object_b64");
  writer.string(reply.attestation_object_b64);
  writer.key("auth_data_b64");
  writer.string(reply.auth_data_b64);
  writer.key("cose_public_key_b64");
  writer.string(reply.cose_public_key_b64);
  writer.key("item_id");
  writer.string(reply.item_id);
  writer.key("algorithm");
  writer.integer(reply.algorithm);
  writer.end_object();
}

void write_webauthn_get(base::json::Writer& writer, const WebauthnGetReply& reply) {
  writer.begin_object();
  writer.key("credential_id_b64");
  writer.string(reply.credential_id_b64);
  writer.key("auth_data_b64");
  writer.string(reply.auth_data_b64);
  writer.key("signature_b64");
  writer.string(reply.signature_b64);
  writer.key("user_handle_b64");
  reply.user_handle_b64 ? writer.string(*reply.user_handle_b64) : writer.null();
  writer.end_object();
}

// What can fail without writing to a vault runs first: the handle check, key generation, the
// registration and the public key. The vault work then runs in one callback, in the order
// exclusion, write refusal, create, trash.
std::expected<WebauthnCreateReply, std::string> handle_webauthn_create(session::CoreState& state,
                                                                       const socket_requests::WebauthnCreate& request) {
  // Decoded only to refuse a bad handle early; the item stores the text as it was sent.
  if (auto handle = decode_b64_lenient(request.user_handle_b64); !handle) return std::unexpected(handle.error());
  const std::int32_t algorithm = chosen_algorithm(request.pub_key_cred_params);
  auto key = passkey::generate(algorithm);
  if (!key) return std::unexpected(internal_refusal("generate passkey: " + key.error().display()));
  const passkey::StoredPasskey stored = passkey::to_stored(*key);
  auto registration = passkey::make_registration(request.rp_id, *key, 0, false);
  if (!registration) return std::unexpected(internal_refusal("attestation: " + registration.error().display()));
  auto cose = passkey::cose_public_key(*key);
  if (!cose) return std::unexpected(internal_refusal("cose pub: " + cose.error().display()));
  ItemPayload payload = passkey_item(request, stored, state.reply_language().chinese());
  auto active = state.current_vault_id();
  if (!active) return std::unexpected(active.error().message);
  // AlreadyExists would come out of refusal_text as the general failure text; the flag lets the
  // reply say "excluded" instead.
  bool excluded = false;
  auto created = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<std::string, FfiError> {
    // The session under "default" takes new passkeys when there is one; otherwise the active
    // vault's does, and with neither present the answer is the locked refusal.
    auto target = sessions.find("default");
    if (target == sessions.end()) target = sessions.find(*active);
    if (target == sessions.end()) return std::unexpected(FfiError::NotUnlocked{});
    session::Session& session = target->second;
    auto entries =
        session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter::live_and_archived());
    if (!entries) return std::unexpected(FfiError::Internal{"list_items: " + entries.error().describe()});
    // Collected before the new item exists, since afterwards the new passkey would match its own
    // handle and be trashed with the old ones.
    const std::vector<HeldPasskey> held = held_passkeys(session, request.rp_id, *entries);
    // The relying party's list names credentials it knows for this account, wherever we keep them.
    if (excluded_anywhere(sessions, request)) {
      excluded = true;
      return std::unexpected(FfiError::AlreadyExists{});
    }
    // Asked before the first write, so a refusal leaves neither a new item nor a trashed one.
    if (state.item_writes_refused())
      return std::unexpected(FfiError::Unavailable{std::string(session::rotation_in_progress_text)});
    // The new passkey is saved before an old one is touched: if saving fails, the account keeps
    // the passkey it had. payload is moved away here, so the callback can do its work just once.
    auto record = session.manager.edits().create_item(session.keys, std::move(payload));
    if (!record) return std::unexpected(FfiError::Internal{"create item: " + record.error().describe()});
    // Replaces older passkeys of the same relying party and user handle, in this vault only. One
    // without a handle, or with another account's, stays.
    for (const auto& old : held) {
      if (!old.user_handle || !b64_ids_equal(*old.user_handle, request.user_handle_b64)) continue;
      // A failed move to the trash is only logged; the new passkey is already stored and the
      // registration still succeeds.
      if (auto trashed = session.manager.edits().trash_item(session.keys, old.item_id); !trashed)
        base::log_line("[native] webauthn_create: 旧通行密钥 " + old.item_id.to_string() +
                       " 移进回收站失败: " + trashed.error().describe());
    }
    return record->id.to_string();
  });
  if (excluded) return std::unexpected(std::string("excluded"));
  if (!created) return std::unexpected(refusal_text(created.error()));
  return WebauthnCreateReply{passkey::b64_encode(registration->credential_id),
                             passkey::b64_encode(registration->attestation_object),
                             passkey::b64_encode(registration->auth_data),
                             passkey::b64_encode(*cose),
                             std::move(*created),
                             algorithm};
}

// Searches inside the session callback, but asks the user and signs after it has returned, working
// on the FoundPasskey taken out of it. The wait for an answer therefore does not happen inside the
// callback.
std::expected<WebauthnGetReply, std::string> webauthn_find_passkeys(session::CoreState& state,
                                                                    const socket_requests::WebauthnGet& request,
                                                                    const base::SecretString& client_data,
                                                                    const PresenceCheck& user_present) {
  std::string last_error;
  auto found = state.with_every_session(
      [&](session::SessionMap& sessions) -> std::expected<std::optional<FoundPasskey>, FfiError> {
        // The first vault with a usable passkey ends the search, so the order of the sessions
        // decides among several.
        for (auto& [vault_id, session] : sessions)
          if (auto passkey = passkey_in_vault(session, request, last_error)) return passkey;
        return std::optional<FoundPasskey>();
      });
  if (!found) return std::unexpected(refusal_text(found.error()));
  // None at all is the site's answer; a damaged match is why one failed.
  if (!*found && last_error.empty()) return std::unexpected(std::string(l10n::reply_texts().browser_no_passkey()));
  if (!*found) return std::unexpected(internal_refusal(last_error));
  // Signing says a user was present: only once the user has said so.
  if (!user_present) return std::unexpected(std::string("user_presence_unavailable"));
  if (auto confirmed = user_present(request.rp_id, (*found)->title, (*found)->account); !confirmed)
    return std::unexpected(std::move(confirmed.error()));
  // client_data must be the very bytes the site will receive: the signature covers their hash, and
  // the site verifies it against its own copy.
  auto assertion = passkey::make_assertion(request.rp_id, (*found)->key, bytes_of(client_data), 0, false);
  if (!assertion) return std::unexpected(internal_refusal("assertion: " + assertion.error().display()));
  return WebauthnGetReply{std::move((*found)->credential_id), passkey::b64_encode(assertion->auth_data),
                          passkey::b64_encode(assertion->signature), std::move((*found)->user_handle)};
}

}  // namespace safecore::native_socket
