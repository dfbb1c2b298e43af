// api::relay's approving side: opening a relayed request, its preview, the
// four answers, the auth key and the grant summaries.
#include "safecore/api/relay/answering.hpp"

#include <utility>

#include "base/encoding.hpp"
#include "crypto_core/recovery.hpp"
#include "generated/safecore/api/relay/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/relay/envelopes.hpp"
#include "safecore/relay/keys.hpp"
#include "safecore/relay/log.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_access_append.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/use_only_mask.hpp"
#include "safecore/socket_requests/visibility.hpp"

namespace safecore::api::relay {

namespace core = ::safecore::relay;
using base::json::Value;

namespace {

FfiError internal(std::string text) { return FfiError::Internal{std::move(text)}; }

// An error from the gate is passed on as it is; only a clear "no" becomes NotUnlocked.
CoreResult<void> check_unlocked(session::CoreState& state) {
  auto allowed = state.gate().access_allowed();
  if (!allowed) return std::unexpected(std::move(allowed.error()));
  if (!*allowed) return std::unexpected(FfiError::NotUnlocked{});
  return {};
}

// Reads key material under the account lock; NotUnlocked when locked.
template <class Read>
CoreResult<void> with_account(session::CoreState& state, Read&& read) {
  // Asks the gate first, then lets use_account say whether there was an account to read. Both ways
  // of being locked end in NotUnlocked, so callers may take success to mean that their reader has
  // run and its captured variables are filled.
  if (auto allowed = check_unlocked(state); !allowed) return allowed;
  auto used = state.use_account(std::forward<Read>(read));
  if (!used) return std::unexpected(std::move(used.error()));
  if (!*used) return std::unexpected(FfiError::NotUnlocked{});
  return {};
}

std::int64_t now_ms(session::CoreState& state) { return state.clock().unix_ms(); }

// Seals the answer for the public key that came with the request. The key is null for a denial,
// which carries nothing from the account; the other answers pass the key that verify_request has
// just returned.
CoreResult<std::string> sealed(const core::RequestPlain& request, const core::AnswerPlain& answer,
                               const base::SecretKey32* key) {
  auto out = core::seal_answer(request.requester_pubkey, answer, key);
  if (!out) return std::unexpected(internal(std::move(out.error().text)));
  return std::move(*out);
}

// Fills in what all answers share. The version goes with the shape of the answer: 1 for a denial
// or an item, 2 for a grant, 3 for an AI pick. The request id ties the answer to its request.
core::AnswerPlain answer_for(const RelayRequestDto& request, std::uint8_t v, std::string decision) {
  core::AnswerPlain answer;
  answer.v = v;
  answer.request_id = request.request_id;
  answer.decision = std::move(decision);
  return answer;
}

// A denial holds no item and no key material, so it needs neither an unlocked account nor
// verify_request, and answer_ai can hand over to it before either is checked. It is logged before
// sealing, so the log has it even when sealing fails.
CoreResult<std::string> deny(session::CoreState& state, const RelayRequestDto& request) {
  const core::RequestPlain plain = to_request_plain(request);
  core::log_answer(plain, "denied", now_ms(state));
  return sealed(plain, answer_for(request, 1, "deny"), nullptr);
}

Value optional_text(const std::optional<base::SecretString>& text) { return text ? Value(*text) : Value(nullptr); }

Value texts(const std::vector<base::SecretString>& list) {
  base::json::Array out;
  for (const auto& text : list) out.emplace_back(text);
  return out;
}

// The item as the local "get" reply carries it.
Value item_object(const pipe_records::CliItemDetail& detail) {
  base::json::Object out;
  out.insert_or_assign("id", Value(std::string_view(detail.id)));
  out.insert_or_assign("title", Value(std::string_view(detail.title)));
  out.insert_or_assign("kind", Value(std::string_view(detail.kind)));
  // An absent optional text is written as null rather than left out, so the key is there either
  // way. Of all the keys, only "custom_fields" is dropped when there is nothing to put in it.
  out.insert_or_assign("username", optional_text(detail.username));
  out.insert_or_assign("password", optional_text(detail.password));
  out.insert_or_assign("urls", texts(detail.urls));
  out.insert_or_assign("totp_seed", optional_text(detail.totp_seed));
  out.insert_or_assign("notes", optional_text(detail.notes));
  out.insert_or_assign("selected_field",
                       detail.selected_field ? Value(std::string_view(*detail.selected_field)) : Value(nullptr));
  out.insert_or_assign("selected_field_value", optional_text(detail.selected_field_value));
  out.insert_or_assign("body", detail.body);
  base::json::Array tags;
  for (const auto& tag : detail.tags) tags.emplace_back(std::string_view(tag));
  out.insert_or_assign("tags", std::move(tags));
  out.insert_or_assign("ai_readable", detail.ai_readable);
  out.insert_or_assign("ai_use_only", detail.ai_use_only);
  if (!detail.custom_fields.empty()) {
    base::json::Array fields;
    for (const auto& custom : detail.custom_fields) {
      base::json::Object field;
      field.insert_or_assign("label", Value(std::string_view(custom.label)));
      field.insert_or_assign("type", Value(std::string_view(custom.type)));
      field.insert_or_assign("value", Value(custom.value));
      fields.emplace_back(std::move(field));
    }
    out.insert_or_assign("custom_fields", std::move(fields));
  }
  return out;
}

// Whether some open session lists the item. The search stops at the first hit, and an error while
// going through the sessions counts as not found, so a failure can never make an item answerable.
bool item_found(session::CoreState& state, std::string_view item_id) {
  auto found = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<bool, FfiError> {
    for (auto& [id, session] : sessions)
      if (socket_requests::find_listed_item(session, item_id)) return true;
    return false;
  });
  return found && *found;
}

// Looks the item up among the levels open to AI, with the temporary grants counted in. Only the
// presence of an entry matters here, not which level it holds. An id that is not a UUID is never
// open.
bool item_open_to_ai(session::CoreState& state, std::string_view item_id) {
  auto id = base::parse_uuid(item_id);
  if (!id) return false;
  auto levels = ffi_value(socket_requests::open_levels_everywhere(state, native_socket::pipe_state().temp_grants));
  return levels.contains(*id);
}

// Finds the item for a selector, for both the preview and the answer. A selector without a match
// and a match that no open session lists give the same text, so the reply does not tell the two
// apart. Other selection failures keep their own text.
CoreResult<socket_requests::CliItemDetail> resolved_item(session::CoreState& state, const std::string& selector,
                                                         const std::optional<std::string>& field) {
  auto detail = socket_requests::render_item_text(state, selector, field);
  // No match reads as the AI callers' not-found text, in the confirmation language.
  if (!detail)
    return std::unexpected(internal(detail.error().kind == socket_requests::SelectionFailure::Kind::no_match
                                        ? relay_not_found_text()
                                        : std::move(detail.error().text)));
  if (!item_found(state, detail->id)) return std::unexpected(internal(relay_not_found_text()));
  return std::move(*detail);
}

CoreResult<base::SecretKey32> parsed_auth_key(std::string_view text) {
  auto key = core::parse_auth_key(text);
  if (!key) return std::unexpected(internal(std::move(key.error().text)));
  return std::move(*key);
}

// Verification comes first, so no vault is searched for a request that fails it or while the
// account is locked. The key it returns is kept for sealing at the end, which saves a second read
// of the account.
CoreResult<std::string> answer_allow(session::CoreState& state, const RelayRequestDto& request) {
  auto key = verify_request(state, request);
  if (!key) return std::unexpected(std::move(key.error()));
  if (request.kind != "get") return std::unexpected(internal("relay: only item requests can be answered with an item"));
  auto detail = resolved_item(state, request.selector, request.field);
  if (!detail) return std::unexpected(std::move(detail.error()));
  // The masking changes the detail in place, so it must come before item_object copies the values
  // into the answer. The preview's open flag comes from the same test and tells beforehand whether
  // this step will apply.
  if (!item_open_to_ai(state, detail->id)) socket_requests::mask_use_only_value(*detail);
  // The read is entered before the answer is sealed: if sealing fails there is an entry without a
  // delivered item, but no item goes out without this step having run. The span covers just this
  // one entry.
  const socket_requests::AiReadEntry read{request.client, request.verified, detail->id, "get", request.field, "remote"};
  socket_requests::append_ai_reads(state, std::span(&read, 1));
  core::AnswerPlain answer = answer_for(request, 1, "allow");
  answer.item = item_object(*detail);
  const core::RequestPlain plain = to_request_plain(request);
  core::log_answer(plain, "answered", now_ms(state));
  return sealed(plain, answer, &*key);
}

// Zero minutes stands for a single use, anything above for a timed grant. An unverified caller can
// thus still get a single use, except for "request_access", which has no meaning without a time
// and so needs a verified caller.
CoreResult<std::string> answer_grant(session::CoreState& state, const RelayRequestDto& request, std::uint32_t minutes) {
  auto key = verify_request(state, request);
  if (!key) return std::unexpected(std::move(key.error()));
  if (minutes > 0 && !request.verified)
    return std::unexpected(internal("relay: unverified caller cannot get a timed grant"));
  if (minutes == 0 && request.kind == "request_access")
    return std::unexpected(internal("relay: request_access needs a timed grant"));
  // Capped before the answer and the log are filled, so both show the time really given: 45
  // becomes "session" with 30 minutes and is logged as "granted:30", while 0 stays 0 and becomes
  // "once".
  minutes = std::min<std::uint32_t>(minutes, 30);
  core::AnswerPlain answer = answer_for(request, 2, "allow");
  // The account is only lent to the reader while it runs, so the answer takes its own clone. If
  // the account is locked by now, the grant fails here, before anything is logged.
  auto read =
      with_account(state, [&](const crypto_core::UnlockedAccount& unlocked) { answer.ark = unlocked.ark.clone(); });
  if (!read) return std::unexpected(std::move(read.error()));
  answer.grant = minutes == 0 ? "once" : "session";
  answer.minutes = minutes;
  const core::RequestPlain plain = to_request_plain(request);
  core::log_answer(plain, "granted:" + std::to_string(minutes), now_ms(state));
  return sealed(plain, answer, &*key);
}

CoreResult<std::string> answer_ai(session::CoreState& state, const RelayRequestDto& request,
                                  const std::string& decision, const std::vector<std::string>& picks,
                                  bool show_secret) {
  if (request.kind != "ai_dup" && request.kind != "ai_open")
    return std::unexpected(internal("relay: not an AI pick request"));
  // Both words end in the same sealed denial, and do so before the key is read. An unknown
  // decision is refused just below, also without touching the account.
  if (decision == "deny" || decision == "cancel") return deny(state, request);
  if (decision != "save_new" && decision != "allow_unlock" && decision != "allow_always" && decision != "use_existing")
    return std::unexpected(internal("relay: unknown decision " + decision));
  auto key = verify_request(state, request);
  if (!key) return std::unexpected(std::move(key.error()));
  const core::RequestPlain plain = to_request_plain(request);
  core::log_answer(plain, "answered", now_ms(state));
  // The user's choice travels as an object in the answer's item field, for example
  // {"decision":"use_existing","picks":["id1"],"show_secret":false}. The answer's own decision
  // stays "allow" whichever of the four choices was made.
  base::json::Object pick;
  pick.insert_or_assign("decision", Value(std::string_view(decision)));
  base::json::Array chosen;
  for (const auto& p : picks) chosen.emplace_back(std::string_view(p));
  pick.insert_or_assign("picks", std::move(chosen));
  pick.insert_or_assign("show_secret", show_secret);
  core::AnswerPlain answer = answer_for(request, 3, "allow");
  answer.item = Value(std::move(pick));
  return sealed(plain, answer, &*key);
}

CoreResult<RelayRequestDto> open_request(session::CoreState& state, const base::SecretString& device_secret,
                                         const std::string& envelope, const std::optional<base::SecretString>& key) {
  auto opened = core::open_request(device_secret.view(), envelope);
  if (!opened) return std::unexpected(internal(std::move(opened.error().text)));
  core::apply_version_rule(*opened);
  // Without a key, or with an empty one, the request is opened for display without an authenticity
  // check. The answers that carry something from the account call verify_request themselves and do
  // not depend on this step. With a key, a failed check returns before the request is logged.
  if (key && !key->empty()) {
    auto parsed = parsed_auth_key(key->view());
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    if (auto checked = core::verify_request_auth(*opened, *parsed); !checked)
      return std::unexpected(internal(std::move(checked.error().text)).with_cause(checked.error().cause));
  }
  // A request that already has a logged answer can be opened again; it must not be logged as
  // merely "received" after that.
  if (!core::answer_logged(*opened)) core::log_answer(*opened, "received", now_ms(state));
  return to_request_dto(*opened);
}

// Unlike open_request, this needs the key in every case, yet it works while the account is locked
// because the caller supplies the key. Only the log update depends on the account.
CoreResult<RelaySummaryDto> open_summary(session::CoreState& state, const base::SecretString& device_secret,
                                         const std::string& envelope, const base::SecretString& key_text) {
  auto key = parsed_auth_key(key_text.view());
  if (!key) return std::unexpected(std::move(key.error()));
  auto summary = core::open_summary(device_secret.view(), envelope, *key);
  if (!summary) return std::unexpected(internal(std::move(summary.error().text)));
  std::optional<crypto_core::X25519KeyPair> inbox;
  (void)with_account(state, [&](const crypto_core::UnlockedAccount& unlocked) {
    inbox = crypto_core::account::ai_inbox_keypair(unlocked);
  });
  // The inbox stays empty when the account could not be read, which is why that result is ignored
  // above. The summary is then queued instead of updating its log entry, and the caller gets the
  // same reply either way.
  if (inbox)
    core::update_log_entry(*summary, *inbox);
  else
    core::queue_summary(*summary);
  return RelaySummaryDto{summary->request_id, summary->client, summary->reads, summary->ended};
}

}  // namespace

// Both conversions fill their target by position, and the two types order their fields
// differently: here kind follows client, in the DTO verified and project come between. A new field
// must go into both, or it is lost on the way to the bridge and back and missing from what
// verify_request checks.
core::RequestPlain to_request_plain(const RelayRequestDto& r) {
  return core::RequestPlain{r.version, r.request_id, r.client,           r.kind,       r.selector, r.field, r.detail,
                            r.project, r.verified,   r.requester_pubkey, r.expires_at, r.auth};
}

RelayRequestDto to_request_dto(const core::RequestPlain& r) {
  return RelayRequestDto{r.v,        r.request_id, r.client, r.verified,         r.project,    r.kind,
                         r.selector, r.field,      r.detail, r.requester_pubkey, r.expires_at, r.auth};
}

CoreResult<base::SecretKey32> account_auth_key(session::CoreState& state) {
  std::optional<base::SecretKey32> key;
  auto read = with_account(state, [&](const crypto_core::UnlockedAccount& unlocked) {
    key = crypto_core::account::relay_auth_key(unlocked);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  // Set whenever with_account succeeds, since its reader has then run.
  return std::move(*key);
}

// Checks the request against the account's own key, whatever was checked when it was opened,
// because the DTO has been through the bridge since. A mismatch gets a cause of its own, so
// callers can tell it from a locked account. The key is returned for sealing the answer.
CoreResult<base::SecretKey32> verify_request(session::CoreState& state, const RelayRequestDto& request) {
  auto key = account_auth_key(state);
  if (!key) return key;
  if (!core::verify_request_auth(to_request_plain(request), *key))
    return std::unexpected(
        internal(std::string(core::unauthenticated_text)).with_cause(base::ErrorCause::RelayUnauthenticated));
  return key;
}

std::string relay_not_found_text() { return std::string(l10n::desktop_texts().ai_item_not_found()); }

// ---- The bridge functions.

std::expected<std::string, FfiError> relay_answer_deny(RelayRequestDto request) {
  return ffi_result(deny(session::core_state(), request));
}

std::expected<std::string, FfiError> relay_answer_allow(RelayRequestDto request) {
  return ffi_result(answer_allow(session::core_state(), request));
}

std::expected<std::string, FfiError> relay_answer_grant(RelayRequestDto request, std::uint32_t minutes) {
  return ffi_result(answer_grant(session::core_state(), request, minutes));
}

std::expected<std::string, FfiError> relay_answer_ai(RelayRequestDto request, std::string decision,
                                                     std::vector<std::string> item_ids, bool show_secret) {
  return ffi_result(answer_ai(session::core_state(), request, decision, item_ids, show_secret));
}

std::expected<base::SecretString, FfiError> relay_auth_key() {
  auto key = account_auth_key(session::core_state());
  if (!key) return ffi_result(CoreResult<base::SecretString>(std::unexpected(std::move(key.error()))));
  // The hex text is built straight in a SecretString, so the key does not pass through an ordinary
  // string.
  base::SecretString out;
  base::append_hex(out, key->bytes());
  return out;
}

std::expected<RelayRequestDto, FfiError> relay_open_request(base::SecretString device_secret, std::string envelope,
                                                            std::optional<base::SecretString> auth_key) {
  return ffi_result(open_request(session::core_state(), device_secret, envelope, auth_key));
}

std::expected<RelaySummaryDto, FfiError> relay_open_summary(base::SecretString device_secret, std::string envelope,
                                                            base::SecretString auth_key) {
  return ffi_result(open_summary(session::core_state(), device_secret, envelope, auth_key));
}

// Resolves the selector just as answer_allow does, so the user sees the item that an answer would
// pick at that moment. Only the id, title, kind and open flag are returned, no secret values, and
// nothing is entered in the log or among the AI reads.
std::expected<RelayPreviewDto, FfiError> relay_preview(std::string selector, std::optional<std::string> field) {
  session::CoreState& state = session::core_state();
  auto detail = resolved_item(state, selector, field);
  if (!detail) return ffi_result(CoreResult<RelayPreviewDto>(std::unexpected(std::move(detail.error()))));
  const bool open = item_open_to_ai(state, detail->id);
  return RelayPreviewDto{detail->id, detail->title, detail->kind, open};
}

}  // namespace safecore::api::relay
