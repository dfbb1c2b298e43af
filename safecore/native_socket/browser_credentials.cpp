/*
 * Answers a browser's requests about logins: finding candidates for a host, releasing credentials
 * or a one-time code, saving a captured sign-in and changing a password. Operations that name an
 * item first pass checked_request, then admitted_login inside under_sessions, so a malformed id or
 * a non-https origin is turned down before any session is looked at. Work on the session map runs
 * in callbacks handed to CoreState. Whatever is needed afterwards is copied out, because sorting,
 * re-authentication and the update's write happen once the callback has returned. Errors leave as
 * strings: fixed codes, reply texts or the refusal_text form of an FfiError.
 */
#include "safecore/native_socket/browser_credentials.hpp"

#include <algorithm>
#include <memory>

#include "base/json/writer.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "generated/safecore/api/totp/functions.hpp"
#include "platform/net/url.hpp"
#include "safecore/hosts/host_keys.hpp"
#include "safecore/hosts/url_match.hpp"
#include "safecore/items/url_lookup.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/browser_refusal.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/origin.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::native_socket {

namespace {

using vault_core::ItemPayload;
using vault_core::LoginBody;
using vault_core::UrlMatchMode;

// These codes go out word for word as the error string, while other refusals use the reply texts,
// so a caller that compares them depends on the exact spelling.
constexpr std::string_view invalid_item_id_error = "invalid_item_id";
constexpr std::string_view origin_not_https_error = "origin_not_https";
constexpr std::string_view password_empty_error = "password_empty";

std::unexpected<std::string> refused(std::string_view text) { return std::unexpected(std::string(text)); }
// Callbacks under under_sessions fail with strings, not FfiError. This gives their internal
// failures the same refusal_text form that errors from the session calls get.
std::unexpected<std::string> internal(std::string text) {
  return std::unexpected(refusal_text(FfiError(FfiError::Internal{std::move(text)})));
}

// Both flags matter to holds_item: without them the vault of a trashed or archived item could go
// unrecognised, and the lookup would fall back to the active vault.
vault_core::manager::ItemListFilter every_entry() {
  vault_core::manager::ItemListFilter filter;
  filter.include_archived = true;
  filter.include_trashed = true;
  return filter;
}

// Compares ids over the listing's metadata and reads no payload. The visitor returns nothing, so
// the walk goes on after a match and the cost grows with the size of the vault.
bool holds_item(const session::Session& session, const base::Uuid& id) {
  bool found = false;
  (void)session.manager.listing().visit_items(session.keys, every_entry(), [&](const vault_core::ItemMetadata& entry) {
    if (entry.id == id) found = true;
  });
  return found;
}

// Keeps absent apart from empty: a missing text stays nullopt and is later written as null, while
// a present but empty text stays an empty string.
std::optional<base::SecretString> secret_copy(const vault_core::OptionalText& text) {
  if (!text) return std::nullopt;
  return base::SecretString(text->view());
}

// For values that are not held as secrets. The std::string owns its characters, so a candidate can
// outlive the payload it was built from.
std::optional<std::string> plain_copy(const vault_core::OptionalText& text) {
  if (!text) return std::nullopt;
  return std::string(text->view());
}

// The key is written in either case, so a reader finds the same fields in every reply and sees
// null where there is no value.
void write_optional(base::json::Writer& writer, std::string_view key, const std::optional<base::SecretString>& text) {
  writer.key(key);
  text ? writer.string(text->view()) : writer.null();
}

// What the three operations on one login share: the item read under the
// sessions lock from the vault that holds it, checked to be a login that
// lists the origin.
struct AdmittedLogin {
  ItemPayload payload;
  // Stays 0 when admitted_login returns. The password change fills it in from the listing, since
  // its write must name the version it read.
  std::uint32_t version = 0;
  // Borrowed from the session map, so use it only inside the callback that got it. The payload is
  // owned and may be moved out, as the password change does.
  session::Session* session = nullptr;
};

std::expected<base::Uuid, std::string> checked_request(std::string_view item_id, std::string_view origin) {
  auto id = base::parse_uuid(item_id);
  if (!id) return std::unexpected(std::string(invalid_item_id_error));
  if (!is_https(origin)) return std::unexpected(std::string(origin_not_https_error));
  return *id;
}

std::expected<AdmittedLogin, std::string> admitted_login(session::SessionMap& sessions, const base::Uuid& id,
                                                         std::string_view active, std::string_view origin) {
  session::Session* session = session_holding_item(sessions, id, active);
  // Null means only that neither a holding vault nor the active one is open. An id that no vault
  // lists still yields the active vault's session, and get_item then has to answer for it.
  if (session == nullptr) return refused(browser_locked_refusal);
  auto item = session->manager.get_item(session->keys, id);
  if (!item) return internal("get: " + item.error().describe());
  // Callers take the body with std::get<LoginBody>, which throws on another kind, so they rely on
  // this check having passed.
  if (!std::holds_alternative<LoginBody>(item->body.value)) return refused(l10n::reply_texts().browser_not_a_login());
  // Only the origin's host is compared. It is lowered because host_of can hand text back unchanged
  // and login_admits_host expects lower case.
  if (!login_admits_host(*item, base::ascii_lower(host_of(origin))))
    return refused(l10n::reply_texts().browser_site_not_saved());
  return AdmittedLogin{std::move(*item), 0, session};
}

// Runs `use` on every open session under one hold of the sessions lock;
// NotUnlocked (kind form) when the caller may not use the vault or none is open.
template <class T, class Use>
std::expected<T, std::string> under_sessions(session::CoreState& state, Use&& use) {
  auto active = state.current_vault_id();
  if (!active) return std::unexpected(active.error().message);
  // `use` fails with a string, but with_every_session carries an FfiError. The text is parked
  // here, and the empty Internal error below serves only to make the call fail.
  std::optional<std::string> refusal;
  auto result = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<T, FfiError> {
    auto done = use(sessions, *active);
    if (done) return std::move(*done);
    refusal = std::move(done.error());
    return std::unexpected(FfiError::Internal{""});
  });
  if (result) return std::move(*result);
  // A parked text means `use` refused, so it wins over the placeholder error. Without one,
  // with_every_session itself failed and its own error is turned into text.
  if (refusal) return std::unexpected(std::move(*refusal));
  return std::unexpected(refusal_text(result.error()));
}

// The host (in its one form) of a captured sign-in page's https address.
std::expected<std::string, std::string> https_url_host(std::string_view address) {
  const auto url = platform::net::Url::parse(address);
  if (!url) return std::unexpected("invalid_url:" + url.error());
  // The scheme is judged before the host, so an http address gets not_https whatever its host
  // looks like.
  if (url->scheme() != "https") return std::unexpected(std::string("not_https"));
  std::string host = url->host();
  if (host.empty()) return std::unexpected(std::string("url_missing_host"));
  return host;
}

}  // namespace

// The first vault in map order that lists the id wins, even when the active vault lists it too.
// The pointer leads into `sessions` and must not be kept beyond the caller's hold on the map.
session::Session* session_holding_item(session::SessionMap& sessions, const base::Uuid& id, std::string_view active) {
  for (auto& [vault_id, session] : sessions)
    if (holds_item(session, id)) return &session;
  const auto found = sessions.find(active);
  return found == sessions.end() ? nullptr : &found->second;
}

// Text that url_host cannot read comes back unchanged, letter case included, so a result is not
// proof that the input was a URL.
std::string host_of(std::string_view text) { return hosts::url_host(text).value_or(std::string(text)); }

// Text that does not parse counts as not https, so callers need no parse check of their own.
bool is_https(std::string_view text) {
  const auto url = platform::net::Url::parse(text);
  return url && url->scheme() == "https";
}

std::vector<std::string> site_urls(const ItemPayload& payload) {
  std::vector<std::string> urls;
  const auto* login = std::get_if<LoginBody>(&payload.body.value);
  if (login == nullptr) return urls;
  for (const auto& url : login->urls) urls.emplace_back(url.url.view());
  for (const auto& field : payload.custom_fields) {
    if (field.field_type != vault_core::CustomFieldType::Url) continue;
    const std::string_view value = vault_core::trim_white_space(field.value.view());
    if (!value.empty()) urls.emplace_back(value);
  }
  return urls;
}

namespace {

// Gathers the login's addresses in the form page_nearness takes, so candidates and admission are
// judged by one matcher. The result is nullopt both for an item that is not a login and for a
// login whose addresses do not admit the host.
std::optional<hosts::HostNearness> login_nearness(const ItemPayload& payload, std::string_view host) {
  const auto* login = std::get_if<LoginBody>(&payload.body.value);
  if (login == nullptr) return std::nullopt;
  vault_core::manager::LoginAddresses addresses{.login_body = true};
  for (const auto& url : login->urls) {
    // Only a host reaches us, so an exact address is held to its host.
    vault_core::LoginUrl judged = url;
    if (judged.match_mode == UrlMatchMode::Exact) judged.match_mode = UrlMatchMode::Host;
    addresses.urls.push_back(std::move(judged));
  }
  for (const auto& field : payload.custom_fields)
    if (field.field_type == vault_core::CustomFieldType::Url) addresses.url_fields.push_back(field.value);
  return items::page_nearness(addresses, "https://" + std::string(host), host);
}

}  // namespace

bool login_admits_host(const ItemPayload& payload, std::string_view host) {
  return login_nearness(payload, host).has_value();
}

// A vault that cannot be listed is logged and skipped, and an item that cannot be read is passed
// over, so one bad entry does not cost the user the rest. Finding nothing is a success with an
// empty list.
std::expected<std::vector<FillCandidate>, std::string> handle_get_candidates(session::CoreState& state,
                                                                             std::string_view host) {
  // Both the index keys and the nearness check work from this one normalised form; mixing it with
  // the raw host could make them disagree.
  const std::string wanted = platform::net::normal_host(host);
  const vault_core::TextList keys = hosts::page_keys(wanted);
  auto found = state.with_every_warm_session(
      session::IndexNeed::hosts,
      [&](session::SessionMap& sessions) -> std::expected<std::vector<FillCandidate>, FfiError> {
        std::vector<FillCandidate> candidates;
        for (auto& [vault_id, session] : sessions) {
          // The session index files logins by host, so only likely ones are decrypted.
          auto listed = session.manager.listing().login_candidates(session.keys, keys, &hosts::login_host_key_rules);
          if (!listed) {
            base::log_line("[Orbalen] skip vault " + vault_id + ": " +
                           FfiError(FfiError::Internal{"list_items: " + listed.error().describe()}).debug());
            continue;
          }
          for (const auto& candidate : *listed) {
            auto item = session.manager.get_item(session.keys, candidate.entry.id);
            if (!item || item->security_flags.disable_autofill) continue;
            // The index keys only narrow the field. Whether the login really admits the host is
            // decided here, under the match mode of each address.
            const auto nearness = login_nearness(*item, wanted);
            if (!nearness) continue;
            const auto* login = std::get_if<LoginBody>(&item->body.value);
            candidates.push_back(
                FillCandidate{candidate.entry.id.to_string(), std::string(candidate.entry.title.view()),
                              plain_copy(login->username), site_urls(*item), candidate.entry.favorite,
                              candidate.entry.last_used_at.value_or(0), candidate.entry.updated_at, *nearness});
          }
        }
        return candidates;
      });
  if (!found) return std::unexpected(refusal_text(found.error()));
  // The page's own host first, so a filler that takes the first candidate
  // never fills a sibling subdomain's password.
  std::stable_sort(found->begin(), found->end(), [](const FillCandidate& a, const FillCandidate& b) {
    // Smaller sorts first, so HostNearness has to keep its nearest value lowest.
    if (a.nearness != b.nearness) return a.nearness < b.nearness;
    if (a.favorite != b.favorite) return a.favorite;
    // Of two favourites on the same host, one last used at 900 comes before one at 500. A login
    // with no recorded use carries 0 and falls behind those with one. Full ties keep the order in
    // which they were collected.
    if (a.last_used_at != b.last_used_at) return a.last_used_at > b.last_used_at;
    return a.updated_at > b.updated_at;
  });
  return std::move(*found);
}

// Nearness, favourite and the two times are not written, so the order of the array is the only
// thing that tells the reader the ranking.
void write_candidates(base::json::Writer& writer, const std::vector<FillCandidate>& candidates) {
  writer.begin_object();
  writer.key("items");
  writer.begin_array();
  for (const auto& candidate : candidates) {
    writer.begin_object();
    writer.key("id");
    writer.string(candidate.id);
    writer.key("title");
    writer.string(candidate.title);
    writer.key("username");
    candidate.username ? writer.string(*candidate.username) : writer.null();
    writer.key("urls");
    writer.begin_array();
    for (const auto& url : candidate.urls) writer.string(url);
    writer.end_array();
    writer.end_object();
  }
  writer.end_array();
  writer.key("count");
  writer.unsigned_integer(candidates.size());
  writer.end_object();
}

// All five keys are written whatever the reply holds. A login without a usable one-time code has
// null for both totp_code and totp_remaining.
void write_credentials(base::json::Writer& writer, const CredentialsReply& reply) {
  writer.begin_object();
  write_optional(writer, "username", reply.username);
  write_optional(writer, "password", reply.password);
  write_optional(writer, "totp", reply.totp);
  write_optional(writer, "totp_code", reply.totp_code);
  writer.key("totp_remaining");
  reply.totp_remaining ? writer.unsigned_integer(*reply.totp_remaining) : writer.null();
  writer.end_object();
}

// The values are read first and held back until the user has answered, since the question needs
// the item's title. It is asked after the session callback has returned, so waiting for a person
// does not hold up the sessions. If the answer is no, the reply is dropped and only the error goes
// out.
std::expected<CredentialsReply, std::string> handle_fetch_credentials(session::CoreState& state,
                                                                      const socket_requests::FetchCredentials& request,
                                                                      const ReauthCheck& reauth) {
  auto id = checked_request(request.item_id, request.origin);
  if (!id) return std::unexpected(std::move(id.error()));
  const std::int64_t unix_seconds = state.clock().unix_ms() / 1000;
  bool needs_reauth = false;
  std::string title;
  auto read = under_sessions<CredentialsReply>(
      state,
      [&](session::SessionMap& sessions, std::string_view active) -> std::expected<CredentialsReply, std::string> {
        auto login = admitted_login(sessions, *id, active, request.origin);
        if (!login) return std::unexpected(std::move(login.error()));
        if (login->payload.security_flags.disable_autofill) return refused(l10n::reply_texts().browser_autofill_off());
        // Noting the use is a side effect of the fill: it is left out while item writes are
        // refused, and its result is ignored, so it cannot make the fill fail.
        if (!state.item_writes_refused())
          (void)login->session->manager.edits().record_item_use(login->session->keys, *id);
        const auto& body = std::get<LoginBody>(login->payload.body.value);
        // Filling needs the current code only; the one-time-code secret stays in the vault.
        CredentialsReply reply{secret_copy(body.username), secret_copy(body.password), std::nullopt, {}, {}};
        // A secret that yields no code leaves both code fields empty instead of failing, so the
        // username and password can still be filled.
        if (body.totp)
          if (auto code = api::totp::generate_totp(*body.totp, unix_seconds)) {
            reply.totp_code = std::move(code->code);
            reply.totp_remaining = code->remaining_seconds;
          }
        // Copied to locals outside the callback because `login` ends with it, while the question
        // is asked later.
        needs_reauth = login->payload.security_flags.require_reauth;
        title = std::string(login->payload.title.view());
        return reply;
      });
  if (!read) return read;
  if (needs_reauth && reauth)
    if (auto confirmed = reauth(title); !confirmed) return std::unexpected(std::move(confirmed.error()));
  return read;
}

// The code is the whole answer here, so a missing or unreadable one-time-code secret is an error,
// unlike in a credentials fill. The secret is carried out of the callback and turned into a code
// only after any confirmation.
std::expected<TotpCodeReply, std::string> handle_get_totp_code(session::CoreState& state,
                                                               const socket_requests::GetTotpCode& request,
                                                               const ReauthCheck& reauth) {
  auto id = checked_request(request.item_id, request.origin);
  if (!id) return std::unexpected(std::move(id.error()));
  bool needs_reauth = false;
  std::string title;
  auto secret = under_sessions<base::SecretString>(
      state,
      [&](session::SessionMap& sessions, std::string_view active) -> std::expected<base::SecretString, std::string> {
        auto login = admitted_login(sessions, *id, active, request.origin);
        if (!login) return std::unexpected(std::move(login.error()));
        if (login->payload.security_flags.disable_autofill) return refused(l10n::reply_texts().browser_autofill_off());
        const auto& body = std::get<LoginBody>(login->payload.body.value);
        if (!body.totp) return refused(l10n::reply_texts().browser_no_totp());
        needs_reauth = login->payload.security_flags.require_reauth;
        title = std::string(login->payload.title.view());
        return base::SecretString(body.totp->view());
      });
  if (!secret) return std::unexpected(std::move(secret.error()));
  if (needs_reauth && reauth)
    if (auto confirmed = reauth(title); !confirmed) return std::unexpected(std::move(confirmed.error()));
  // Read after the user has answered, so the time spent on the question does not age the code.
  // Integer division drops the part second: 59,999 ms counts as 59.
  const std::int64_t unix_seconds = state.clock().unix_ms() / 1000;
  auto code = api::totp::generate_totp(std::move(*secret), unix_seconds);
  if (!code) {
    // The detail goes to the log; the browser gets only the general text.
    base::log_line("[Orbalen] browser request failed: " + code.error().debug());
    return refused(l10n::reply_texts().browser_totp_unreadable());
  }
  return TotpCodeReply{std::move(code->code), code->remaining_seconds};
}

namespace {

// A live login of the vault that the saved page already opens, with the same
// username and password: a sign-in saved twice keeps its one item.
std::optional<std::string> same_saved_login(const session::Session& session,
                                            const socket_requests::SaveCredential& request, std::string_view host) {
  const vault_core::TextList keys = hosts::page_keys(host);
  auto candidates = session.manager.listing().login_candidates(session.keys, keys, &hosts::login_host_key_rules);
  // A listing that fails reads as "no match", so the save goes on to create an item.
  if (!candidates) return std::nullopt;
  // A missing username and an empty one count as the same, on the request's side here and on the
  // stored side below.
  const std::string_view username = request.username ? std::string_view(*request.username) : std::string_view();
  for (const auto& candidate : *candidates) {
    // The listing already carries the addresses, so logins that do not admit the page are dropped
    // before their payload is read. The full page address is at hand here, so exact addresses are
    // not loosened to their host.
    if (!items::page_nearness(candidate.addresses, request.url, host)) continue;
    auto item = session.manager.get_item(session.keys, candidate.entry.id);
    if (!item) continue;
    const auto* login = std::get_if<LoginBody>(&item->body.value);
    // The password must match as well. The same username with a different password is not a
    // duplicate, and the save then makes a second item.
    if (login == nullptr || !login->password || login->password->view() != request.password.view()) continue;
    const std::string_view stored = login->username ? login->username->view() : std::string_view();
    if (stored == username) return candidate.entry.id.to_string();
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> handle_save_credential(session::CoreState& state,
                                                               const socket_requests::SaveCredential& request) {
  if (request.password.empty()) return std::unexpected(std::string(password_empty_error));
  auto url_host_text = https_url_host(request.url);
  if (!url_host_text) return std::unexpected(std::move(url_host_text.error()));
  // Hosts are DNS names: letter case does not tell two apart.
  if (*url_host_text != platform::net::normal_host(request.host))
    return std::unexpected("host_mismatch: host=" + request.host + " url_host=" + *url_host_text);
  ItemPayload payload;
  const bool titled = !vault_core::trim_white_space(request.title).empty();
  // A title of nothing but blanks gives way to the host as the request spelled it; any other title
  // is stored untrimmed.
  payload.title = vault_core::Text(titled ? request.title : request.host);
  LoginBody login;
  // An empty username is stored as none at all, and the subtitle is left unset with it.
  if (request.username && !request.username->empty()) {
    payload.subtitle = vault_core::Text(*request.username);
    login.username = vault_core::Text(*request.username);
  }
  login.password = vault_core::Text(request.password.view());
  login.urls.push_back(vault_core::LoginUrl{vault_core::Text(request.url), UrlMatchMode::BaseDomain});
  payload.body.value = std::move(login);
  auto active = state.current_vault_id();
  if (!active) return std::unexpected(active.error().message);
  auto created = state.with_every_warm_session(
      session::IndexNeed::hosts, [&](session::SessionMap& sessions) -> std::expected<std::string, FfiError> {
        // The vault keyed "default" takes new logins whenever it is open; the active vault is only
        // the fallback.
        auto target = sessions.find("default");
        if (target == sessions.end()) target = sessions.find(*active);
        if (target == sessions.end()) return std::unexpected(FfiError::NotUnlocked{});
        // Looked up before the check for refused writes, so a sign-in that is already stored is
        // answered with its id even while nothing may be written.
        if (auto saved = same_saved_login(target->second, request, *url_host_text)) return std::move(*saved);
        if (state.item_writes_refused())
          return std::unexpected(FfiError::Unavailable{std::string(session::rotation_in_progress_text)});
        auto record = target->second.manager.edits().create_item(target->second.keys, std::move(payload));
        if (!record) return std::unexpected(FfiError::Internal{"create_item: " + record.error().describe()});
        return record->id.to_string();
      });
  if (!created) return std::unexpected(refusal_text(created.error()));
  return std::move(*created);
}

// Works in two visits to the sessions: the first reads and admits the login and notes its version
// and vault, the second writes. The whole payload is written back, so title, addresses and custom
// fields keep the values just read.
std::expected<std::string, std::string> handle_update_credential(session::CoreState& state,
                                                                 const socket_requests::UpdateCredential& request) {
  auto id = checked_request(request.item_id, request.origin);
  if (!id) return std::unexpected(std::move(id.error()));
  if (request.password.empty()) return std::unexpected(std::string(password_empty_error));
  std::string vault_id;
  auto changed = under_sessions<AdmittedLogin>(
      state, [&](session::SessionMap& sessions, std::string_view active) -> std::expected<AdmittedLogin, std::string> {
        auto login = admitted_login(sessions, *id, active, request.origin);
        if (!login) return std::unexpected(std::move(login.error()));
        auto listed = socket_requests::find_listed_item(*login->session, id->to_string());
        if (!listed) return internal(listed.error());
        // Payload and version are read in the same callback, so the version belongs to the payload
        // that will be edited.
        login->version = listed->version;
        // AdmittedLogin has only the session pointer, so the vault's key is found by comparing
        // addresses. The key is a copied string and can still be used to reach the vault for the
        // write.
        for (const auto& [key, session] : sessions)
          if (&session == login->session) vault_id = key;
        return login;
      });
  if (!changed) return std::unexpected(std::move(changed.error()));
  auto& body = std::get<LoginBody>(changed->payload.body.value);
  body.password = vault_core::Text(request.password.view());
  if (request.username) {
    const std::string_view trimmed = vault_core::trim_white_space(*request.username);
    // " bob " is stored as "bob". A blank username leaves the stored one and the subtitle as they
    // were instead of clearing them. The password, in contrast, is stored exactly as sent.
    if (!trimmed.empty()) {
      body.username = vault_core::Text(trimmed);
      changed->payload.subtitle = vault_core::Text(trimmed);
    }
  }
  // Taken again for the write: a change made in between is a version conflict, not overwritten.
  auto written = state.with_writable_session(vault_id, [&](session::Session& session) -> std::expected<void, FfiError> {
    // If the login was read at version 4 and has since become 5, this fails and the newer item
    // stays in place.
    auto record = session.manager.edits().update_item(session.keys, *id, std::move(changed->payload), changed->version);
    if (!record) return std::unexpected(FfiError::Internal{"update_item: " + record.error().describe()});
    return {};
  });
  if (!written) return std::unexpected(refusal_text(written.error()));
  return id->to_string();
}

}  // namespace safecore::native_socket
