// The socket server with real clients over the real socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/io_fault.hpp"
#include "base/log.hpp"
#include "platform/process_identity.hpp"
#include "safecore/native_socket/events.hpp"
#include "safecore/native_socket/listing_snapshots.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/session/caller.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/crowding_process.hpp"
#include "safecore/tests/socket_test_client.hpp"

namespace native_socket_server_test {

namespace fs = std::filesystem;
namespace native = safecore::native_socket;
namespace socket_requests = safecore::socket_requests;
using safecore::test::CrowdingProcess;
using safecore::test::read_text;
using safecore::test::SocketClient;
using safecore::test::with_token;
namespace us = platform::unix_socket;

const std::string get_status = R"({"id":"cli","type":"get_status"})";
const std::string status_data =
    R"("data":{"running":true,"unlocked":false,"protocol_version":1,"as_ai":false,"quick_access":true})";
const std::string auth_required_english =
    R"(auth_required: missing or wrong CLI token (Orbalen isn't running or unlocked, or the caller isn't authorized))";

// Log lines of the server threads, kept while a test runs.
std::mutex log_mutex;
std::vector<std::string> log_lines;
void keep_log_line(std::string_view line) {
  std::lock_guard lock(log_mutex);
  log_lines.emplace_back(line);
}
bool logged(std::string_view line) {
  std::lock_guard lock(log_mutex);
  return std::find(log_lines.begin(), log_lines.end(), line) != log_lines.end();
}
std::size_t times_logged(std::string_view line) {
  std::lock_guard lock(log_mutex);
  return static_cast<std::size_t>(std::count(log_lines.begin(), log_lines.end(), line));
}

// Sets the process's reply language for one test and restores it after.
class ProcessLanguage {
 public:
  explicit ProcessLanguage(bool chinese) : was_chinese_(language().chinese()) { language().set_chinese(chinese); }
  ~ProcessLanguage() { language().set_chinese(was_chinese_); }
  static safecore::l10n::ReplyLanguage& language() { return safecore::session::core_state().reply_language(); }

 private:
  bool was_chinese_;
};

// Waits (briefly, by short polls) until `done` holds.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

class SocketServer : public ::testing::Test {
 protected:
  void SetUp() override {
    base::testing::set_log_sink(&keep_log_line);
    start_or_fail();
  }
  void TearDown() override {
    server_.reset();
    base::testing::set_log_sink(nullptr);
    std::lock_guard lock(log_mutex);
    log_lines.clear();
  }

  void start_or_fail(native::Dispatcher dispatch = native::dispatch_request, native::ServerLimits limits = {}) {
    auto started = native::start_server(state_, std::move(dispatch), limits);
    ASSERT_TRUE(started) << started.error().message;
    server_.emplace(std::move(*started));
  }
  const platform::ipc_endpoint::Endpoint& endpoint() const { return server_->endpoint(); }
  std::string token() const { return read_text(endpoint().token); }
  std::string authed(std::string_view request) const { return with_token(token(), request); }

  safecore::test::TempDir dir_;
  safecore::test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  safecore::test::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
  std::shared_ptr<native::NativeSocketState> state_ = std::make_shared<native::NativeSocketState>();
  std::optional<native::ServerHandle> server_;
};

TEST_F(SocketServer, FramedRequestGetsFramedReply) {
  SocketClient client(endpoint().socket);
  EXPECT_EQ(client.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");
  EXPECT_EQ(client.request(authed(R"({"type":"get_status"})")), R"({"ok":true,)" + status_data + "}")
      << "without an id the reply starts with \"ok\"";
  EXPECT_EQ(client.request(authed(R"({"id":"7","type":"cli_list"})")),
            R"({"id":"7","ok":false,"error":"vault_locked"})");
}

TEST_F(SocketServer, MalformedFramesGetInvalidRequestAndTheConnectionStays) {
  struct Case {
    std::string frame;
    std::string error;
    std::string id = {};  // when the envelope was read before the request failed
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"garbage", "expected value at line 1 column 1"},
      {R"(["cli","t"])", "invalid type: an array, expected struct EnvelopeIn at line 1 column 1"},
      {R"({"id":7,"type":"get_status"})", "invalid type: a number, expected a string at line 1 column 7"},
      {R"({"id":"a","id":"b","type":"get_status"})", "duplicate field `id` at line 1 column 11"},
      {R"({"id":"a"})", "missing field `type` at line 1 column 10", "a"},
      {R"({"type":"get_status"} x)", "trailing characters at line 1 column 23"},
      {R"({"type":"get_status")", "EOF while parsing an object at line 1 column 21"},
  };
  SocketClient client(endpoint().socket);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    const auto reply = client.request(c.frame);
    ASSERT_TRUE(reply);
    nlohmann::json expected{{"ok", false}, {"error", "invalid_request:" + c.error}};
    if (!c.id.empty()) expected["id"] = c.id;
    EXPECT_EQ(nlohmann::json::parse(*reply), expected);
  }
  EXPECT_TRUE(client.request(authed(get_status))->starts_with(R"({"id":"cli","ok":true,)"));
}

TEST_F(SocketServer, EveryRequestNeedsTheCallerToken) {
  std::string wrong_last = token();
  wrong_last.back() = wrong_last.back() == 'a' ? 'b' : 'a';
  const std::string refused = R"({"id":"cli","ok":false,"error":")" + auth_required_english + "\"}";
  struct Case {
    const char* what;
    std::string request;
    bool passes;
  };
  const Case cases[] = {
      {"no token", get_status, false},
      {"no token, browser extension request", R"({"id":"cli","type":"get_candidates","host":"example.com"})", false},
      {"wrong last character", with_token(wrong_last, get_status), false},
      {"empty token", with_token("", get_status), false},
      {"a prefix of the token", with_token(token().substr(0, 63), get_status), false},
      {"null token", R"({"id":"cli","token":null,"type":"get_status"})", false},
      {"the token", authed(get_status), true},
  };
  ProcessLanguage english(false);
  SocketClient client(endpoint().socket);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = client.request(c.request);
    ASSERT_TRUE(reply);
    if (c.passes)
      EXPECT_EQ(*reply, R"({"id":"cli","ok":true,)" + status_data + "}");
    else
      EXPECT_EQ(*reply, refused);
  }
}

TEST_F(SocketServer, ReplyLanguageIsTheRequestsElseTheProcessFlag) {
  const std::string chinese = "auth_required: CLI token 缺失或不匹配(Orbalen 未运行/未解锁,或非授权调用方)";
  ProcessLanguage restored(true);
  struct Case {
    const char* lang;  // nullptr: none given
    bool process_chinese;
    bool expect_chinese;
  };
  const Case cases[] = {
      {"zh", false, true},  {"en", true, false},   {"EN", true, true},      {"EN", false, false},
      {"fr", false, false}, {nullptr, true, true}, {nullptr, false, false},
  };
  SocketClient client(endpoint().socket);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang ? c.lang : "(none)");
    ProcessLanguage::language().set_chinese(c.process_chinese);
    const std::string lang = c.lang ? std::string(R"("lang":")") + c.lang + "\"," : "";
    const auto reply = client.request("{" + lang + R"("type":"cli_list"})");
    ASSERT_TRUE(reply);
    EXPECT_EQ(nlohmann::json::parse(*reply)["error"], c.expect_chinese ? chinese : auth_required_english);
  }
}

// Records what the dispatcher saw of the request's caller, then answers as usual.
struct Seen {
  native::DispatchCall call;
  std::optional<socket_requests::CallerContext> caller;
  safecore::session::CallerIdentity thread_caller;
  std::optional<platform::ProcessIdentity> connection;
};

TEST_F(SocketServer, PeerOverTheSocketChangesNothingAndTheConnectionsProcessIsKnown) {
  server_.reset();
  std::mutex mutex;
  std::vector<Seen> seen;
  start_or_fail([&](const native::DispatchCall& call) {
    std::lock_guard lock(mutex);
    seen.push_back({call, safecore::socket_requests::current_caller(), safecore::session::thread_caller(),
                    safecore::socket_requests::current_connection_peer()});
    return native::dispatch_request(call);
  });
  SocketClient client(endpoint().socket);
  const auto plain = client.request(authed(R"({"id":"cli","_peer":"claude","type":"get_status"})"));
  EXPECT_EQ(*plain, R"({"id":"cli","ok":true,)" + status_data + "}") << "\"as_ai\" stays false";
  const auto ai = client.request(authed(R"({"id":"mcp", "_peer" : "claude" ,"client":"cursor","type":"get_status"})"));
  EXPECT_NE(ai->find(R"("as_ai":true)"), std::string::npos);

  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].call.as_ai);
  EXPECT_EQ(seen[0].call.client, std::nullopt);
  EXPECT_FALSE(seen[0].caller);
  EXPECT_EQ(seen[0].thread_caller.name, std::nullopt);

  ASSERT_TRUE(seen[1].caller);
  EXPECT_EQ(seen[1].caller->name, "cursor");
  EXPECT_FALSE(seen[1].caller->verified);
  EXPECT_FALSE(seen[1].caller->in_process);
  EXPECT_EQ(seen[1].caller->request.view(),
            with_token(token(), R"({"id":"mcp","client":"cursor","type":"get_status"})"));
  EXPECT_EQ(seen[1].thread_caller.name, "cursor");
  EXPECT_FALSE(seen[1].thread_caller.verified);

  for (const auto& s : seen) {
    ASSERT_TRUE(s.connection);
    EXPECT_EQ(s.connection->pid, ::getpid());
    EXPECT_EQ(s.connection->executable, fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(s.connection->session, ::getsid(0));
  }
}

TEST_F(SocketServer, EventsArriveInNameOrderAlsoBeforeAFirstReply) {
  SocketClient client(endpoint().socket);
  ASSERT_TRUE(eventually([&] { return state_->client_count() == 1; }));
  base::json::Object host;
  host.insert_or_assign("host", base::json::Value("example.com"));
  base::json::Object browser;
  browser.insert_or_assign("browser", base::json::Value());
  state_->broadcast_event(native::lock_state_event(true).view());
  state_->broadcast_event(native::event_text("pending_fill", host).view());
  state_->broadcast_event(native::event_text("request_active_tab", browser).view());
  client.send_frame(authed(get_status));
  EXPECT_EQ(client.read_frame(), R"({"event":"vault_locked","id":null,"ok":true,"type":"event"})");
  EXPECT_EQ(client.read_frame(), R"({"event":"pending_fill","host":"example.com","id":null,"ok":true,"type":"event"})");
  EXPECT_EQ(client.read_frame(), R"({"browser":null,"event":"request_active_tab","id":null,"ok":true,"type":"event"})");
  EXPECT_EQ(client.read_frame(), R"({"id":"cli","ok":true,)" + status_data + "}");
}

TEST_F(SocketServer, AFrameOfTheLimitIsReadAndOneByteMoreClosesTheConnection) {
  const std::string head = authed(R"({"id":"cli","type":"get_status","pad":")");
  std::string at_limit = head + std::string(native::max_request_bytes - head.size() - 2, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), native::max_request_bytes);
  SocketClient client(endpoint().socket);
  EXPECT_EQ(client.request(at_limit), R"({"id":"cli","ok":true,)" + status_data + "}");

  // The length alone ends it: the server reads no payload after it.
  const std::uint32_t over = native::max_request_bytes + 1;
  client.send_raw(std::string{static_cast<char>(over), static_cast<char>(over >> 8), static_cast<char>(over >> 16),
                              static_cast<char>(over >> 24)});
  EXPECT_EQ(client.read_frame(), std::nullopt);
  EXPECT_TRUE(eventually([] { return logged("[native-pipe] client error: message too large"); }));
  EXPECT_TRUE(eventually([&] { return state_->client_count() == 0; }));
}

TEST_F(SocketServer, AFrameCutShortClosesTheConnectionWithoutReply) {
  SocketClient client(endpoint().socket);
  client.send_raw(std::string("\x40\x00\x00\x00", 4) + R"({"id":"cli",)");
  client.close_writing();
  EXPECT_EQ(client.read_frame(), std::nullopt);
}

// A connection that was sent much (the pages of a large listing) or had a
// listing or search made hands the heap pages its thread freed back once it
// ends; others leave the heap be.
TEST_F(SocketServer, AConnectionSentMuchOrSearchingReleasesFreeMemoryWhenItEnds) {
  const std::string large_reply =
      R"({"id":"large","ok":true,"data":")" + std::string(native::NativeSocketState::large_replies_bytes, 'x') + "\"}";
  server_.reset();
  start_or_fail([&](const native::DispatchCall& call) {
    if (call.id == std::optional<std::string>("large")) return base::SecretString(large_reply);
    if (call.id == std::optional<std::string>("search")) native::count_listing_made();
    return native::dispatch_request(call);
  });
  {
    SocketClient small(endpoint().socket);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(small.request(authed(get_status)));
  }
  ASSERT_TRUE(eventually([&] { return state_->client_count() == 0; }));
  EXPECT_EQ(state_->free_memory_releases(), 0u) << "a connection of small replies trimmed the heap";
  {
    SocketClient large(endpoint().socket);
    EXPECT_EQ(large.request(authed(R"({"id":"large","type":"get_status"})")), large_reply);
    EXPECT_EQ(state_->free_memory_releases(), 0u) << "released while the connection still reads";
  }
  EXPECT_TRUE(eventually([&] { return state_->free_memory_releases() == 1; }));
  {
    SocketClient searching(endpoint().socket);
    ASSERT_TRUE(searching.request(authed(R"({"id":"search","type":"get_status"})")));
  }
  EXPECT_TRUE(eventually([&] { return state_->free_memory_releases() == 2; }));
}

TEST_F(SocketServer, AWaitingRequestBlocksOnlyItsOwnConnection) {
  server_.reset();
  std::mutex mutex;
  std::condition_variable changed;
  bool slow_started = false, release = false;
  start_or_fail([&](const native::DispatchCall& call) {
    if (call.id == "slow") {
      std::unique_lock lock(mutex);
      slow_started = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    }
    return native::dispatch_request(call);
  });
  SocketClient waiting(endpoint().socket), other(endpoint().socket);
  waiting.send_frame(authed(R"({"id":"slow","type":"get_status"})"));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return slow_started; }));
  }
  EXPECT_EQ(other.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_EQ(waiting.read_reply(), R"({"id":"slow","ok":true,)" + status_data + "}");
}

TEST_F(SocketServer, FolderSocketAndTokenArePrivateAndNoSocketIsAbstract) {
  const auto mode_of = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
  };
  EXPECT_EQ(endpoint().folder, dir_ / "run" / "orbalen");
  EXPECT_TRUE(S_ISDIR(mode_of(endpoint().folder)));
  EXPECT_EQ(mode_of(endpoint().folder) & 07777, 0700u);
  EXPECT_TRUE(S_ISSOCK(mode_of(endpoint().socket)));
  EXPECT_EQ(mode_of(endpoint().socket) & 07777, 0600u);
  EXPECT_EQ(mode_of(endpoint().token) & 07777, 0600u);
  EXPECT_TRUE(std::regex_match(token(), std::regex("[0-9a-f]{64}"))) << "64 lower-case hex digits, no line end";

  std::ifstream table("/proc/net/unix");
  bool listed = false;
  for (std::string line; std::getline(table, line);) {
    if (line.ends_with(" " + endpoint().socket.string())) listed = true;
    EXPECT_FALSE(line.find(" @") != std::string::npos && line.find("orbalen") != std::string::npos) << line;
  }
  EXPECT_TRUE(listed);
}

TEST_F(SocketServer, ASecondServerIsRefusedAndTheFirstKeepsItsToken) {
  const std::string first_token = token();
  auto second = native::start_server(std::make_shared<native::NativeSocketState>());
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().message.find("already listening"), std::string::npos) << second.error().message;
  EXPECT_EQ(token(), first_token);
  SocketClient client(endpoint().socket);
  EXPECT_EQ(client.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");
}

TEST_F(SocketServer, AFailedTokenWriteFailsTheStartAndLeavesNothing) {
  const auto where = endpoint();
  server_.reset();
  {
    base::testing::ScopedIoFault fault(1);
    auto started = native::start_server(state_);
    EXPECT_TRUE(fault.fired());
    ASSERT_FALSE(started);
  }
  EXPECT_FALSE(fs::exists(where.token));
  EXPECT_FALSE(fs::exists(where.socket));
  start_or_fail();
}

TEST_F(SocketServer, StopRemovesTheTokenAndARestartMakesANewOne) {
  const std::string first_token = token();
  const auto where = endpoint();
  SocketClient connected(where.socket);
  ASSERT_TRUE(eventually([&] { return state_->client_count() == 1; }));
  native::stop_server(*server_);
  native::stop_server(*server_);  // a second stop is harmless

  EXPECT_FALSE(fs::exists(where.token));
  EXPECT_FALSE(fs::exists(where.socket));
  EXPECT_FALSE(platform::unix_socket::connect_to(where.socket));
  {
    ProcessLanguage english(false);
    EXPECT_EQ(connected.request(with_token(first_token, get_status)),
              R"({"id":"cli","ok":false,"error":")" + auth_required_english + "\"}")
        << "an open connection is still answered, but no token passes";
  }

  server_.reset();
  start_or_fail();
  EXPECT_NE(token(), first_token);
  EXPECT_EQ(connected.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");
}

TEST_F(SocketServer, AClientOfAnotherUserIsRefusedByThePeerCheck) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // Loosened so the other user reaches the socket at all: only the peer check stands in its way.
  for (fs::path at = endpoint().folder; at != dir_.path().parent_path(); at = at.parent_path())
    ::chmod(at.c_str(), 0711);
  ::chmod(endpoint().socket.c_str(), 0666);
  const std::string payload = R"({"id":"x","type":"get_status"})";
  const std::string frame = std::string{static_cast<char>(payload.size()), 0, 0, 0} + payload;

  // Made before the fork: the child makes system calls only.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, endpoint().socket.c_str());
  const pid_t child = ::fork();
  if (child == 0) {
    // 0: refused; 1: answered; 2: could not connect.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char byte;
    ::_exit(::read(fd, &byte, 1) <= 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the other user was answered; 2: it could not connect";
  EXPECT_TRUE(eventually([] { return logged("[native-pipe] accept error: refused a connection from uid 65534"); }));
}

TEST_F(SocketServer, RepliesAreWhatPythonWritesOfThem) {
  const std::string odd_id = R"(q\"b\\s\n\t\u0001\u001f/中文😀)";
  const std::string requests[] = {
      authed(get_status),
      authed(R"({"id":")" + odd_id + R"(","type":"get_status"})"),
      R"({"id":")" + odd_id + R"(","lang":"zh","type":"cli_list"})",
      R"({"lang":"en","type":"cli_list"})",
      authed(R"({"type":"popup_list"})"),
      R"({"type":"get_status","id":null,"id":"x"})",
      "[]",
  };
  SocketClient client(endpoint().socket);
  const fs::path replies = dir_ / "replies.txt";
  {
    std::ofstream out(replies, std::ios::binary);
    for (const auto& request : requests) out << client.request(request).value() << '\n';
  }
  const std::string script =
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    line = line.rstrip('\\n')\n"
      "    again = json.dumps(json.loads(line), ensure_ascii=False, separators=(',', ':'))\n"
      "    print('same' if again == line else 'differs: ' + line)\n";
  std::ofstream(dir_ / "check.py") << script;
  const std::string checked =
      safecore::test::run_command("python3 '" + (dir_ / "check.py").string() + "' '" + replies.string() + "'");
  std::string expected;
  for (std::size_t i = 0; i < std::size(requests); ++i) expected += "same\n";
  EXPECT_EQ(checked, expected);
}

TEST_F(SocketServer, SocatAsTheClientGetsTheFramedReply) {
  const std::string request = authed(get_status);
  ASSERT_LT(request.size(), 256u);
  // printf writes the length prefix from octal escapes, socat carries the bytes both ways.
  const std::string command = fmt::format("printf '\\{:03o}\\000\\000\\000%s' '{}' | socat -t 5 - UNIX-CONNECT:'{}'",
                                          request.size(), request, endpoint().socket.string());
  const std::string framed = safecore::test::run_command(command);
  ASSERT_GE(framed.size(), 4u);
  const std::string reply = R"({"id":"cli","ok":true,)" + status_data + "}";
  const std::string prefix{static_cast<char>(reply.size()), 0, 0, 0};
  EXPECT_EQ(framed, prefix + reply);
}

// ---- What one client may hold.

// A figure of this process's /proc/self/status ("Threads", "VmRSS" in KiB).
long process_status(std::string_view field) {
  std::string text(16384, '\0');
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const ssize_t n = ::read(fd, text.data(), text.size());
  ::close(fd);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  std::istringstream status(text);
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stol(line.substr(field.size() + 1));
  return -1;
}

std::string length_prefix(std::uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}

// Raises this process's descriptor limit for one test and restores it after.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &was_);
    rlimit wanted = was_;
    wanted.rlim_cur = std::min(soft, was_.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &wanted);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &was_); }
  static rlim_t soft() {
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    return now.rlim_cur;
  }

 private:
  rlimit was_{};
};

// Another process that opens `idle` connections and `announcing` ones that
// announce a frame of the largest size and send nothing more, holds them
// until its standard input closes, and says how many connects succeeded.
class HostileProcess {
 public:
  HostileProcess(const fs::path& socket, int idle, int announcing) {
    int in[2], out[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string script = fmt::format(R"(
import socket, struct, sys
held = []
for i in range({} + {}):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    if i >= {}:
        try:
            s.sendall(struct.pack('<I', {}) + b'{{"id":')
        except OSError:
            pass  # refused or made to give way already
    held.append(s)
print(len(held), flush=True)
sys.stdin.read()
)",
                                           idle, announcing, idle, native::max_request_bytes);
    std::vector<std::string> args{"python3", "-c", script, socket.string()};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~HostileProcess() {
    ::close(stdin_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(stdout_);
  }
  // Waits until all of its connects returned.
  std::string connected() {
    std::string line;
    char c;
    while (::read(stdout_, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
};

TEST_F(SocketServer, IdleAndAnnouncingConnectionsStayBoundedWhileRealClientsAreServed) {
  // A client that keeps its connection, as the browser's host does, after its first request.
  SocketClient browser(endpoint().socket);
  ASSERT_EQ(browser.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");
  const long threads_before = process_status("Threads");
  const long rss_before = process_status("VmRSS");

  constexpr int processes = 4, idle = 600, announcing = 300;
  std::vector<std::unique_ptr<HostileProcess>> hostile;
  for (int i = 0; i < processes; ++i)
    hostile.push_back(std::make_unique<HostileProcess>(endpoint().socket, idle, announcing));
  for (auto& process : hostile) ASSERT_EQ(process->connected(), std::to_string(idle + announcing));
  // A new client gets its answer while all of them are still open, and so does the one from before.
  SocketClient cli(endpoint().socket);
  EXPECT_EQ(cli.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");
  EXPECT_EQ(browser.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");

  // At most 32 connections without the token are served at a time, each by a thread.
  EXPECT_TRUE(eventually([&] { return process_status("Threads") <= threads_before + 36; }))
      << process_status("Threads") << " threads, " << threads_before << " before";
  EXPECT_LT(process_status("VmRSS") - rss_before, 96 * 1024) << "KiB more resident memory";
  // The 32 without the token at most, and the two real clients.
  EXPECT_LE(state_->client_count(), 34u);
  EXPECT_EQ(times_logged("[native-pipe] accept error: too many connections"), 1u);
}

struct Crowding {
  std::string name;
  std::string mode;
  int keep;
  native::ServerLimits limits;
};

// Whatever eight other processes do with their connections, a client that
// sends its request at once is served every time.
TEST_F(SocketServer, AClientThatAsksAtOnceIsServedWhateverOtherProcessesHold) {
  native::ServerLimits small_pool;
  small_pool.connections = 24;
  const std::vector<Crowding> cases = {
      {"connecting in a tight loop and never sending", "churn", 64, {}},
      {"holding all they may after a request with the token", "hold", 16, {}},
      {"holding idle connections with the token in a small pool", "hold", 16, small_pool},
  };
  for (const auto& crowding : cases) {
    SCOPED_TRACE(crowding.name);
    server_.reset();
    start_or_fail(native::dispatch_request, crowding.limits);
    std::vector<std::unique_ptr<CrowdingProcess>> crowd;
    for (int i = 0; i < 8; ++i)
      crowd.push_back(
          std::make_unique<CrowdingProcess>(endpoint().socket, crowding.mode, crowding.keep, authed(get_status)));
    for (auto& process : crowd) ASSERT_EQ(process->ready(), "ready");
    constexpr int requests = 20;
    int served = 0;
    for (int i = 0; i < requests; ++i) {
      SocketClient cli(endpoint().socket);
      if (cli.request(authed(get_status)) == R"({"id":"cli","ok":true,)" + status_data + "}") ++served;
    }
    EXPECT_EQ(served, requests);
  }
}

// Sixteen other processes fill every place with requests for large replies
// and never read them: a client that asks at once is still served, each
// time, and the replies left unread give way rather than pile up.
TEST_F(SocketServer, RepliesLeftUnreadGiveWayToClientsThatRead) {
  const std::string large_reply = R"({"id":"flood","ok":true,"data":")" + std::string(900 * 1024, 'x') + R"("})";
  server_.reset();
  start_or_fail([&](const native::DispatchCall& call) {
    if (call.id == std::optional<std::string>("flood")) return base::SecretString(large_reply);
    return native::dispatch_request(call);
  });
  // One after another, so that each connection's request is read (none gives
  // way before it showed the token) and its reply waits unread.
  std::vector<std::unique_ptr<CrowdingProcess>> crowd;
  for (int i = 0; i < 16; ++i) {
    crowd.push_back(std::make_unique<CrowdingProcess>(endpoint().socket, "unread", 8,
                                                      authed(R"({"id":"flood","type":"get_status"})")));
    ASSERT_EQ(crowd.back()->ready(), "ready");
  }
  ASSERT_TRUE(eventually([&] { return state_->requests_read() >= 128; })) << state_->requests_read();
  constexpr int requests = 16;
  int served = 0;
  for (int i = 0; i < requests; ++i) {
    SocketClient cli(endpoint().socket);
    if (cli.request(authed(get_status)) == R"({"id":"cli","ok":true,)" + status_data + "}") ++served;
  }
  EXPECT_EQ(served, requests);
}

TEST_F(SocketServer, IdleAndSlowClientsAreClosedButOnesWithTheTokenWait) {
  server_.reset();
  native::ServerLimits limits;
  limits.idle_without_token = std::chrono::milliseconds(200);
  limits.whole_frame = std::chrono::milliseconds(300);
  start_or_fail(native::dispatch_request, limits);
  SocketClient known(endpoint().socket);
  ASSERT_EQ(known.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");

  SocketClient idle(endpoint().socket), slow(endpoint().socket);
  slow.send_raw(length_prefix(100) + "{\"id\":");
  EXPECT_EQ(idle.read_frame(), std::nullopt);
  EXPECT_EQ(slow.read_frame(), std::nullopt);
  EXPECT_TRUE(eventually([] { return logged("[native-pipe] client error: request not finished in time"); }));
  EXPECT_FALSE(logged("[native-pipe] client error: no request in time")) << "an idle end is no error";
  // The connection that showed the token outlived both.
  EXPECT_EQ(known.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");
}

TEST_F(SocketServer, ALargeFrameMustShowTheTokenBeforeItsBufferGrows) {
  const std::string large = R"({"id":"cli","type":"get_status","pad":")" + std::string(200'000, 'x') + "\"}";
  {
    SocketClient anonymous(endpoint().socket);
    anonymous.send_frame(large);
    EXPECT_EQ(anonymous.read_frame(), std::nullopt);
    EXPECT_TRUE(
        eventually([] { return logged("[native-pipe] client error: message too large before the caller token"); }));
  }
  // The token at the end, as the browser's host adds it, is found within the first share.
  SocketClient at_end(endpoint().socket);
  const std::string small_with_token_last =
      R"({"id":"cli","type":"get_status","pad":")" + std::string(1000, 'x') + R"(","token":")" + token() + "\"}";
  EXPECT_EQ(at_end.request(small_with_token_last), R"({"id":"cli","ok":true,)" + status_data + "}");
  // After its first request a connection may send a large frame with the token anywhere.
  const std::string large_with_token_last = large.substr(0, large.size() - 1) + R"(,"token":")" + token() + "\"}";
  EXPECT_EQ(at_end.request(large_with_token_last), R"({"id":"cli","ok":true,)" + status_data + "}");
}

// The layouts Python's json.dumps writes: its default separators, and indented.
std::string dumped(std::string_view token, std::string_view pad, bool indented) {
  if (indented)
    return fmt::format(
        "{{\n  \"id\": \"cli\",\n  \"type\": \"get_status\",\n  \"token\": \"{}\",\n  "
        "\"pad\": \"{}\"\n}}",
        token, pad);
  return fmt::format(R"({{"id": "cli", "type": "get_status", "token": "{}", "pad": "{}"}})", token, pad);
}

TEST_F(SocketServer, ATokenInAnyJsonLayoutIsSeenInLargeFramesAndUnderLoad) {
  for (const bool indented : {false, true}) {
    SCOPED_TRACE(indented ? "indented" : "json.dumps separators");
    // A first frame beyond the share before the token, the token among its first members.
    SocketClient large(endpoint().socket);
    EXPECT_EQ(large.request(dumped(token(), std::string(200'000, 'x'), indented)),
              R"({"id":"cli","ok":true,)" + status_data + "}");
    // An escaped token is the same token.
    std::string escaped;
    for (const char c : token()) escaped += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    SocketClient spelled(endpoint().socket);
    EXPECT_EQ(spelled.request(dumped(escaped, std::string(100'000, 'y'), indented)),
              R"({"id":"cli","ok":true,)" + status_data + "}");
  }
  // A wrong token in the same layout is still held to the share.
  SocketClient wrong(endpoint().socket);
  std::string other = token();
  other.back() = other.back() == '0' ? '1' : '0';
  wrong.send_frame(dumped(other, std::string(200'000, 'x'), false));
  EXPECT_EQ(wrong.read_frame(), std::nullopt);
  EXPECT_TRUE(
      eventually([] { return logged("[native-pipe] client error: message too large before the caller token"); }));

  // A client that showed the token in that layout keeps its connection while
  // more tokenless connections arrive than may wait.
  SocketClient shown(endpoint().socket);
  ASSERT_EQ(shown.request(dumped(token(), "", false)), R"({"id":"cli","ok":true,)" + status_data + "}");
  std::vector<std::unique_ptr<HostileProcess>> crowd;
  for (int i = 0; i < 3; ++i) crowd.push_back(std::make_unique<HostileProcess>(endpoint().socket, 16, 0));
  for (auto& process : crowd) ASSERT_EQ(process->connected(), "16");
  // Accepted in order: once a later client is answered, all of the crowd was admitted.
  SocketClient later(endpoint().socket);
  EXPECT_EQ(later.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");
  EXPECT_EQ(shown.request(dumped(token(), "", true)), R"({"id":"cli","ok":true,)" + status_data + "}");
}

TEST_F(SocketServer, RunningOutOfDescriptorsIsLoggedOnceAndServingResumes) {
  // The client's socket is made first, so that once every descriptor number
  // up to the limit is taken only the server's accept needs one: a descriptor
  // freed for the client could be taken by any other thread of this process.
  DescriptorLimit limit(DescriptorLimit::soft());
  us::UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(client.valid()) << std::strerror(errno);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, endpoint().socket.c_str());
  std::vector<us::UniqueFd> fillers;
  // Takes whatever other threads have freed since, so that the accept stays short.
  const auto fill = [&fillers] {
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.emplace_back(fd);
    return errno == EMFILE;
  };
  {
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    DescriptorLimit lowered(static_cast<rlim_t>(highest) + 32);
    ASSERT_TRUE(fill());
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    const std::string request = authed(get_status);
    const std::string frame = length_prefix(static_cast<std::uint32_t>(request.size())) + request;
    ASSERT_EQ(::send(client.get(), frame.data(), frame.size(), MSG_NOSIGNAL), ssize_t(frame.size()));
    const std::string line = "[native-pipe] accept error: accept: Too many open files";
    ASSERT_TRUE(eventually([&] { return fill() && logged(line); }));
    // The loop tries again a few times; it must neither log each try nor stop.
    const std::uint64_t tries = state_->accepts_short_of_resources();
    ASSERT_TRUE(eventually([&] { return fill() && state_->accepts_short_of_resources() >= tries + 3; }));
    fillers.clear();
    SocketClient reply_reader(endpoint().socket);  // a second client while the first waits
    EXPECT_EQ(reply_reader.request(authed(get_status)), R"({"id":"cli","ok":true,)" + status_data + "}");
    std::array<char, 4> prefix{};
    ASSERT_EQ(::recv(client.get(), prefix.data(), prefix.size(), MSG_WAITALL), 4);
    EXPECT_EQ(times_logged(line), 1u);
  }
}

}  // namespace native_socket_server_test
