// The program's own help and version switches, and the Chinese help layout.
#include <array>
#include <string>
#include <utility>

#include "cli/command_tree.hpp"
#include "cli/l10n/texts.hpp"

namespace cli {

namespace {

using args::Arg;
using args::Command;
using ipc::Lang;

using Texts = l10n::CliLocalizations;

// The Chinese help: the layout of the English one with the Chinese usage
// heading, which takes no space before the usage.
std::string chinese_template(const Texts& t) {
  return std::string("{before-help}{about-with-newline}\n")
      .append(t.help_usage_heading())
      .append("{usage}\n\n{all-args}{after-help}");
}

// Each value name, by its English form in the English table.
struct ValueName {
  std::string_view (*text)(const Texts&);
};

constexpr std::array<ValueName, 32> value_names{{
    {[](const Texts& t) { return t.value_name_name(); }},
    {[](const Texts& t) { return t.value_name_username(); }},
    {[](const Texts& t) { return t.value_name_kind(); }},
    {[](const Texts& t) { return t.value_name_password(); }},
    {[](const Texts& t) { return t.value_name_query(); }},
    {[](const Texts& t) { return t.value_name_reason(); }},
    {[](const Texts& t) { return t.value_name_selector(); }},
    {[](const Texts& t) { return t.value_name_reference(); }},
    {[](const Texts& t) { return t.value_name_item(); }},
    {[](const Texts& t) { return t.value_name_in_file(); }},
    {[](const Texts& t) { return t.value_name_field(); }},
    {[](const Texts& t) { return t.value_name_out_file(); }},
    {[](const Texts& t) { return t.value_name_value(); }},
    {[](const Texts& t) { return t.value_name_env_file(); }},
    {[](const Texts& t) { return t.value_name_title(); }},
    {[](const Texts& t) { return t.value_name_output(); }},
    {[](const Texts& t) { return t.value_name_url(); }},
    {[](const Texts& t) { return t.value_name_length(); }},
    {[](const Texts& t) { return t.value_name_notes(); }},
    {[](const Texts& t) { return t.value_name_delay(); }},
    {[](const Texts& t) { return t.value_name_host(); }},
    {[](const Texts& t) { return t.value_name_clear_after(); }},
    {[](const Texts& t) { return t.value_name_project(); }},
    {[](const Texts& t) { return t.value_name_duration(); }},
    {[](const Texts& t) { return t.value_name_stage(); }},
    {[](const Texts& t) { return t.value_name_label(); }},
    {[](const Texts& t) { return t.value_name_key(); }},
    {[](const Texts& t) { return t.value_name_description(); }},
    {[](const Texts& t) { return t.value_name_only(); }},
    {[](const Texts& t) { return t.value_name_argv(); }},
    {[](const Texts& t) { return t.value_name_env_var(); }},
    {[](const Texts& t) { return t.value_name_shell(); }},
}};

Arg switch_arg(std::string id, char short_form, args::Action action, std::string help) {
  Arg arg = args::flag(id, std::move(help));
  arg.short_form = short_form;
  arg.action = action;
  return arg;
}

void localize_value_name(Arg& arg, const Texts& t) {
  if (!arg.takes_value() || arg.action != args::Action::store) return;
  for (const ValueName& name : value_names)
    if (arg.value_name == name.text(Texts::en())) {
      arg.value_name = std::string(name.text(t));
      return;
    }
}

void apply_chinese_layout(Command& command) {
  const Texts& t = Texts::zh();
  command.help_template = chinese_template(t);
  command.subcommand_heading = t.help_commands_heading();
  command.subcommand_value_name = t.help_command_value_name();
  command.next_line_help = true;
  for (Arg& arg : command.args) {
    localize_value_name(arg, t);
    if (arg.heading.empty()) arg.heading = arg.is_positional() ? t.help_arguments_heading() : t.help_options_heading();
  }
}

}  // namespace

Command& localize_help(Command& root, Lang lang) {
  root.add(switch_arg("version", 'V', args::Action::version, std::string(l10n::texts(lang).help_version())));
  return localize_command(root, lang);
}

Command& localize_command(Command& command, Lang lang) {
  command.add(switch_arg("help", 'h', args::Action::help, std::string(l10n::texts(lang).help_help())));
  if (lang == Lang::zh) apply_chinese_layout(command);
  for (Command& sub : command.subcommands) localize_command(sub, lang);
  return command;
}

Command top_level_command(Lang lang) {
  Command root = cli_command(lang);
  return localize_help(root, lang);
}

}  // namespace cli
