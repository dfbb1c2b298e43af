/*
 * Turns the parser's matches into typed command records. to_cli looks up the subcommand's name in
 * a map of readers, and the chosen reader pulls its values by argument id through a Fields object.
 * The project reader hands its matches to convert_project_command, which repeats the same steps
 * one level down. Readers do not stop at a missing required value: they finish the record with an
 * empty default while Fields remembers the first gap, so the failure must be checked before a
 * record is handed out.
 */
#include "cli/cli_record.hpp"

#include <charconv>
#include <functional>
#include <map>

namespace cli {

// A new subcommand needs a variant here, a reader below and an entry in the command tree. These
// counts catch only a change to the variant; a name without a reader shows up at run time as
// invalid_subcommand.
static_assert(std::variant_size_v<CliCommand> == 22, "one variant per subcommand");
static_assert(std::variant_size_v<ProjectCommand> == 9, "one variant per project command");

namespace {

using args::ErrorKind;
using args::Matches;
using args::ParseError;

// Builds the same error type the parser returns, so callers handle both alike. The context goes
// into `subcommand` for an unknown name and into `argument` otherwise. For example,
// missing_required_argument with "title" gives argument {"title"} and the text "error: title" plus
// a newline; an empty context fills neither field and gives "error: a subcommand is required".
ParseError conversion_failure(ErrorKind kind, std::string context) {
  ParseError error;
  error.kind = kind;
  if (kind == ErrorKind::invalid_subcommand)
    error.subcommand = context;
  else if (!context.empty())
    error.argument = {context};
  error.text = "error: " + (context.empty() ? std::string("a subcommand is required") : context) + "\n";
  return error;
}

// Reads one command's values; the first missing required value is kept.
class Fields {
 public:
  // Keeps a reference, so the matches must outlive this object.
  explicit Fields(const Matches& matches) : matches_(matches) {}

  // The first value given, or nullopt when the id is absent or has no values. The copy is an
  // ordinary string that does not wipe itself, so fields meant to stay secret go through secret()
  // instead.
  std::optional<std::string> text(std::string_view id) const {
    const auto* values = matches_.find(id);
    if (values == nullptr || values->empty()) return std::nullopt;
    return std::string(values->front().view());
  }
  // Same lookup as text(), but the value stays in its wiping type all the way into the record.
  std::optional<base::SecretString> secret(std::string_view id) const {
    const auto* values = matches_.find(id);
    if (values == nullptr || values->empty()) return std::nullopt;
    return values->front();
  }
  // Returns an empty string on a gap so that the reader can carry on. Only the first gap is
  // recorded: with both "name" and "stage" missing, the error names "name", since braced
  // initialisers are evaluated left to right.
  std::string required(std::string_view id) {
    auto value = text(id);
    if (!value && !failure_) failure_ = conversion_failure(ErrorKind::missing_required_argument, std::string(id));
    return value.value_or(std::string());
  }
  // Presence alone counts; a value stored under the id is not looked at.
  bool flag(std::string_view id) const { return matches_.has(id); }
  // Keeps every value in order. An absent id gives an empty list, so the record cannot tell "not
  // given" from "given with no values".
  std::vector<std::string> list(std::string_view id) const {
    std::vector<std::string> out;
    if (const auto* values = matches_.find(id))
      for (const auto& value : *values) out.emplace_back(value.view());
    return out;
  }
  std::optional<std::filesystem::path> path(std::string_view id) const {
    auto value = text(id);
    if (!value) return std::nullopt;
    return std::filesystem::path(*value);
  }
  std::optional<std::uint64_t> number(std::string_view id) const {
    auto value = text(id);
    if (!value) return std::nullopt;
    std::uint64_t number = 0;
    std::from_chars(value->data(), value->data() + value->size(), number);
    return number;
  }
  // Like required(), with 0 as the default that accompanies a recorded failure.
  std::uint64_t required_number(std::string_view id) {
    auto value = number(id);
    if (!value && !failure_) failure_ = conversion_failure(ErrorKind::missing_required_argument, std::string(id));
    return value.value_or(0);
  }

  // Returned by reference so that the caller can move the error out once the reader has run.
  std::optional<ParseError>& failure() { return failure_; }

 private:
  const Matches& matches_;
  std::optional<ParseError> failure_;
};

// An unmatched name becomes bash. That includes the empty string from required("shell") when the
// shell is missing, but then the failure is already recorded and to_cli drops the record.
Shell to_shell(std::string_view name) {
  for (Shell shell : {Shell::bash, Shell::elvish, Shell::fish, Shell::powershell, Shell::zsh})
    if (shell_name(shell) == name) return shell;
  return Shell::bash;
}

using CommandReader = std::function<CliCommand(Fields&, const Matches&, std::optional<ParseError>&)>;

// Carries "not given" through as nullopt, so an absent length does not turn into 0.
std::optional<std::uint32_t> narrow(std::optional<std::uint64_t> value) {
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Maps each subcommand name to the code that fills its record. The strings passed to Fields are
// argument ids, not the option names a user types: inject reads "in_file" although its option is
// called "in". The records are filled by position, so the calls must follow the order of the
// struct's members; swapping two of the same type still compiles.
std::map<std::string, CommandReader, std::less<>> command_readers() {
  using F = Fields&;
  using M = const Matches&;
  using E = std::optional<ParseError>&;
  return {
      {"status", [](F, M, E) -> CliCommand { return cmd::Status{}; }},
      {"init",
       [](F f, M, E) -> CliCommand {
         return cmd::Init{f.text("name"), f.flag("force")};
       }},
      {"list", [](F f, M, E) -> CliCommand { return cmd::List{f.text("kind")}; }},
      {"search", [](F f, M, E) -> CliCommand { return cmd::Search{f.required("query")}; }},
      {"get",
       [](F f, M, E) -> CliCommand {
         return cmd::Get{f.required("selector"), f.text("field")};
       }},
      {"request",
       [](F f, M, E) -> CliCommand {
         return cmd::Request{f.text("name"), f.text("host"), f.text("username"), f.text("reason")};
       }},
      {"read", [](F f, M, E) -> CliCommand { return cmd::Read{f.required("reference")}; }},
      {"inject",
       [](F f, M, E) -> CliCommand {
         return cmd::Inject{f.path("in_file"), f.path("out_file")};
       }},
      {"generate",
       [](F f, M, E) -> CliCommand {
         return cmd::Generate{narrow(f.number("length")), f.flag("no_lowercase"), f.flag("no_uppercase"),
                              f.flag("no_digits"),        f.flag("no_symbols"),   f.flag("exclude_ambiguous")};
       }},
      {"project",
       [](F, M m, E failure) -> CliCommand {
         // Passes the project command's own matches, since the nested name and values hang off
         // them.
         auto inner = convert_project_command(m);
         if (!inner) {
           // The nested conversion has a Fields of its own, so its error cannot reach the outer
           // one and travels through this out parameter. The empty Project returned next only
           // satisfies the return type; to_cli discards it.
           failure = inner.error();
           return cmd::Project{};
         }
         return cmd::Project{std::move(*inner)};
       }},
      {"run",
       [](F f, M, E) -> CliCommand {
         return cmd::Run{f.text("project"),      f.text("stage"),   f.list("only"),  f.flag("allow_foreign"),
                         f.text("selector"),     f.text("env_var"), f.text("field"), f.path("env_file"),
                         f.flag("stop_on_lock"), f.list("argv")};
       }},
      {"copy",
       [](F f, M, E) -> CliCommand {
         return cmd::Copy{f.required("selector"), f.text("field"), f.required_number("clear_after")};
       }},
      {"__clear-clipboard", [](F f, M, E) -> CliCommand { return cmd::ClearClipboard{f.required_number("delay")}; }},
      {"completions", [](F f, M, E) -> CliCommand { return cmd::Completions{to_shell(f.required("shell"))}; }},
      {"man", [](F, M, E) -> CliCommand { return cmd::Man{}; }},
      {"native-host", [](F, M, E) -> CliCommand { return cmd::NativeHost{}; }},
      {"mcp", [](F, M, E) -> CliCommand { return cmd::Mcp{}; }},
      {"install-mcp-host", [](F, M, E) -> CliCommand { return cmd::InstallMcpHost{}; }},
      {"install-native-host", [](F f, M, E) -> CliCommand { return cmd::InstallNativeHost{f.list("extension_ids")}; }},
      {"create",
       [](F f, M, E) -> CliCommand {
         return cmd::Create{f.required("title"),      f.text("username"), f.secret("password"),
                            f.flag("password_stdin"), f.text("url"),      f.secret("notes")};
       }},
      {"edit",
       [](F f, M, E) -> CliCommand {
         return cmd::Edit{f.required("selector"), f.required("field"), f.secret("value")};
       }},
      {"delete", [](F f, M, E) -> CliCommand { return cmd::Delete{f.required("selector")}; }},
  };
}

using ProjectReader = std::function<ProjectCommand(Fields&)>;

// Same scheme as command_readers, but with only Fields to read from, as no project command nests
// further.
std::map<std::string, ProjectReader, std::less<>> project_readers() {
  using F = Fields&;
  using namespace project_cmd;
  return {
      {"list", [](F) -> ProjectCommand { return List{}; }},
      {"get",
       [](F f) -> ProjectCommand {
         return Get{f.required("name"), f.required("stage"), f.flag("values")};
       }},
      {"export",
       [](F f) -> ProjectCommand {
         return Export{f.required("name"), f.required("stage"), f.path("output")};
       }},
      {"set",
       [](F f) -> ProjectCommand {
         return Set{f.required("name"),  f.required("key"), f.text("stage"), f.secret("value"),
                    f.text("reference"), f.text("field"),   f.flag("plain"), f.text("description")};
       }},
      {"unset",
       [](F f) -> ProjectCommand {
         return Unset{f.required("name"), f.required("key"), f.text("stage")};
       }},
      {"link",
       [](F f) -> ProjectCommand {
         return Link{f.required("name"), f.required("stage"), f.required("item"), f.text("label")};
       }},
      {"unlink",
       [](F f) -> ProjectCommand {
         return Unlink{f.required("name"), f.required("stage"), f.required("item")};
       }},
      {"env",
       [](F f) -> ProjectCommand {
         return Env{f.required("name"), f.required("stage"), f.text("url")};
       }},
      {"open",
       [](F f) -> ProjectCommand {
         return Open{f.required("name"), f.required("stage"), f.required("duration")};
       }},
  };
}

}  // namespace

std::string_view shell_name(Shell shell) noexcept {
  // Has no default case, so compilers that check enum switches can point out a new enumerator left
  // unhandled.
  switch (shell) {
    case Shell::bash: return "bash";
    case Shell::elvish: return "elvish";
    case Shell::fish: return "fish";
    case Shell::powershell: return "powershell";
    case Shell::zsh: return "zsh";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "bash";
}

// The chosen name sits in the parent's matches while its values sit in the single entry of `sub`,
// so both levels are read.
std::expected<ProjectCommand, ParseError> convert_project_command(const Matches& project) {
  if (project.sub.empty()) return std::unexpected(conversion_failure(ErrorKind::missing_subcommand, ""));
  auto readers = project_readers();
  auto reader = readers.find(project.subcommand);
  if (reader == readers.end())
    return std::unexpected(conversion_failure(ErrorKind::invalid_subcommand, project.subcommand));
  Fields fields(project.sub.front());
  ProjectCommand command = reader->second(fields);
  // Must come after the reader has run, because only then are the gaps known.
  if (fields.failure()) return std::unexpected(std::move(*fields.failure()));
  return command;
}

std::expected<Cli, ParseError> to_cli(const Matches& matches) {
  // Guards the front() call below, which is undefined on an empty vector.
  if (matches.sub.empty()) return std::unexpected(conversion_failure(ErrorKind::missing_subcommand, ""));
  auto readers = command_readers();
  auto reader = readers.find(matches.subcommand);
  if (reader == readers.end())
    return std::unexpected(conversion_failure(ErrorKind::invalid_subcommand, matches.subcommand));
  const Matches& sub = matches.sub.front();
  Fields fields(sub);
  std::optional<ParseError> failure;
  // The switch comes from the root's matches, the remaining fields from the subcommand's.
  Cli cli{matches.has("json"), reader->second(fields, sub, failure)};
  // At most one of the two failures is set: the project reader leaves `fields` untouched, and the
  // other readers ignore `failure`.
  if (fields.failure()) return std::unexpected(std::move(*fields.failure()));
  if (failure) return std::unexpected(std::move(*failure));
  return cli;
}

}  // namespace cli
