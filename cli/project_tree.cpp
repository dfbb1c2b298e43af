// The `project` family of the command definition.
#include "cli/command_tree.hpp"

#include "cli/l10n/texts.hpp"

namespace cli {

namespace {

using args::Arg;
using args::Command;
using args::ValueKind;
using ipc::Lang;

using Texts = l10n::CliLocalizations;

Arg required_positional(std::string id, std::string_view help) {
  Arg arg = args::positional(std::move(id), ValueKind::text, std::string(help));
  arg.required = true;
  return arg;
}

Arg text_option(std::string id, std::string_view help, std::string long_form = {}) {
  Arg arg = args::option(std::move(id), ValueKind::text, std::string(help));
  if (!long_form.empty()) arg.long_form = std::move(long_form);
  return arg;
}

Command inner(std::string name, std::string_view about) {
  Command c;
  c.name = std::move(name);
  c.about = std::string(about);
  return c;
}

Command get_command(const Texts& t) {
  Command c = inner("get", t.project_get_about());
  c.add(required_positional("name", t.project_title_or_id_help()));
  c.add(required_positional("stage", t.project_stage_help()));
  c.add(args::flag("values", std::string(t.project_get_values_help())));
  return c;
}

Command export_command(const Texts& t) {
  Command c = inner("export", t.project_export_about());
  c.add(required_positional("name", t.project_name_or_id_help()));
  c.add(required_positional("stage", t.project_stage_help()));
  Arg output = args::option("output", ValueKind::path, std::string(t.project_export_output_help()));
  output.short_form = 'o';
  c.add(std::move(output));
  return c;
}

Command set_command(const Texts& t) {
  Command c = inner("set", t.project_set_about());
  c.add(required_positional("name", t.project_name_or_id_help()));
  c.add(required_positional("key", t.project_variable_help()));
  c.add(text_option("stage", t.project_set_stage_help()));
  Arg& value = c.add(text_option("value", t.project_set_value_help()));
  value.conflicts = {"reference"};
  Arg& reference = c.add(text_option("reference", t.project_set_reference_help(), "ref"));
  reference.requires_ids = {"field"};
  c.add(text_option("field", t.project_set_field_help()));
  c.add(args::flag("plain", std::string(t.project_set_plain_help())));
  c.add(text_option("description", t.project_set_description_help()));
  return c;
}

Command unset_command(const Texts& t) {
  Command c = inner("unset", t.project_unset_about());
  c.add(required_positional("name", t.project_name_or_id_help()));
  c.add(required_positional("key", t.project_variable_help()));
  c.add(text_option("stage", t.project_unset_stage_help()));
  return c;
}

Command link_command(const Texts& t) {
  Command c = inner("link", t.project_link_about());
  c.add(required_positional("name", t.project_name_or_id_help()));
  c.add(required_positional("stage", t.project_link_stage_help()));
  c.add(required_positional("item", t.project_item_help()));
  c.add(text_option("label", t.project_link_label_help(), "as"));
  return c;
}

Command unlink_command(const Texts& t) {
  Command c = inner("unlink", t.project_unlink_about());
  c.add(required_positional("name", t.project_name_or_id_help()));
  c.add(required_positional("stage", t.project_stage_help()));
  c.add(required_positional("item", t.project_item_help()));
  return c;
}

Command env_command(const Texts& t) {
  Command c = inner("env", t.project_env_about());
  c.add(required_positional("name", t.project_name_or_id_help()));
  c.add(required_positional("stage", t.stage_kinds_help()));
  c.add(text_option("url", t.project_env_url_help()));
  return c;
}

Command open_command(const Texts& t) {
  Command c = inner("open", t.project_open_about());
  c.add(required_positional("name", t.project_name_or_id_help()));
  c.add(required_positional("stage", t.project_stage_help()));
  Arg& duration = c.add(text_option("duration", t.project_open_for_help(), "for"));
  duration.default_value = "1h";
  return c;
}

}  // namespace

Command& add_project_subcommands(Command& project, Lang lang) {
  const Texts& t = l10n::texts(lang);
  project.subcommand_required = true;
  project.help_when_empty = true;
  project.add(inner("list", t.project_list_about()));
  for (auto* make : {get_command, export_command, set_command, unset_command, link_command, unlink_command, env_command,
                     open_command})
    project.add(make(t));
  return project;
}

}  // namespace cli
