#include "safecore/native_socket/project_writes.hpp"
#include "safecore/socket_requests/failure_reply.hpp"

#include <fmt/format.h>

#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/native_socket/project_reads.hpp"
#include "safecore/native_socket/project_rules.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/project/environments.hpp"
#include "vault_core/project/operations.hpp"
#include "vault_core/resolve/lookup_field.hpp"
#include "vault_core/resolve/stage.hpp"

namespace safecore::native_socket {

namespace {

using cli_confirm::SummaryLine;

// The project as the lookups found it, and what the question and the change need.
struct WriteTarget {
  std::string vault_id;
  base::Uuid project_id;
  std::string project_title;
  std::uint32_t version = 0;
  std::optional<std::string> stage;  // the environment's stored name
};

// A reference's item as the lookups found it.
struct RefTarget {
  base::Uuid item_id;
  std::string item_title;
  std::string field;  // trimmed
};

struct ProjectAsk {
  std::string_view name;
  const std::optional<std::string>& stage;
  bool is_ai = false;
};

socket_requests::GrantedItems grants_for(const ProjectWriteServices& s, bool is_ai) {
  return is_ai ? verified_caller_grants(s.temp_grants) : socket_requests::GrantedItems{};
}

std::expected<WriteTarget, std::string> find_write_target(const session::Session& session, const ProjectAsk& ask,
                                                          const socket_requests::GrantedItems& grants) {
  auto found = socket_requests::find_project(session, ask.name, ask.stage, ask.is_ai, grants);
  if (!found) return std::unexpected(std::move(found.error()));
  return WriteTarget{
      {}, found->project.id, std::string(found->project.title.view()), found->project.version, found->stage};
}

// A reference's source must hold a value now: an empty copy would replace
// the variable's value with nothing.
std::expected<RefTarget, std::string> find_ref_target(const session::Session& session, std::string_view selector,
                                                      std::string_view field, bool is_ai,
                                                      const socket_requests::GrantedItems& grants) {
  auto item = socket_requests::find_listed_item(session, selector);
  if (!item) return std::unexpected(std::move(item.error()));
  if (is_ai)
    if (auto refused = reject_use_only_ref(socket_requests::ai_open_item_ids(session, grants), item->id))
      return std::unexpected(std::move(*refused));
  const std::string trimmed(vault_core::trim_white_space(field));
  auto payload = session.manager.get_item(session.keys, item->id);
  if (!payload) return std::unexpected(socket_requests::failure_reply("get_item", payload.error()));
  const auto value = vault_core::resolve::field_value_by_name(*payload, trimmed);
  if (!value || value->empty()) return std::unexpected(fmt::format("field_empty: {}", trimmed));
  return RefTarget{item->id, item->title, trimmed};
}

std::string all_environments_text() { return std::string(l10n::desktop_texts().confirm_all_environments()); }

std::string environment_row(const std::optional<std::string>& stage) {
  return stage ? *stage : all_environments_text();
}

// The stage the key's leading word names, when the shared value looks meant for one environment.
std::optional<std::string> stage_hint(const session::Session& session, const base::Uuid& project_id,
                                      std::string_view key) {
  const vault_core::resolve::KeyValue pair{key, ""};
  const auto group = vault_core::resolve::infer_stage(std::span(&pair, 1));
  if (!group) return std::nullopt;
  auto payload = session.manager.get_item(session.keys, project_id);
  if (!payload) return std::nullopt;
  const auto* body = payload->body.get_if<vault_core::ProjectBody>();
  if (body == nullptr) return std::nullopt;
  const auto match = vault_core::project::match_stage(body->environments, *group);
  const auto* found = std::get_if<vault_core::resolve::StageFound>(&match);
  if (found == nullptr) return std::nullopt;
  const std::string stage(found->stage.view());
  return l10n::reply_texts().variable_saved_shared(key, stage);
}

struct SetVarPlan {
  WriteTarget target;
  std::optional<RefTarget> ref;
};

std::expected<SetVarPlan, std::string> plan_set_var(const ProjectWriteServices& s,
                                                    const pipe_records::ProjectSetVar& request, bool is_ai) {
  const socket_requests::GrantedItems grants = grants_for(s, is_ai);
  const std::string vault_id = vault_of_visible_project(s.state, request.name, is_ai, grants);
  std::optional<std::string> selector = request.ref_item;
  if (selector && is_ai) {
    auto id = resolve_item_selector(s.state, s.temp_grants, *selector);
    if (!id) return std::unexpected(std::move(id.error()));
    selector = std::move(*id);
  }
  auto plan = in_vault(s.state, vault_id, [&](session::Session& session) -> std::expected<SetVarPlan, std::string> {
    auto target = find_write_target(session, {request.name, request.stage, is_ai}, grants);
    if (!target) return std::unexpected(std::move(target.error()));
    SetVarPlan out{std::move(*target), std::nullopt};
    if (!selector) return out;
    auto ref = find_ref_target(session, *selector, *request.ref_field, is_ai, grants);
    if (!ref) return std::unexpected(std::move(ref.error()));
    out.ref = std::move(*ref);
    return out;
  });
  if (plan) plan->target.vault_id = vault_id;
  return plan;
}

std::expected<void, std::string> confirm_set_var(const ProjectWriteServices& s,
                                                 const pipe_records::ProjectSetVar& request, const SetVarPlan& plan) {
  const auto& texts = l10n::desktop_texts();
  const std::string headline = texts.confirm_set_variable(request.key);
  const std::string stage = environment_row(plan.target.stage);
  // The source is named, never the value.
  const std::string source = plan.ref ? fmt::format("{} · {}", plan.ref->item_title, plan.ref->field) : std::string();
  const SummaryLine lines[] = {{texts.confirm_label_project(), plan.target.project_title},
                               {texts.confirm_label_environment(), stage},
                               {texts.confirm_label_value_from(), source}};
  return confirm_change(s, headline, lines);
}

vault_core::project::VariableEdit variable_edit(const pipe_records::ProjectSetVar& request, const SetVarPlan& plan) {
  vault_core::project::VariableEdit edit;
  edit.key = vault_core::Text(request.key);
  if (plan.target.stage) edit.stage = vault_core::Text(*plan.target.stage);
  if (plan.ref) {
    edit.source = vault_core::RefSource{plan.ref->item_id, vault_core::Text(plan.ref->field)};
  } else {
    edit.source = vault_core::LiteralSource{vault_core::Text(request.literal->view())};
  }
  edit.secret = request.secret;
  if (request.description) edit.description = vault_core::Text(*request.description);
  return edit;
}

}  // namespace

bool project_variable_exists(const session::Session& session, const base::Uuid& project_id, std::string_view key,
                             const std::optional<std::string>& stage) {
  auto payload = session.manager.get_item(session.keys, project_id);
  if (!payload) return false;
  const auto* body = payload->body.get_if<vault_core::ProjectBody>();
  if (body == nullptr) return false;
  for (const auto& variable : body->variables) {
    if (variable.key.view() != key) continue;
    for (const auto& value : variable.values) {
      if (!stage && !value.stage) return true;
      if (stage && value.stage && vault_core::resolve::same_stage(value.stage->view(), *stage)) return true;
    }
  }
  return false;
}

std::expected<CliWriteReply, std::string> handle_project_set_var(const ProjectWriteServices& s,
                                                                 const pipe_records::ProjectSetVar& request,
                                                                 bool is_ai) {
  const bool by_reference = request.ref_item && request.ref_field;
  if (request.literal.has_value() == (request.ref_item.has_value() || request.ref_field.has_value()) ||
      (!request.literal && !by_reference))
    return std::unexpected(std::string(l10n::reply_texts().variable_source_conflict()));
  auto plan = plan_set_var(s, request, is_ai);
  if (!plan) return std::unexpected(std::move(plan.error()));
  if (!is_ai)
    if (auto confirmed = confirm_set_var(s, request, *plan); !confirmed)
      return std::unexpected(std::move(confirmed.error()));
  const WriteTarget& target = plan->target;
  const std::string key(vault_core::trim_white_space(request.key));
  struct Written {
    bool existed = false;
    std::optional<std::string> hint;
  };
  auto written =
      in_vault(s.state, target.vault_id, [&](session::Session& session) -> std::expected<Written, std::string> {
        Written out{project_variable_exists(session, target.project_id, key, target.stage), std::nullopt};
        auto saved = vault_core::project::edit_project(session.manager, session.keys, target.project_id,
                                                       variable_edit(request, *plan), target.version);
        if (!saved) return std::unexpected(socket_requests::failure_reply("set_project_variable", saved.error()));
        if (!target.stage) out.hint = stage_hint(session, target.project_id, key);
        return out;
      });
  if (!written) return std::unexpected(std::move(written.error()));
  mark_external_mutation();
  CliWriteReply reply = cli_write_reply(target.project_id.to_string(), target.project_title);
  reply.stage = target.stage;
  reply.key = request.key;
  reply.address = fmt::format("{}/{}/{}", target.project_title, target.stage.value_or("*"), request.key);
  reply.warning = std::move(written->hint);
  reply.action = written->existed ? "updated" : "created";
  return reply;
}

std::expected<CliWriteReply, std::string> handle_project_remove_var(const ProjectWriteServices& s,
                                                                    const pipe_records::ProjectRemoveVar& request,
                                                                    bool is_ai) {
  const socket_requests::GrantedItems grants = grants_for(s, is_ai);
  const std::string vault_id = vault_of_visible_project(s.state, request.name, is_ai, grants);
  auto target = in_vault(s.state, vault_id, [&](session::Session& session) {
    return find_write_target(session, {request.name, request.stage, is_ai}, grants);
  });
  if (!target) return std::unexpected(std::move(target.error()));
  if (!is_ai) {
    const auto& texts = l10n::desktop_texts();
    const std::string headline = texts.confirm_delete_variable(request.key);
    const std::string stage = environment_row(target->stage);
    const SummaryLine lines[] = {{texts.confirm_label_project(), target->project_title},
                                 {texts.confirm_label_environment(), stage}};
    if (auto confirmed = confirm_change(s, headline, lines); !confirmed)
      return std::unexpected(std::move(confirmed.error()));
  }
  auto removed = in_vault(s.state, vault_id, [&](session::Session& session) -> std::expected<bool, std::string> {
    const std::optional<std::string_view> stage =
        target->stage ? std::optional<std::string_view>(*target->stage) : std::nullopt;
    auto saved = vault_core::project::remove_variable(session.manager, session.keys, target->project_id, request.key,
                                                      stage, target->version);
    if (saved) return true;
    if (saved.error().kind() == vault_core::VaultError::Kind::NotFound)
      return std::unexpected(l10n::reply_texts().variable_missing(request.key));
    return std::unexpected(socket_requests::failure_reply("remove_project_variable", saved.error()));
  });
  if (!removed) return std::unexpected(std::move(removed.error()));
  mark_external_mutation();
  return cli_write_reply(target->project_id.to_string(), target->project_title);
}

std::expected<CliWriteReply, std::string> handle_project_set_env(const ProjectWriteServices& s,
                                                                 const pipe_records::ProjectSetEnv& request,
                                                                 bool is_ai) {
  const socket_requests::GrantedItems grants = grants_for(s, is_ai);
  const std::string vault_id = vault_of_visible_project(s.state, request.name, is_ai, grants);
  const std::optional<std::string> no_stage;
  auto target = in_vault(s.state, vault_id, [&](session::Session& session) {
    return find_write_target(session, {request.name, no_stage, is_ai}, grants);
  });
  if (!target) return std::unexpected(std::move(target.error()));
  if (!is_ai) {
    const auto& texts = l10n::desktop_texts();
    const std::string_view headline = texts.confirm_set_environment();
    // The base URL is shown: it is where the project's programs will connect.
    const std::string base_url = request.base_url.value_or("");
    const SummaryLine lines[] = {{texts.confirm_label_project(), target->project_title},
                                 {texts.confirm_label_environment(), request.stage},
                                 {texts.confirm_label_base_url(), base_url}};
    if (auto confirmed = confirm_change(s, headline, lines); !confirmed)
      return std::unexpected(std::move(confirmed.error()));
  }
  auto set = in_vault(s.state, vault_id, [&](session::Session& session) -> std::expected<bool, std::string> {
    const std::optional<std::string_view> base_url =
        request.base_url ? std::optional<std::string_view>(*request.base_url) : std::nullopt;
    auto saved = vault_core::project::set_environment(session.manager, session.keys, target->project_id, request.stage,
                                                      base_url, target->version);
    if (saved) return true;
    if (saved.error().kind() == vault_core::VaultError::Kind::InvalidArgument)
      return std::unexpected("invalid_argument: " + std::string(saved.error().text()));
    return std::unexpected(socket_requests::failure_reply("set_project_environment", saved.error()));
  });
  if (!set) return std::unexpected(std::move(set.error()));
  mark_external_mutation();
  return cli_write_reply(target->project_id.to_string(), target->project_title);
}

}  // namespace safecore::native_socket
