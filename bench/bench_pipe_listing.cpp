// cli_list and cli_search over the core's local socket at 10,000 items, as a
// terminal and as an AI client, beside the core's own listing and search of
// the same vault (safecore::items::list_items_all and search_items_all, the
// manifest-only calls the desktop UI makes): what a pipe client pays on top
// for decrypting every listed item, the visibility filter, the JSON reply
// and the socket. Prints the median of 7 runs, one figure a line.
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
#include "safecore/items/listing.hpp"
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

constexpr std::size_t item_count = 10'000;
constexpr int runs = 7;

// Derives a login from its number alone, so every run measures the same data. Item 12 gets the
// title "Site 12 account" and a URL whose host begins with site12: the title has a space before
// the number, the URL has none. The text "site1" therefore occurs in the URLs of numbers that
// begin with 1, which is 1 + 10 + 100 + 1,000 = 1,111 of the 10,000 items.
vault_core::ItemPayload numbered_login(std::size_t i) {
  vault_core::LoginBody login;
  login.username = vault_core::Text(fmt::format("user{}@example.com", i));
  login.password = vault_core::Text(fmt::format("pw-{}-{}", i, i * 7919));
  login.urls.push_back(vault_core::LoginUrl{vault_core::Text(fmt::format("https://site{}.example.com/login", i))});
  vault_core::ItemPayload payload;
  payload.title = vault_core::Text(fmt::format("Site {} account", i));
  payload.body = std::move(login);
  // The flags repeat every four items: item 0 gets both, item 2 only ai_readable, items 1 and 3
  // neither. That makes 5,000 readable items, 2,500 of them with ai_use_only too. The "half of
  // them open to AI" line in main is fixed text and has to change with this modulus.
  payload.ai_readable = i % 2 == 0;
  payload.ai_use_only = i % 4 == 0;
  return payload;
}

// A yardstick of 0 marks a row that has nothing to be compared with: the ratio is left out, which
// also avoids dividing by zero.
void print(std::string_view what, double ours, double yardstick) {
  fmt::print("{:<44} median {:9.1f} ms", what, ours);
  if (yardstick > 0) fmt::print("  ({:.1f}x the core's own call)", ours / yardstick);
  fmt::print("\n");
}

}  // namespace

int main() {
  std::string folder_template = (fs::temp_directory_path() / "bench-pipe-listing-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in place, so the path may be taken from
  // the string only after this call.
  if (::mkdtemp(folder_template.data()) == nullptr) return 1;
  const fs::path folder = folder_template;
  ::setenv("XDG_RUNTIME_DIR", (folder / "run").c_str(), 1);

  // Declared before the objects below because the is_unlocked lambda keeps a reference to it:
  // locals are destroyed in reverse order, so the vault outlives the dispatcher held in `served`.
  bench::SessionVault vault("pipe-listing", item_count, numbered_login);
  base::testing::TestClock clock;
  bench::SocketOperations served(vault.state, clock, native::runs_installed_cli());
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
      .admit_browser = [](const std::optional<platform::ProcessIdentity>& peer, const native::BrowserClaim& claim,
                          native::BrowserNeed need) { return native::browser_caller_gate().admit(peer, claim, need); },
  };
  // Has to come before start_server, which is handed this dispatcher on the next line. `services`
  // is moved from here and not used again.
  served.dispatcher = native::make_dispatcher(std::move(services));
  auto server = native::start_server(std::make_shared<native::NativeSocketState>(), served.dispatcher);
  if (!server) {
    fmt::print(stderr, "cannot start the server: {}\n", server.error().message);
    return 1;
  }
  std::ifstream token_file(server->endpoint().token);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string token((std::istreambuf_iterator<char>(token_file)), std::istreambuf_iterator<char>());
  // `body` is a run of JSON members without braces, put in unescaped after id and token; the
  // doubled braces in the format string become the object's own.
  auto request = [&](std::string_view caller, std::string_view body) {
    return bench::framed(fmt::format(R"({{"id":"{}","token":"{}",{}}})", caller, token, body));
  };
  const fs::path socket = server->endpoint().socket;
  auto over_socket = [&](const std::string& frame) {
    // `frame` is captured by value, so the returned callable does not hang on the caller's
    // temporary string; a result above 0 counts as a successful trip.
    return [&, frame] { return bench::round_trip(socket, frame) > 0; };
  };

  const double core_list = bench::median_ms(runs, [&] {
    return safecore::items::list_items_all(vault.state, safecore::api::vault::ItemFilter{}).has_value();
  });
  const double core_search = bench::median_ms(runs, [&] {
    return safecore::items::search_items_all(vault.state, "site1", safecore::items::SearchDepth::content).has_value();
  });
  fmt::print("{} logins in one unlocked vault, half of them open to AI\n", item_count);
  print("safecore::items::list_items_all", core_list, 0);
  print("cli_list, terminal", bench::median_ms(runs, over_socket(request("cli", R"("type":"cli_list")"))), core_list);
  print("cli_list, AI client", bench::median_ms(runs, over_socket(request("mcp", R"("type":"cli_list")"))), core_list);
  print("safecore::items::search_items_all \"site1\"", core_search, 0);
  print("cli_search \"site1\", terminal",
        bench::median_ms(runs, over_socket(request("cli", R"("type":"cli_search","query":"site1")"))), core_search);
  print("cli_search \"site1\", AI client",
        bench::median_ms(runs, over_socket(request("mcp", R"("type":"cli_search","query":"site1")"))), core_search);
  // The words sit in different fields, "site1" in the URL and "account" in the title. The ratio is
  // still taken against the core's search for "site1", not for this longer query.
  print("cli_search \"site1 account\", terminal",
        bench::median_ms(runs, over_socket(request("cli", R"("type":"cli_search","query":"site1 account")"))),
        core_search);
  // Flushed before the shutdown, so the figures are out even if stopping the server hangs.
  std::fflush(stdout);
  native::stop_server(*server);
  // With an error code, remove_all reports a failed clean-up here instead of through an exception,
  // and the exit code stays 0.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}
