// A stand-in for the desktop program in tests of the local clients: the
// real core and its socket server, without the UI. Never installed.
//
// The data folder is "ORBALEN_DATA_DIR" (the endpoint follows it, as it does
// for the clients). The first line of standard input is the master
// password: the vault is unlocked with it, or created at the fast
// client-minimum key derivation when there is none yet. Once serving, it
// prints "ready <socket path>". Then one command a line:
//   lock     lock the vault, push "vault_locked", print "locked"
//   unlock   unlock with the same password, push "vault_unlocked", print "unlocked"
//   stop     (or the end of input) stop the server and exit 0
// A failure prints "error: <what>" on standard error and exits 1.
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "base/secret.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/native_socket/events.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"

namespace {

namespace native = safecore::native_socket;
namespace vault = safecore::api::vault;

int fail(std::string_view what) {
  fmt::print(stderr, "error: {}\n", what);
  return 1;
}

bool read_password(base::SecretString& password) {
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  password = base::SecretString(line);
  base::secure_wipe(line.data(), line.size());
  return got && !password.empty();
}

safecore::CoreResult<void> open_vault(const base::SecretString& password) {
  auto& state = safecore::session::core_state();
  if (vault::vault_exists(state, std::nullopt)) return vault::unlock(state, password, std::nullopt);
  auto created = vault::create_vault(state, password, std::nullopt, safecore::test::fast_kdf);
  if (!created) return std::unexpected(std::move(created.error()));
  return {};
}

// Runs the commands of standard input; false when one failed.
bool run_commands(native::NativeSocketState& sockets, const base::SecretString& password) {
  auto& state = safecore::session::core_state();
  for (std::string command; std::getline(std::cin, command);) {
    if (command == "stop") return true;
    const bool locking = command == "lock";
    if (!locking && command != "unlock") {
      fail(fmt::format("unknown command {}", command));
      return false;
    }
    auto done = locking ? vault::lock_vault(state) : vault::unlock(state, password, std::nullopt);
    if (!done) {
      fail(done.error().describe());
      return false;
    }
    sockets.broadcast_event(native::lock_state_event(locking).view());
    fmt::print("{}\n", locking ? "locked" : "unlocked");
    std::fflush(stdout);
  }
  return true;
}

}  // namespace

int main() {
  // Never the user's own data folder.
  const char* data_dir = std::getenv("ORBALEN_DATA_DIR");
  if (data_dir == nullptr || *data_dir == '\0') return fail("ORBALEN_DATA_DIR must name a data folder");
  base::SecretString password;
  if (!read_password(password)) return fail("no master password on the first line of standard input");
  if (auto opened = open_vault(password); !opened) return fail(opened.error().describe());

  auto sockets = std::make_shared<native::NativeSocketState>();
  auto server = native::start_server(sockets);
  if (!server) return fail(server.error().message);
  fmt::print("ready {}\n", server->endpoint().socket.string());
  std::fflush(stdout);
  const bool ok = run_commands(*sockets, password);
  native::stop_server(*server);
  return ok ? 0 : 1;
}
