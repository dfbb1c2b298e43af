#include "cli/commands/item_words.hpp"

#include <array>
#include <utility>

#include "cli/ipc/identity.hpp"
#include "cli/ipc/wait.hpp"

namespace cli {

namespace {

struct KindLabel {
  std::string_view kind, english, chinese;
};

constexpr std::array<KindLabel, 19> kind_labels{{
    {"login", "Login", "登录信息"},
    {"password", "Password", "密码"},
    {"secure_note", "Secure note", "安全备注"},
    {"credit_card", "Credit card", "信用卡"},
    {"identity", "Identity", "身份标识"},
    {"wifi", "Wi-Fi router", "无线路由器"},
    {"api_token", "API token", "API 令牌"},
    {"database", "Database", "数据库"},
    {"server", "Server", "服务器"},
    {"ssh_key", "SSH key", "SSH 密钥"},
    {"software_license", "Software license", "软件许可"},
    {"bank_account", "Bank account", "银行账户"},
    {"passport", "Passport", "护照"},
    {"driver_license", "Driver license", "驾驶执照"},
    {"email_account", "Email account", "电子邮件账户"},
    {"membership", "Membership", "会员信息"},
    {"reward_program", "Reward program", "奖励活动"},
    {"custom_item", "Custom item", "自定义条目"},
    {"project", "Dev project", "开发项目"},
}};

}  // namespace

std::string_view kind_label(ipc::Lang lang, std::string_view kind) {
  for (const auto& entry : kind_labels)
    if (entry.kind == kind) return lang == ipc::Lang::zh ? entry.chinese : entry.english;
  return kind;
}

std::string_view yes_no(ipc::Lang lang, bool value) {
  if (lang == ipc::Lang::zh) return value ? "是" : "否";
  return value ? "yes" : "no";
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
