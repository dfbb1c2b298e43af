#include "cli/commands/item_words.hpp"

#include <array>
#include <utility>

#include "cli/ipc/identity.hpp"
#include "cli/ipc/wait.hpp"
#include "cli/l10n/texts.hpp"

namespace cli {

namespace {

using Texts = l10n::CliLocalizations;

struct KindLabel {
  std::string_view kind;
  std::string_view (*label)(const Texts&);
};

constexpr std::array<KindLabel, 19> kind_labels{{
    {"login", [](const Texts& t) { return t.kind_login(); }},
    {"password", [](const Texts& t) { return t.kind_password(); }},
    {"secure_note", [](const Texts& t) { return t.kind_secure_note(); }},
    {"credit_card", [](const Texts& t) { return t.kind_credit_card(); }},
    {"identity", [](const Texts& t) { return t.kind_identity(); }},
    {"wifi", [](const Texts& t) { return t.kind_wifi(); }},
    {"api_token", [](const Texts& t) { return t.kind_api_token(); }},
    {"database", [](const Texts& t) { return t.kind_database(); }},
    {"server", [](const Texts& t) { return t.kind_server(); }},
    {"ssh_key", [](const Texts& t) { return t.kind_ssh_key(); }},
    {"software_license", [](const Texts& t) { return t.kind_software_license(); }},
    {"bank_account", [](const Texts& t) { return t.kind_bank_account(); }},
    {"passport", [](const Texts& t) { return t.kind_passport(); }},
    {"driver_license", [](const Texts& t) { return t.kind_driver_license(); }},
    {"email_account", [](const Texts& t) { return t.kind_email_account(); }},
    {"membership", [](const Texts& t) { return t.kind_membership(); }},
    {"reward_program", [](const Texts& t) { return t.kind_reward_program(); }},
    {"custom_item", [](const Texts& t) { return t.kind_custom_item(); }},
    {"project", [](const Texts& t) { return t.kind_project(); }},
}};

}  // namespace

std::string_view kind_label(ipc::Lang lang, std::string_view kind) {
  for (const auto& entry : kind_labels)
    if (entry.kind == kind) return entry.label(l10n::texts(lang));
  return kind;
}

std::string_view yes_no(ipc::Lang lang, bool value) {
  const Texts& t = l10n::texts(lang);
  return value ? t.word_yes() : t.word_no();
}

bool agent_caller(CommandEnv& env) {
  if (!ipc::detect_caller()) return false;
  env.client.set_caller_name(ipc::run_command_hint());
  return true;
}

std::string_view source_for(bool agent) { return agent ? ipc::source_mcp : ipc::source_cli; }

std::expected<ipc::CliItemDetail, std::string> request_item(CommandEnv& env, std::string_view selector,
                                                            const std::optional<std::string>& field) {
  const ipc::CliRequest request = ipc::CliGet{std::string(selector), field, {}};
  const bool agent = agent_caller(env);
  return ipc::call_app_with_wait<ipc::CliItemDetail>(env.client, env.endpoint, request, source_for(agent));
}

}  // namespace cli
