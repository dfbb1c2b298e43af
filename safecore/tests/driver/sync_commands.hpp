// The driver's sync commands on the vault "default", one a line, arguments
// split at blanks; each prints one answer line ("error <text>" on a failure):
//   sync-folder <path>                     configured
//   sync-webdav <url> <user> <password>    configured (the password may have blanks)
//   sync-item <title> <username> <password>
//                                          item <id>
//   sync-edit <id> title|username|password <value>
//                                          edited
//   sync-show <id>                         shows <title> <username> <password>
//   sync-now [<id>=local|remote ...]       synced <the log's counts, see log_line>
//   sync-twice                             twice <uploaded> <uploaded>: two sync_now
//                                          at once, each on its own thread
//   sync-status                            status <see status_line>
#pragma once

#include <string_view>

namespace safecore::test::driver {

// False when the line is none of these commands.
bool sync_command(std::string_view line);

}  // namespace safecore::test::driver
