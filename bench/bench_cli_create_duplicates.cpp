// cli_create's duplicate lookups for an AI client at 10,000 items in two
// unlocked vaults (the same-credential lookup, then the same-secret one,
// over every open item whose values the client may see), beside the
// yardstick of decrypting every item of both vaults once. Prints the median
// of 7 runs, one figure a line.
#include <fmt/core.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/session_vault.hpp"
#include "safecore/native_socket/credential_duplicates.hpp"
#include "safecore/native_socket/session_services.hpp"
#include "safecore/session/state.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each of the two vaults gets this many items, so the lookups and the yardstick both range over
// 10,000.
constexpr std::size_t per_vault = 5'000;
constexpr int runs = 7;

// Logins and servers in turn; half open to AI, a quarter of those for use only.
vault_core::ItemPayload numbered_item(std::size_t i) {
  // The flags follow from the index alone. Of items 0 to 7, items 0, 1, 4 and 5 are readable and
  // only item 0 is also use-only. Because 8 is even, each use-only item is a login, never a
  // server.
  vault_core::ItemPayload payload;
  payload.title = vault_core::Text(fmt::format("Item {}", i));
  if (i % 2 == 0) {
    vault_core::LoginBody login;
    login.username = vault_core::Text(fmt::format("user{}@example.com", i));
    login.password = vault_core::Text(fmt::format("pw-{}-{}", i, i * 7919));
    payload.body = std::move(login);
  } else {
    payload.body = vault_core::ServerBody{.host = vault_core::Text(fmt::format("db{}.example", i)),
                                          .username = vault_core::Text("root"),
                                          .password = vault_core::Text(fmt::format("srv-{}", i))};
  }
  payload.ai_readable = i % 4 < 2;
  payload.ai_use_only = i % 8 == 0;
  return payload;
}

// Times each call on its own and returns the middle of the sorted times: with 7 runs, index 3, the
// fourth smallest. A call that returns false ends the measurement at once with -1, which main
// turns into a failing exit code.
double median_ms(const std::function<bool()>& once) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    if (!once()) return -1;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  bench::SessionVault first("create-duplicates", per_vault, numbered_item);
  // The process id keeps two concurrent runs apart, and the removal below clears a folder left
  // under a reused id.
  const fs::path second_dir = fs::temp_directory_path() / fmt::format("orbalen-bench-create-team-{}", ::getpid());
  fs::remove_all(second_dir);
  auto second_keys = bench::random_vault_keys();
  {
    // This manager lives only inside the block, so it is destroyed before the same folder is
    // opened again for the session.
    auto team = vault_core::manager::VaultManager::create(second_dir, second_keys, std::string("Team"));
    if (!team || !bench::fill_vault(*team, second_keys, per_vault, numbered_item, vault_core::time::now_ms())) return 1;
  }
  // The session gets a clone of the keys, and its entry in the shared state is what puts the
  // second vault in reach of both measurements below.
  if (!first.state.insert_session(
          "v_team", {std::move(*vault_core::manager::VaultManager::open(second_dir)), second_keys.clone()}))
    return 1;

  // A server whose secret no item holds: both lookups walk everything they may compare.
  const vault_core::ItemBody candidate = vault_core::ServerBody{.host = vault_core::Text("new.example"),
                                                                .username = vault_core::Text("root"),
                                                                .password = vault_core::Text("fresh")};
  const safecore::native_socket::DuplicateScope scope{{}, true};

  const double lookups = median_ms([&] {
    auto same = safecore::native_socket::find_identical_across_sessions(first.state, scope, candidate);
    auto near = safecore::native_socket::find_same_secret_across_sessions(first.state, scope, candidate);
    // Every server shares the candidate's username "root", but no host is "new.example" and no
    // password is "fresh". Any match therefore counts as a failure, as does a lookup that returns
    // an error.
    return same && near && same->empty() && near->empty();
  });
  const double decrypt_all = median_ms([&] {
    auto read = first.state.with_every_session(
        [](safecore::session::SessionMap& sessions) -> std::expected<bool, safecore::FfiError> {
          std::size_t count = 0;
          for (auto& [id, session] : sessions) {
            auto listed = session.manager.listing().list_items(
                session.keys, vault_core::manager::ItemListFilter::live_and_archived());
            if (!listed) return false;
            // An item that can't be read is just not counted, so the total check below fails
            // instead of timing a partial pass.
            for (const auto& entry : *listed)
              if (session.manager.get_item(session.keys, entry.id)) ++count;
          }
          return count == 2 * per_vault;
        });
    // Both layers must hold: the call over the sessions succeeded, and its callback saw all 10,000
    // items.
    return read && *read;
  });
  fmt::print("items: {} in two vaults\n", 2 * per_vault);
  fmt::print("cli_create duplicate lookups (AI caller)   median {:9.1f} ms\n", lookups);
  fmt::print("yardstick: decrypt every item once          median {:9.1f} ms\n", decrypt_all);
  if (decrypt_all > 0) fmt::print("ratio                                      {:9.2f}x\n", lookups / decrypt_all);
  // With an error code, a failed removal doesn't throw and leaves the exit code to the
  // measurements.
  std::error_code ec;
  fs::remove_all(second_dir, ec);
  return lookups < 0 || decrypt_all < 0 ? 1 : 0;
}
