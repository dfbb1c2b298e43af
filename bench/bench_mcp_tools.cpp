// A vault_search tool call over the official MCP SDK client against the
// real core and its socket server started here (a new account at the
// client-minimum key cost, its vault filled with 10,000 logins open to AI),
// beside the same client's call of a trivial SDK server's one tool, and
// `orbalen search` and `orbalen read` end to end. The measuring is done by
// bench/mcp_sdk/mcp_tool_calls.mjs (needs `npm ci` there); then the bytes of
// the largest listing results, by bench/mcp_sdk/mcp_result_sizes.mjs. The yardstick,
// printed first: the core's own plain and deep search of the same query in
// this process, warm. ORBALEN_BENCH_ITEMS sets another vault size.
#include <fmt/core.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ai_log_fixture.hpp"
#include "bench/vault_fixture.hpp"

#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "vault_core/time/now.hpp"

namespace {

constexpr std::string_view query = "Account 12";

std::size_t item_count() {
  const char* given = std::getenv("ORBALEN_BENCH_ITEMS");
  return given != nullptr ? std::stoul(given) : 10'000;
}

vault_core::ItemPayload open_login(std::size_t i) {
  vault_core::ItemPayload payload = bench::sample_login(i, false);
  payload.ai_readable = true;
  return payload;
}

// The median of `rounds` calls, in microseconds.
template <class Call>
double median_us(int rounds, Call&& call) {
  std::vector<double> took;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    call();
    took.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(took.begin(), took.end());
  return took[took.size() / 2];
}

}  // namespace

static int bench_main() {
  char pattern[] = "/tmp/orbalen-bench-mcp-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  std::filesystem::create_directories(root / "run");
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  ::setenv("ORBALEN_DATA_DIR", (root / "data").c_str(), 1);
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("ORBALEN_LANG", "en", 1);
  ::setenv("ORBALEN_CALLER", "human", 1);
  ::setenv("ORBALEN_MCP_NO_WAKE", "1", 1);

  auto& state = safecore::session::core_state();
  if (!safecore::api::vault::create_vault(state, base::SecretString("bench master password"), std::nullopt,
                                          safecore::test::fast_kdf)) {
    fmt::print(stderr, "couldn't create the vault\n");
    return 1;
  }
  const std::size_t count = item_count();
  std::vector<base::Uuid> ids;
  auto filled = state.with_session("default", [&](safecore::session::Session& session) -> vault_core::VaultResult<int> {
    auto made = bench::fill_vault(session.manager, session.keys, count, open_login, vault_core::time::now_ms());
    if (!made) return std::unexpected(made.error());
    ids = std::move(*made);
    auto logged = bench::fill_ai_access_log(session.manager.root(), session.keys, vault_core::time::now_ms());
    if (!logged) return std::unexpected(logged.error());
    return 0;
  });
  if (!filled || ids.size() != count) {
    fmt::print(stderr, "couldn't fill the vault\n");
    return 1;
  }
  std::size_t plain_hits = 0;
  std::size_t deep_hits = 0;
  double plain_us = 0;
  double deep_us = 0;
  double words_us = 0;
  std::size_t words_hits = 0;
  (void)state.with_session(
      "default", [&](safecore::session::Session& session) -> std::expected<int, safecore::FfiError> {
        (void)session.manager.listing().search_items_deep(session.keys, query);  // reads every item's texts once
        plain_us =
            median_us(50, [&] { plain_hits = session.manager.listing().search_items(session.keys, query)->size(); });
        deep_us = median_us(
            50, [&] { deep_hits = session.manager.listing().search_items_deep(session.keys, query)->size(); });
        // What the CLI's and the tool's search run for a query of several
        // words: the whole query and every word, in one pass.
        const std::size_t space = query.find(' ');
        const std::vector<std::string_view> words = {query.substr(0, space), query.substr(space + 1)};
        words_us = median_us(50, [&] {
          auto hits = session.manager.listing().search_items_deep_words(session.keys, query, words);
          words_hits = hits->whole.size() + hits->every_word.size();
        });
        return 0;
      });
  fmt::print("{} items, query \"{}\"\n", count, query);
  fmt::print("core search_items (in process, warm): median {:.1f} us ({} hits)\n", plain_us, plain_hits);
  fmt::print("core search_items_deep (in process, warm): median {:.1f} us ({} hits)\n", deep_us, deep_hits);
  fmt::print("core search_items_deep_words (in process, warm; the query and each word): median {:.1f} us ({} hits)\n",
             words_us, words_hits);
  std::fflush(stdout);
  auto server = safecore::native_socket::start_server(std::make_shared<safecore::native_socket::NativeSocketState>());
  if (!server) {
    fmt::print(stderr, "couldn't start the socket server: {}\n", server.error().message);
    return 1;
  }
  const std::string command = fmt::format("node '{}/bench/mcp_sdk/mcp_tool_calls.mjs' '{}' 500 '{}' 'op://{}/password'",
                                          ORBALEN_SOURCE_DIR, ORBALEN_BINARY_PATH, query, ids[count / 2].to_string());
  int status = std::system(command.c_str());
  // What one listing result puts in an assistant's context.
  const std::string sizes =
      fmt::format("node '{}/bench/mcp_sdk/mcp_result_sizes.mjs' '{}' account", ORBALEN_SOURCE_DIR, ORBALEN_BINARY_PATH);
  if (status == 0) status = std::system(sizes.c_str());
  safecore::native_socket::stop_server(*server);
  std::filesystem::remove_all(root);
  return status == 0 ? 0 : 1;
}

// The core's threads end before exit() does, as in the desktop program.
int main() {
  const int code = bench_main();
  safecore::lifecycle::shut_down_core();
  return code;
}
