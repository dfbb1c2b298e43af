// A stand-in for the desktop program in tests of the local clients: the
// real core and its socket server, without the UI. Never installed.
//
// The data folder is "ORBALEN_DATA_DIR" (the endpoint follows it, as it does
// for the clients). The first line of standard input is the master
// password: the vault is unlocked with it, or created at the fast
// client-minimum key derivation when there is none yet. Once serving, it
// prints "ready <socket path>"; a vault it cannot open prints "open-error
// <kind of error>" and exits 1. Then one command a line:
//   lock     lock the vault, push "vault_locked", print "locked"
//   unlock   unlock with the same password, push "vault_unlocked", print
//            "unlocked"; a refused unlock prints "refused <kind of error>"
//   seed     put the fixture items into the vault (fixture_items.hpp), print "seeded"
//   seed many <n>
//            put n logins into the vault in one batch, print "seeded many"
//   seed open <n>
//            the same with each login open to AI clients, print "seeded open"
//   approve next | deny next
//            the desktop user's answer to the next request that waits for
//            one (a desktop confirmation or an AI access request), print "ok"
//   approve all | deny all
//            the answer to every request past the queued ones, print "ok"
//   ask      no standing answer: later requests wait, print "ok"
//   answered print one line per request answered so far (scripted_answers.hpp),
//            then "end"
//   relay-answer <device secret> <relay auth key> <envelope>
//            open a relayed request as the approving device and answer it
//            with its item: print "answer <sealed answer>" or "relay-error <text>"
//   listings print "listings <n>": how many whole listings the socket's
//            clients have had made so far
//   upkeep   the window's first rows are drawn: the checks behind them run
//            now; print "upkept" once they are done
//   sv-...   the shared-vault commands of shared_vault_commands.hpp
//   sync-... the sync commands of sync_commands.hpp
//   stop     (or the end of input) stop the server and exit 0
// Requests that come with no answer scripted wait, as with nobody at the
// desktop. "ORBALEN_DRIVER_UPKEEP_WAIT_MS", when set, is how long the checks
// behind the first rows wait for them (the program's own wait otherwise).
// A failure prints "error: <what>" on standard error and exits 1.
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "base/secret.hpp"
#include "generated/safecore/api/relay/functions.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/native_socket/events.hpp"
#include "safecore/native_socket/listing_snapshots.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/driver/fixture_items.hpp"
#include "safecore/tests/driver/scripted_answers.hpp"
#include "safecore/tests/driver/shared_vault_commands.hpp"
#include "safecore/tests/driver/sync_commands.hpp"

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

void print_line(std::string_view line) {
  fmt::print("{}\n", line);
  std::fflush(stdout);
}

bool switch_lock(native::NativeSocketState& sockets, const base::SecretString& password, bool locking) {
  auto& state = safecore::session::core_state();
  auto done = locking ? vault::lock_vault(state) : vault::unlock(state, password, std::nullopt);
  if (!done && !locking && done.error().ffi_error() != nullptr) {
    print_line(fmt::format("refused {}", done.error().ffi_error()->kind_name()));
    return true;
  }
  if (!done) {
    fail(done.error().describe());
    return false;
  }
  sockets.broadcast_event(native::lock_state_event(locking).view());
  print_line(locking ? "locked" : "unlocked");
  return true;
}

// The answering commands; false when the command is none of them.
bool script_answer(std::string_view command, safecore::test::driver::ScriptedAnswers& answers) {
  if (command == "approve next" || command == "deny next") {
    answers.answer_next(command.starts_with("approve"));
  } else if (command == "approve all" || command == "deny all") {
    answers.answer_all(command.starts_with("approve"));
  } else if (command == "ask") {
    answers.leave_waiting();
  } else if (command == "answered") {
    for (const auto& line : answers.answered()) print_line(line);
    print_line("end");
    return true;
  } else {
    return false;
  }
  print_line("ok");
  return true;
}

// The approving device's answer to a request another core relayed here.
void relay_answer(std::string_view arguments) {
  const auto first = arguments.find(' ');
  const auto second = arguments.find(' ', first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos) return print_line("relay-error usage");
  base::SecretString secret(arguments.substr(0, first));
  base::SecretString key(arguments.substr(first + 1, second - first - 1));
  auto request = safecore::api::relay::relay_open_request(std::move(secret), std::string(arguments.substr(second + 1)),
                                                          std::move(key));
  if (!request) return print_line("relay-error " + request.error().display());
  auto answer = safecore::api::relay::relay_answer_allow(std::move(*request));
  if (!answer) return print_line("relay-error " + answer.error().display());
  print_line("answer " + *answer);
}

// Runs the commands of standard input; false when one failed.
bool run_commands(native::NativeSocketState& sockets, const base::SecretString& password) {
  safecore::test::driver::ScriptedAnswers answers;
  for (std::string command; std::getline(std::cin, command);) {
    if (command == "stop") return true;
    if (command == "lock" || command == "unlock") {
      if (!switch_lock(sockets, password, command == "lock")) return false;
    } else if (command == "seed") {
      if (auto seeded = safecore::test::driver::seed_fixture_items(); !seeded) {
        fail(seeded.error());
        return false;
      }
      print_line("seeded");
    } else if (command.starts_with("seed many ")) {
      const auto count = std::stoul(command.substr(10));
      if (auto seeded = safecore::test::driver::seed_many_logins(count); !seeded) {
        fail(seeded.error());
        return false;
      }
      print_line("seeded many");
    } else if (command.starts_with("seed open ")) {
      const auto count = std::stoul(command.substr(10));
      if (auto seeded = safecore::test::driver::seed_many_logins(count, true); !seeded) {
        fail(seeded.error());
        return false;
      }
      print_line("seeded open");
    } else if (command == "seed hidden") {
      if (auto seeded = safecore::test::driver::seed_hidden_item(); !seeded) {
        fail(seeded.error());
        return false;
      }
      print_line("seeded hidden");
    } else if (command == "upkeep") {
      auto& state = safecore::session::core_state();
      state.first_rows_shown();
      state.background_upkeep().wait_until_done();
      print_line("upkept");
    } else if (command == "listings") {
      print_line(fmt::format("listings {}", native::listings_made()));
    } else if (command == "requests") {
      print_line(fmt::format("requests {}", sockets.requests_read()));
    } else if (command.starts_with("relay-answer ")) {
      relay_answer(std::string_view(command).substr(std::string_view("relay-answer ").size()));
    } else if (safecore::test::driver::shared_vault_command(command, password)) {
      continue;
    } else if (safecore::test::driver::sync_command(command)) {
      continue;
    } else if (!script_answer(command, answers)) {
      fail(fmt::format("unknown command {}", command));
      return false;
    }
  }
  return true;
}

int serve() {
  // Never the user's own data folder.
  const char* data_dir = std::getenv("ORBALEN_DATA_DIR");
  if (data_dir == nullptr || *data_dir == '\0') return fail("ORBALEN_DATA_DIR must name a data folder");
  if (const char* wait = std::getenv("ORBALEN_DRIVER_UPKEEP_WAIT_MS"); wait != nullptr && *wait != '\0')
    safecore::session::core_state().background_upkeep().set_longest_wait(std::chrono::milliseconds(std::stol(wait)));
  base::SecretString password;
  if (!read_password(password)) return fail("no master password on the first line of standard input");
  if (auto opened = open_vault(password); !opened) {
    if (const safecore::FfiError* error = opened.error().ffi_error(); error != nullptr)
      print_line(fmt::format("open-error {}", error->kind_name()));
    return fail(opened.error().describe());
  }

  auto sockets = std::make_shared<native::NativeSocketState>();
  auto server = native::start_server(sockets);
  if (!server) return fail(server.error().message);
  fmt::print("ready {}\n", server->endpoint().socket.string());
  std::fflush(stdout);
  const bool ok = run_commands(*sockets, password);
  native::stop_server(*server);
  return ok ? 0 : 1;
}

}  // namespace

int main() {
  const int code = serve();
  // As the desktop program ends: the core's threads go before exit() does.
  safecore::lifecycle::shut_down_core();
  return code;
}
