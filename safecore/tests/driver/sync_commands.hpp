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
//   sync-lan-serve                         lan <see lan_line>: the LAN server started, a new code drawn
//   sync-lan-status                        lan <see lan_line>
//   sync-lan-stop | sync-lan-close         ok: the server stopped | the pairing code dropped
//   sync-lan-open                          open 1|0: whether a pairing code is open
//   sync-lan-devices                       devices <id>,<id>… newest first (- for none)
//   sync-lan-pair <host> <port> <fingerprint> <code>
//                                          paired <token> <certificate>
//   sync-lan-join <host> <port> <certificate> <token>
//                                          configured: the paired computer is the sync target
#pragma once

#include <string_view>

namespace safecore::test::driver {

// False when the line is none of these commands.
bool sync_command(std::string_view line);

}  // namespace safecore::test::driver
