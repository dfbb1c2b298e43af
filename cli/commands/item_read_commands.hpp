// The commands that read the vault: list, search, get, read, inject; the
// item table and text views; and the lookups with the open-request
// fallback that `run` and `copy` share.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "cli/cli_record.hpp"
#include "cli/commands/command_env.hpp"
#include "cli/ipc/replies.hpp"

namespace cli {

DispatchResult run_list(CommandEnv& env, const cmd::List& options);
DispatchResult run_search(CommandEnv& env, const cmd::Search& options);
DispatchResult run_get(CommandEnv& env, const cmd::Get& options);
DispatchResult run_read(CommandEnv& env, const cmd::Read& options);
DispatchResult run_inject(CommandEnv& env, const cmd::Inject& options);

// The plain table (with its newline) or the pretty JSON array.
std::string item_table(ipc::Lang lang, const std::vector<ipc::CliItemSummary>& items, bool json);
std::string format_item_text(ipc::Lang lang, const ipc::CliItemDetail& item);

// A title cut to `width` characters: the first width - 1 and "…".
std::string cut_title(std::string_view title, std::size_t width);

// The template with every "{{ op://… }}" replaced by `resolve`'s value; the
// first failure is returned and nothing else.
using Resolver = std::function<std::expected<base::SecretString, std::string>(std::string_view reference)>;
std::expected<base::SecretString, std::string> fill_template(std::string_view text, const Resolver& resolve);

// An item for an AI caller that asks the user to open it when the core
// answers not_found, then reads once more.
std::expected<ipc::CliItemDetail, DispatchFailure> fetch_item_with_open_request(CommandEnv& env, bool agent,
                                                                                std::string_view selector,
                                                                                const std::optional<std::string>& field,
                                                                                std::string_view purpose);
DispatchResult ask_user_to_open_item(CommandEnv& env, std::string_view selector, std::string_view purpose);
// One field for use in a command ("for_run"); an empty field is exit 2.
// `use_only_mask`: the core sent its "use only" mask in place of the value
// (the record's `ai_use_only`), which must never pass for the secret.
struct CommandValue {
  base::SecretString value;
  bool use_only_mask = false;
};
std::expected<CommandValue, DispatchFailure> fetch_field_for_command(CommandEnv& env, std::string_view selector,
                                                                     const std::optional<std::string>& field,
                                                                     bool agent);

}  // namespace cli
