/*
 * Carries out the create, update and delete requests that arrive over the pipe, for AI clients
 * when is_ai is set and for other callers otherwise. A handler picks the vault, does the checks
 * that need it inside a session, lets the user or the AI rules decide with that session released,
 * and only then writes in a second, writable session. Helpers return failures as finished reply
 * text, which the handlers pass up unchanged. A write that succeeds ends with
 * mark_external_mutation and a CliWriteReply.
 */
#include "safecore/native_socket/cli_writes.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/json/source.hpp"
#include "base/json/value.hpp"
#include "base/log.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/ai_fill_memory.hpp"
#include "safecore/native_socket/ai_save_checks.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/native_socket/project_rules.hpp"
#include "safecore/native_socket/project_write_course.hpp"
#include "safecore/native_socket/session_services.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/failure_reply.hpp"
#include "safecore/socket_requests/internal_error.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/ssh_key.hpp"

namespace safecore::native_socket {

namespace {

using cli_confirm::SummaryLine;
using vault_core::ItemBody;
using vault_core::ItemKind;
using vault_core::ItemPayload;

// The label and value texts of one confirmation line, owned.
struct OwnedLine {
  // The texts are copies because some lines are filled inside a session callback and read after it
  // has returned.
  std::string label;
  std::string value;
};

// A value means the user approved, so callers write only after one comes back. A question that
// could not be settled keeps the registry's error text, while a refusal gives the fixed declined
// text.
std::expected<void, std::string> ask_user(const CliWriteServices& s, std::string_view op, std::string_view headline,
                                          const std::vector<OwnedLine>& owned) {
  std::vector<SummaryLine> lines;
  for (const auto& line : owned) lines.push_back({line.label, line.value});
  auto answer = s.confirmations.request_confirmation(op, cli_confirm::format_summary(headline, lines));
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->approved) return std::unexpected(user_declined_text());
  return {};
}

// An AI edit put to the user names the client first.
OwnedLine ai_client_line() {
  // An unknown caller, or one with an empty name, is shown as "AI", so the line's value is never
  // blank.
  const auto caller = socket_requests::current_caller();
  return {"AI", caller && !caller->name.empty() ? caller->name : std::string("AI")};
}

// Other callers get an empty set, which has no effect on them: plan_update and the delete handler
// test is_ai before they look at grants.
socket_requests::GrantedItems grants_for(const CliWriteServices& s, bool is_ai) {
  return is_ai ? verified_caller_grants(s.temp_grants) : socket_requests::GrantedItems{};
}

std::string ssh_key_failure(const vault_core::SshKeyError& error) {
  const std::string text = vault_core::to_vault_error(error).describe();
  return l10n::reply_texts().ssh_key_generation_failed(text);
}

std::string empty_title_text() { return std::string(l10n::reply_texts().title_empty()); }

// A body that arrives over the pipe: no protected environment, SSH keys completed.
std::expected<void, std::string> settle_body(ItemBody& body) {
  if (auto* project = body.get_if<vault_core::ProjectBody>())
    for (auto& environment : project->environments) environment.is_protected = false;
  if (auto completed = vault_core::fill_ssh_key_fields(body); !completed)
    return std::unexpected(ssh_key_failure(completed.error()));
  return {};
}

// An empty text counts as absent: a username of "" and a missing username both leave the field
// unset.
vault_core::OptionalText present(const std::optional<base::SecretString>& text) {
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

// Used when the request has no JSON body. The login gets at most one address, and an empty url
// adds no entry.
ItemBody login_from_fields(const pipe_records::CliCreate& r) {
  vault_core::LoginBody login;
  login.username = present(r.username);
  login.password = present(r.password);
  login.totp = present(r.totp);
  login.notes = present(r.notes);
  if (r.url && !r.url->empty()) login.urls.push_back(vault_core::LoginUrl{vault_core::Text(*r.url)});
  return login;
}

// Trims the tags, drops blank ones, sorts the rest and removes repeats: {" b", "a", "b", " "}
// becomes {"a", "b"}. No tags at all gives an empty list.
std::vector<std::string> normalized_tags(const std::optional<std::vector<std::string>>& tags) {
  std::vector<std::string> out;
  if (tags)
    for (const auto& tag : *tags)
      if (const auto trimmed = vault_core::trim_white_space(tag); !trimmed.empty()) out.emplace_back(trimmed);
  // The sort has to come before std::unique, which removes only equal neighbours. It also gives
  // ai_create_checks the same tag text when the same tags are sent in another order.
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The separator is added only once out holds text: {"a", "b"} with ", " gives "a, b", but a
// leading empty part leaves no trace, so {"", "b"} gives "b".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// "default" when it is unlocked, else the active vault.
std::expected<std::string, std::string> create_target_vault(session::CoreState& state) {
  // The result is a vault id and not a held session, so the vault can still be locked before the
  // write; in_session then reports that as a failure of its own.
  auto has_default = state.with_every_session(
      [](session::SessionMap& sessions) -> std::expected<bool, FfiError> { return sessions.contains("default"); });
  if (!has_default) return std::unexpected(socket_requests::failure_reply("find_vault", has_default.error()));
  if (*has_default) return std::string("default");
  auto active = state.current_vault_id();
  if (!active) return std::unexpected(std::move(active.error().message));
  return std::move(*active);
}

// A failed write as the reply says it: a failure of the disk names the item
// by its title (the path, which may be a temporary's, goes to the log); any
// other failure names the step and the error.
std::string write_failure(std::string_view step, const vault_core::VaultError& error, std::string_view title) {
  // The conversion to FfiError only classifies the failure; the text that is logged or sent comes
  // from the original error.
  if (FfiError::from_core_error(error).is<FfiError::DiskFailed>()) {
    base::log_line(fmt::format("[Orbalen] {}: {}", step, error.text()));
    return l10n::reply_texts().disk_failed_writing(title);
  }
  return socket_requests::failure_reply(step, error);
}

// `step(Session&)` with its error text as an internal error, a missing
// session as "vault_locked"; `writable` also refuses during a key rotation.
template <class Step>
auto in_session(session::CoreState& state, const std::string& vault_id, bool writable, Step&& step)
    -> std::expected<typename std::invoke_result_t<Step, session::Session&>::value_type, std::string> {
  using Value = typename std::invoke_result_t<Step, session::Session&>::value_type;
  // The session call accepts only an FfiError from its callback, so a failing step's text is kept
  // here and a plain Internal is returned in its place to end the call.
  std::optional<std::string> failed;
  auto run = [&](session::Session& session) -> std::expected<Value, FfiError> {
    auto done = step(session);
    if (done) return std::move(*done);
    failed = socket_requests::internal_error(std::move(done.error()));
    return std::unexpected(FfiError(FfiError::Internal{}));
  };
  auto result = writable ? state.with_writable_session(vault_id, run) : state.with_session(vault_id, run);
  // Tested before result, because a failed step makes result an error as well, and its own text
  // would otherwise be replaced by the open_vault one.
  if (failed) return std::unexpected(std::move(*failed));
  if (!result) return std::unexpected(socket_requests::failure_reply("open_vault", result.error()));
  return std::move(*result);
}

// The confirmation lines naming what a project body's references copy.
std::vector<OwnedLine> reference_lines(const session::Session& session, const ItemBody& body) {
  // Each source text is moved into an owned line, so the list can be used after the session has
  // been released.
  std::vector<OwnedLine> lines;
  for (auto& source : project_reference_sources(session, body))
    lines.push_back({std::string(l10n::desktop_texts().confirm_label_copies_value()), std::move(source)});
  return lines;
}

// Gives the addresses in their stored order and an empty list for any kind but a login.
// plan_update compares two such lists, so a mere reordering counts as a change.
std::vector<std::string> login_urls(const ItemBody& body) {
  std::vector<std::string> urls;
  if (const auto* login = body.get_if<vault_core::LoginBody>())
    for (const auto& url : login->urls) urls.emplace_back(url.url.view());
  return urls;
}

// The kinds whose subtitle handle_cli_update derives again, so that it follows the new body. For
// the others an update keeps the stored subtitle, whereas a create computes it for every kind.
bool keeps_computed_subtitle(ItemKind kind) {
  switch (kind) {
    case ItemKind::Login:
    case ItemKind::CreditCard:
    case ItemKind::Wifi:
    case ItemKind::ApiToken:
    case ItemKind::Database:
    case ItemKind::Server:
    case ItemKind::SshKey:
    case ItemKind::EmailAccount: return true;
    // A kind added later lands here and keeps its stored subtitle until it is listed above.
    default: return false;
  }
}

std::string not_found_text() { return socket_requests::ai_item_not_found_text(); }

std::string this_unlock_delete_text() { return std::string(l10n::reply_texts().this_unlock_delete_refusal()); }

std::string via_project_delete_text() { return std::string(l10n::reply_texts().via_project_delete_refusal()); }

// ---- create

struct CreatePlan {
  // Filled in steps by handle_cli_create: the title is trimmed and not empty, the body is parsed
  // or built from fields, and the tags are set only once the confirmation or project check has
  // passed.
  std::string title;
  ItemBody body;
  std::vector<std::string> tags;
};

// The part about tags appears only when some were sent; the tags "a" and "b" are shown as "a / b".
std::string linked_existing_warning(std::string_view title, const std::vector<std::string>& tags) {
  const auto& texts = l10n::reply_texts();
  const std::string added = tags.empty() ? std::string() : texts.credential_tags_added(joined(tags, " / "));
  return texts.credential_already_saved(title, added);
}

// The AI save steps before the write: the reply that stands for it, or none to go on writing.
std::expected<std::optional<CliWriteReply>, std::string> ai_create_checks(
    const CliWriteServices& s, const CreatePlan& plan, const std::optional<base::SecretString>& body_json,
    std::vector<NearDuplicate>& near) {
  // The same ask goes to the poll and to the submission. Joining with \x1f keeps the tags {"a",
  // "b"} distinct from the single tag "a b", which a space would not.
  const std::vector<std::string> texts{plan.title, body_json ? std::string(body_json->view()) : std::string(),
                                       joined(plan.tags, "\x1f")};
  const SaveAsk ask{ai_open_request::SaveKind::vault_create, std::nullopt, plan.title, texts, std::nullopt};
  const SaveCheckServices checks{s.state, s.temp_grants, s.ai_requests, &s.phone, &s.inbox_vouch};
  // Comes before the duplicate search and the submission, so that a save already settled or on
  // hold is answered as it stands and not submitted a second time.
  auto earlier = poll_save_request(checks, ask);
  if (!earlier) return std::unexpected(std::move(earlier.error()));
  if (*earlier) return std::optional<CliWriteReply>(cli_write_reply(**earlier));
  // Only items whose values the caller may see: a match must not confirm a guessed hidden secret.
  const DuplicateScope scope{verified_caller_grants(s.temp_grants), true};
  auto same = find_identical_across_sessions(s.state, scope, plan.body);
  // Only the first match is used. A search that fails is handled like one that found nothing, and
  // the save goes on.
  if (same && !same->empty()) {
    const IdenticalHit& hit = same->front();
    // No second item is stored. The existing one receives the requested tags, and the reply
    // carries its id and title, which can differ from the title the caller sent.
    auto tagged = set_tags_for_native(s.state, hit.vault_id, hit.item, plan.tags);
    if (!tagged) return std::unexpected(socket_requests::failure_reply("set_tags", tagged.error()));
    mark_external_mutation();
    CliWriteReply reply = cli_write_reply(hit.item.id.to_string(), hit.item.title);
    reply.action = "linked_existing";
    reply.warning = linked_existing_warning(hit.item.title, plan.tags);
    return std::optional<CliWriteReply>(std::move(reply));
  }
  // A SaveReply ends the create here and is what the caller gets; the other outcome lets the write
  // go on.
  auto submitted = submit_save_request(checks, ask, plan.body);
  if (!submitted) return std::unexpected(std::move(submitted.error()));
  if (const auto* saved = std::get_if<ai_open_request::SaveReply>(&*submitted))
    return std::optional<CliWriteReply>(cli_write_reply(*saved));
  // These matches only add a warning to the reply. A failed search leaves near as it was and does
  // not stop the save.
  auto found = find_same_secret_across_sessions(s.state, scope, plan.body);
  if (found) near = std::move(*found);
  // Success with an empty optional tells the handler to go on and write; a filled one is the
  // finished reply.
  return std::optional<CliWriteReply>();
}

// Takes the plan by value because the body is moved into the payload at the end. The subtitle is
// computed from that body, so it has to be read before the move.
ItemPayload created_payload(CreatePlan plan, bool is_ai) {
  ItemPayload payload;
  payload.title = vault_core::Text(plan.title);
  payload.subtitle = plan.body.subtitle();
  // An item made by an AI client is marked readable, which lets later AI updates and deletes pass
  // their checks without a grant.
  payload.ai_readable = is_ai;
  for (const auto& tag : plan.tags) payload.tags.emplace_back(tag);
  payload.body = std::move(plan.body);
  return payload;
}

// ---- update

struct UpdatePlan {
  // The plan is made inside one session and used after its release. The item's version in it is
  // the one the later write is checked against.
  std::string vault_id;
  socket_requests::ListedItem item;
  ItemPayload payload;  // the stored payload with the change applied
  // Set only when the item is a login after the change; for an AI caller it makes the user's
  // confirmation necessary.
  bool urls_changed = false;
  bool values_hidden = false;  // an AI caller sees the item for use only
};

// Any other name is refused by apply_field before the payload is touched.
bool is_edit_field(std::string_view field) {
  static constexpr std::array<std::string_view, 6> fields{"title", "username", "password", "url", "notes", "totp"};
  return std::ranges::find(fields, field) != fields.end();
}

// Changes the payload in memory only, and leaves it as it was on every error. The title can be set
// on any kind of item but not to blank; the other fields need a login body.
std::expected<void, std::string> apply_field(ItemPayload& payload, std::string_view field,
                                             const base::SecretString& value) {
  if (!is_edit_field(field)) return std::unexpected(l10n::reply_texts().login_field_unknown(field));
  if (field == "title") {
    const auto trimmed = vault_core::trim_white_space(value.view());
    if (trimmed.empty()) return std::unexpected(empty_title_text());
    payload.title = vault_core::Text(trimmed);
    return {};
  }
  auto* login = payload.body.get_if<vault_core::LoginBody>();
  if (login == nullptr) return std::unexpected(std::string(l10n::reply_texts().login_fields_only()));
  // An empty value clears the field: setting the password to "" leaves it unset and does not store
  // an empty text.
  const vault_core::OptionalText stored = value.empty() ? vault_core::OptionalText() : vault_core::OptionalText(value);
  if (field == "username") login->username = stored;
  if (field == "password") login->password = stored;
  if (field == "notes") login->notes = stored;
  if (field == "totp") login->totp = stored;
  if (field == "url") {
    // The new address replaces the whole list: a login with addresses A and B that is set to C
    // ends up with C alone, and an empty value leaves none.
    login->urls.clear();
    if (!value.empty()) login->urls.push_back(vault_core::LoginUrl{value});
  }
  return {};
}

// Reads the item and applies the change to a copy within one session, without writing. When the
// request has a JSON body, that replaces the whole stored body and the field and value are not
// used.
std::expected<UpdatePlan, std::string> plan_update(const CliWriteServices& s, const pipe_records::CliUpdate& r,
                                                   bool is_ai, const std::string& selector,
                                                   const std::string& vault_id) {
  const socket_requests::GrantedItems grants = grants_for(s, is_ai);
  return in_session(s.state, vault_id, false, [&](session::Session& session) -> std::expected<UpdatePlan, std::string> {
    auto item = socket_requests::find_listed_item(session, selector);
    if (!item) return std::unexpected(std::move(item.error()));
    auto stored = session.manager.get_item(session.keys, item->id);
    if (!stored) return std::unexpected(socket_requests::failure_reply("get_item", stored.error()));
    UpdatePlan plan{vault_id, std::move(*item), std::move(*stored)};
    if (is_ai) {
      const auto entry = socket_requests::ai_open_entry_of(session, plan.item.id, grants);
      // An item that is neither marked readable nor covered by a grant gets the not-found text, so
      // the reply does not tell the AI client that the selector matched something.
      if (!plan.payload.ai_readable && !entry) return std::unexpected(not_found_text());
      // A grant entry outweighs the item's own flag: with ai_use_only set and show_secret true,
      // the values are not hidden. Without an entry the flag alone decides.
      plan.values_hidden = !entry ? plan.payload.ai_use_only : !entry->show_secret;
    }
    // Has to be taken before the body is replaced or a field applied, because the comparison at
    // the end needs the addresses as they were.
    const std::vector<std::string> urls_before = login_urls(plan.payload.body);
    if (r.body_json) {
      auto body = parse_item_body(r.body_json->view());
      if (!body) return std::unexpected(std::move(body.error()));
      // Runs while the payload still holds the stored body, which is handed over as the project's
      // present state; after the assignment below, the new body would be compared with itself.
      if (is_ai)
        if (auto refused =
                check_ai_project_body(session, grants, StoredProject{plan.item.id, plan.payload.body}, *body))
          return std::unexpected(std::move(*refused));
      if (auto settled = settle_body(*body); !settled) return std::unexpected(std::move(settled.error()));
      plan.payload.body = std::move(*body);
    } else if (auto applied = apply_field(plan.payload, r.field, r.value); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
    plan.urls_changed = plan.payload.body.kind() == ItemKind::Login && login_urls(plan.payload.body) != urls_before;
    return plan;
  });
}

// A secret field's new value is never put on the screen: the password and
// the one-time-code secret show as dots, whatever they become.
bool secret_field(std::string_view field) { return field == "password" || field == "totp"; }

// The secret test comes first, so a password set to "" still shows dots and does not reveal that
// it was cleared, while notes set to "" show the text for a cleared value.
std::string shown_new_value(const pipe_records::CliUpdate& r) {
  if (secret_field(r.field)) return "●●●●●●";
  if (r.value.empty()) return std::string(l10n::desktop_texts().confirm_value_cleared());
  return std::string(r.value.view());
}

// Runs between plan_update and the write. A JSON edit is shown by the item's title and the
// references it copies, a field edit by the field's label and new value.
std::expected<void, std::string> confirm_update(const CliWriteServices& s, const pipe_records::CliUpdate& r,
                                                const UpdatePlan& plan, bool is_ai) {
  std::vector<OwnedLine> lines;
  if (is_ai) lines.push_back(ai_client_line());
  std::string headline;
  if (r.body_json) {
    headline = l10n::desktop_texts().confirm_edit_contents(plan.item.title);
    // The session is entered again only to collect the reference lines. The question is asked
    // after it is released, so a user who takes long to answer does not hold it.
    auto sources = s.state.with_session(plan.vault_id, [&](session::Session& session) -> std::expected<void, FfiError> {
      for (auto& line : reference_lines(session, plan.payload.body)) lines.push_back(std::move(line));
      return {};
    });
    if (!sources) return std::unexpected(socket_requests::failure_reply("list_references", sources.error()));
  } else {
    const std::string label = cli_confirm::field_label(r.field);
    headline = l10n::desktop_texts().confirm_change_field(label, plan.item.title);
    lines.push_back({std::string(l10n::desktop_texts().confirm_label_new_value()), shown_new_value(r)});
  }
  // Lists all addresses the login will have, because the headline of a JSON edit names only the
  // item and would not show that they change.
  if (is_ai && plan.urls_changed)
    lines.push_back(
        {std::string(l10n::desktop_texts().confirm_label_urls_become()), joined(login_urls(plan.payload.body), ", ")});
  return ask_user(s, "edit", headline, lines);
}

}  // namespace

namespace {

// Keys and the required test share one index, the position in the record's field list, so the
// result keeps the order of that list.
template <class Body>
void add_required_fields(std::vector<std::string_view>& out) {
  constexpr auto keys = base::json::detail::field_keys<Body>();
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (base::json::detail::field_required<Body>(i)) out.push_back(keys[i]);
}

// The fields a body of `kind` cannot go without, as its record declares them.
template <std::size_t... I>
std::vector<std::string_view> required_fields(vault_core::ItemKind kind, std::index_sequence<I...>) {
  // The fold compares the kind with each variant index and collects from the one that matches: a
  // kind with value 2 takes alternative 2. The values of ItemKind therefore have to stay in the
  // order of the alternatives of ItemBodyVariant.
  std::vector<std::string_view> out;
  ((static_cast<std::size_t>(kind) == I
        ? add_required_fields<std::variant_alternative_t<I, vault_core::ItemBodyVariant>>(out)
        : void()),
   ...);
  return out;
}

// The kind the body's "type" names, read from the text itself.
std::optional<vault_core::ItemKind> named_kind(std::string_view json_text) {
  // Gives no kind when the text does not parse, has no "type", has one that is not a string, or
  // names an unknown kind.
  auto value = base::json::parse_value(json_text);
  const base::json::Value* type = value ? value->find("type") : nullptr;
  const base::SecretString* name = type ? type->if_string() : nullptr;
  return name ? vault_core::item_kind_from_name(name->view()) : std::nullopt;
}

}  // namespace

// Turns a reader error into advice for the caller, chosen by the error's kind and by whether the
// text names a known item kind.
std::string explain_item_json_error(const base::json::JsonError& error, std::string_view json_text) {
  // The reader's own words and position are for the log; the caller is told what to change.
  base::log_line("[Orbalen] item body refused: " + error.to_string());
  using base::json::ErrorKind;
  const auto& texts = l10n::reply_texts();
  const auto kind = named_kind(json_text);
  std::string hint;
  // Broken JSON is tested first: a text that does not parse names no kind either, and the next
  // branch would ask for a type when the syntax is the trouble.
  if (error.kind == ErrorKind::syntax || error.kind == ErrorKind::end_of_input ||
      error.kind == ErrorKind::trailing_characters || error.kind == ErrorKind::recursion_limit)
    hint = texts.body_not_json();
  else if (!kind || error.kind == ErrorKind::unknown_variant)
    hint = texts.body_needs_type();
  else if (error.kind == ErrorKind::missing_field) {
    // The kind is present here, because the branch above has taken the case without one. The hint
    // lists all required fields and not just the missing one: with a and b required and only b
    // left out, it still says "a, b".
    const auto fields =
        required_fields(*kind, std::make_index_sequence<std::variant_size_v<vault_core::ItemBodyVariant>>{});
    // A kind without required fields of its own misses one inside a nested record.
    hint = fields.empty() ? texts.body_missing_nested_field(vault_core::item_kind_name(*kind))
                          : texts.body_missing_fields(vault_core::item_kind_name(*kind),
                                                      fmt::format("{}", fmt::join(fields, ", ")));
  } else {
    hint = texts.body_field_types();
  }
  return texts.body_parse_failed(hint);
}

// Gives code outside this namespace block the same treatment of a body that the create and update
// handlers apply.
std::expected<void, std::string> settle_pipe_body(ItemBody& body) { return settle_body(body); }

std::expected<ItemBody, std::string> parse_item_body(std::string_view json_text) {
  base::json::TextSource source(json_text);
  auto body = ItemBody::deserialize(source);
  if (!body) return std::unexpected(explain_item_json_error(body.error(), json_text));
  // A body must be the whole text: a valid object followed by more characters is refused here,
  // although it was read without error.
  if (auto end = source.finish(); !end) return std::unexpected(explain_item_json_error(end.error(), json_text));
  return std::move(*body);
}

// The steps run from cheap to final: title and body, target vault, the user's approval or the AI
// checks, then the write. Any failure before the write leaves no new item behind.
std::expected<CliWriteReply, std::string> handle_cli_create(const CliWriteServices& s, const pipe_records::CliCreate& r,
                                                            bool is_ai) {
  CreatePlan plan;
  plan.title = std::string(vault_core::trim_white_space(r.title));
  if (plan.title.empty()) return std::unexpected(empty_title_text());
  if (r.body_json) {
    auto body = parse_item_body(r.body_json->view());
    if (!body) return std::unexpected(std::move(body.error()));
    if (auto settled = settle_body(*body); !settled) return std::unexpected(std::move(settled.error()));
    plan.body = std::move(*body);
  } else {
    plan.body = login_from_fields(r);
  }
  // Chosen before the question is asked, so that the references named to the user are read from
  // the same vault the item is written to.
  auto vault_id = create_target_vault(s.state);
  if (!vault_id) return std::unexpected(std::move(vault_id.error()));

  if (!is_ai) {
    const auto& texts = l10n::desktop_texts();
    std::vector<OwnedLine> lines;
    if (const auto* login = plan.body.get_if<vault_core::LoginBody>()) {
      // A login without a username or address still gets both lines, with a blank value, so the
      // user sees that they are missing.
      lines.push_back(
          {std::string(texts.confirm_label_username()), login->username ? std::string(login->username->view()) : ""});
      lines.push_back({std::string(texts.confirm_label_address()),
                       login->urls.empty() ? "" : std::string(login->urls[0].url.view())});
    }
    if (plan.body.kind() == ItemKind::Project) {
      // Only project bodies need the vault here, to name what their references copy. The lines are
      // taken out of the session before the user is asked.
      auto sources = s.state.with_session(*vault_id, [&](session::Session& session) -> std::expected<void, FfiError> {
        lines = reference_lines(session, plan.body);
        return {};
      });
      if (!sources) return std::unexpected(socket_requests::failure_reply("list_references", sources.error()));
    }
    const std::string headline = texts.confirm_create_item(plan.title);
    if (auto approved = ask_user(s, "create", headline, lines); !approved)
      return std::unexpected(std::move(approved.error()));
  } else {
    const socket_requests::GrantedItems grants = verified_caller_grants(s.temp_grants);
    // No item exists yet, so the check gets no stored project to compare with. The bool only
    // serves in_session, which needs a value type.
    auto checked =
        in_session(s.state, *vault_id, false, [&](session::Session& session) -> std::expected<bool, std::string> {
          if (auto refused = check_ai_project_body(session, grants, std::nullopt, plan.body))
            return std::unexpected(std::move(*refused));
          return true;
        });
    if (!checked) return std::unexpected(std::move(checked.error()));
  }

  plan.tags = normalized_tags(r.tags);
  std::vector<NearDuplicate> near;
  // Can settle the request without a new item, by an earlier save, an identical item or a held
  // request; the handler then returns that reply as it is.
  if (is_ai) {
    auto settled = ai_create_checks(s, plan, r.body_json, near);
    if (!settled) return std::unexpected(std::move(settled.error()));
    if (*settled) return std::move(**settled);
  }

  // Copied because the plan is moved away inside the write step, while the failure text and the
  // reply still need the title.
  const std::string title = plan.title;
  auto created =
      in_session(s.state, *vault_id, true, [&](session::Session& session) -> std::expected<std::string, std::string> {
        auto record = session.manager.edits().create_item(session.keys, created_payload(std::move(plan), is_ai));
        if (!record) return std::unexpected(write_failure("create_item", record.error(), title));
        return record->id.to_string();
      });
  if (!created) return std::unexpected(std::move(created.error()));
  // Reached only after the item has been stored; every failure returns earlier.
  mark_external_mutation();
  CliWriteReply reply = cli_write_reply(std::move(*created), title);
  // Stays empty unless the caller is an AI client, since only ai_create_checks fills near.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (auto& entry : near) pairs.emplace_back(std::move(entry.title), std::move(entry.detail));
  reply.warning = near_duplicate_warning(pairs);
  return reply;
}

// Plans the change in one session, confirms it where needed, and writes it in another. The item
// can change in between, which the version check at the write detects.
std::expected<CliWriteReply, std::string> handle_cli_update(const CliWriteServices& s, const pipe_records::CliUpdate& r,
                                                            bool is_ai) {
  std::string selector = r.selector;
  if (is_ai) {
    // An AI client's selector is first resolved to an id under its grants, and the vault lookup
    // and the plan then work with that id.
    auto id = resolve_item_selector(s.state, s.temp_grants, selector);
    if (!id) return std::unexpected(std::move(id.error()));
    selector = std::move(*id);
  }
  auto vault_id = socket_requests::vault_for_selector(s.state, selector);
  if (!vault_id) return std::unexpected(std::move(vault_id.error()));
  auto plan = plan_update(s, r, is_ai, selector, *vault_id);
  if (!plan) return std::unexpected(std::move(plan.error()));

  // Other callers are always asked. An AI client changing the notes of a login whose values it may
  // see is not, but the same client changing the address is.
  if (!is_ai || plan->urls_changed || plan->values_hidden)
    if (auto approved = confirm_update(s, r, *plan, is_ai); !approved)
      return std::unexpected(std::move(approved.error()));

  if (keeps_computed_subtitle(plan->payload.body.kind())) plan->payload.subtitle = plan->payload.body.subtitle();
  const base::Uuid id = plan->item.id;
  auto written =
      in_session(s.state, *vault_id, true, [&](session::Session& session) -> std::expected<bool, std::string> {
        // The version comes from the plan: if it was made at version 4 and the item has since been
        // saved again, the write is refused and that newer content is kept.
        auto record =
            session.manager.edits().update_item(session.keys, id, std::move(plan->payload), plan->item.version);
        if (record) return true;
        // A conflict has its own text, since the item changed after it was read and the caller can
        // simply send the edit again.
        if (record.error().kind() == vault_core::VaultError::Kind::VersionConflict)
          return std::unexpected(std::string(l10n::reply_texts().item_changed_during_confirm()));
        return std::unexpected(write_failure("update_item", record.error(), plan->item.title));
      });
  if (!written) return std::unexpected(std::move(written.error()));
  // Noted only after the write has succeeded, so a refused or failed edit leaves no record of an
  // address change.
  if (is_ai && plan->urls_changed) s.fill_memory.note_website_change(id, s.state.clock().unix_ms());
  mark_external_mutation();
  return cli_write_reply(id.to_string(), plan->item.title);
}

// Moves the item to the trash after a check of rights for AI clients or a confirmation for other
// callers. The item found in the first session supplies the id and title for all later steps.
std::expected<CliWriteReply, std::string> handle_cli_delete(const CliWriteServices& s, const pipe_records::CliDelete& r,
                                                            bool is_ai) {
  std::string selector = r.selector;
  if (is_ai) {
    auto id = resolve_item_selector(s.state, s.temp_grants, selector);
    if (!id) return std::unexpected(std::move(id.error()));
    selector = std::move(*id);
  }
  auto vault_id = socket_requests::vault_for_selector(s.state, selector);
  if (!vault_id) return std::unexpected(std::move(vault_id.error()));
  const socket_requests::GrantedItems grants = grants_for(s, is_ai);
  auto item = in_session(s.state, *vault_id, false,
                         [&](session::Session& session) -> std::expected<socket_requests::ListedItem, std::string> {
                           auto listed = socket_requests::find_listed_item(session, selector);
                           if (!listed) return std::unexpected(std::move(listed.error()));
                           if (!is_ai) return listed;
                           auto stored = session.manager.get_item(session.keys, listed->id);
                           if (!stored)
                             return std::unexpected(socket_requests::failure_reply("get_item", stored.error()));
                           // The item's own mark is enough and is tested before any grant, so the
                           // two level refusals below concern only items the client reaches
                           // through a grant.
                           if (stored->ai_readable) return listed;
                           const auto entry = socket_requests::ai_open_entry_of(session, listed->id, grants);
                           if (!entry) return std::unexpected(not_found_text());
                           // A grant at one of these two levels does not allow a delete, and each
                           // gets its own explanation; an entry at another level passes.
                           if (entry->level == socket_requests::AiAccessLevel::this_unlock)
                             return std::unexpected(this_unlock_delete_text());
                           if (entry->level == socket_requests::AiAccessLevel::via_project)
                             return std::unexpected(via_project_delete_text());
                           return listed;
                         });
  if (!item) return std::unexpected(std::move(item.error()));
  if (!is_ai) {
    const auto& texts = l10n::desktop_texts();
    const std::string headline = texts.confirm_delete_item(item->title);
    const std::vector<OwnedLine> lines{
        {std::string(texts.confirm_label_moves_to()), std::string(texts.confirm_to_trash())}};
    if (auto approved = ask_user(s, "delete", headline, lines); !approved)
      return std::unexpected(std::move(approved.error()));
  }
  // The trash step returns no record, so the reply uses the title read in the first session.
  auto trashed =
      in_session(s.state, *vault_id, true, [&](session::Session& session) -> std::expected<bool, std::string> {
        if (auto done = session.manager.edits().trash_item(session.keys, item->id); !done)
          return std::unexpected(write_failure("delete_item", done.error(), item->title));
        return true;
      });
  if (!trashed) return std::unexpected(std::move(trashed.error()));
  mark_external_mutation();
  return cli_write_reply(item->id.to_string(), item->title);
}

}  // namespace safecore::native_socket
