// What the entry writes without a subcommand: the output of a parse that
// ends early, and the one error line of a failed command.
#pragma once

#include <string>
#include <string_view>

#include "cli/args/parser.hpp"
#include "cli/ipc/language.hpp"

namespace cli {

enum class ContextItem { argument, prior, value, valid_values, subcommand };

// The item as plain text; a list joined with the Chinese list separator; empty when absent.
std::string error_context_text(const args::ParseError& error, ContextItem item);

struct EarlyOutput {
  std::string text;
  bool to_stdout = false;
  int status = 2;
};

// Help, version or a parse failure, in the process language.
EarlyOutput early_output(const args::ParseError& error, ipc::Lang lang);

// "orbalen: " and the text for a failure message of the dispatcher, with
// the pipe's known failure codes in the program's own sentences.
std::string error_line(std::string_view message, ipc::Lang lang);
// The same text without the prefix, for a command that names what failed.
std::string failure_text(std::string_view message, ipc::Lang lang);

}  // namespace cli
