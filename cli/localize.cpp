// The program's own help and version switches, and the Chinese help layout.
#include <array>
#include <utility>

#include "cli/command_tree.hpp"

namespace cli {

namespace {

using args::Arg;
using args::Command;
using ipc::Lang;

constexpr std::string_view chinese_template =
    "{before-help}{about-with-newline}\n用法:{usage}\n\n{all-args}{after-help}";

constexpr std::array<std::pair<std::string_view, std::string_view>, 32> chinese_value_names{{
    {"NAME", "名称"},      {"USERNAME", "用户名"},  {"KIND", "类型"},        {"PASSWORD", "密码"}, {"QUERY", "关键词"},
    {"REASON", "原因"},    {"SELECTOR", "条目"},    {"REFERENCE", "引用"},   {"ITEM", "条目"},     {"IN_FILE", "文件"},
    {"FIELD", "字段"},     {"OUT_FILE", "文件"},    {"VALUE", "值"},         {"ENV_FILE", "文件"}, {"TITLE", "标题"},
    {"OUTPUT", "文件"},    {"URL", "网址"},         {"LENGTH", "长度"},      {"NOTES", "备注"},    {"DELAY", "秒数"},
    {"HOST", "主机"},      {"CLEAR_AFTER", "秒数"}, {"PROJECT", "项目"},     {"DURATION", "时长"}, {"STAGE", "环境"},
    {"LABEL", "角色"},     {"KEY", "变量名"},       {"DESCRIPTION", "说明"}, {"ONLY", "变量名"},   {"ARGV", "命令"},
    {"ENV_VAR", "变量名"}, {"SHELL", "shell"},
}};

Arg switch_arg(std::string id, char short_form, args::Action action, std::string help) {
  Arg arg = args::flag(id, std::move(help));
  arg.short_form = short_form;
  arg.action = action;
  return arg;
}

void localize_value_name(Arg& arg) {
  if (!arg.takes_value() || arg.action != args::Action::store) return;
  for (auto [english, chinese] : chinese_value_names)
    if (arg.value_name == english) {
      arg.value_name = std::string(chinese);
      return;
    }
}

void apply_chinese_layout(Command& command) {
  command.help_template = std::string(chinese_template);
  command.subcommand_heading = "命令";
  command.subcommand_value_name = "命令";
  command.next_line_help = true;
  for (Arg& arg : command.args) {
    localize_value_name(arg);
    if (arg.heading.empty()) arg.heading = arg.is_positional() ? "参数" : "选项";
  }
}

}  // namespace

Command& localize_help(Command& root, Lang lang) {
  root.add(switch_arg("version", 'V', args::Action::version, lang == Lang::zh ? "显示版本" : "Print version"));
  return localize_command(root, lang);
}

Command& localize_command(Command& command, Lang lang) {
  command.add(switch_arg("help", 'h', args::Action::help, lang == Lang::zh ? "显示帮助" : "Print help"));
  if (lang == Lang::zh) apply_chinese_layout(command);
  for (Command& sub : command.subcommands) localize_command(sub, lang);
  return command;
}

Command top_level_command(Lang lang) {
  Command root = cli_command(lang);
  return localize_help(root, lang);
}

}  // namespace cli
