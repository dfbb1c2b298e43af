// One parser over the command tree: the process arguments as bytes in, the
// matched values (or why parsing ended early) out.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "cli/args/command.hpp"

namespace cli::args {

// The values given to one command, by argument id, and the subcommand given
// to it. Values are wiping texts: a password may be among them.
struct Matches {
  std::map<std::string, std::vector<base::SecretString>, std::less<>> values;
  std::string subcommand;
  std::vector<Matches> sub;  // one entry when a subcommand was given

  bool has(std::string_view id) const { return values.find(id) != values.end(); }
  const std::vector<base::SecretString>* find(std::string_view id) const;
};

enum class ErrorKind {
  invalid_value,
  unknown_argument,
  invalid_subcommand,
  no_equals,
  value_validation,
  too_many_values,
  too_few_values,
  wrong_number_of_values,
  argument_conflict,
  missing_required_argument,
  missing_subcommand,
  invalid_utf8,
  display_help,
  display_help_on_missing_argument_or_subcommand,
  display_version,
  io,
  format,
};

// Why parsing ended early, with the context items that messages are made
// from, and the English text the parser prints for it (help and version
// texts included).
struct ParseError {
  ErrorKind kind = ErrorKind::format;
  std::vector<std::string> argument;  // the offending argument(s)
  std::optional<std::string> prior;
  std::optional<std::string> value;
  std::vector<std::string> valid_values;
  std::optional<std::string> subcommand;
  std::string text;

  bool is_help_or_version() const noexcept;
  // Help and version go to standard output with status 0; every other
  // kind to standard error with status 2.
  bool to_stdout() const noexcept;
  int exit_status() const noexcept;
};

// `arguments` without the program path.
std::expected<Matches, ParseError> parse(const Command& root, std::span<const std::string_view> arguments);

}  // namespace cli::args
