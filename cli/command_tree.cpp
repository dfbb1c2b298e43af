/*
 * Builds the description of the command line that the parser works from, with help texts in the
 * chosen language. cli_command makes the root and its global switch, then add_subcommands attaches
 * one Command per subcommand, most of them made by a small builder function. Names and argument
 * ids are fixed strings shared with the readers that fill the typed records, so a rename has to be
 * made on both sides. Only the help texts depend on the language.
 */
#include "cli/command_tree.hpp"

#include <utility>

#include "cli/l10n/texts.hpp"

namespace cli {

namespace {

using args::Arg;
using args::Command;
using args::ValueKind;
using ipc::Lang;

using Texts = l10n::CliLocalizations;

// Copies the help text into the Arg, so the tree does not hold views into the text table.
Arg flag(std::string id, std::string_view help) { return args::flag(std::move(id), std::string(help)); }

Arg text_option(std::string id, std::string_view help, ValueKind kind = ValueKind::text) {
  return args::option(std::move(id), kind, std::string(help));
}

// Positionals carry no name on the command line, so the order in which a builder adds them
// matters.
Arg positional(std::string id, std::string_view help, bool required, ValueKind kind = ValueKind::text) {
  Arg arg = args::positional(std::move(id), kind, std::string(help));
  arg.required = required;
  return arg;
}

// Changes what the user types while the id stays as it was, so the readers still find the value.
// The short form is overwritten as well: a call without one stores 0.
Arg renamed(Arg arg, std::string long_form, char short_form = 0) {
  arg.long_form = std::move(long_form);
  arg.short_form = short_form;
  return arg;
}

Command command(std::string name, std::string_view about) {
  Command out;
  out.name = std::move(name);
  out.about = std::string(about);
  return out;
}

// Leaves `about` empty; a caller that wants a description sets it afterwards.
Command hidden(std::string name) {
  Command out;
  out.name = std::move(name);
  out.hidden = true;
  return out;
}

Command init_command(const Texts& t) {
  Command c = command("init", t.init_about());
  c.add(positional("name", t.init_name_help(), false));
  c.add(flag("force", t.init_force_help()));
  return c;
}

Command list_command(const Texts& t) {
  Command c = command("list", t.list_about());
  c.add(text_option("kind", t.list_kind_help()));
  return c;
}

Command search_command(const Texts& t) {
  Command c = command("search", t.search_about());
  c.add(positional("query", t.search_query_help(), true));
  return c;
}

Command get_command(const Texts& t) {
  Command c = command("get", t.get_about());
  c.add(positional("selector", t.selector_help(), true));
  c.add(text_option("field", t.get_field_help()));
  return c;
}

Command request_command(const Texts& t) {
  Command c = command("request", t.request_about());
  c.add(text_option("name", t.request_name_help()));
  c.add(text_option("host", t.request_host_help()));
  c.add(text_option("username", t.request_username_help()));
  c.add(text_option("reason", t.request_reason_help()));
  return c;
}

Command read_command(const Texts& t) {
  Command c = command("read", t.read_about());
  c.add(positional("reference", t.read_reference_help(), true));
  return c;
}

Command inject_command(const Texts& t) {
  Command c = command("inject", t.inject_about());
  // Typed as "in" or "i" but read back as "in_file", which is also the name of the record's field.
  c.add(renamed(text_option("in_file", t.inject_in_file_help(), ValueKind::path), "in", 'i'));
  c.add(renamed(text_option("out_file", t.inject_out_file_help(), ValueKind::path), "out", 'o'));
  return c;
}

Command generate_command(const Texts& t) {
  Command c = command("generate", t.generate_about());
  // The long form equals the id here; the call is made for the short letter.
  c.add(renamed(text_option("length", t.generate_length_help(), ValueKind::u32), "length", 'l'));
  c.add(flag("no_lowercase", t.generate_no_lowercase_help()));
  c.add(flag("no_uppercase", t.generate_no_uppercase_help()));
  c.add(flag("no_digits", t.generate_no_digits_help()));
  c.add(flag("no_symbols", t.generate_no_symbols_help()));
  c.add(flag("exclude_ambiguous", t.generate_exclude_ambiguous_help()));
  return c;
}

// Covers several ways of running a program: with a project's values, with an env file, or with a
// single selected item. The conflicts and requirements below declare which options may meet.
Command run_command(const Texts& t) {
  Command c = command("run", t.run_about());
  c.long_about = std::string(t.run_long_about());
  // The reference points at the argument stored inside the command, so edits through it take
  // effect in the tree. Each one is finished with before the next add, which keeps this correct
  // even if adding moves earlier arguments; keep that order.
  Arg& project = c.add(text_option("project", t.run_project_help()));
  // Declared on both sides, here and on env_file, so the rule can be found from either argument.
  project.conflicts = {"env_file"};
  Arg& stage = c.add(text_option("stage", t.stage_kinds_help()));
  // A stage means nothing without a project to take it from, and the same goes for the two options
  // that follow.
  stage.requires_ids = {"project"};
  Arg& only = c.add(text_option("only", t.run_only_help()));
  // The reader collects this with list(), which keeps all values; text() would keep just the
  // first.
  only.repeatable = true;
  only.comma_split = true;
  only.requires_ids = {"project"};
  Arg& allow_foreign = c.add(flag("allow_foreign", t.run_allow_foreign_help()));
  allow_foreign.requires_ids = {"project"};
  c.add(positional("selector", t.run_selector_help(), false));
  c.add(text_option("env_var", t.run_env_var_help()));
  c.add(text_option("field", t.run_field_help()));
  Arg& env_file = c.add(text_option("env_file", t.run_env_file_help(), ValueKind::path));
  env_file.conflicts = {"project"};
  c.add(flag("stop_on_lock", t.run_stop_on_lock_help()));
  // Added after the selector and marked `last`, to hold the words of the program to run. It is not
  // required here, so code running the command has to cope with an empty list.
  Arg& argv = c.add(positional("argv", t.run_argv_help(), false));
  argv.repeatable = true;
  argv.last = true;
  return c;
}

Command copy_command(const Texts& t) {
  Command c = command("copy", t.copy_about());
  c.add(positional("selector", t.selector_help(), true));
  c.add(text_option("field", t.copy_field_help()));
  Arg& clear_after = c.add(text_option("clear_after", t.copy_clear_after_help(), ValueKind::u64));
  // Written as text, like a typed value. The reader asks for clear_after as a required number, so
  // dropping this default would turn a plain copy without the option into a missing argument
  // error.
  clear_after.default_value = "30";
  return c;
}

// Takes no texts, because the command is left out of the listing and its argument has empty help.
// The name, leading underscores included, must equal the key in the reader map.
Command clear_clipboard_command() {
  Command c = hidden("__clear-clipboard");
  Arg delay = args::positional("delay", ValueKind::u64, "");
  delay.required = true;
  c.add(std::move(delay));
  return c;
}

Command completions_command(const Texts& t) {
  Command c = command("completions", t.completions_about());
  Arg& shell = c.add(positional("shell", t.completions_shell_help(), true, ValueKind::word));
  // Must match the names shell_name returns. A word added only here would be accepted and then
  // read as bash, the fallback in to_shell.
  shell.words = {"bash", "elvish", "fish", "powershell", "zsh"};
  return c;
}

Command install_native_host_command(const Texts& t) {
  Command c = command("install-native-host", t.install_native_host_about());
  // The option is singular because it is given once per ID, while the id is plural like the
  // record's list.
  Arg& ids = c.add(renamed(text_option("extension_ids", t.install_native_host_extension_ids_help()), "extension-id"));
  ids.value_name = "ID";
  ids.repeatable = true;
  return c;
}

Command create_command(const Texts& t) {
  Command c = command("create", t.create_about());
  c.add(positional("title", t.create_title_help(), true));
  c.add(text_option("username", t.create_username_help()));
  Arg& password = c.add(text_option("password", t.create_password_help()));
  // Both arguments name each other, since a password comes either from the command line or from
  // standard input.
  password.conflicts = {"password_stdin"};
  Arg& password_stdin = c.add(flag("password_stdin", t.create_password_stdin_help()));
  password_stdin.conflicts = {"password"};
  c.add(text_option("url", t.create_url_help()));
  c.add(text_option("notes", t.create_notes_help()));
  return c;
}

Command edit_command(const Texts& t) {
  Command c = command("edit", t.edit_about());
  c.add(positional("selector", t.unique_selector_help(), true));
  c.add(positional("field", t.edit_field_help(), true));
  // Comes last since it is the only optional one: an optional positional ahead of the required
  // ones would make it unclear which word fills which. Left out, it reaches the record as nullopt,
  // not as an empty value.
  c.add(positional("value", t.edit_value_help(), false));
  return c;
}

Command delete_command(const Texts& t) {
  Command c = command("delete", t.delete_about());
  c.add(positional("selector", t.unique_selector_help(), true));
  return c;
}

}  // namespace

// Builds a fresh tree on every call, so a caller may change its copy freely.
Command cli_command(Lang lang) {
  const Texts& t = l10n::texts(lang);
  Command root = command(std::string(program_name), t.root_about());
  root.version = std::string(program_version);
  // to_cli checks for a missing subcommand again, so it does not depend on this setting.
  root.subcommand_required = true;
  root.help_when_empty = true;
  Arg& json = root.add(flag("json", t.root_json_help()));
  // Declared once on the root instead of on every subcommand; to_cli reads it from the root's
  // matches.
  json.global = true;
  // This is help text about exit statuses, not a status number.
  root.exit_status = std::string(t.exit_status());
  add_subcommands(root, lang);
  return root;
}

// Attaches the subcommands to a root supplied by the caller and returns that same root. Every name
// added here needs a reader under the same key in command_readers, otherwise to_cli answers
// invalid_subcommand.
Command& add_subcommands(Command& root, Lang lang) {
  const Texts& t = l10n::texts(lang);
  root.add(command("status", t.status_about()));
  root.add(init_command(t));
  root.add(list_command(t));
  root.add(search_command(t));
  root.add(get_command(t));
  root.add(request_command(t));
  root.add(read_command(t));
  root.add(inject_command(t));
  root.add(generate_command(t));
  Command project = command("project", t.project_about());
  // Filled before it is moved into the root, as `project` must not be used after the move.
  add_project_subcommands(project, lang);
  root.add(std::move(project));
  root.add(run_command(t));
  root.add(copy_command(t));
  root.add(clear_clipboard_command());
  root.add(completions_command(t));
  root.add(command("man", t.man_about()));
  // Entry points for other programs: left out of the listing, but their own
  // help says what they are.
  Command native_host = hidden("native-host");
  // hidden() sets no description, so it is supplied here; the same is done for mcp.
  native_host.about = std::string(t.native_host_about());
  root.add(std::move(native_host));
  Command mcp = hidden("mcp");
  mcp.about = std::string(t.mcp_about());
  root.add(std::move(mcp));
  root.add(command("install-mcp-host", t.install_mcp_host_about()));
  root.add(install_native_host_command(t));
  root.add(create_command(t));
  root.add(edit_command(t));
  root.add(delete_command(t));
  return root;
}

}  // namespace cli
