/*
 * Turns one capture request into up to three vault writes: store or reuse the item, link it to the
 * environment, and set a project variable that refers to it. The request is parsed and its target
 * looked up first; then a terminal caller's capture goes to the desktop user, while an AI caller's
 * goes through the save checks, which may answer in place of the write or name an item to reuse.
 * Each write is its own step, so a failure in a later one leaves the earlier ones in the vault.
 * The project version read by the lookup goes into the link, and the version the link returns goes
 * into the variable write.
 */
#include "safecore/native_socket/project_capture.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/secret.hpp"
#include "safecore/ai_open_request/duplicates.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/ai_save_checks.hpp"
#include "safecore/native_socket/capture_services.hpp"
#include "safecore/native_socket/cli_writes.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/native_socket/project_reads.hpp"
#include "safecore/native_socket/project_rules.hpp"
#include "safecore/native_socket/project_write_course.hpp"
#include "safecore/native_socket/session_services.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/failure_reply.hpp"
#include "safecore/socket_requests/internal_error.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/resolve/lookup_field.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::native_socket {

namespace {

using vault_core::ItemBody;
using vault_core::ItemKind;
using vault_core::ItemPayload;

// The field a captured item's variable takes when the request names none.
std::string capture_default_field(ItemKind kind) {
  // Kinds without a case of their own fall back to "password". Whether the item has text in that
  // field is checked later, and only when a variable is to be bound.
  switch (kind) {
    case ItemKind::ApiToken: return "token";
    case ItemKind::Database: return "connection_string";
    case ItemKind::SshKey: return "private_key";
    default: return "password";
  }
}

// The trimmed variable key, when the capture binds one.
std::optional<std::string> capture_variable_key(const pipe_records::ProjectCapture& request) {
  // An absent and a blank variable both mean that none is bound; " DB_URL " becomes "DB_URL". The
  // result decides whether the field checks and the variable write happen at all.
  if (!request.as_variable) return std::nullopt;
  const std::string_view key = vault_core::trim_white_space(*request.as_variable);
  if (key.empty()) return std::nullopt;
  return std::string(key);
}

// Uses the same "set_project_link" prefix as a link that fails while being written, so the early
// refusal reads like a late one.
std::string capture_label_empty_text() {
  return socket_requests::failure_reply("set_project_link",
                                        vault_core::VaultError::invalid_argument("link label is empty"));
}

// The project as the lookup found it; its version travels to the link.
struct CaptureTarget {
  base::Uuid project_id;
  std::string project_title;
  std::uint32_t project_version = 0;
  // May be empty after the lookup. The helpers below dereference it without a test, so
  // handle_project_capture has to return on an empty stage before calling them.
  std::optional<std::string> stage;         // the environment's stored name
  std::vector<std::string> copied_sources;  // what a project body's references copy, for the question
};

// The item a capture links instead of creating one.
struct ExistingCapture {
  ItemHit hit;
  // Only selects the wording of the notice in the reply; the item is tagged and linked the same
  // way in both cases.
  bool chosen_by_user = false;
};

// What the AI checks leave: a reply that stands for the write, an item to
// reuse, or the near duplicates the new item's reply warns about.
struct AiCaptureOutcome {
  // At most one of reply and existing is set. Near duplicates are searched only when neither is,
  // which means a new item will be created.
  std::optional<CliWriteReply> reply;
  std::optional<ExistingCapture> existing;
  std::vector<NearDuplicate> near;
};

// Resolves the project and environment and, for an AI caller, checks the body, all within one
// in_vault call, so both see the same session. The result holds copies that stay usable after that
// call has ended.
std::expected<CaptureTarget, std::string> find_capture_target(const CaptureServices& s, const std::string& vault_id,
                                                              const pipe_records::ProjectCapture& request,
                                                              const ItemBody& body, bool is_ai,
                                                              const socket_requests::GrantedItems& grants) {
  std::optional<std::string> stage;
  // A blank stage is passed as none, which leaves the target's stage to the lookup. Other text
  // goes on untrimmed.
  if (!vault_core::trim_white_space(request.stage).empty()) stage = request.stage;
  return in_vault(s.state, vault_id, [&](session::Session& session) -> std::expected<CaptureTarget, std::string> {
    auto found = socket_requests::find_project(session, request.name, stage, is_ai, grants);
    if (!found) return std::unexpected(std::move(found.error()));
    // A capture is an AI create too: its body may not link or copy what is hidden from the caller.
    if (is_ai)
      if (auto refused = check_ai_project_body(session, grants, std::nullopt, body))
        return std::unexpected(std::move(*refused));
    CaptureTarget target{
        found->project.id, std::string(found->project.title.view()), found->project.version, found->stage, {}};
    // Only the question to the desktop user shows these sources, and an AI capture does not ask it
    // here.
    if (!is_ai) target.copied_sources = project_reference_sources(session, body);
    return target;
  });
}

// Needs a target with a stage. For project "Shop" and stage "prod" the tags are "project:Shop" and
// "env:prod"; when an item is reused, these tags are the only part of the payload that gets
// stored.
ItemPayload captured_payload(const std::string& title, ItemBody body, const CaptureTarget& target, bool is_ai) {
  ItemPayload payload;
  payload.title = vault_core::Text(title);
  // Has to come before the body is moved into the payload below.
  payload.subtitle = body.subtitle();
  payload.tags.emplace_back("project:" + target.project_title);
  payload.tags.emplace_back("env:" + *target.stage);
  // An item filed by an AI client stays open to it.
  payload.ai_readable = is_ai;
  payload.body = std::move(body);
  return payload;
}

// A variable bound to an empty field would hold nothing; refused before anything is written.
std::expected<void, std::string> capture_field_has_text(const ItemPayload& payload, const std::string& field) {
  // A field the item does not have and a field with empty text are refused alike.
  const auto value = vault_core::resolve::field_value_by_name(payload, field);
  if (!value || value->empty()) return std::unexpected(socket_requests::internal_error("field_empty: " + field));
  return {};
}

// Succeeds only on an explicit yes. The summary shows the names found by the lookup, not the
// request's spelling, so the user sees which project and environment will really be changed.
std::expected<void, std::string> confirm_capture(const CaptureServices& s, const pipe_records::ProjectCapture& request,
                                                 const std::string& title, const CaptureTarget& target) {
  const auto& texts = l10n::desktop_texts();
  const std::string headline = texts.confirm_create_item(title);
  const std::string variable = request.as_variable.value_or("");
  std::vector<cli_confirm::SummaryLine> lines{{texts.confirm_label_project(), target.project_title},
                                              {texts.confirm_label_environment(), *target.stage},
                                              {texts.confirm_label_role(), request.label},
                                              {texts.confirm_label_as_variable(), variable}};
  // A project body's references copy other items' values: named, never shown.
  for (const auto& source : target.copied_sources) lines.push_back({texts.confirm_label_copies_value(), source});
  auto answer = s.confirmations.request_confirmation("create", cli_confirm::format_summary(headline, lines));
  // No answer at all and an answer that declines are separate errors: the first passes on the
  // registry's text, the second uses the fixed text for a declined question.
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->approved) return std::unexpected(user_declined_text());
  return {};
}

// The texts a repeated capture is recognised by; the body's copy is wiped when done.
class CaptureSaveTexts {
 public:
  // The list always has seven entries in a fixed order. A missing variable or field becomes an
  // empty string and keeps its place, so later texts do not shift into another one's position.
  CaptureSaveTexts(const pipe_records::ProjectCapture& request, const std::string& title)
      : texts_{request.name,
               request.stage,
               title,
               std::string(request.body_json.view()),
               request.label,
               request.as_variable.value_or(""),
               request.ref_field.value_or("")} {}
  ~CaptureSaveTexts() {
    for (auto& text : texts_) base::secure_wipe(text.data(), text.size());
  }
  // A copy would hold the body's text in a second set of buffers, so the list can only be passed
  // by reference.
  CaptureSaveTexts(const CaptureSaveTexts&) = delete;
  CaptureSaveTexts& operator=(const CaptureSaveTexts&) = delete;
  const std::vector<std::string>& texts() const noexcept { return texts_; }

 private:
  std::vector<std::string> texts_;
};

// Decides how an AI capture goes on. An answer to an earlier identical request comes first, then
// an identical item in the vault, then a new save request, whose result is a finished reply, an
// item to use instead, or leave to create. Nothing in here links the item or sets the variable;
// the caller does that from the outcome.
std::expected<AiCaptureOutcome, std::string> ai_capture_checks(const CaptureServices& s,
                                                               const pipe_records::ProjectCapture& request,
                                                               const std::string& vault_id, const std::string& title,
                                                               const CaptureTarget& target, const ItemBody& body,
                                                               const socket_requests::GrantedItems& grants) {
  AiCaptureOutcome out;
  const CaptureSaveTexts texts(request, title);
  // texts is declared before ask and so destroyed after it, which keeps the list alive for both
  // calls that use ask.
  const SaveAsk ask{ai_open_request::SaveKind::project_capture, vault_id, title, texts.texts(),
                    target.project_title + " / " + *target.stage};
  const SaveCheckServices checks{s.state, s.temp_grants, s.ai_requests, &s.phone};
  auto earlier = poll_save_request(checks, ask);
  if (!earlier) return std::unexpected(std::move(earlier.error()));
  // An empty result means there is no earlier answer to give back, and the checks go on. Polling
  // before the search keeps a repeated request from being submitted twice.
  if (*earlier) {
    out.reply = cli_write_reply(**earlier);
    return out;
  }
  // Only items whose values the caller may see: a match must not confirm a guessed hidden secret.
  const DuplicateScope scope{grants, true};
  auto same = find_identical_in_vault(s.state, vault_id, scope, body);
  // A failed search counts as no match: the capture then goes on to the save request instead of
  // ending here.
  if (same && *same) {
    // Reusing it must not open it wider than the caller holds it now.
    auto allowed = project_link_check(s.state, vault_id, grants, target.project_id, **same, request.as_variable);
    if (!allowed) return std::unexpected(socket_requests::failure_reply("link_check", allowed.error()));
    out.existing = ExistingCapture{std::move(**same), false};
    return out;
  }
  auto submitted = submit_save_request(checks, ask, body);
  if (!submitted) return std::unexpected(std::move(submitted.error()));
  if (const auto* saved = std::get_if<ai_open_request::SaveReply>(&*submitted)) {
    out.reply = cli_write_reply(*saved);
    return out;
  }
  if (const auto* chosen = std::get_if<SaveUseExisting>(&*submitted)) {
    // The choice carries only an id, so the item is loaded here for its title and for the tagging
    // later. If it cannot be loaded the capture fails, and no new item takes its place.
    auto hit = existing_item_in_vault(s.state, vault_id, chosen->item_id);
    if (!hit) return std::unexpected(socket_requests::failure_reply("existing_item", hit.error()));
    out.existing = ExistingCapture{std::move(*hit), true};
    return out;
  }
  // Reached only when a new item may be created. The result merely feeds a warning, so a failed
  // search leaves the list empty and the capture continues.
  if (auto near = find_same_secret_in_vault(s.state, vault_id, scope, body)) out.near = std::move(*near);
  return out;
}

// The reused item's field as the variable would copy it.
std::expected<void, std::string> existing_field_has_text(const CaptureServices& s, const std::string& vault_id,
                                                         const base::Uuid& item_id, const std::string& field) {
  // The bool only fills the value slot of the result; success or error is all that is read from
  // it.
  auto checked = in_vault(s.state, vault_id, [&](session::Session& session) -> std::expected<bool, std::string> {
    auto payload = session.manager.get_item(session.keys, item_id);
    if (!payload) return std::unexpected(socket_requests::failure_reply("get_item", payload.error()));
    const auto value = vault_core::resolve::field_value_by_name(*payload, field);
    if (!value || value->empty()) return std::unexpected("field_empty: " + field);
    return true;
  });
  if (!checked) return std::unexpected(std::move(checked.error()));
  return {};
}

// For a reused item this is the title it already has in the vault, which may differ from the
// requested one. The reply shows this title.
struct CapturedItem {
  base::Uuid id;
  std::string title;
};

// Creates the new item, or adds the capture's tags to the reused one.
std::expected<CapturedItem, std::string> store_captured_item(const CaptureServices& s, const std::string& vault_id,
                                                             const std::optional<ExistingCapture>& existing,
                                                             ItemPayload payload) {
  // The reused item keeps its own title and body. Only the payload's tags are taken over, and the
  // rest of the payload is dropped.
  if (existing) {
    std::vector<std::string> tags;
    for (const auto& tag : payload.tags) tags.emplace_back(tag.view());
    auto tagged = set_tags_for_native(s.state, vault_id, existing->hit, tags);
    if (!tagged) return std::unexpected(socket_requests::failure_reply("set_tags", tagged.error()));
    return CapturedItem{existing->hit.id, existing->hit.title};
  }
  // Copied before the payload is moved into the create call, because the reply needs the title
  // afterwards.
  std::string title(payload.title.view());
  auto created = create_item_for_project(s.state, vault_id, std::move(payload));
  if (!created) return std::unexpected(socket_requests::failure_reply("create_item", created.error()));
  return CapturedItem{created->id, std::move(title)};
}

}  // namespace

std::string duplicate_credential_notice(bool chosen_by_user, std::string_view item_title,
                                        std::string_view project_title, std::string_view stage) {
  if (chosen_by_user) return l10n::reply_texts().capture_linked_chosen_item(item_title, project_title, stage);
  return l10n::reply_texts().capture_linked_same_credential(item_title, project_title, stage);
}

// Runs the whole capture. All checks that can refuse come before store_captured_item, the first
// vault write here, and those that need no lookup come before the project is even searched.
std::expected<CliWriteReply, std::string> handle_project_capture(const CaptureServices& s,
                                                                 const pipe_records::ProjectCapture& request,
                                                                 bool is_ai) {
  const std::string title(vault_core::trim_white_space(request.title));
  if (title.empty()) return std::unexpected(std::string(l10n::reply_texts().capture_title_empty()));
  auto body = parse_item_body(request.body_json.view());
  if (!body) return std::unexpected(std::move(body.error()));
  // Comes before the default field, the checks and the payload, so all of them work on the settled
  // body.
  if (auto settled = settle_pipe_body(*body); !settled) return std::unexpected(std::move(settled.error()));
  // A link needs its role: refused here, before anyone is asked or anything is written.
  if (vault_core::trim_white_space(request.label).empty()) return std::unexpected(capture_label_empty_text());
  // A field named by the request wins over the kind's default; an API token without one binds
  // "token".
  const std::string field = request.ref_field ? *request.ref_field : capture_default_field(body->kind());
  const std::optional<std::string> key = capture_variable_key(request);

  // Grants matter only for an AI caller. A terminal caller gets an empty set, since its permission
  // comes from the desktop user's answer.
  const socket_requests::GrantedItems grants =
      is_ai ? verified_caller_grants(s.temp_grants) : socket_requests::GrantedItems{};
  const std::string vault_id = vault_of_visible_project(s.state, request.name, is_ai, grants);
  auto target = find_capture_target(s, vault_id, request, *body, is_ai, grants);
  if (!target) return std::unexpected(std::move(target.error()));
  // From here on the stage is dereferenced freely.
  if (!target->stage) return std::unexpected(std::string(l10n::reply_texts().capture_stage_required()));

  if (!is_ai) {
    if (key) {
      // The preview takes a copy of the body, which is still needed for the real payload. Checking
      // it now spares the user a question about a capture that would be refused anyway.
      const ItemPayload preview = captured_payload(title, *body, *target, is_ai);
      if (auto filled = capture_field_has_text(preview, field); !filled) return std::unexpected(filled.error());
    }
    if (auto confirmed = confirm_capture(s, request, title, *target); !confirmed)
      return std::unexpected(std::move(confirmed.error()));
  }

  AiCaptureOutcome ai;
  if (is_ai) {
    auto checked = ai_capture_checks(s, request, vault_id, title, *target, *body, grants);
    if (!checked) return std::unexpected(std::move(checked.error()));
    // The reply stands for the whole capture, so this call stores, links and binds nothing.
    if (checked->reply) return std::move(*checked->reply);
    ai = std::move(*checked);
  }

  // Last use of the body, which is moved out here. The payload is built for a reused item too,
  // because its tags are needed.
  ItemPayload payload = captured_payload(title, std::move(*body), *target, is_ai);
  if (key) {
    // The variable will refer to whichever item ends up linked, so a reused item is checked by its
    // stored field and a new one by the payload.
    auto filled = ai.existing ? existing_field_has_text(s, vault_id, ai.existing->hit.id, field)
                              : capture_field_has_text(payload, field);
    if (!filled) return std::unexpected(std::move(filled.error()));
  }

  auto item = store_captured_item(s, vault_id, ai.existing, std::move(payload));
  if (!item) return std::unexpected(std::move(item.error()));
  // Written from here on, whatever a later step says: the desktop program must reload.
  mark_external_mutation();
  // Uses the project version from the lookup, which was read before any question was asked.
  auto linked = project_link(s.state, vault_id, target->project_id, *target->stage, item->id, request.label,
                             target->project_version);
  if (!linked) return std::unexpected(socket_requests::failure_reply("set_project_link", linked.error()));

  bool had_value = false;
  if (key) {
    // Has to be asked before the write below, after which the variable would have a value in any
    // case. The answer picks "updated" or "created" for the reply.
    auto exists = project_has_variable_value(s.state, vault_id, target->project_id, *key, target->stage);
    if (!exists) return std::unexpected(socket_requests::failure_reply("project_variable", exists.error()));
    had_value = *exists;
    vault_core::project::VariableEdit edit;
    edit.key = vault_core::Text(*key);
    edit.stage = vault_core::Text(*target->stage);
    // The variable stores a reference to the item and field, not the value's text.
    edit.source = vault_core::RefSource{item->id, vault_core::Text(field)};
    // The link has just changed the project, so this write takes the version the link returned;
    // the one from the lookup is no longer current.
    auto set = project_set_variable(s.state, vault_id, target->project_id, std::move(edit), linked->version);
    if (!set) return std::unexpected(socket_requests::failure_reply("set_project_variable", set.error()));
  }

  CliWriteReply reply = cli_write_reply(item->id.to_string(), item->title);
  reply.stage = *target->stage;
  reply.key = request.as_variable ? *request.as_variable : request.label;
  // The last part is the trimmed variable key, or the role when no variable is bound:
  // "Shop/prod/DB_URL" with one, "Shop/prod/database" without.
  reply.address = fmt::format("{}/{}/{}", target->project_title, *target->stage, key ? *key : request.label);
  // Reuse decides the action first: a reused item reports "linked_existing" even if the variable
  // had a value before.
  if (ai.existing) {
    reply.action = "linked_existing";
    reply.warning =
        duplicate_credential_notice(ai.existing->chosen_by_user, item->title, target->project_title, *target->stage);
  } else {
    reply.action = had_value ? "updated" : "created";
    std::vector<std::pair<std::string, std::string>> pairs;
    // The list is filled only by the AI checks. For a terminal caller it is empty, and so the
    // reply has no warning.
    for (auto& entry : ai.near) pairs.emplace_back(std::move(entry.title), std::move(entry.detail));
    reply.warning = near_duplicate_warning(pairs);
  }
  return reply;
}

}  // namespace safecore::native_socket
