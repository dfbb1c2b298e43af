/*
 * Turns the user's answer to a parked AI request into vault changes and a stored outcome. A
 * decision word and its picks become a DecisionChoice first; resolve then claims the request in
 * the registry and hands it to decide_open or decide_duplicate, depending on what the record
 * carries. Those two change links, grants or stored saves and write the access log, and the
 * outcome they return goes back into the registry. Errors travel up as texts for the user, and a
 * failed decision returns the claimed request to the registry. The claim has to come before any
 * vault change, or two answers could both be applied.
 */
#include "safecore/ai_open_request/decisions.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/json/value.hpp"
#include "safecore/ai_open_request/access_entries.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_access_append.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/internal_error.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/text/unicode_trim.hpp"
#include "vault_core/project/operations.hpp"

namespace safecore::ai_open_request {

namespace {

using Outcome = std::expected<AiRequestOutcome, std::string>;

// The order must match the enumerators of DecisionKind, because parse_decision casts the index
// found here straight to that enum: "deny" sits at index 2 and so becomes DecisionKind::deny.
constexpr std::array<std::string_view, 6> decision_words = {"allow_unlock", "allow_always", "deny",
                                                            "use_existing", "save_new",     "cancel"};

std::string gone_text() { return std::string(l10n::reply_texts().request_gone()); }
std::string handled_text() { return std::string(l10n::reply_texts().request_handled()); }
std::string unverified_text() { return std::string(l10n::reply_texts().decision_unverified_choices()); }
std::string open_only_text() { return std::string(l10n::reply_texts().decision_access_choices()); }
std::string mismatch_text() { return std::string(l10n::reply_texts().decision_mismatch()); }
std::string not_candidate_text() { return std::string(l10n::reply_texts().decision_not_candidate()); }
std::string duplicate_only_text() { return std::string(l10n::reply_texts().decision_duplicate_choices()); }

std::string_view uuid_fault(base::UuidParseError error) {
  switch (error) {
    case base::UuidParseError::invalid_length: return "invalid length";
    case base::UuidParseError::invalid_character: return "invalid character";
    case base::UuidParseError::invalid_group: return "invalid group";
  }
  // Reached only for a value outside the three enumerators; the switch has no default.
  return "invalid";
}

// Client name, verified flag and channel come from the stored record, so the entry names the
// client that asked and not the user's side that answered.
void log_entry(const DecisionServices& s, const AiRequestRecord& record, const base::Uuid& item,
               std::string_view action) {
  socket_requests::append_ai_access_log(s.state, record.client, record.verified, item, action, record.channel);
}

// The callback is optional, and calling an empty std::function would throw.
void changed(const DecisionServices& s) {
  if (s.mark_changed) s.mark_changed();
}

// The last field is the reverse of show_secret: it is true when the secret stays hidden. The grant
// is tied to the client's name and stamped with the current time.
void add_temp_grant(const DecisionServices& s, const base::Uuid& item, const std::string& client, bool show_secret) {
  s.grants.add(socket_requests::TempGrant{client, item, s.clock.unix_ms(), !show_secret});
}

// Picks are positional: picks[i] answers needs[i], and an empty pick leaves that need without an
// item. Three needs with the picks A, none, B give the list A, B. A different number of picks than
// needs is refused as a whole.
std::expected<std::vector<base::Uuid>, std::string> chosen_items(const OpenPayload& open,
                                                                 const DecisionChoice& choice) {
  if (choice.picks.size() != open.needs.size()) return std::unexpected(mismatch_text());
  std::vector<base::Uuid> chosen;
  for (std::size_t at = 0; at < open.needs.size(); ++at) {
    if (!choice.picks[at]) continue;
    const auto& candidates = open.needs[at].candidates;
    // An item counts only if it was offered for this very need; a candidate of another need is
    // refused too.
    if (std::ranges::find(candidates, *choice.picks[at], &AiCandidate::item_id) == candidates.end())
      return std::unexpected(not_candidate_text());
    chosen.push_back(*choice.picks[at]);
  }
  return chosen;
}

// Opens the chosen items one after another, for good or for this client only, and stops at the
// first failure. Items opened before that stay open, which is why the lists are reloaded on the
// error path as well.
std::expected<void, std::string> grant_chosen(const DecisionServices& s, const AiRequestRecord& record,
                                              const DecisionChoice& choice, const std::vector<base::Uuid>& chosen) {
  const bool always = choice.kind == DecisionKind::allow_always;
  for (const auto& item : chosen) {
    if (always) {
      if (auto opened = open_item_always(s.state, item, choice.show_secret); !opened) {
        changed(s);
        return opened;
      }
    } else {
      add_temp_grant(s, item, record.client, choice.show_secret);
    }
    // Logged only once the access has been given, so a failed item leaves no grant entry.
    log_entry(s, record, item, always ? "grant_always" : "grant_unlock");
  }
  if (!chosen.empty()) changed(s);
  return {};
}

std::string different_vaults_text() { return std::string(l10n::reply_texts().decision_vaults_differ()); }

// Links the chosen item into the target's environment, in the first unlocked
// vault that holds a project of the target's name.
std::expected<void, std::string> link_chosen(session::CoreState& state, const AiLinkTarget& target,
                                             const base::Uuid& item) {
  using Linked = std::expected<void, std::string>;
  // Two layers of result: the outer error means that no unlocked vault was usable, the inner one
  // carries a finished text from a step inside the vault. Both are flattened into one text after
  // the walk.
  auto done = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<Linked, FfiError> {
    for (const auto& [vault_id, session] : sessions) {
      // Vaults without such a project are passed over. The first one that has it settles the
      // matter, so a failure from here on ends the walk and does not try the next vault.
      if (!socket_requests::find_visible_project(session, target.project, false, {})) continue;
      auto found = socket_requests::find_project(session, target.project, target.stage, false, {});
      if (!found) return Linked(std::unexpected(socket_requests::internal_error(std::move(found.error()))));
      std::string label = target.label.value_or("");
      // Without a given label the item's title is used. That title is looked up in the project's
      // own vault, so an item kept in another vault ends here with the text about differing
      // vaults.
      if (!target.label) {
        auto entries = session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter{});
        if (!entries)
          return Linked(std::unexpected(socket_requests::internal_error("list_items: " + entries.error().describe())));
        const auto entry = std::ranges::find(*entries, item, &vault_core::ItemMetadata::id);
        if (entry == entries->end())
          return Linked(std::unexpected(socket_requests::internal_error(different_vaults_text())));
        label = std::string(entry->title.view());
      }
      // The stage as the lookup found it is preferred to the spelling in the target, and the
      // project version that was just read goes along with the change.
      auto saved =
          vault_core::project::link_item(session.manager, session.keys, found->project.id,
                                         found->stage.value_or(target.stage), item, label, found->project.version);
      if (!saved)
        return Linked(
            std::unexpected(socket_requests::internal_error("set_project_link: " + saved.error().describe())));
      return Linked();
    }
    return std::unexpected(FfiError::NotUnlocked{});
  });
  if (!done) return std::unexpected(done.error().describe());
  return *done;
}

// Checks everything that can be refused before it touches a vault, then links, then grants. A link
// that fails therefore returns before any access has been opened. Deny needs no picks and only
// writes log entries.
Outcome decide_open(const DecisionServices& s, const AiRequestRecord& record, const DecisionChoice& choice) {
  const auto& open = std::get<OpenPayload>(record.payload);
  switch (choice.kind) {
    case DecisionKind::deny:
      for (const auto& item : logged_items(record)) log_entry(s, record, item, "deny");
      return DeniedOutcome{};
    case DecisionKind::use_existing:
    case DecisionKind::save_new:
    case DecisionKind::cancel: return std::unexpected(open_only_text());
    case DecisionKind::allow_unlock:
      // A temporary grant is recorded under the client's name, so it is offered only to a client
      // whose identity was verified; an unverified one can be allowed for good or denied.
      if (!record.verified) return std::unexpected(unverified_text());
      break;
    case DecisionKind::allow_always: break;
  }
  auto chosen = chosen_items(open, choice);
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  bool link_skipped = false;
  if (open.link_to && !chosen->empty()) {
    // A project whose values AI clients see would show a hidden secret
    // through the link: the user is asked to link it there themselves.
    if (!choice.show_secret && project_open_with_secrets(s.state, open.link_to->project)) {
      // Only the link is left out. The items are still opened below, and the flag carries the
      // omission into the outcome.
      link_skipped = true;
    } else {
      for (const auto& item : *chosen) {
        if (auto linked = link_chosen(s.state, *open.link_to, item); !linked) return std::unexpected(linked.error());
        // Reported after every link, so the lists also show the links made before a later one
        // fails.
        changed(s);
      }
    }
  }
  if (auto granted = grant_chosen(s, record, choice, *chosen); !granted) return std::unexpected(granted.error());
  // The outcome keeps the original picks with their empty places, not the shortened list, so that
  // positions still line up with the needs.
  return AllowedOutcome{choice.picks, choice.kind == DecisionKind::allow_always, link_skipped};
}

// The stored save's reply read as its outcome.
Outcome replayed_outcome(std::string_view reply_text) {
  // The pointers below all point into this parsed value, so it has to live until the function
  // returns.
  const auto reply = base::json::parse_value(reply_text);
  // A null object, a missing key and a value that is not a string all give nullopt, so callers can
  // chain lookups without checks of their own.
  const auto text_of = [](const base::json::Value* object, const char* key) -> std::optional<std::string> {
    const base::json::Value* found = object != nullptr ? object->find(key) : nullptr;
    const base::SecretString* text = found != nullptr ? found->if_string() : nullptr;
    if (text == nullptr) return std::nullopt;
    return std::string(text->view());
  };
  const base::json::Value* root = reply && reply->is_object() ? &*reply : nullptr;
  const base::json::Value* ok = root != nullptr ? root->find("ok") : nullptr;
  // Only a boolean true in "ok" counts as success. Text that does not parse, a root that is no
  // object or a missing member ends as an error, with the reply's own "error" text if it has one.
  if (ok == nullptr || ok->if_bool() == nullptr || !*ok->if_bool()) {
    if (auto error = text_of(root, "error")) return std::unexpected(std::move(*error));
    return std::unexpected(std::string(l10n::reply_texts().decision_failed()));
  }
  const base::json::Value* data_member = root->find("data");
  const base::json::Value* data = data_member != nullptr && data_member->is_object() ? data_member : nullptr;
  const std::string action = text_of(data, "action").value_or("");
  SavedOutcome saved;
  if (auto id = text_of(data, "id")) {
    // A missing or malformed id is no error here: item_id keeps its default, and decide_duplicate
    // tests for a nil id before it logs.
    if (auto parsed = base::parse_uuid(*id)) saved.item_id = *parsed;
  }
  saved.title = text_of(data, "title").value_or("");
  saved.address = text_of(data, "address");
  saved.warning = text_of(data, "warning");
  // Two action words pass unchanged; anything else, an absent one included, is reported as
  // "created".
  saved.action = action == "updated" || action == "linked_existing" ? action : "created";
  return saved;
}

Outcome replay(const DecisionServices& s, const AiRequestRecord& record, ReplayMode mode, const base::Uuid& existing) {
  if (!s.replay) return std::unexpected(std::string(l10n::reply_texts().decision_failed()));
  const base::SecretString reply = s.replay(record, mode, existing);
  return replayed_outcome(reply.view());
}

// A captured save is run again against the existing item, and the outcome is read from its reply.
// Otherwise no save is run: the client is simply given access to the existing item and the outcome
// is built by hand.
Outcome use_existing(const DecisionServices& s, const AiRequestRecord& record, const DuplicatePayload& dup,
                     bool show_secret) {
  const base::Uuid& existing = dup.existing.item_id;
  if (dup.capture) {
    auto outcome = replay(s, record, ReplayMode::use_existing, existing);
    if (outcome) log_entry(s, record, existing, "dup_use_existing");
    return outcome;
  }
  // The same split as for open requests: a verified client gets a temporary grant, while for an
  // unverified one the item has to be opened for good. The text chosen below tells the user which
  // of the two happened.
  if (record.verified) {
    add_temp_grant(s, existing, record.client, show_secret);
  } else if (auto opened = open_item_always(s.state, existing, show_secret); !opened) {
    return std::unexpected(std::move(opened.error()));
  }
  log_entry(s, record, existing, "dup_use_existing");
  changed(s);
  const std::string tail = record.verified ? std::string(l10n::reply_texts().decision_open_until_lock())
                                           : std::string(l10n::reply_texts().decision_open_to_ai());
  const std::string& title = dup.existing.title;
  return SavedOutcome{existing, title, std::nullopt, l10n::reply_texts().decision_used_existing(title, tail),
                      "linked_existing"};
}

Outcome decide_duplicate(const DecisionServices& s, const AiRequestRecord& record, const DecisionChoice& choice) {
  const auto& dup = std::get<DuplicatePayload>(record.payload);
  Outcome outcome;
  switch (choice.kind) {
    case DecisionKind::use_existing: outcome = use_existing(s, record, dup, choice.show_secret); break;
    case DecisionKind::save_new:
      outcome = replay(s, record, ReplayMode::save_new, dup.existing.item_id);
      // A successful replay yields only a SavedOutcome, so std::get cannot throw here. With a nil
      // id there is no item to log.
      if (outcome && !std::get<SavedOutcome>(*outcome).item_id.is_nil())
        log_entry(s, record, std::get<SavedOutcome>(*outcome).item_id, "dup_save_new");
      break;
    case DecisionKind::cancel:
      log_entry(s, record, dup.existing.item_id, "deny");
      outcome = CancelledOutcome{};
      break;
    default: return std::unexpected(duplicate_only_text());
  }
  // The stashed file goes only after success, cancelling included. After an error the request is
  // put back, and a later decision may still need the file.
  if (outcome && dup.stash_key && s.drop_stashed) s.drop_stashed(*dup.stash_key);
  return outcome;
}

}  // namespace

// The result has two layers: an error for a malformed id, and an empty optional for a blank pick,
// which means that no item was chosen. A pick of two spaces is therefore valid and empty.
std::expected<std::optional<base::Uuid>, std::string> parse_pick(std::string_view pick) {
  const std::string_view trimmed = text::trim_unicode_white_space(pick);
  if (trimmed.empty()) return std::optional<base::Uuid>();
  auto id = base::parse_uuid(trimmed);
  if (!id) return std::unexpected(fmt::format("bad pick: {}", uuid_fault(id.error())));
  return std::optional<base::Uuid>(*id);
}

std::expected<DecisionChoice, std::string> parse_decision(std::string_view word, const std::vector<std::string>& picks,
                                                          bool show_secret) {
  const auto found = std::ranges::find(decision_words, word);
  if (found == decision_words.end()) return std::unexpected(fmt::format("unknown decision: {}", word));
  // The position in decision_words is the enum value: "allow_always" is found at index 1 and
  // becomes DecisionKind::allow_always.
  DecisionChoice choice{static_cast<DecisionKind>(found - decision_words.begin()), false, {}};
  const bool allows = choice.kind == DecisionKind::allow_unlock || choice.kind == DecisionKind::allow_always;
  if (allows || choice.kind == DecisionKind::use_existing) choice.show_secret = show_secret;
  // Picks are read for the two allow words only, so a malformed pick sent along with "deny" does
  // no harm. show_secret likewise stays false for deny, save_new and cancel.
  if (!allows) return choice;
  for (const auto& pick : picks) {
    auto parsed = parse_pick(pick);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    choice.picks.push_back(*parsed);
  }
  return choice;
}

std::expected<void, std::string> resolve(const DecisionServices& s, std::uint64_t id, DecisionChoice choice) {
  const std::optional<AiRequestRecord> before = s.registry.find_by_id(id);
  if (!before) return std::unexpected(gone_text());
  // The claim lets one answer through when desktop and phone reply at nearly the same time. The
  // lookup before it serves only to tell a request that is gone from one already handled.
  if (!s.registry.begin_resolving(id)) return std::unexpected(handled_text());
  // Read again after the claim, because the first copy may have changed by then.
  const std::optional<AiRequestRecord> record = s.registry.find_by_id(id);
  if (!record) return std::unexpected(gone_text());
  Outcome outcome = record->is_open() ? decide_open(s, *record, choice) : decide_duplicate(s, *record, choice);
  if (!outcome) {
    // Without this the request would stay claimed and could not be decided again.
    s.registry.put_back(id);
    return std::unexpected(std::move(outcome.error()));
  }
  s.registry.finish_decided(id, std::move(*outcome));
  if (record->relay_id && s.phone) s.phone->withdraw(*record->relay_id);
  return {};
}

// The first vault holding the project decides. Readable but use-only gives false, as do a missing
// project and a failed walk.
bool project_open_with_secrets(session::CoreState& state, std::string_view name) {
  auto open = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<bool, FfiError> {
    for (const auto& [vault_id, session] : sessions)
      if (auto project = socket_requests::find_visible_project(session, name, false, {}))
        return project->ai_readable && !project->ai_use_only;
    return false;
  });
  return open && *open;
}

std::expected<void, std::string> open_item_always(session::CoreState& state, const base::Uuid& item, bool show_secret) {
  auto opened = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<bool, FfiError> {
    for (const auto& [vault_id, session] : sessions) {
      auto entries = session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter{});
      if (!entries)
        return std::unexpected(FfiError::Internal{fmt::format("list_items: {}", entries.error().describe())});
      const auto entry = std::ranges::find(*entries, item, &vault_core::ItemMetadata::id);
      if (entry == entries->end()) continue;
      // Access that already exists is not narrowed. With show_secret false, a closed item becomes
      // use-only and a use-only item stays so, but an item already readable in full keeps that;
      // show_secret true always gives full reading.
      const bool use_only = !show_secret && (!entry->ai_readable || entry->ai_use_only);
      auto set = session.manager.edits().set_ai_readable(session.keys, item, true, use_only, entry->version);
      if (!set) return std::unexpected(FfiError::from_core_error(std::move(set.error())));
      return true;
    }
    // False means that no unlocked vault lists the item, which is reported below as not unlocked.
    return false;
  });
  if (!opened) return std::unexpected(opened.error().describe());
  if (!*opened) return std::unexpected(FfiError(FfiError::NotUnlocked{}).display());
  return {};
}

}  // namespace safecore::ai_open_request
