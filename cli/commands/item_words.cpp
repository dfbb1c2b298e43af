#include "cli/commands/item_words.hpp"

#include <array>
#include <utility>

#include "base/item_kinds.hpp"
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

#define ORBALEN_CLI_KIND_LABEL(Pascal, snake, camel) {#snake, [](const Texts& t) { return t.kind_##snake(); }},
constexpr std::array<KindLabel, base::item_kinds::count> kind_labels{{ORBALEN_ITEM_KINDS(ORBALEN_CLI_KIND_LABEL)}};
#undef ORBALEN_CLI_KIND_LABEL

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
