// The driver's shared-vault commands, one a line, arguments split at blanks;
// each prints one answer line ("error <text>" on a failure):
//   sv-connect-folder <path>                        connected <location>
//   sv-connect-webdav <url> <user> <password> <pin> connected <location>
//   sv-enable <user id>                             enabled <fingerprint without blanks>
//   sv-create <name>                                created <shared vault id> <local vault id>
//   sv-fetch <user id>                              identity <pin> <fingerprint> <x25519> <ed25519>
//   sv-add <shared id> <user id> <x25519> <ed25519> <role>   added <role>
//   sv-invites       invite <id> <invited by> <pin or -> <own 0|1> <fingerprint> <name>, then end
//   sv-join <shared id> <confirmed 0|1>             joined <local vault id> <role>
//   sv-item <local vault id> <title>                item
//   sv-sync <local vault id>                        synced
//   sv-titles <local vault id>                      titles <title,title,...> (sorted)
//   sv-remove <shared id> <user id>                 removed
//   sv-state                                        state <active vault id> <vaults in the account file>
#pragma once

#include <string_view>

#include "base/secret.hpp"

namespace safecore::test::driver {

// False when the line is none of these commands.
bool shared_vault_command(std::string_view line, const base::SecretString& password);

}  // namespace safecore::test::driver
