// The declarative command tree that the parser reads and the help, the
// completion scripts and the manual page are rendered from.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli::args {

enum class ValueKind { flag, text, path, u32, u64, word };

// What giving the argument does: store its value, or stop and print.
enum class Action { store, help, version };

struct Arg {
  std::string id;
  char short_form = 0;    // 0: none
  std::string long_form;  // without "--"; empty with no short form: positional
  std::string value_name;
  ValueKind kind = ValueKind::text;
  std::vector<std::string> words;  // the accepted values of a word list
  bool required = false;
  bool repeatable = false;
  bool comma_split = false;
  bool last = false;    // the final positional, taken only after "--"
  bool global = false;  // accepted at every level below its command
  std::optional<std::string> default_value;
  std::vector<std::string> conflicts;
  std::vector<std::string> requires_ids;
  std::string help;
  std::string heading;  // empty: the parser's own section
  Action action = Action::store;

  bool is_positional() const noexcept { return short_form == 0 && long_form.empty(); }
  bool takes_value() const noexcept { return kind != ValueKind::flag; }
};

struct Command {
  std::string name;
  std::string about;
  std::string long_about;   // shown by "--help" instead of `about` when set
  std::string exit_status;  // the manual page's EXIT STATUS section; empty: none
  std::string version;
  std::vector<Arg> args;
  std::vector<Command> subcommands;
  bool hidden = false;
  bool subcommand_required = false;
  bool help_when_empty = false;  // nothing after the command: its help
  // Template parts: {before-help} {about-with-newline} {usage-heading}
  // {usage} {all-args} {after-help}. Empty: the English layout.
  std::string help_template;
  std::string subcommand_heading = "Commands";
  std::string subcommand_value_name = "COMMAND";
  bool next_line_help = false;

  Arg& add(Arg arg) { return args.emplace_back(std::move(arg)); }
  Command& add(Command command) { return subcommands.emplace_back(std::move(command)); }
  const Arg* find_arg(std::string_view id) const noexcept;
  const Command* find_subcommand(std::string_view name) const noexcept;
};

// Shorthands for the declarations.
Arg flag(std::string id, std::string help);
Arg option(std::string id, ValueKind kind, std::string help);
Arg positional(std::string id, ValueKind kind, std::string help);

// How an argument is named in usage lines and failures: "--field <FIELD>",
// "-h, --help" style without the help, "<SELECTOR>".
std::string display_name(const Arg& arg);

}  // namespace cli::args
