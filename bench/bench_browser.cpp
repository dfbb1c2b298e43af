// get_candidates and popup_list over the core's local socket at 5,000 logins
// in two unlocked vaults, beside decrypting the same 5,000 items once (what a
// scan without the session index's host lookup pays on every call). Prints
// the median of 7 runs, one figure a line.
#include <fmt/core.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "bench/session_vault.hpp"
#include "bench/socket_frames.hpp"
#include "bench/socket_operations.hpp"
#include "platform/unix_socket.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/native_socket/browser_operations.hpp"
#include "safecore/native_socket/dispatch.hpp"
#include "safecore/native_socket/pending_fills.hpp"
#include "safecore/native_socket/popup_state.hpp"
#include "safecore/native_socket/read_approval.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/open_url.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_grants.hpp"

namespace {

namespace fs = std::filesystem;
namespace us = platform::unix_socket;
namespace native = safecore::native_socket;
using Clock = std::chrono::steady_clock;

constexpr std::size_t per_vault = 2'500;
constexpr int runs = 7;

// Five logins share each site; one in 40 is a favourite.
vault_core::ItemPayload site_login(std::size_t i) {
  vault_core::LoginBody login;
  login.username = vault_core::Text(fmt::format("user{}@example.com", i));
  login.password = vault_core::Text(fmt::format("pw-{}-{}", i, i * 7919));
  login.urls.push_back(vault_core::LoginUrl{vault_core::Text(fmt::format("https://login.site{}.com/", i % 1000))});
  vault_core::ItemPayload payload;
  payload.title = vault_core::Text(fmt::format("Site {} account", i));
  payload.body = std::move(login);
  payload.favorite = i % 40 == 0;
  return payload;
}

vault_core::ItemPayload team_login(std::size_t i) { return site_login(i + per_vault); }

void print(std::string_view what, double ms, double yardstick) {
  fmt::print("{:<48} median {:9.2f} ms", what, ms);
  if (yardstick > 0) fmt::print("  ({:.3f}x decrypting every item once)", ms / yardstick);
  fmt::print("\n");
}

}  // namespace

int main() {
  std::string folder_template = (fs::temp_directory_path() / "bench-browser-XXXXXX").string();
  if (::mkdtemp(folder_template.data()) == nullptr) return 1;
  const fs::path folder = folder_template;
  ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);

  bench::SessionVault vault("browser", per_vault, site_login);
  const auto team_keys = bench::random_vault_keys();
  auto team = vault_core::manager::VaultManager::create(folder / "v_team", team_keys, std::string("Team"));
  if (!team) return 1;
  auto team_ids = bench::fill_vault(*team, team_keys, per_vault, team_login, vault_core::time::now_ms());
  auto team_session = vault_core::manager::VaultManager::open(folder / "v_team");
  if (!team_ids || !team_session) return 1;
  (void)vault.state.insert_session("v_team", {std::move(*team_session), team_keys.clone()});

  base::testing::TestClock clock;
  bench::SocketOperations served(vault.state, clock);
  native::PendingFills fills(clock);
  native::ActiveTab active_tab;
  native::DispatchServices services{
      .operations = served.operations,
      .inbox = served.inbox,
      .relay = served.relay,
      .gate = vault.state.gate(),
      .is_unlocked = [&] { return vault.state.is_unlocked(); },
      .fills = fills,
      .active_tab = active_tab,
      .popup = served.popup,
      .open_url = [](std::string_view url) { return safecore::open_url_in_browser(url); },
      .clock = clock,
      // The figures are the operations'; the caller check is not timed here.
      .admit_browser = [](const auto&, const auto&,
                          native::BrowserNeed) -> std::expected<native::BrowserCaller, std::string> {
        return native::BrowserCaller{"Test browser", "chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/",
                                     "/test/profile"};
      },
  };
  served.dispatcher = native::make_dispatcher(std::move(services));
  auto server = native::start_server(std::make_shared<native::NativeSocketState>(), served.dispatcher);
  if (!server) {
    fmt::print(stderr, "cannot start the server: {}\n", server.error().message);
    return 1;
  }
  std::ifstream token_file(server->endpoint().token);
  const std::string token((std::istreambuf_iterator<char>(token_file)), std::istreambuf_iterator<char>());
  auto request = [&](std::string_view body) {
    return bench::framed(fmt::format(R"({{"id":"ext","token":"{}",{}}})", token, body));
  };
  const fs::path socket = server->endpoint().socket;
  auto over_socket = [&](const std::string& frame) {
    return [&, frame] { return bench::round_trip(socket, frame) > 0; };
  };

  const double decrypt_all = bench::median_ms(runs, [&] {
    const auto& session_vault = *vault.vault;
    for (const auto& id : vault.ids)
      if (!session_vault.get_item(vault.keys, id)) return false;
    for (const auto& id : *team_ids)
      if (!team->get_item(team_keys, id)) return false;
    return true;
  });
  fmt::print("{} logins in two unlocked vaults, five for each site\n", 2 * per_vault);
  print("decrypting every item once (get_item)", decrypt_all, 0);
  print("get_candidates \"login.site7.com\"",
        bench::median_ms(runs, over_socket(request(R"("type":"get_candidates","host":"login.site7.com")"))),
        decrypt_all);
  print("popup_list, browsing with host",
        bench::median_ms(runs, over_socket(request(R"("type":"popup_list","host":"login.site7.com")"))), decrypt_all);
  print("popup_list, search \"site 7\"",
        bench::median_ms(runs, over_socket(request(R"("type":"popup_list","query":"site 7")"))), decrypt_all);
  std::fflush(stdout);
  native::stop_server(*server);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
