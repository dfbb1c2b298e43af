// Listing and search of every unlocked vault for the command line and AI
// clients, and the SSH keys of the vaults. A vault whose listing fails is
// skipped with one log line; an item that does not load is skipped quietly.
// What an AI caller may see of the result is filtered afterwards.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "safecore/socket_requests/cli_items.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::socket_requests {

class TempGrants;

std::expected<std::vector<CliItemSummary>, std::string> handle_cli_list(session::CoreState& state,
                                                                        const std::optional<std::string>& kind);

// One search over every vault. For an AI caller a secure note open to it
// with hidden values counts only where the query stands outside its content.
std::expected<std::vector<CliItemSummary>, std::string> search_vaults(session::CoreState& state, TempGrants& grants,
                                                                      std::string_view query, bool is_ai);

// The whole query, then the items every one of its words finds.
std::expected<std::vector<CliItemSummary>, std::string> handle_cli_search(session::CoreState& state, TempGrants& grants,
                                                                          std::string_view query, bool is_ai);

struct SshKeyEntry {
  std::string item_id;
  std::string comment;
  base::SecretString private_key;
  std::optional<base::SecretString> passphrase;
};
std::expected<std::vector<SshKeyEntry>, std::string> handle_agent_list_ssh_keys(session::CoreState& state);

// For an AI caller only the summaries open to it, each labelled with how;
// other callers' lists unchanged.
std::expected<std::vector<CliItemSummary>, std::string> visible_items(session::CoreState& state, TempGrants& grants,
                                                                      std::vector<CliItemSummary> items, bool is_ai);

}  // namespace safecore::socket_requests
