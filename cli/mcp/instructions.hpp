// The standing brief handed to the assistant in "initialize" and
// "server/discover": which tools to use in which order, what the replies'
// status words mean, where to file credentials and what never to do with
// a secret.
#pragma once

#include <string_view>

#include "cli/ipc/language.hpp"

namespace cli::mcp {

// Fourteen paragraphs, one per line, no line feed at the end. "<cli>"
// stands as written: the assistant takes the command from the "cli" field
// of vault_status, so no path of this program is ever put in.
std::string_view server_instructions(ipc::Lang lang);

}  // namespace cli::mcp
