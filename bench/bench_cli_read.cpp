// `orbalen read` and `orbalen inject` end to end, from the start of the
// process to its exit, against the real core and its socket server started
// here, with a vault of 10,000 logins (a new account at the client-minimum
// key cost), measured by hyperfine. Each reads a real item: one by its
// title, one by its id, and an inject of 50 references by id and by title,
// each by a person and by an AI agent (whose titles resolve among the items
// open to it; all are here, so both find the same). Beside them the
// yardsticks: `orbalen --version` (the process start and the parse alone)
// and a socat round trip of the same read by id, in one length-prefixed
// frame, to the same socket (the floor of any client). Prints hyperfine's
// own table, then each agent's median beside the person's. ORBALEN_BENCH_ITEMS
// sets another vault size.
// Then `orbalen list` as the vault grows to 10,000, 50,000 and 100,000
// logins (ORBALEN_BENCH_LIST_SIZES, comma-separated, sets others), each by a
// person and by an AI agent, beside `keepassxc-cli ls` opening a KDBX 4 file
// of the same logins that pykeepass wrote with Argon2id at the vault's own
// key cost (bench/setup-keepassxc installs keepassxc-cli). keepassxc-cli
// derives its key on each run, which `orbalen list` against an unlocked
// vault does not: the yardstick holds that derivation too.
#include <fmt/core.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "base/json/value.hpp"
#include "bench/ai_log_fixture.hpp"
#include "bench/keepass_xml.hpp"
#include "bench/vault_fixture.hpp"
#include "platform/ipc_endpoint.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/lifecycle/shutdown.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "vault_core/time/now.hpp"

namespace {

constexpr std::size_t default_items = 10'000;
constexpr std::size_t inject_references = 50;

std::string shell_quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
// Inside a command that is itself single-quoted.
std::string double_quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string value = text.str();
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

// The request as the client writes it, in one length-prefixed frame.
bool write_frame(const std::filesystem::path& path, const std::string& token, const std::string& reference) {
  const std::string json =
      fmt::format(R"({{"id":"cli","token":"{}","term":"tty:","lang":"en","type":"cli_resolve_ref","reference":"{}"}})",
                  token, reference);
  const auto n = static_cast<std::uint32_t>(json.size());
  std::ofstream out(path, std::ios::binary);
  const char header[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                          static_cast<char>(n >> 24)};
  out.write(header, 4);
  out << json;
  return static_cast<bool>(out);
}

// What a command prints, its trailing line end dropped; none when it failed.
std::optional<std::string> output_of(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::size_t item_count() {
  const char* given = std::getenv("ORBALEN_BENCH_ITEMS");
  return given != nullptr ? std::stoul(given) : default_items;
}

// Open to AI with its value shown, so that a terminal read needs no approval.
vault_core::ItemPayload open_login(std::size_t i) {
  vault_core::ItemPayload payload = bench::sample_login(i, false);
  payload.title = vault_core::Text(fmt::format("Account {:05}", i));
  payload.ai_readable = true;
  return payload;
}

// The median of each command hyperfine ran, by its name.
std::map<std::string, double> medians_of(const std::string& path) {
  std::map<std::string, double> out;
  auto parsed = base::json::parse_value(read_text(path));
  if (!parsed) return out;
  const auto* results = parsed->find("results");
  if (results == nullptr || results->if_array() == nullptr) return out;
  for (const auto& result : *results->if_array()) {
    const auto* name = result.find("command");
    const auto* median = result.find("median");
    if (name == nullptr || median == nullptr || name->if_string() == nullptr || median->if_double() == nullptr)
      continue;
    out[std::string(name->if_string()->view())] = *median->if_double();
  }
  return out;
}

// An agent's read and inject beside a person's, by the median (a stray slow
// run of a busy machine moves a mean more than the path's own cost).
void print_ratios(const std::string& times) {
  auto medians = medians_of(times);
  const auto ratio = [&](const std::string& agent, const std::string& person) {
    if (!medians.contains(agent) || !medians.contains(person) || medians[person] <= 0) return;
    fmt::print("{} / {}: {:.2f}x (medians {:.1f} ms / {:.1f} ms)\n", agent, person, medians[agent] / medians[person],
               medians[agent] * 1e3, medians[person] * 1e3);
  };
  const std::string titles = fmt::format("orbalen inject ({} titles)", inject_references);
  const std::string references = fmt::format("orbalen inject ({} references)", inject_references);
  ratio("agent: orbalen read (title)", "orbalen read (title)");
  ratio("agent: " + titles, titles);
  ratio("agent: orbalen read (id)", "orbalen read (id)");
  ratio("agent: " + references, references);
}

// The list sizes, in the order they are reached.
std::vector<std::size_t> list_sizes() {
  std::vector<std::size_t> sizes;
  const char* given = std::getenv("ORBALEN_BENCH_LIST_SIZES");
  std::stringstream in(given != nullptr ? given : "10000,50000,100000");
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) sizes.push_back(std::stoul(part));
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

// The vault's first `items` logins as a KeePass 2 XML export, then as a
// KDBX 4 file at the vault's key cost; false when pykeepass failed.
bool write_kdbx(const std::filesystem::path& xml, const std::filesystem::path& kdbx, std::size_t items,
                const std::string& password) {
  {
    std::ofstream out(xml);
    auto uuid = [] { return base::base64_encode(base::generate_uuid_v7()->bytes, base::Base64Form::standard_padded); };
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Root><Group><UUID>" << uuid()
        << "</UUID><Name>Root</Name>\n";
    auto field = [&](std::string_view key, std::string_view value) {
      out << "<String><Key>" << key << "</Key><Value>" << bench::xml_text(value) << "</Value></String>";
    };
    for (std::size_t i = 0; i < items; ++i) {
      const auto payload = open_login(i);
      const auto& body = *payload.body.get_if<vault_core::LoginBody>();
      out << "<Entry><UUID>" << uuid() << "</UUID>";
      field("Title", payload.title.view());
      field("UserName", body.username ? body.username->view() : "");
      field("Password", body.password ? body.password->view() : "");
      field("URL", body.urls.empty() ? "" : body.urls.front().url.view());
      field("Notes", body.notes ? body.notes->view() : "");
      out << "</Entry>\n";
    }
    out << "</Group></Root></KeePassFile>\n";
  }
  const auto& cost = safecore::test::fast_kdf;
  const std::string command = fmt::format("/usr/bin/python3 {} {} {} {} {} {} {} >/dev/null",
                                          shell_quoted(ORBALEN_SOURCE_DIR "/bench/kdbx/argon2id_kdbx4.py"),
                                          shell_quoted(xml.string()), shell_quoted(kdbx.string()),
                                          shell_quoted(password), cost.memory_kib, cost.time_cost, cost.parallelism);
  return std::system(command.c_str()) == 0;
}

// `orbalen list` at each size, by a person and an agent, beside
// keepassxc-cli's open and list of the same logins; hyperfine in one run per
// size. The vault grows from `filled` items.
int list_figures(safecore::session::CoreState& state, const std::filesystem::path& root, std::size_t filled) {
  const bool yardstick = std::system("command -v keepassxc-cli >/dev/null 2>&1") == 0;
  if (!yardstick) fmt::print("keepassxc-cli not available (run bench/setup-keepassxc): no yardstick\n");
  const std::string password = "bench kdbx password";
  for (const std::size_t size : list_sizes()) {
    if (size > filled) {
      const std::size_t from = filled;
      auto grown =
          state.with_session("default", [&](safecore::session::Session& session) -> vault_core::VaultResult<int> {
            auto made = bench::fill_vault(
                session.manager, session.keys, size - from, [&](std::size_t i) { return open_login(from + i); },
                vault_core::time::now_ms());
            if (!made) return std::unexpected(made.error());
            return 0;
          });
      if (!grown) {
        fmt::print(stderr, "couldn't grow the vault to {} items\n", size);
        return 1;
      }
      filled = size;
    }
    const std::string list = fmt::format("{} list --json", ORBALEN_BINARY_PATH);
    // Each lists every item before it is timed.
    const auto listed = output_of(list);
    if (!listed || std::count(listed->begin(), listed->end(), '"') < static_cast<long>(2 * size)) {
      fmt::print(stderr, "orbalen list did not list the vault\n");
      return 1;
    }
    std::string command = fmt::format(
        "hyperfine --warmup 1 --runs 10 --command-name 'orbalen list ({0} items)' {1} "
        "--command-name 'agent: orbalen list ({0} items)' {2}",
        size, shell_quoted(list + " >/dev/null"), shell_quoted("ORBALEN_CALLER=agent " + list + " >/dev/null"));
    const std::filesystem::path kdbx = root / fmt::format("logins-{}.kdbx", size);
    if (yardstick && write_kdbx(root / "logins.xml", kdbx, size, password))
      command += fmt::format(" --command-name 'keepassxc-cli open+ls ({} entries)' {}", size,
                             shell_quoted(fmt::format("printf \"%s\\n\" {} | keepassxc-cli ls -q {} >/dev/null",
                                                      double_quoted(password), kdbx.string())));
    else if (yardstick)
      fmt::print("pykeepass could not write the KDBX 4 file (python3-pykeepass): no yardstick at {}\n", size);
    const std::string times = (root / "list-times.json").string();
    if (std::system((command + " --export-json " + shell_quoted(times)).c_str()) != 0) return 1;
    auto medians = medians_of(times);
    const std::string ours = fmt::format("orbalen list ({} items)", size);
    const std::string theirs = fmt::format("keepassxc-cli open+ls ({} entries)", size);
    if (medians.contains(ours) && medians.contains(theirs) && medians[theirs] > 0)
      fmt::print("orbalen list / keepassxc-cli open+ls at {}: {:.2f}x (medians {:.1f} ms / {:.1f} ms)\n", size,
                 medians[ours] / medians[theirs], medians[ours] * 1e3, medians[theirs] * 1e3);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

static int bench_main() {
  char pattern[] = "/tmp/orbalen-bench-read-XXXXXX";
  const std::filesystem::path root = ::mkdtemp(pattern);
  std::filesystem::create_directories(root / "run");
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  ::setenv("ORBALEN_DATA_DIR", (root / "data").c_str(), 1);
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
  auto server = safecore::native_socket::start_server(std::make_shared<safecore::native_socket::NativeSocketState>());
  if (!server) {
    fmt::print(stderr, "couldn't start the socket server: {}\n", server.error().message);
    return 1;
  }
  const std::string socket = server->endpoint().socket.string();
  const std::size_t middle = count / 2;
  const std::string by_title = fmt::format("op://Account {:05}/password", middle);
  const std::string by_id = fmt::format("op://{}/password", ids[middle].to_string());
  auto token_path = platform::ipc_endpoint::token_path();
  if (!token_path || !write_frame(root / "frame.bin", read_text(*token_path), by_id)) return 1;
  {
    std::ofstream out(root / "template.txt");
    std::ofstream titled(root / "titles.txt");
    for (std::size_t i = 0; i < inject_references; ++i) {
      const std::size_t at = i * (count / inject_references);
      out << fmt::format("KEY_{}={{{{ op://{}/password }}}}\n", i, ids[at].to_string());
      titled << fmt::format("KEY_{}={{{{ op://Account {:05}/password }}}}\n", i, at);
    }
  }

  // Each command reads what it should before it is timed.
  const std::string expected(bench::sample_login(middle, false).body.get_if<vault_core::LoginBody>()->password->view());
  const std::string read_title = fmt::format("{} read {}", ORBALEN_BINARY_PATH, double_quoted(by_title));
  const std::string read_id = fmt::format("{} read {}", ORBALEN_BINARY_PATH, double_quoted(by_id));
  const std::string inject =
      fmt::format("{} inject -i {}", ORBALEN_BINARY_PATH, double_quoted((root / "template.txt").string()));
  const std::string inject_titles =
      fmt::format("{} inject -i {}", ORBALEN_BINARY_PATH, double_quoted((root / "titles.txt").string()));
  const auto injected = output_of(inject);
  if (output_of(read_title) != expected || output_of(read_id) != expected || !injected ||
      output_of(inject_titles) != injected ||
      std::count(injected->begin(), injected->end(), '\n') + 1 != static_cast<long>(inject_references)) {
    fmt::print(stderr, "a read did not give the item's value\n");
    safecore::native_socket::stop_server(*server);
    std::filesystem::remove_all(root);
    return 1;
  }
  // The same reads by an AI agent, each logged in the AI access log.
  const std::string agent = "env ORBALEN_CALLER=agent ";
  const auto agent_injected = output_of(agent + inject);
  if (output_of(agent + read_id) != expected || output_of(agent + read_title) != expected || !agent_injected ||
      *agent_injected != *injected || output_of(agent + inject_titles) != injected) {
    fmt::print(stderr, "an agent's read did not give the item's value\n");
    safecore::native_socket::stop_server(*server);
    std::filesystem::remove_all(root);
    return 1;
  }
  fmt::print("{} items; orbalen inject fills {} references; AI access log of {} entries\n", count, inject_references,
             vault_core::ai_access_log_max_entries);
  std::fflush(stdout);

  const std::string command = fmt::format(
      "hyperfine -N --warmup 5 --runs 100 --command-name 'orbalen read (title)' {} --command-name 'orbalen read (id)' "
      "{} --command-name 'orbalen inject ({} references)' {} --command-name 'agent: orbalen read (id)' {} "
      "--command-name 'agent: orbalen inject ({} references)' {} --command-name 'agent: orbalen read (title)' {} "
      "--command-name 'orbalen inject ({} titles)' {} --command-name 'agent: orbalen inject ({} titles)' {} "
      "--command-name 'orbalen --version' {} --command-name 'socat round trip (read by id)' {}",
      shell_quoted(read_title), shell_quoted(read_id), inject_references, shell_quoted(inject),
      shell_quoted(agent + read_id), inject_references, shell_quoted(agent + inject), shell_quoted(agent + read_title),
      inject_references, shell_quoted(inject_titles), inject_references, shell_quoted(agent + inject_titles),
      shell_quoted(fmt::format("{} --version", ORBALEN_BINARY_PATH)),
      shell_quoted(
          fmt::format("socat -t 5 OPEN:{}!!OPEN:/dev/null UNIX-CONNECT:{}", (root / "frame.bin").string(), socket)));
  const std::string times = (root / "times.json").string();
  const int status = std::system((command + " --export-json " + shell_quoted(times)).c_str());
  if (status == 0) print_ratios(times);
  const int listed = status == 0 ? list_figures(state, root, count) : 1;
  safecore::native_socket::stop_server(*server);
  std::filesystem::remove_all(root);
  return status == 0 && listed == 0 ? 0 : 1;
}

// The core's threads end before exit() does, as in the desktop program.
int main() {
  const int code = bench_main();
  safecore::lifecycle::shut_down_core();
  return code;
}
