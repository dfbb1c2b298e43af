#include "safecore/native_socket/popup.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <span>

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "base/log.hpp"
#include "base/uuid.hpp"
#include "generated/safecore/api/totp/functions.hpp"
#include "safecore/items/secret_field_names.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/browser_credentials.hpp"
#include "safecore/native_socket/browser_refusal.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/types/item_kind.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::native_socket::popup {

namespace {

using vault_core::ItemMetadata;

constexpr std::size_t favorites_per_vault = 60;
constexpr std::size_t recent_per_vault = 16;
constexpr std::size_t recent_overall = 8;
constexpr std::size_t search_limit = 60;

using Texts = l10n::CoreLocalizations;

struct Label {
  std::string_view key;
  std::string_view (Texts::*text)() const noexcept;
};

constexpr Label field_labels[] = {
    {"username", &Texts::popup_label_username},
    {"password", &Texts::popup_label_password},
    {"totp", &Texts::popup_label_totp},
    {"notes", &Texts::popup_label_notes},
    {"expiry", &Texts::popup_label_expiry},
    {"cvv", &Texts::popup_label_cvv},
    {"pin", &Texts::popup_label_pin},
    {"number", &Texts::popup_label_number},
    {"cardholder", &Texts::popup_label_cardholder},
    {"brand", &Texts::popup_label_brand},
    {"issuer", &Texts::popup_label_issuer},
    {"first_name", &Texts::popup_label_first_name},
    {"last_name", &Texts::popup_label_last_name},
    {"gender", &Texts::popup_label_gender},
    {"date_of_birth", &Texts::popup_label_date_of_birth},
    {"nationality", &Texts::popup_label_nationality},
    {"phone", &Texts::popup_label_phone},
    {"email", &Texts::popup_label_email},
    {"address", &Texts::popup_label_address},
    {"ssid", &Texts::popup_label_ssid},
    {"security", &Texts::popup_label_security},
    {"token", &Texts::popup_label_token},
    {"key_id", &Texts::popup_label_key_id},
    {"endpoint", &Texts::popup_label_endpoint},
    {"service", &Texts::popup_label_service},
    {"expires_at", &Texts::popup_label_expires_at},
    {"db_type", &Texts::popup_label_db_type},
    {"host", &Texts::popup_label_host},
    {"port", &Texts::popup_label_port},
    {"database", &Texts::popup_label_database},
    {"connection_string", &Texts::popup_label_connection_string},
    {"protocol", &Texts::popup_label_protocol},
    {"private_key", &Texts::popup_label_private_key},
    {"passphrase", &Texts::popup_label_passphrase},
    {"public_key", &Texts::popup_label_public_key},
    {"fingerprint", &Texts::popup_label_fingerprint},
    {"key_type", &Texts::popup_label_key_type},
    {"product", &Texts::popup_label_product},
    {"publisher", &Texts::popup_label_publisher},
    {"version", &Texts::popup_label_version},
    {"license_type", &Texts::popup_label_license_type},
    {"license_key", &Texts::popup_label_license_key},
    {"registered_email", &Texts::popup_label_registered_email},
    {"purchased_at", &Texts::popup_label_purchased_at},
    {"bank", &Texts::popup_label_bank},
    {"account_type", &Texts::popup_label_account_type},
    {"account_number", &Texts::popup_label_account_number},
    {"iban", &Texts::popup_label_iban},
    {"routing_or_swift", &Texts::popup_label_routing_or_swift},
    {"online_username", &Texts::popup_label_online_username},
    {"online_password", &Texts::popup_label_online_password},
    {"country", &Texts::popup_label_country},
    {"issued_at", &Texts::popup_label_issued_at},
    {"holder_name", &Texts::popup_label_holder_name},
    {"class", &Texts::popup_label_class},
    {"imap_host", &Texts::popup_label_imap_host},
    {"imap_port", &Texts::popup_label_imap_port},
    {"smtp_host", &Texts::popup_label_smtp_host},
    {"smtp_port", &Texts::popup_label_smtp_port},
    {"organization", &Texts::popup_label_organization},
    {"membership_number", &Texts::popup_label_membership_number},
    {"member_number", &Texts::popup_label_member_number},
    {"tier", &Texts::popup_label_tier},
    {"joined_at", &Texts::popup_label_joined_at},
    {"program", &Texts::popup_label_program},
    {"points", &Texts::popup_label_points},
    {"base_url", &Texts::popup_label_base_url},
    {"repo", &Texts::popup_label_repo},
    {"content", &Texts::popup_label_content},
};

constexpr std::string_view hidden_keys[] = {"url",    "urls",       "type",         "notes",
                                            "hidden", "match_mode", "expiry_month", "expiry_year"};

bool listed(std::span<const std::string_view> names, std::string_view key) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

std::string lowered(std::string_view text) { return std::string(vault_core::manager::lower_case(text).view()); }

// Byte order, a shorter text first on a common prefix: std::string's own order.
bool title_before(const ItemMetadata& a, const ItemMetadata& b) {
  return lowered(a.title.view()) < lowered(b.title.view());
}

std::optional<std::string> non_empty(const vault_core::OptionalText& text) {
  if (!text || text->empty()) return std::nullopt;
  return std::string(text->view());
}

// The first address of a login, else its first non-blank URL custom field.
std::optional<std::string> first_url_from_item(const session::Session& session, const base::Uuid& id) {
  auto item = session.manager.get_item(session.keys, id);
  if (!item) return std::nullopt;
  const auto urls = site_urls(*item);
  if (urls.empty()) return std::nullopt;
  return urls.front();
}

// Entries for the popup: a login's user name and address come from the
// session index; only a login without addresses is read for its URL fields.
std::vector<PopupEntry> entries_of(const session::Session& session, const std::vector<ItemMetadata>& entries) {
  auto texts = session.manager.listing().account_texts(session.keys, entries);
  std::vector<PopupEntry> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ItemMetadata& entry = entries[i];
    PopupEntry shown{entry.id.to_string(),
                     std::string(entry.title.view()),
                     std::string(vault_core::item_kind_name(entry.item_type)),
                     non_empty(entry.subtitle),
                     entry.favorite,
                     entry.last_used_at,
                     std::nullopt};
    const bool login = entry.item_type == vault_core::ItemKind::Login;
    if (login && texts && i < texts->size() && (*texts)[i].readable) {
      const auto& account = (*texts)[i];
      if (!shown.subtitle) shown.subtitle = non_empty(account.username);
      shown.url = account.urls.empty() ? first_url_from_item(session, entry.id)
                                       : std::optional<std::string>(account.urls.front().url.view());
    }
    out.push_back(std::move(shown));
  }
  return out;
}

void skip_vault(const std::string& vault_id, std::string_view step, const vault_core::VaultError& error) {
  base::log_line("[Orbalen] skip vault " + vault_id + ": " +
                 FfiError(FfiError::Internal{std::string(step) + error.describe()}).debug());
}

std::vector<PopupEntry> site_entries(const std::vector<FillCandidate>& candidates) {
  std::vector<PopupEntry> site;
  for (const auto& candidate : candidates) {
    std::optional<std::string> subtitle;
    if (candidate.username && !candidate.username->empty()) subtitle = candidate.username;
    site.push_back(
        PopupEntry{candidate.id, candidate.title, "login", std::move(subtitle), false, std::nullopt,
                   candidate.urls.empty() ? std::nullopt : std::optional<std::string>(candidate.urls.front())});
  }
  return site;
}

struct MarkedEntries {
  std::vector<PopupEntry> favorites;
  std::vector<PopupEntry> recent;
};

void keep_first(std::vector<ItemMetadata>& entries, std::size_t count) {
  if (entries.size() > count) entries.resize(count);
}

MarkedEntries browse_vault(const session::Session& session, const std::vector<ItemMetadata>& listed) {
  std::vector<ItemMetadata> favorites, recent;
  for (const auto& entry : listed) {
    if (entry.favorite)
      favorites.push_back(entry);
    else if (entry.last_used_at)
      recent.push_back(entry);
  }
  std::stable_sort(favorites.begin(), favorites.end(), title_before);
  keep_first(favorites, favorites_per_vault);
  std::stable_sort(recent.begin(), recent.end(),
                   [](const ItemMetadata& a, const ItemMetadata& b) { return *a.last_used_at > *b.last_used_at; });
  keep_first(recent, recent_per_vault);
  return MarkedEntries{entries_of(session, favorites), entries_of(session, recent)};
}

std::expected<PopupListReply, std::string> browse(session::CoreState& state, std::string_view host) {
  PopupListReply reply;
  if (!host.empty()) {
    auto candidates = handle_get_candidates(state, host);
    if (!candidates) return std::unexpected(std::move(candidates.error()));
    reply.site = site_entries(*candidates);
  }
  auto marked = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<MarkedEntries, FfiError> {
    MarkedEntries all;
    for (auto& [vault_id, session] : sessions) {
      auto listed = session.manager.listing().list_items(session.keys, {});
      if (!listed) {
        skip_vault(vault_id, "list_items: ", listed.error());
        continue;
      }
      MarkedEntries vault = browse_vault(session, *listed);
      std::move(vault.favorites.begin(), vault.favorites.end(), std::back_inserter(all.favorites));
      std::move(vault.recent.begin(), vault.recent.end(), std::back_inserter(all.recent));
    }
    return all;
  });
  if (!marked) return std::unexpected(refusal_text(marked.error()));
  std::set<std::string> on_site;
  for (const auto& entry : reply.site) on_site.insert(entry.id);
  const auto not_on_site = [&](const PopupEntry& entry) { return !on_site.contains(entry.id); };
  std::copy_if(marked->favorites.begin(), marked->favorites.end(), std::back_inserter(reply.favorites), not_on_site);
  std::copy_if(marked->recent.begin(), marked->recent.end(), std::back_inserter(reply.recent), not_on_site);
  std::stable_sort(reply.recent.begin(), reply.recent.end(),
                   [](const PopupEntry& a, const PopupEntry& b) { return *a.last_used_at > *b.last_used_at; });
  if (reply.recent.size() > recent_overall) reply.recent.resize(recent_overall);
  return reply;
}

bool is_word_boundary(char c) {
  return c == ' ' || c == '-' || c == '.' || c == '/' || c == ':' || c == '@' || c == '_';
}

// 0 equal, 1 at a word start, 2 inside, 9 not found.
int text_rank(std::string_view text, std::string_view q) {
  if (text == q) return 0;
  int rank = 9;
  for (auto at = text.find(q); at != std::string_view::npos; at = text.find(q, at + 1)) {
    if (at == 0 || is_word_boundary(text[at - 1])) return 1;
    rank = 2;
  }
  return rank;
}

int search_rank(const PopupEntry& entry, std::string_view q) {
  int rank = 9;
  for (const std::optional<std::string>& text : {std::optional<std::string>(entry.title), entry.subtitle}) {
    if (!text || text->empty()) continue;
    const int found = text_rank(lowered(*text), q);
    if (found == 0) return 0;
    rank = std::min(rank, found);
  }
  if (rank != 9) return rank;
  return entry.url && lowered(*entry.url).find(q) != std::string::npos ? 3 : 5;
}

std::vector<std::string> words_of(std::string_view query) {
  std::vector<std::string> words;
  std::string current;
  const auto flush = [&] {
    if (!current.empty()) words.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = 0; i < query.size();) {
    // Unicode white space inside the query: trimming a one-character view tells.
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(query[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    const std::string_view piece = query.substr(i, length);
    if (vault_core::trim_white_space(piece).empty())
      flush();
    else
      current.append(piece);
    i += piece.size();
  }
  flush();
  return words;
}

std::vector<ItemMetadata> matching_all_words(const session::Session& session, const std::vector<std::string>& words,
                                             const std::string& vault_id, bool& failed) {
  std::vector<ItemMetadata> candidates;
  for (std::size_t i = 0; i < words.size(); ++i) {
    auto found = session.manager.listing().search_items_deep(session.keys, words[i]);
    if (!found) {
      skip_vault(vault_id, "search_items_deep: ", found.error());
      failed = true;
      return {};
    }
    if (i == 0) {
      candidates = std::move(*found);
      continue;
    }
    std::set<base::Uuid> ids;
    for (const auto& entry : *found) ids.insert(entry.id);
    std::erase_if(candidates, [&](const ItemMetadata& entry) { return !ids.contains(entry.id); });
  }
  std::erase_if(candidates, [](const ItemMetadata& entry) { return entry.is_archived() || entry.is_trashed(); });
  return candidates;
}

std::expected<PopupListReply, std::string> search(session::CoreState& state, std::string_view query) {
  const std::vector<std::string> words = words_of(query);
  auto found = state.with_every_warm_session(
      session::IndexNeed::texts,
      [&](session::SessionMap& sessions) -> std::expected<std::vector<PopupEntry>, FfiError> {
        std::vector<PopupEntry> results;
        for (auto& [vault_id, session] : sessions) {
          bool failed = false;
          const auto candidates = matching_all_words(session, words, vault_id, failed);
          if (failed) continue;
          auto shown = entries_of(session, candidates);
          std::move(shown.begin(), shown.end(), std::back_inserter(results));
        }
        return results;
      });
  if (!found) return std::unexpected(refusal_text(found.error()));
  const std::string q = lowered(query);
  struct Ranked {
    int rank;
    std::string title;
    PopupEntry entry;
  };
  std::vector<Ranked> ranked;
  for (auto& entry : *found) ranked.push_back(Ranked{search_rank(entry, q), lowered(entry.title), std::move(entry)});
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.entry.favorite != b.entry.favorite) return a.entry.favorite;
    if (a.entry.last_used_at.has_value() != b.entry.last_used_at.has_value()) return a.entry.last_used_at.has_value();
    if (a.entry.last_used_at && *a.entry.last_used_at != *b.entry.last_used_at)
      return *a.entry.last_used_at > *b.entry.last_used_at;
    return a.title < b.title;
  });
  PopupListReply reply;
  for (std::size_t i = 0; i < ranked.size() && i < search_limit; ++i)
    reply.results.push_back(std::move(ranked[i].entry));
  return reply;
}

// ---- One item

struct ItemFacts {
  bool favorite = false;
  vault_core::SecurityFlags flags{};
  std::string title;
};

// The item's favourite switch and security flags from the vault holding it;
// defaults when it cannot be found.
ItemFacts facts_of(session::CoreState& state, const base::Uuid& id) {
  auto active = state.current_vault_id();
  if (!active) return {};
  auto facts = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<ItemFacts, FfiError> {
    ItemFacts out;
    session::Session* session = session_holding_item(sessions, id, *active);
    if (session == nullptr) return out;
    if (auto listed = session->manager.listing().list_items(session->keys, {}))
      for (const auto& entry : *listed)
        if (entry.id == id) out.favorite = entry.favorite;
    if (auto item = session->manager.get_item(session->keys, id)) {
      out.flags = item->security_flags;
      out.title = std::string(item->title.view());
    }
    return out;
  });
  return facts ? std::move(*facts) : ItemFacts{};
}

void add_field(std::vector<PopupField>& fields, std::string key, std::optional<base::SecretString> value,
               bool concealed, std::string kind) {
  std::string label = field_label(key);
  fields.push_back(PopupField{std::move(key), std::move(label), concealed ? std::nullopt : std::move(value), concealed,
                              std::move(kind)});
}

std::optional<std::int64_t> whole_number(const base::json::Value* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* u = value->if_unsigned()) return static_cast<std::int64_t>(*u);
  if (const auto* s = value->if_signed()) return *s;
  if (const auto* d = value->if_double(); d && *d == static_cast<double>(static_cast<std::int64_t>(*d)))
    return static_cast<std::int64_t>(*d);
  return std::nullopt;
}

std::optional<std::string> scalar_text(const base::json::Value& value) {
  if (const auto* text = value.if_string()) {
    if (text->empty()) return std::nullopt;
    return std::string(text->view());
  }
  if (const auto* u = value.if_unsigned()) return std::to_string(*u);
  if (const auto* s = value.if_signed()) return std::to_string(*s);
  if (const auto* d = value.if_double()) return fmt::format("{}", *d);
  return std::nullopt;
}

void body_fields(std::vector<PopupField>& fields, const base::json::Object& body) {
  for (const auto& member : body) {
    const std::string key(member.key.view());
    if (listed(hidden_keys, key)) continue;
    auto text = scalar_text(member.value);
    if (!text) continue;
    const bool concealed = safecore::items::is_secret_field_name(key);
    add_field(fields, key, base::SecretString(*text), concealed, key == "content" ? "multiline" : "text");
  }
  const auto month = whole_number(body.find("expiry_month"));
  const auto year = whole_number(body.find("expiry_year"));
  // The year is padded like the month: 2105 reads 03/05, never 03/5.
  if (month && year && *month >= 0 && *year >= 0)
    add_field(fields, "expiry", base::SecretString(fmt::format("{:02}/{:02}", *month, *year % 100)), false, "text");
}

std::string custom_kind(std::string_view type) {
  if (type == "url" || type == "otp" || type == "multiline") return std::string(type);
  return "text";
}

std::vector<PopupField> fields_of(const pipe_records::CliItemDetail& detail) {
  std::vector<PopupField> fields;
  if (detail.kind == "login") {
    if (detail.username && !detail.username->empty()) add_field(fields, "username", detail.username, false, "text");
    if (detail.password && !detail.password->empty()) add_field(fields, "password", std::nullopt, true, "text");
    if (detail.totp_seed && !detail.totp_seed->empty()) add_field(fields, "totp", std::nullopt, true, "otp");
  } else if (const auto* body = detail.body.if_object()) {
    body_fields(fields, *body);
  }
  for (const auto& field : detail.custom_fields) {
    if (field.value.empty() || field.type == "file") continue;
    fields.push_back(PopupField{field.label, field.label,
                                field.is_secret ? std::nullopt : std::optional<base::SecretString>(field.value),
                                field.is_secret, custom_kind(field.type)});
  }
  if (detail.notes && !detail.notes->empty() && detail.kind != "secure_note")
    add_field(fields, "notes", detail.notes, false, "multiline");
  return fields;
}

void write_entry(base::json::Writer& writer, const PopupEntry& entry) {
  writer.begin_object();
  writer.key("id");
  writer.string(entry.id);
  writer.key("title");
  writer.string(entry.title);
  writer.key("kind");
  writer.string(entry.kind);
  writer.key("subtitle");
  entry.subtitle ? writer.string(*entry.subtitle) : writer.null();
  writer.key("favorite");
  writer.boolean(entry.favorite);
  writer.key("last_used_at");
  entry.last_used_at ? writer.integer(*entry.last_used_at) : writer.null();
  writer.key("url");
  entry.url ? writer.string(*entry.url) : writer.null();
  writer.end_object();
}

void write_entries(base::json::Writer& writer, std::string_view key, const std::vector<PopupEntry>& entries) {
  writer.key(key);
  writer.begin_array();
  for (const auto& entry : entries) write_entry(writer, entry);
  writer.end_array();
}

void write_texts(base::json::Writer& writer, std::string_view key, const std::vector<std::string>& texts) {
  writer.key(key);
  writer.begin_array();
  for (const auto& text : texts) writer.string(text);
  writer.end_array();
}

std::expected<void, std::string> reauthenticated(const ItemFacts& facts, const ReauthCheck& reauth) {
  if (!facts.flags.require_reauth || !reauth) return {};
  return reauth(facts.title);
}

}  // namespace

std::string field_label(std::string_view key) {
  for (const auto& label : field_labels)
    if (label.key == key) return std::string((l10n::reply_texts().*label.text)());
  return std::string(key);
}

std::expected<PopupListReply, std::string> handle_popup_list(session::CoreState& state,
                                                             const socket_requests::PopupList& request) {
  const std::string_view query = request.query ? vault_core::trim_white_space(*request.query) : std::string_view();
  if (!query.empty()) return search(state, query);
  const std::string_view host = request.host ? vault_core::trim_white_space(*request.host) : std::string_view();
  return browse(state, host);
}

std::expected<PopupItemReply, std::string> handle_popup_item(session::CoreState& state,
                                                             const socket_requests::PopupItem& request) {
  auto id = base::parse_uuid(request.item_id);
  if (!id) return std::unexpected(std::string("invalid_item_id"));
  auto detail = socket_requests::render_item_text(state, id->to_string(), std::nullopt);
  if (!detail) return std::unexpected(std::move(detail.error().text));
  PopupItemReply reply{detail->id, detail->title,      detail->kind, facts_of(state, *id).favorite,
                       {},         fields_of(*detail), detail->tags};
  for (const auto& url : detail->urls) reply.urls.emplace_back(url.view());
  return reply;
}

std::expected<PopupRevealReply, std::string> handle_popup_reveal(session::CoreState& state,
                                                                 const socket_requests::PopupReveal& request,
                                                                 const ReauthCheck& reauth) {
  auto id = base::parse_uuid(request.item_id);
  if (!id) return std::unexpected(std::string("invalid_item_id"));
  const bool code = request.field == "totp";
  auto detail =
      socket_requests::render_item_text(state, id->to_string(), code ? std::nullopt : std::optional(request.field));
  if (!detail) return std::unexpected(std::move(detail.error().text));
  if (code && (!detail->totp_seed || detail->totp_seed->empty())) return std::unexpected(std::string("no_totp"));
  if (!code && (!detail->selected_field_value || detail->selected_field_value->empty()))
    return std::unexpected(std::string("field_empty"));
  if (auto confirmed = reauthenticated(facts_of(state, *id), reauth); !confirmed)
    return std::unexpected(std::move(confirmed.error()));
  if (!code) return PopupRevealReply{std::move(*detail->selected_field_value), std::nullopt};
  auto generated = api::totp::generate_totp(std::move(*detail->totp_seed), state.clock().unix_ms() / 1000);
  if (!generated) {
    base::log_line("[Orbalen] browser request failed: " + generated.error().debug());
    return std::unexpected(std::string(l10n::reply_texts().browser_totp_unreadable()));
  }
  return PopupRevealReply{std::move(generated->code), generated->remaining_seconds};
}

std::expected<void, std::string> handle_popup_copy(session::CoreState& state, PopupState& handover,
                                                   const socket_requests::PopupCopy& request,
                                                   const ReauthCheck& reauth) {
  if (auto id = base::parse_uuid(request.item_id); id && facts_of(state, *id).flags.block_clipboard)
    return std::unexpected(std::string("clipboard_blocked"));
  auto revealed = handle_popup_reveal(state, socket_requests::PopupReveal{request.item_id, request.field}, reauth);
  if (!revealed) return std::unexpected(std::move(revealed.error()));
  if (!handover.put_clipboard(ClipboardValue{std::move(revealed->value), request.label.value_or(request.field)}))
    return std::unexpected(std::string("copy_timeout"));
  auto id = base::parse_uuid(request.item_id);
  auto active = state.current_vault_id();
  if (!id || !active) return {};
  (void)state.with_every_session([&](session::SessionMap& sessions) -> std::expected<void, FfiError> {
    session::Session* session = session_holding_item(sessions, *id, *active);
    if (session != nullptr && !state.item_writes_refused())
      (void)session->manager.edits().record_item_use(session->keys, *id);
    return {};
  });
  return {};
}

void write_popup_list(base::json::Writer& writer, const PopupListReply& reply) {
  writer.begin_object();
  write_entries(writer, "site", reply.site);
  write_entries(writer, "favorites", reply.favorites);
  write_entries(writer, "recent", reply.recent);
  write_entries(writer, "results", reply.results);
  writer.end_object();
}

void write_popup_item(base::json::Writer& writer, const PopupItemReply& reply) {
  writer.begin_object();
  writer.key("id");
  writer.string(reply.id);
  writer.key("title");
  writer.string(reply.title);
  writer.key("kind");
  writer.string(reply.kind);
  writer.key("favorite");
  writer.boolean(reply.favorite);
  write_texts(writer, "urls", reply.urls);
  writer.key("fields");
  writer.begin_array();
  for (const auto& field : reply.fields) {
    writer.begin_object();
    writer.key("key");
    writer.string(field.key);
    writer.key("label");
    writer.string(field.label);
    writer.key("value");
    field.value ? writer.string(field.value->view()) : writer.null();
    writer.key("concealed");
    writer.boolean(field.concealed);
    writer.key("kind");
    writer.string(field.kind);
    writer.end_object();
  }
  writer.end_array();
  write_texts(writer, "tags", reply.tags);
  writer.end_object();
}

void write_popup_reveal(base::json::Writer& writer, const PopupRevealReply& reply) {
  writer.begin_object();
  writer.key("value");
  writer.string(reply.value.view());
  writer.key("remaining_seconds");
  reply.remaining_seconds ? writer.unsigned_integer(*reply.remaining_seconds) : writer.null();
  writer.end_object();
}

}  // namespace safecore::native_socket::popup
