// The parsed command line: the `json` switch and one subcommand with its
// fields, named by argument id.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/secret.hpp"
#include "cli/args/parser.hpp"

namespace cli {

namespace project_cmd {
// First in ProjectCommand, so a default-constructed variant holds a List; that is what lets
// cmd::Project{} be built without arguments.
struct List {};
struct Get {
  std::string name;
  std::string stage;
  bool values = false;
};
struct Export {
  std::string name;
  std::string stage;
  std::optional<std::filesystem::path> output;
};
// Only name and key are required. The type does not say which of value, reference and field go
// together, so code using it must allow for any mix of them.
struct Set {
  std::string name;
  std::string key;
  // Optional here and in Unset, whereas the other commands that take a stage require one.
  std::optional<std::string> stage;
  // Nullopt means no value was given, which differs from an empty one.
  std::optional<base::SecretString> value;
  std::optional<std::string> reference;
  std::optional<std::string> field;
  bool plain = false;
  std::optional<std::string> description;
};
struct Unset {
  std::string name;
  std::string key;
  std::optional<std::string> stage;
};
struct Link {
  std::string name;
  std::string stage;
  std::string item;
  std::optional<std::string> label;
};
struct Unlink {
  std::string name;
  std::string stage;
  std::string item;
};
struct Env {
  std::string name;
  std::string stage;
  std::optional<std::string> url;
};
struct Open {
  std::string name;
  std::string stage;
  // Kept as the text the user typed; the conversion does not interpret it.
  std::string duration;
};
}  // namespace project_cmd

using ProjectCommand =
    std::variant<project_cmd::List, project_cmd::Get, project_cmd::Export, project_cmd::Set, project_cmd::Unset,
                 project_cmd::Link, project_cmd::Unlink, project_cmd::Env, project_cmd::Open>;

// A new shell must also be added to shell_name, to the list that to_shell walks and to the words
// the completions command accepts. Missing from to_shell's list, it would be read as bash.
enum class Shell { bash, elvish, fish, powershell, zsh };

namespace cmd {
// List and Get exist here and in project_cmd as unrelated types with different fields, hence the
// two namespaces.
struct Status {};
struct Init {
  std::optional<std::string> name;
  bool force = false;
};
struct List {
  std::optional<std::string> kind;
};
struct Search {
  std::string query;
};
struct Get {
  std::string selector;
  std::optional<std::string> field;
};
struct Request {
  std::optional<std::string> name;
  std::optional<std::string> host;
  std::optional<std::string> username;
  std::optional<std::string> reason;
};
struct Read {
  std::string reference;
};
struct Inject {
  std::optional<std::filesystem::path> in_file;
  std::optional<std::filesystem::path> out_file;
};
struct Generate {
  // Nullopt when no length was given, leaving the choice to the code that runs the command.
  std::optional<std::uint32_t> length;
  bool no_lowercase = false;
  bool no_uppercase = false;
  bool no_digits = false;
  bool no_symbols = false;
  bool exclude_ambiguous = false;
};
// Holds the second level of the tree: a variant inside a variant, so handling it takes two visits.
struct Project {
  ProjectCommand command;
};
// Filled by position in to_cli's reader, so reordering these members means reordering the calls
// there. The rules on which options exclude or need each other live in the command tree, not in
// this type.
struct Run {
  std::optional<std::string> project;
  std::optional<std::string> stage;
  // Empty when the option was not given.
  std::vector<std::string> only;
  bool allow_foreign = false;
  std::optional<std::string> selector;
  std::optional<std::string> env_var;
  std::optional<std::string> field;
  std::optional<std::filesystem::path> env_file;
  bool stop_on_lock = false;
  std::vector<std::string> argv;
};
struct Copy {
  std::string selector;
  std::optional<std::string> field;
  // The reader sets this field on every conversion, so this 30 applies only to a Copy built
  // elsewhere. The command line's own default is in the command tree; keep the two equal.
  std::uint64_t clear_after = 30;
};
struct ClearClipboard {
  std::uint64_t delay = 0;
};
struct Completions {
  Shell shell = Shell::bash;
};
struct Man {};
struct NativeHost {};
struct Mcp {};
struct InstallMcpHost {};
struct InstallNativeHost {
  std::vector<std::string> extension_ids;
};
struct Create {
  std::string title;
  std::optional<std::string> username;
  // A wiping type, like notes, while title, username and url are plain strings. The record can
  // hold both a password and password_stdin; it is the command tree that declares them in
  // conflict.
  std::optional<base::SecretString> password;
  bool password_stdin = false;
  std::optional<std::string> url;
  std::optional<base::SecretString> notes;
};
struct Edit {
  std::string selector;
  std::string field;
  std::optional<base::SecretString> value;
};
struct Delete {
  std::string selector;
};
}  // namespace cmd

using CliCommand = std::variant<cmd::Status, cmd::Init, cmd::List, cmd::Search, cmd::Get, cmd::Request, cmd::Read,
                                cmd::Inject, cmd::Generate, cmd::Project, cmd::Run, cmd::Copy, cmd::ClearClipboard,
                                cmd::Completions, cmd::Man, cmd::NativeHost, cmd::Mcp, cmd::InstallMcpHost,
                                cmd::InstallNativeHost, cmd::Create, cmd::Edit, cmd::Delete>;

// A default-constructed Cli holds Status, the first alternative of CliCommand.
struct Cli {
  bool json = false;
  CliCommand command;
};

// Fills the record from the parser's values. A required value, the
// subcommand or a known subcommand name missing (a definition that does not
// match the record) is reported as the parser's failure of that kind.
std::expected<Cli, args::ParseError> to_cli(const args::Matches& matches);
// Expects the matches of `project` itself, not those of its subcommand.
std::expected<ProjectCommand, args::ParseError> convert_project_command(const args::Matches& project);

// The views point at string literals, so they stay valid for the whole run.
std::string_view shell_name(Shell shell) noexcept;

}  // namespace cli
