/*
 * Lists and searches the items of all open vaults, collects SSH keys for the agent, and narrows a
 * list to what an AI caller may see. Each handler gathers its results in one callback over the
 * sessions; a vault that fails is logged and skipped so that the others still answer, and only a
 * failure of the whole pass becomes an error text. For AI callers, searching also drops hidden
 * notes that matched by their content alone, since the hit itself would reveal what the note says.
 * Dropping items that are closed to the AI is the separate work of visible_items.
 */
#include "safecore/socket_requests/cli_listing.hpp"

#include <algorithm>
#include <map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/failure_reply.hpp"
#include "safecore/socket_requests/visibility.hpp"
#include "safecore/text/unicode_trim.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/types/item_kind.hpp"

namespace safecore::socket_requests {

namespace {

using vault_core::ItemMetadata;
using vault_core::manager::ItemListFilter;
using Summaries = std::vector<CliItemSummary>;

// The error is wrapped as an Internal one only to get its debug text for the log; the caller then
// goes on with the next vault.
void log_skipped_vault(std::string_view vault_id, std::string_view what, const vault_core::VaultError& error) {
  const FfiError logged(FfiError::Internal{fmt::format("{}: {}", what, error.describe())});
  base::log_line(fmt::format("[Orbalen] skip vault {}: {}", vault_id, logged.debug()));
}

// Each entry's summary from the session index's account texts; entries
// whose files fail to open are left out.
std::expected<void, vault_core::VaultError> append_summaries(const session::Session& session,
                                                             const std::vector<ItemMetadata>& entries, Summaries& out) {
  // The account texts are matched to the entries by position, so the entries must not be reordered
  // or filtered between this call and the loop.
  auto accounts = session.manager.listing().account_texts(session.keys, entries);
  if (!accounts) return std::unexpected(std::move(accounts.error()));
  for (std::size_t at = 0; at < entries.size(); ++at)
    if ((*accounts)[at].readable) out.push_back(summary_of(entries[at], (*accounts)[at]));
  return {};
}

std::string failure_text(const CoreFailure& failure) { return failure_reply("list_items", failure); }

// Only the text is lower-cased here. The query must already have gone through the same lower_case,
// or "Bank" would never be found in "bank login". An empty query matches any text.
bool lowered_contains(std::string_view text, std::string_view lowered_query) {
  return vault_core::manager::lower_case(text).view().find(lowered_query) != std::string_view::npos;
}

// Must name the same types as secret_field_type in cli_items.cpp, which marks these fields as
// secret in a detail.
bool secret_custom_type(vault_core::CustomFieldType type) {
  using T = vault_core::CustomFieldType;
  return type == T::Password || type == T::Otp || type == T::Concealed;
}

// Where a hidden note may match: everything searched but its content.
bool note_matches_outside_content(const vault_core::ItemPayload& note, std::string_view lowered_query) {
  if (lowered_contains(note.title.view(), lowered_query)) return true;
  if (note.subtitle && lowered_contains(note.subtitle->view(), lowered_query)) return true;
  for (const auto& tag : note.tags)
    if (lowered_contains(tag.view(), lowered_query)) return true;
  for (const auto& custom : note.custom_fields) {
    if (lowered_contains(custom.label.view(), lowered_query)) return true;
    // The label of a secret field may match but its value may not, because such a hit would give
    // away part of the value.
    if (!secret_custom_type(custom.field_type) && lowered_contains(custom.value.view(), lowered_query)) return true;
  }
  return false;
}

// Decides whether a search hit on a secure note may be reported to an AI caller. The lowered query
// is set once per search, while the open map is filled anew for each vault; with `applies` false
// every entry passes without its payload being read.
struct HiddenNoteRule {
  bool applies = false;
  std::string lowered_query;
  AiOpenMap open;

  bool needs_payload(const ItemMetadata& entry) const {
    if (!applies || entry.item_type != vault_core::ItemKind::SecureNote) return false;
    const auto found = open.find(entry.id);
    // Only a note that is open to the AI with its secret withheld needs the check. One missing
    // from the map passes here, as visible_items is what drops items without an open level.
    return found != open.end() && !found->second.show_secret;
  }
  bool keeps(const ItemMetadata& entry, const vault_core::ItemPayload& payload) const {
    return !needs_payload(entry) || note_matches_outside_content(payload, lowered_query);
  }
};

// Only a hidden note needs its payload, to tell where the query matched.
std::expected<void, vault_core::VaultError> append_found(const session::Session& session,
                                                         const std::vector<ItemMetadata>& entries,
                                                         const HiddenNoteRule& rule, Summaries& out) {
  std::vector<ItemMetadata> kept;
  for (const auto& entry : entries) {
    if (!rule.needs_payload(entry)) {
      kept.push_back(entry);
      continue;
    }
    auto payload = session.manager.get_item(session.keys, entry.id);
    // A hidden note whose payload cannot be read is left out, since nothing then shows that the
    // match lay outside its content.
    if (payload && rule.keeps(entry, *payload)) kept.push_back(entry);
  }
  return append_summaries(session, kept, out);
}

// The code point starting the text (U+FFFD for a broken sequence) and its length.
std::pair<char32_t, std::size_t> first_code_point(std::string_view text) {
  const std::size_t length = base::utf8_sequence_length(text);
  // A broken sequence counts as one byte, so words_of always moves forward.
  if (length == 0) return {U'\uFFFD', 1};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For é, bytes C3 A9, the lead gives 3, and the loop then makes 3 * 64 + 0x29 = 0xE9.
  char32_t c = length == 1 ? byte(0) : byte(0) & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
  return {c, length};
}

// Splits at Unicode white space; the words are views into the query, which has to outlive them. "
// red  car" gives "red" and "car", as a run of spaces adds no empty words.
std::vector<std::string_view> words_of(std::string_view query) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < query.size()) {
    const auto [c, length] = first_code_point(query.substr(at));
    if (text::is_unicode_white_space(c)) {
      if (at > start) words.push_back(query.substr(start, at - start));
      // Steps over the whole space character, which can be several bytes long: the ideographic
      // space U+3000 takes three.
      start = at + length;
    }
    at += length;
  }
  // The last word has no space after it to close it.
  if (at > start) words.push_back(query.substr(start, at - start));
  return words;
}

}  // namespace

namespace {

// A filter that names no kind would list nothing and look like an empty vault.
std::string unknown_kind_text(std::string_view kind) {
  std::string kinds;
  for (const std::string_view name : vault_core::item_kind_names) {
    if (!kinds.empty()) kinds.append(", ");
    kinds.append(name);
  }
  return l10n::reply_texts().kind_unknown(kind, kinds);
}

}  // namespace

std::expected<Summaries, std::string> handle_cli_list(session::CoreState& state,
                                                      const std::optional<std::string>& kind) {
  // Checked before any session is touched, so a misspelt kind gets its own message even when no
  // vault is open.
  if (kind && !vault_core::item_kind_from_name(*kind)) return std::unexpected(unknown_kind_text(*kind));
  auto per_vault = [&](session::SessionMap& sessions) -> std::expected<Summaries, FfiError> {
    Summaries out;
    for (auto& [vault_id, session] : sessions) {
      auto entries = session.manager.listing().list_items(session.keys, ItemListFilter{});
      if (!entries) {
        log_skipped_vault(vault_id, "list_items", entries.error());
        continue;
      }
      if (kind)
        std::erase_if(*entries,
                      [&](const ItemMetadata& e) { return vault_core::item_kind_name(e.item_type) != *kind; });
      // When this fails, the summaries of earlier vaults stay in the list and only this vault's
      // are missing.
      if (auto added = append_summaries(session, *entries, out); !added)
        log_skipped_vault(vault_id, "account_texts", added.error());
    }
    return out;
  };
  // Asks for warm sessions with their texts because append_summaries reads user names and URLs
  // from the index.
  auto listed = state.with_every_warm_session(session::IndexNeed::texts, per_vault);
  if (!listed) return std::unexpected(failure_text(listed.error()));
  return std::move(*listed);
}

std::expected<Summaries, std::string> search_vaults(session::CoreState& state, TempGrants& grants,
                                                    std::string_view query, bool is_ai) {
  HiddenNoteRule rule;
  // Trimmed and lowered for the hidden-note rule only; the vault search below gets the query as it
  // came.
  rule.lowered_query = std::string(vault_core::manager::lower_case(text::trim_unicode_white_space(query)).view());
  // Read once before the pass, so all vaults are judged by the same grants. Other callers get an
  // empty set, which goes unused.
  const GrantedItems granted = is_ai ? verified_caller_grants(grants) : GrantedItems{};
  auto per_vault = [&](session::SessionMap& sessions) -> std::expected<Summaries, FfiError> {
    Summaries out;
    for (auto& [vault_id, session] : sessions) {
      // An empty query says nothing about a note's content, so hidden notes then need no payload
      // read.
      rule.applies = is_ai && !query.empty();
      // Replaced for each vault, as the map is worked out from that vault's session.
      if (is_ai) rule.open = ai_open_item_ids(session, granted);
      auto entries = session.manager.listing().search_items_deep(session.keys, query);
      if (!entries) {
        log_skipped_vault(vault_id, "search_items_deep", entries.error());
        continue;
      }
      if (auto added = append_found(session, *entries, rule, out); !added)
        log_skipped_vault(vault_id, "account_texts", added.error());
    }
    return out;
  };
  auto found = state.with_every_warm_session(session::IndexNeed::texts, per_vault);
  if (!found) return std::unexpected(failure_text(found.error()));
  return std::move(*found);
}

std::expected<Summaries, std::string> handle_cli_search(session::CoreState& state, TempGrants& grants,
                                                        std::string_view query, bool is_ai) {
  const auto words = words_of(query);
  // With a single word, the whole query and "every word" would find the same items, so the second
  // list is needed only from two words up. A blank query has no words and also goes this way.
  if (words.size() < 2) return search_vaults(state, grants, query, is_ai);
  // The whole query, then the items every word finds that the whole query
  // did not, newest first: one pass over each vault gives both.
  HiddenNoteRule rule;
  rule.lowered_query = std::string(vault_core::manager::lower_case(text::trim_unicode_white_space(query)).view());
  // Only the lowered word is set in these; whether a note needs checking is asked of `rule` alone.
  std::vector<HiddenNoteRule> word_rules(words.size());
  for (std::size_t i = 0; i < words.size(); ++i)
    word_rules[i].lowered_query =
        std::string(vault_core::manager::lower_case(text::trim_unicode_white_space(words[i])).view());
  const GrantedItems granted = is_ai ? verified_caller_grants(grants) : GrantedItems{};
  // Filled by the callback as a second result beside the list it returns, so the callback must run
  // just once or its entries would pile up.
  Summaries every_word;
  auto per_vault = [&](session::SessionMap& sessions) -> std::expected<Summaries, FfiError> {
    Summaries whole;
    for (auto& [vault_id, session] : sessions) {
      // No test for an empty query is needed here, since at least two words were found.
      rule.applies = is_ai;
      if (is_ai) rule.open = ai_open_item_ids(session, granted);
      auto hits = session.manager.listing().search_items_deep_words(session.keys, query, words);
      if (!hits) {
        log_skipped_vault(vault_id, "search_items_deep", hits.error());
        continue;
      }
      if (auto added = append_found(session, hits->whole, rule, whole); !added)
        log_skipped_vault(vault_id, "account_texts", added.error());
      // A hidden note counts for a word only where that word matches outside its content.
      std::vector<ItemMetadata> kept;
      for (auto& entry : hits->every_word) {
        if (!rule.needs_payload(entry)) {
          kept.push_back(std::move(entry));
          continue;
        }
        auto payload = session.manager.get_item(session.keys, entry.id);
        // As in append_found, a hidden note that cannot be read is not reported.
        if (!payload) continue;
        // Each word has to match outside the content, though not in the same place. For "red car",
        // a hidden note titled "Red list" with "car" only in its content passes the first word,
        // fails the second and is left out.
        const bool outside = std::ranges::all_of(word_rules, [&](const HiddenNoteRule& word) {
          return note_matches_outside_content(*payload, word.lowered_query);
        });
        if (outside) kept.push_back(std::move(entry));
      }
      if (auto added = append_summaries(session, kept, every_word); !added)
        log_skipped_vault(vault_id, "account_texts", added.error());
    }
    return whole;
  };
  auto found = state.with_every_warm_session(session::IndexNeed::texts, per_vault);
  if (!found) return std::unexpected(failure_text(found.error()));
  Summaries whole = std::move(*found);
  // Starts with the ids the whole query found. The insert below then fails for those and for any
  // id already taken into `extra`, so no item is added twice.
  std::unordered_set<std::string> shown;
  for (const auto& summary : whole) shown.insert(summary.id);
  Summaries extra;
  for (auto& summary : every_word)
    if (shown.insert(summary.id).second) extra.push_back(std::move(summary));
  // Only the extra items are sorted; the whole-query hits keep their own order and come first.
  // Update times 10, 30, 20 become 30, 20, 10, and equal times stay in the order in which the
  // vaults gave them.
  std::stable_sort(extra.begin(), extra.end(),
                   [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
  whole.insert(whole.end(), std::make_move_iterator(extra.begin()), std::make_move_iterator(extra.end()));
  return whole;
}

std::expected<std::vector<SshKeyEntry>, std::string> handle_agent_list_ssh_keys(session::CoreState& state) {
  // No summary is built here, so the pass does not ask for warm index texts as the listing does.
  auto keys =
      state.with_every_session([&](session::SessionMap& sessions) -> std::expected<std::vector<SshKeyEntry>, FfiError> {
        std::vector<SshKeyEntry> out;
        for (auto& [vault_id, session] : sessions) {
          auto entries = session.manager.listing().list_items(session.keys, ItemListFilter{});
          if (!entries) {
            log_skipped_vault(vault_id, "list_items", entries.error());
            continue;
          }
          for (const auto& entry : *entries) {
            // Tested on the manifest entry first, so that only SSH key items are decrypted.
            if (entry.item_type != vault_core::ItemKind::SshKey) continue;
            auto payload = session.manager.get_item(session.keys, entry.id);
            // An item that cannot be read is passed over without a log line; the vault's other
            // keys are still returned.
            if (!payload) continue;
            const auto* key = payload->body.get_if<vault_core::SshKeyBody>();
            // An entry with a blank private key would give the agent nothing to sign with.
            if (key == nullptr || vault_core::is_blank(key->private_key.view())) continue;
            std::optional<base::SecretString> passphrase;
            // A missing passphrase stays absent, so it can be told from an empty one.
            if (key->passphrase) passphrase = base::SecretString(key->passphrase->view());
            out.push_back(SshKeyEntry{entry.id.to_string(), std::string(payload->title.view()),
                                      base::SecretString(key->private_key.view()), std::move(passphrase)});
          }
        }
        return out;
      });
  if (!keys) return std::unexpected(failure_text(keys.error()));
  return std::move(*keys);
}

std::expected<Summaries, std::string> visible_items(session::CoreState& state, TempGrants& grants, Summaries items,
                                                    bool is_ai) {
  // Other callers get the list back untouched, with no access label set.
  if (!is_ai) return items;
  auto levels = open_levels_everywhere(state, grants);
  // If the levels cannot be determined, the whole request fails instead of returning an unfiltered
  // list.
  if (!levels) return std::unexpected(std::move(levels.error().message));
  Summaries kept;
  for (auto& summary : items) {
    auto id = base::parse_uuid(summary.id);
    if (!id) continue;
    const auto found = levels->find(*id);
    // No level means the item is not open to the AI, so it is dropped without a trace in the
    // reply. Items that remain keep their order, which for a search puts the whole-query hits
    // first.
    if (found == levels->end()) continue;
    summary.access = std::string(access_label(found->second));
    kept.push_back(std::move(summary));
  }
  return kept;
}

}  // namespace safecore::socket_requests
