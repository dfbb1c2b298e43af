/*
 * Scans the unlocked vaults for items that fit an AI client's needs and ranks those the client
 * cannot use yet. match_needs walks the sessions and passes each readable item to score_item,
 * which turns it into an AiItemIndex once and scores that against every need. The ScanState shared
 * by these steps holds vectors that run parallel to the needs, so one position means the same need
 * in all of them. Stored and asked texts are both trimmed and lower-cased first, which lets the
 * scorers compare with plain equality. Candidates are sorted and cut only after the last vault,
 * since a later vault may hold a better fit.
 */
#include "safecore/ai_open_request/matching.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "safecore/hosts/url_match.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/origin.hpp"
#include "safecore/socket_requests/visibility.hpp"
#include "safecore/text/unicode_trim.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace safecore::ai_open_request::matching {

namespace {

using Texts = std::vector<std::string>;

// Covers ASCII and full-width punctuation, so a title in either style splits alike. The array size
// must equal the number of entries: a larger one would be filled with U+0000 and make that a break
// too.
constexpr std::array<char32_t, 34> token_breaks = {
    U'-', U'_', U'.', U'@', U'/', U':', U'(', U')',  U'（', U'）', U'·', U',', U'，', U'、', U'「', U'」', U'[',
    U']', U'{', U'}', U'<', U'>', U'|', U'"', U'\'', U'+',  U'&',  U';', U'#', U' ',  U'\t', U'\n', U'\r', U'\f'};

std::string lowered(std::string_view text) {
  return std::string(vault_core::manager::lower_case(text::trim_unicode_white_space(text)).view());
}

std::string trimmed(std::string_view text) { return std::string(text::trim_unicode_white_space(text)); }

// The code point at the text's start and its length; a broken byte stands alone.
std::pair<char32_t, std::size_t> next_code_point(std::string_view text) {
  // The text must not be empty, as its first byte is read in any case. The returned length is at
  // least 1, which keeps the loop in tokenize moving past broken input.
  const std::size_t n = base::utf8_sequence_length(text);
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (n == 0) return {byte(0), 1};
  // The mask keeps the payload bits of the lead byte: for a three-byte sequence 0x7f >> 3 is 0x0f,
  // the low four bits.
  char32_t c = n == 1 ? byte(0) : byte(0) & (0x7f >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (byte(i) & 0x3f);
  return {c, n};
}

bool breaks_token(char32_t c) {
  return text::is_unicode_white_space(c) || std::ranges::find(token_breaks, c) != token_breaks.end();
}

bool contains(const Texts& texts, std::string_view value) { return std::ranges::find(texts, value) != texts.end(); }

bool has_char(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

// Absent and blank texts are dropped, so an empty user name in a need can never equal an indexed
// account.
void add_text(Texts& out, const vault_core::OptionalText& text) {
  if (!text) return;
  std::string value = lowered(text->view());
  if (!value.empty()) out.push_back(std::move(value));
}

void add_url_host(Texts& out, std::string_view url) {
  if (auto host = matching::url_host(url)) out.push_back(std::move(*host));
}

void add_plain_host(Texts& out, const vault_core::OptionalText& host) {
  if (!host) return;
  std::string value = plain_host(host->view());
  if (!value.empty()) out.push_back(std::move(value));
}

// Sorts the body's fields by the role they play in matching, not by their place in the body. A
// kind without a branch here is found through its title, tags and custom fields alone.
void index_body(const vault_core::ItemBody& body, AiItemIndex& index) {
  using namespace vault_core;
  if (const auto* login = body.get_if<LoginBody>()) {
    add_text(index.accounts, login->username);
    for (const auto& url : login->urls) add_url_host(index.hosts, url.url.view());
  } else if (const auto* token = body.get_if<ApiTokenBody>()) {
    if (token->endpoint) add_url_host(index.hosts, token->endpoint->view());
    add_text(index.names, token->service);
    add_text(index.identifiers, token->key_id);
  } else if (const auto* database = body.get_if<DatabaseBody>()) {
    add_text(index.accounts, database->username);
    index.hosts.push_back(plain_host(database->host.view()));
    add_text(index.names, database->database);
  } else if (const auto* server = body.get_if<ServerBody>()) {
    add_text(index.accounts, server->username);
    index.hosts.push_back(plain_host(server->host.view()));
  } else if (const auto* mail = body.get_if<EmailAccountBody>()) {
    add_text(index.accounts, mail->address);
    add_plain_host(index.hosts, mail->imap_host);
    add_plain_host(index.hosts, mail->smtp_host);
  }
}

// Field types not named here are left out of the index, so their values have no influence on a
// score.
void index_custom_fields(const vault_core::ItemPayload& item, AiItemIndex& index) {
  using T = vault_core::CustomFieldType;
  for (const auto& field : item.custom_fields) {
    const vault_core::OptionalText value = field.value;
    if (field.field_type == T::Email) add_text(index.accounts, value);
    if (field.field_type == T::Url) add_url_host(index.hosts, field.value.view());
    if (field.field_type == T::Text || field.field_type == T::Phone) add_text(index.identifiers, value);
  }
}

// The needle's tokens as one contiguous run, in order, among the haystack's.
bool token_run(const Texts& needle, const Texts& haystack) {
  // An empty needle has to be refused here, because a search for an empty sequence succeeds at the
  // start of the haystack. A name such as "--" yields no tokens and would otherwise fit nearly
  // every title.
  if (needle.empty() || needle.size() > haystack.size()) return false;
  // Whole tokens are compared: "git hub" fits "my git hub key" but not "github key".
  return std::ranges::search(haystack, needle).begin() != haystack.end();
}

bool same_site_as_any(std::string_view host, const Texts& hosts) {
  return std::ranges::any_of(hosts, [&](const std::string& h) { return socket_requests::same_site(h, host); });
}

std::uint32_t account_at_host_score(const AiItemIndex& index, std::string_view n) {
  const std::size_t at = n.find('@');
  const std::string account = trimmed(n.substr(0, at));
  const std::string host = plain_host(n.substr(at + 1));
  if (account.empty() || host.empty() || !contains(index.accounts, account)) return 0;
  return contains(index.hosts, host) || same_site_as_any(host, index.hosts) ? 98 : 0;
}

// Lets "prod" find the tag "env:prod". The split is at the first colon, so the value of "a:b:c" is
// "b:c".
bool tag_value_equals(const Texts& tags, std::string_view n) {
  return std::ranges::any_of(tags, [&](const std::string& tag) {
    const std::size_t colon = tag.find(':');
    return colon != std::string::npos && trimmed(std::string_view(tag).substr(colon + 1)) == n;
  });
}

bool tokens_in_any(const Texts& needle, std::initializer_list<const Texts*> lists) {
  for (const Texts* list : lists)
    for (const auto& entry : *list)
      if (token_run(needle, tokenize(entry))) return true;
  return false;
}

// The weakest kind of fit, tried last by score_name. Tags and identifiers take no part, so a
// fragment of a phone number or a tag does not count.
std::uint32_t token_score(const AiItemIndex& index, std::string_view n) {
  const Texts tokens = tokenize(n);
  if (token_run(tokens, tokenize(index.title))) return 75;
  if (tokens_in_any(tokens, {&index.accounts, &index.hosts, &index.names})) return 70;
  return 0;
}

std::string body_text(const vault_core::OptionalText& text) { return text ? trimmed(text->view()) : std::string(); }

std::string joined_dot(std::string first, std::string second) {
  if (first.empty()) return second;
  if (second.empty()) return first;
  return first + " · " + second;
}

std::string first_url_host(const vault_core::LoginBody& login) {
  if (login.urls.empty()) return {};
  return matching::url_host(login.urls.front().url.view()).value_or(std::string());
}

// Gives "root@db1" when both parts are there, or the one that is, without a stray '@'.
std::string user_at_host(const vault_core::OptionalText& user, std::string_view host_text) {
  const std::string user_name = body_text(user);
  const std::string host = trimmed(host_text);
  if (user_name.empty()) return host;
  return host.empty() ? user_name : user_name + "@" + host;
}

struct ScoredCandidate {
  AiCandidate candidate;
  std::uint32_t score = 0;
  std::int64_t updated_at = 0;
};

// Holds the needs by reference, so they must outlive the scan. Both vectors need their full size
// before the first item is scored, since score_item indexes them without a check.
struct ScanState {
  const std::vector<NormalizedNeed>& needs;
  std::vector<NeedMatches> results;
  std::vector<std::vector<ScoredCandidate>> scored;
};

// A vault that cannot be listed costs only its own items; the scan goes on with the next one.
void log_skipped_vault(std::string_view vault_id, const vault_core::VaultError& error) {
  const FfiError logged(FfiError::Internal{fmt::format("list_items: {}", error.describe())});
  base::log_line(fmt::format("[Orbalen] skip vault {}: {}", vault_id, logged.debug()));
}

void score_item(ScanState& scan, const vault_core::ItemMetadata& entry, const vault_core::ItemPayload& item,
                bool open_to_caller) {
  const AiItemIndex index = build_index(item);
  for (std::size_t at = 0; at < scan.needs.size(); ++at) {
    const NeedFit fit = score_need(index, scan.needs[at]);
    if (fit.score == 0) continue;
    // An open item that fits only some fields is dropped altogether: it is neither reported as
    // open nor offered as a candidate, as the user has nothing to grant for it.
    if (open_to_caller) {
      if (fit.complete) scan.results[at].open_ids.push_back(entry.id);
      continue;
    }
    AiCandidate candidate{std::string(item.title.view()), std::string(vault_core::item_kind_name(item.body.kind())),
                          candidate_subtitle(item), entry.id};
    scan.scored[at].push_back({std::move(candidate), fit.score, entry.updated_at});
  }
}

void scan_session(ScanState& scan, std::string_view vault_id, const session::Session& session,
                  const socket_requests::GrantedItems& granted) {
  // Worked out once per session and then looked up for each of its items.
  const socket_requests::AiOpenMap open = socket_requests::ai_open_item_ids(session, granted);
  auto entries = session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter{});
  if (!entries) {
    log_skipped_vault(vault_id, entries.error());
    return;
  }
  for (const auto& entry : *entries) {
    auto item = session.manager.get_item(session.keys, entry.id);
    // An item that cannot be read is passed over without a log line.
    if (item) score_item(scan, entry, *item, open.contains(entry.id));
  }
}

// Highest score first, then the most recently updated; the stable sort leaves full ties in scan
// order. The cut comes after the sort, so it drops the weakest entries.
std::vector<AiCandidate> best_candidates(std::vector<ScoredCandidate> scored) {
  std::ranges::stable_sort(scored, [](const ScoredCandidate& a, const ScoredCandidate& b) {
    return a.score != b.score ? a.score > b.score : a.updated_at > b.updated_at;
  });
  std::vector<AiCandidate> out;
  for (auto& s : scored) {
    if (out.size() == max_candidates) break;
    out.push_back(std::move(s.candidate));
  }
  return out;
}

}  // namespace

// "GitHub-Token (prod)" becomes "github", "token", "prod". Neighbouring breaks, as in " (", add no
// empty token.
std::vector<std::string> tokenize(std::string_view text) {
  const std::string lower(vault_core::manager::lower_case(text).view());
  Texts tokens;
  std::string current;
  for (std::size_t at = 0; at < lower.size();) {
    const auto [c, length] = next_code_point(std::string_view(lower).substr(at));
    if (breaks_token(c)) {
      if (!current.empty()) tokens.push_back(std::move(current));
      // A moved-from string has unspecified content, so it must be cleared before the next token
      // is collected.
      current.clear();
    } else {
      current.append(lower, at, length);
    }
    at += length;
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

// "DB.Example.com." becomes "db.example.com". A port or path stays in; url_host is the one to use
// for texts that may carry them.
std::string plain_host(std::string_view text) {
  std::string host = lowered(text);
  while (!host.empty() && host.back() == '.') host.pop_back();
  return host;
}

std::optional<std::string> url_host(std::string_view text) {
  const std::string url = trimmed(text);
  // A bare "example.com/login" gets a scheme so that it can be parsed as a URL.
  const std::string full = url.find("://") != std::string::npos ? url : "https://" + url;
  auto host = hosts::url_host(full);
  if (!host || host->empty()) return std::nullopt;
  std::string plain = plain_host(*host);
  if (plain.empty()) return std::nullopt;
  return plain;
}

AiItemIndex build_index(const vault_core::ItemPayload& item) {
  AiItemIndex index;
  index.title = lowered(item.title.view());
  for (const auto& tag : item.tags) index.tags.push_back(lowered(tag.view()));
  index_body(item.body, index);
  index_custom_fields(item, index);
  return index;
}

// The checks run from the highest score to the lowest, so the first hit is also the best one. A
// new rule has to go in at the place its score calls for.
std::uint32_t score_name(const AiItemIndex& index, std::string_view name) {
  const std::string n = lowered(name);
  // Counts characters, not bytes, so a single non-ASCII character is too short as well.
  if (base::utf8_char_count(n) < 2) return 0;
  if (index.title == n) return 105;
  if (contains(index.accounts, n) || contains(index.hosts, n) || contains(index.names, n)) return 100;
  if (has_char(n, '@')) {
    // A zero is not final here: an '@' name that fits no account and host may still equal an
    // identifier or a tag.
    if (const std::uint32_t score = account_at_host_score(index, n)) return score;
  }
  if (base::utf8_char_count(n) >= 4 && contains(index.identifiers, n)) return 95;
  if (contains(index.tags, n)) return 90;
  // Only a name that could be a host gets the looser site comparison. An equal host has usually
  // returned 100 above.
  if (has_char(n, '.') && !has_char(n, '@') && !has_char(n, ' ') && same_site_as_any(plain_host(n), index.hosts))
    return 85;
  if (tag_value_equals(index.tags, n)) return 80;
  return token_score(index, n);
}

std::uint32_t host_list_score(std::string_view host, const std::vector<std::string>& hosts) {
  const std::string h = matching::url_host(host).value_or(plain_host(host));
  // index_body may store an empty database or server host, which an empty h would then match at
  // 100.
  if (h.empty()) return 0;
  if (contains(hosts, h)) return 100;
  return same_site_as_any(h, hosts) ? 85 : 0;
}

// Equality only, and at least four characters, so that short values do not hit notes or codes by
// chance.
std::uint32_t identifier_score(std::string_view value, const std::vector<std::string>& identifiers) {
  const std::string v = lowered(value);
  return base::utf8_char_count(v) >= 4 && contains(identifiers, v) ? 95 : 0;
}

// A custom text field equal to the asked host gives 95, which ranks above a host of the same site
// (85) but below an equal host (100).
std::uint32_t score_host(const AiItemIndex& index, std::string_view host) {
  return std::max(host_list_score(host, index.hosts), identifier_score(host, index.identifiers));
}

std::uint32_t score_username(const AiItemIndex& index, std::string_view username) {
  const std::string u = lowered(username);
  std::uint32_t score = 0;
  if (contains(index.accounts, u)) {
    score = 100;
  } else if (const std::size_t at = u.rfind('@'); at != std::string::npos) {
    const std::string local = u.substr(0, at);
    if (!local.empty() && host_list_score(u.substr(at + 1), index.hosts) > 0 && contains(index.accounts, local))
      score = 98;
  }
  return std::max(score, identifier_score(u, index.identifiers));
}

// With name 100 and host 85 the fit is complete at 85. With name 105, host 85 and no fit for the
// user name it is 2 * 105 / 3 / 2 = 35. The lowest complete score is 70, from token_score, so
// changed scores must keep that gap.
NeedFit score_need(const AiItemIndex& index, const NormalizedNeed& need) {
  std::vector<std::uint32_t> given;
  if (need.name) given.push_back(score_name(index, *need.name));
  if (need.host) given.push_back(score_host(index, *need.host));
  if (need.username) given.push_back(score_username(index, *need.username));
  const auto n = static_cast<std::uint32_t>(given.size());
  const auto m = static_cast<std::uint32_t>(std::ranges::count_if(given, [](std::uint32_t s) { return s > 0; }));
  // Also catches a need with no fields, where m and n are both 0 and the minimum below would be
  // taken over an empty range.
  if (m == 0) return {};
  if (m == n) return {std::ranges::min(given), true};
  const std::uint32_t halved = (m * std::ranges::max(given)) / n / 2;
  // The floor of 1 keeps a partial fit apart from 0, which score_item reads as no fit.
  return {std::max<std::uint32_t>(halved, 1), false};
}

// The second line the user sees beside the title, such as "billing · api.example.com" for an API
// token. Kinds without a branch use the body's own subtitle.
std::string candidate_subtitle(const vault_core::ItemPayload& item) {
  using namespace vault_core;
  const ItemBody& body = item.body;
  if (const auto* login = body.get_if<LoginBody>())
    return joined_dot(body_text(login->username), first_url_host(*login));
  if (const auto* token = body.get_if<ApiTokenBody>()) {
    const std::string host = token->endpoint ? matching::url_host(token->endpoint->view()).value_or("") : "";
    return joined_dot(body_text(token->service), host);
  }
  if (const auto* database = body.get_if<DatabaseBody>())
    return user_at_host(database->username, database->host.view());
  if (const auto* server = body.get_if<ServerBody>()) return user_at_host(server->username, server->host.view());
  if (const auto* project = body.get_if<ProjectBody>()) return body_text(project->repo);
  return body_text(body.subtitle());
}

std::expected<std::vector<NeedMatches>, std::string> match_needs(session::CoreState& state,
                                                                 socket_requests::TempGrants& grants,
                                                                 const std::vector<NormalizedNeed>& needs) {
  ScanState scan{needs, std::vector<NeedMatches>(needs.size()),
                 std::vector<std::vector<ScoredCandidate>>(needs.size())};
  // Fetched once before the sessions are visited, so every vault is judged by the same grants.
  const socket_requests::GrantedItems granted = socket_requests::verified_caller_grants(grants);
  auto scanned = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<void, FfiError> {
    for (const auto& [vault_id, session] : sessions) scan_session(scan, vault_id, session, granted);
    return {};
  });
  // No vault access, or none unlocked: nothing fits.
  if (!scanned && scanned.error().is_aborted()) return std::unexpected(scanned.error().describe());
  for (std::size_t at = 0; at < needs.size(); ++at)
    scan.results[at].candidates = best_candidates(std::move(scan.scored[at]));
  // A member of a local object is not moved implicitly on return, hence the explicit move.
  return std::move(scan.results);
}

}  // namespace safecore::ai_open_request::matching
