/*
 * Finds the stored item that a new save most likely repeats, and builds the replies a client gets
 * while that question is open and after it is settled. The search walks the unlocked vaults,
 * leaves out items already open to the caller, and compares titles and the fields that identify an
 * item of the same kind. Matches are ranked by strength and then by age, and a single best one is
 * kept in a DuplicateSearch shared by the whole walk. The reply functions work from the request
 * record alone and choose their answer by its state and outcome.
 */
#include "safecore/ai_open_request/duplicates.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "safecore/ai_open_request/matching.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/socket_requests/visibility.hpp"
#include "safecore/text/unicode_trim.hpp"
#include "vault_core/host_match.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/payloads/item_payload.hpp"

namespace safecore::ai_open_request {

namespace {

// Words too general to tell one account from another. They are compared exactly, so new entries
// must be lower case, and the array size has to grow with them.
constexpr std::array<std::string_view, 33> account_words = {
    "账号",     "帐号", "账户", "帐户", "登录", "登陆",    "个人",  "私人",    "我的",     "测试",  "公司",
    "工作",     "主号", "小号", "网站", "官网", "后台",    "管理",  "account", "accounts", "login", "my",
    "personal", "work", "test", "dev",  "prod", "staging", "admin", "user",    "web",      "site",  "app"};

bool account_word(std::string_view token) { return std::ranges::find(account_words, token) != account_words.end(); }

std::string normalized(std::string_view text) {
  return std::string(vault_core::manager::lower_case(text::trim_unicode_white_space(text)).view());
}
// An absent text becomes an empty one, which equal_non_empty does not accept as a match.
std::string normalized(const vault_core::OptionalText& text) { return text ? normalized(text->view()) : std::string(); }

// Two empty fields are not alike; otherwise all items without a user name would look like
// duplicates of each other.
bool equal_non_empty(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

std::vector<std::string> url_texts(const vault_core::LoginBody& login) {
  std::vector<std::string> out;
  for (const auto& url : login.urls) out.emplace_back(url.url.view());
  return out;
}

// One matching pair is enough. Equal hosts match at once, which also covers hosts without a
// registrable domain; otherwise two subdomains of the same registrable domain count as one site.
// URLs that give no host are skipped.
bool same_website(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (const auto& left : a) {
    const auto host_a = matching::url_host(left);
    if (!host_a) continue;
    for (const auto& right : b) {
      const auto host_b = matching::url_host(right);
      if (!host_b) continue;
      if (*host_a == *host_b) return true;
      const auto domain_a = vault_core::host_match::registrable_domain(*host_a);
      const auto domain_b = vault_core::host_match::registrable_domain(*host_b);
      if (domain_a && domain_b && *domain_a == *domain_b) return true;
    }
  }
  return false;
}

// The user name must match in every case. If both logins have URLs, the websites alone decide and
// the titles are not looked at, so equal titles cannot make up for different sites.
std::optional<std::string> login_reason(const vault_core::LoginBody& a, const vault_core::LoginBody& b,
                                        std::string_view title_a, std::string_view title_b) {
  if (!equal_non_empty(normalized(a.username), normalized(b.username))) return std::nullopt;
  const auto urls_a = url_texts(a);
  const auto urls_b = url_texts(b);
  if (!urls_a.empty() && !urls_b.empty())
    return same_website(urls_a, urls_b) ? std::optional<std::string>("username_domain") : std::nullopt;
  // At least one side has no URL here, so words are compared instead: the title word "shop" on one
  // side can meet the domain name "shop" taken from the other side's URL.
  const auto tokens_a = duplicate_tokens(title_a, urls_a);
  const auto tokens_b = duplicate_tokens(title_b, urls_b);
  const bool shared = std::ranges::any_of(
      tokens_a, [&](const std::string& t) { return std::ranges::find(tokens_b, t) != tokens_b.end(); });
  return shared ? std::optional<std::string>("username_title") : std::nullopt;
}

// The service must match first. Differing key ids do not rule a match out, since an equal endpoint
// is still tried afterwards.
std::optional<std::string> token_reason(const vault_core::ApiTokenBody& a, const vault_core::ApiTokenBody& b) {
  if (!equal_non_empty(normalized(a.service), normalized(b.service))) return std::nullopt;
  if (equal_non_empty(normalized(a.key_id), normalized(b.key_id))) return "service_key_id";
  const auto endpoint = [](const vault_core::OptionalText& e) {
    return normalize_endpoint(e ? std::optional<std::string_view>(e->view()) : std::nullopt);
  };
  if (equal_non_empty(endpoint(a.endpoint), endpoint(b.endpoint))) return "service_endpoint";
  return std::nullopt;
}

// Shared by databases and servers; it fits any body with a user name and a host.
template <class Body>
std::optional<std::string> host_reason(const Body& a, const Body& b) {
  if (!equal_non_empty(normalized(a.username), normalized(b.username))) return std::nullopt;
  if (!equal_non_empty(matching::plain_host(a.host.view()), matching::plain_host(b.host.view()))) return std::nullopt;
  return "username_host";
}

// Titles travel along for the login rule's shared words.
std::optional<std::string> kind_reason_titled(const vault_core::ItemBody& added, std::string_view added_title,
                                              const vault_core::ItemBody& stored, std::string_view stored_title) {
  using namespace vault_core;
  // This check is what allows the stored body to be dereferenced below without a test: get_if for
  // the added body's type would give null on another kind.
  if (added.kind() != stored.kind()) return std::nullopt;
  if (const auto* a = added.get_if<LoginBody>())
    return login_reason(*a, *stored.get_if<LoginBody>(), added_title, stored_title);
  if (const auto* a = added.get_if<ApiTokenBody>()) return token_reason(*a, *stored.get_if<ApiTokenBody>());
  if (const auto* a = added.get_if<DatabaseBody>()) return host_reason(*a, *stored.get_if<DatabaseBody>());
  if (const auto* a = added.get_if<ServerBody>()) return host_reason(*a, *stored.get_if<ServerBody>());
  return std::nullopt;
}

// Must name the same kinds as the branches of kind_reason_titled. A kind with a rule but missing
// here would be compared only when the titles are equal.
bool kind_with_rule(vault_core::ItemKind kind) {
  using K = vault_core::ItemKind;
  return kind == K::Login || kind == K::ApiToken || kind == K::Database || kind == K::Server;
}

// The title is a view and the body a reference, so the search must not outlive the arguments it
// was built from.
struct DuplicateSearch {
  std::string_view title;
  std::string normalized_title;
  const vault_core::ItemBody& body;
  std::optional<LikelyDuplicate> best;

  void consider(LikelyDuplicate found) {
    // Strength comes first, then the later update, and on a full tie the item seen last. A match
    // of strength 2 updated at 200 replaces one of strength 2 at 100, but one of strength 1 at 300
    // does not.
    const bool better = !best || found.strength > best->strength ||
                        (found.strength == best->strength && found.updated_at >= best->updated_at);
    if (better) best = std::move(found);
  }
};

void search_session(DuplicateSearch& search, std::string_view vault_id, const session::Session& session,
                    const socket_requests::GrantedItems& granted) {
  const socket_requests::AiOpenMap open = socket_requests::ai_open_item_ids(session, granted);
  auto entries = session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter{});
  // A vault that cannot be listed is logged and skipped, so the others are still searched.
  if (!entries) {
    const FfiError logged(FfiError::Internal{fmt::format("list_items: {}", entries.error().describe())});
    base::log_line(fmt::format("[Orbalen] skip vault {}: {}", vault_id, logged.debug()));
    return;
  }
  for (const auto& entry : *entries) {
    if (open.contains(entry.id)) continue;
    const bool same_title =
        !search.normalized_title.empty() && search.normalized_title == normalized(entry.title.view());
    // Decided from the list entry alone, so an item is read in full only if its title matches or
    // its kind has a rule that could apply.
    if (!same_title && !(entry.item_type == search.body.kind() && kind_with_rule(entry.item_type))) continue;
    auto item = session.manager.get_item(session.keys, entry.id);
    if (!item) continue;
    LikelyDuplicate found;
    if (same_title) found.reasons.push_back("title");
    // Tried even when the titles match, because both reasons together make the strongest match.
    if (auto reason = kind_reason_titled(search.body, search.title, item->body, item->title.view()))
      found.reasons.push_back(std::move(*reason));
    if (found.reasons.empty()) continue;
    // There are at most two reasons: both give 3, the kind's rule alone gives 2, and the title
    // alone gives 1.
    found.strength = found.reasons.size() == 2 ? 3 : (same_title ? 1 : 2);
    found.updated_at = entry.updated_at;
    found.candidate =
        AiCandidate{std::string(entry.title.view()), std::string(vault_core::item_kind_name(entry.item_type)),
                    matching::candidate_subtitle(*item), entry.id};
    search.consider(std::move(found));
  }
}

}  // namespace

// These words also go into save_fingerprint, so changing one changes what a repeated save is
// matched by.
std::string_view save_kind_name(SaveKind kind) noexcept {
  return kind == SaveKind::project_capture ? "project_capture" : "vault_create";
}

// The id, title and action are written even when empty; the other members are left out when
// absent, not written as null.
void write_save_reply(base::json::Writer& writer, const SaveReply& reply) {
  const auto optional_text = [&](std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    writer.key(key);
    writer.string(*value);
  };
  writer.begin_object();
  writer.key("id");
  writer.string(reply.id);
  writer.key("title");
  writer.string(reply.title);
  writer.key("action");
  writer.string(reply.action);
  optional_text("hint", reply.hint);
  if (reply.retry_after_seconds) {
    writer.key("retry_after_seconds");
    writer.unsigned_integer(*reply.retry_after_seconds);
  }
  optional_text("address", reply.address);
  optional_text("warning", reply.warning);
  writer.end_object();
}

SaveReply needs_decision_reply(std::string_view title, std::uint64_t request_id) {
  // One constant feeds both the hint text and the number in the reply, so the two cannot disagree.
  constexpr std::uint32_t retry = 30;
  return SaveReply{fmt::format("request:{}", request_id),
                   std::string(title),
                   "needs_decision",
                   l10n::reply_texts().duplicate_needs_decision(retry),
                   retry,
                   std::nullopt,
                   std::nullopt};
}

SaveReply pending_decision_reply(std::string_view title, const std::optional<std::string>& inbox_entry_id) {
  return SaveReply{"decide:" + inbox_entry_id.value_or(""),
                   std::string(title),
                   "pending_decision",
                   std::string(l10n::reply_texts().duplicate_decision_pending()),
                   std::nullopt,
                   std::nullopt,
                   std::nullopt};
}

// The waiting and expired states are answered first, from the state alone, which is why the
// payload may still be of another type there. After them the record must hold a duplicate and an
// outcome.
std::expected<SaveReply, std::string> save_record_reply(const AiRequestRecord& record, std::string_view title) {
  const auto* duplicate = std::get_if<DuplicatePayload>(&record.payload);
  if (record.waiting()) return needs_decision_reply(title, record.id);
  if (record.state == AiRequestState::expired)
    return pending_decision_reply(title, duplicate ? duplicate->stash_key : std::nullopt);
  const auto mismatch = [] { return std::unexpected(std::string(l10n::reply_texts().request_type_mismatch())); };
  if (!duplicate || !record.outcome) return mismatch();
  if (const auto* saved = std::get_if<SavedOutcome>(&*record.outcome)) {
    // A nil id is sent as an empty text, so the client does not take it for a real item.
    const std::string id = saved->item_id.is_nil() ? std::string() : saved->item_id.to_string();
    return SaveReply{id, saved->title, saved->action, std::nullopt, std::nullopt, saved->address, saved->warning};
  }
  if (std::holds_alternative<CancelledOutcome>(*record.outcome))
    return SaveReply{fmt::format("request:{}", record.id),
                     std::string(title),
                     "cancelled",
                     std::string(l10n::reply_texts().duplicate_save_cancelled()),
                     std::nullopt,
                     std::nullopt,
                     std::nullopt};
  // Left for outcomes that belong to open requests, such as an allowed or denied one.
  return mismatch();
}

std::uint64_t save_fingerprint(std::string_view client, bool verified, SaveKind kind,
                               const std::vector<std::string>& save_texts) {
  // The kind goes first, so a capture and a plain create with the same texts are fingerprinted
  // from different lists. The order of save_texts counts as given.
  std::vector<std::string> texts{std::string(save_kind_name(kind))};
  texts.insert(texts.end(), save_texts.begin(), save_texts.end());
  return request_fingerprint(caller_key(client, verified), texts);
}

std::vector<std::string> duplicate_tokens(std::string_view title, const std::vector<std::string>& urls) {
  std::vector<std::string> out;
  for (auto& token : matching::tokenize(title))
    if (base::utf8_char_count(token) >= 2 && !account_word(token)) out.push_back(std::move(token));
  for (const auto& url : urls) {
    const auto host = matching::url_host(url);
    if (!host) continue;
    const auto domain = vault_core::host_match::registrable_domain(*host);
    if (!domain) continue;
    // Keeps what stands before the first dot, so "example.co.uk" gives "example". The length limit
    // for title words does not apply here.
    std::string name = domain->substr(0, domain->find('.'));
    if (!account_word(name)) out.push_back(std::move(name));
  }
  return out;
}

std::string normalize_endpoint(const std::optional<std::string_view>& endpoint) {
  // Trailing slashes are dropped after trimming and lower-casing, so "api/v1//" equals "API/v1". A
  // lone "/" ends up empty and then matches nothing.
  std::string out = endpoint ? normalized(*endpoint) : std::string();
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string> kind_reason(const vault_core::ItemBody& added, const vault_core::ItemBody& stored) {
  // With empty titles a login can match only by website: if one side has no URL it yields no words
  // to share, so "username_title" cannot come out.
  return kind_reason_titled(added, {}, stored, {});
}

std::expected<std::optional<LikelyDuplicate>, std::string> find_likely_duplicate(
    session::CoreState& state, socket_requests::TempGrants& grants, const std::optional<std::string>& vault_id,
    std::string_view title, const vault_core::ItemBody& body) {
  DuplicateSearch search{title, normalized(title), body, std::nullopt};
  // Read once before the walk, so every vault is checked against the same grants.
  const socket_requests::GrantedItems granted = socket_requests::verified_caller_grants(grants);
  auto searched = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<void, FfiError> {
    // Without a vault id every unlocked vault is searched, and all of them compete for the one
    // best match.
    for (const auto& [id, session] : sessions)
      if (!vault_id || *vault_id == id) search_session(search, id, session, granted);
    return {};
  });
  // Only an aborted walk is an error. Any other failure returns what was found so far, which may
  // be nothing, and the save is then treated as having no duplicate.
  if (!searched && searched.error().is_aborted()) return std::unexpected(searched.error().describe());
  return std::move(search.best);
}

}  // namespace safecore::ai_open_request
