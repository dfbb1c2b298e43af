// The LAN server control functions through the real dispatcher: start,
// status and stop by number, and locking ending the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/runtime.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/bridge_test_support.hpp"
#include "safecore/tests/bridgegen/account_wire_test.hpp"
#include "safecore/tests/bridgegen/wire_calls.hpp"
#include "safecore/tests/bridgegen/written.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace lan_server_functions_test {

namespace fs = std::filesystem;
using bridgegen_test::Bytes;
using bridgegen_test::hex;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;
using Encode = std::function<void(Writer&)>;

// Calls go through the fixture with a function number and a lambda that writes the arguments, and
// the reply bytes come back for comparison. Start and status share one payload layout, which
// info_of decodes, while stop answers with the bare success byte. The one test walks a single
// server through locked, started, stopped, started again and locked again, so each step relies on
// the state the step before it left behind.
constexpr std::int32_t lan_sync_server_status = 85;
constexpr std::int32_t start_lan_sync_server = 183;
constexpr std::int32_t stop_lan_sync_server = 185;
const Bytes unit_reply = {0};

struct Info {
  bool ok = false;
  bool running = false;
  std::uint16_t port = 0;
  std::string code, cert, host;
};

// Reads the fields in wire order. On an error reply it returns with ok false and the defaults in
// place, because what follows a kind byte of 1 is an error tag and not server info.
Info info_of(const Bytes& reply) {
  Reader r(reply, OnMalformed::Error);
  Info info;
  info.ok = r.read_u8() == 0;
  if (!info.ok) return info;
  info.running = r.read_bool();
  info.port = r.read_u16();
  info.code = r.read_text();
  info.cert = r.read_text();
  info.host = r.read_text();
  return info;
}

class LanServerFunctions : public bridgegen_test::AccountWireTest {
 protected:
  LanServerFunctions() : AccountWireTest(9600) {}
};

TEST_F(LanServerFunctions, StartStatusStopAndLock) {
  // Both optional arguments are absent, so the refusal comes from the lock and not from a bad
  // argument.
  EXPECT_EQ(call(start_lan_sync_server, [](Writer& w) { w.write_presence(false), w.write_presence(false); }),
            (Bytes{1, 0, 0, 0, 0, 0}));  // NotUnlocked while locked
  create_default_vault();
  const Info started =
      info_of(call(start_lan_sync_server, [](Writer& w) { w.write_presence(false), w.write_presence(false); }));
  ASSERT_TRUE(started.ok);
  EXPECT_TRUE(started.running);
  EXPECT_NE(started.port, 0);
  EXPECT_EQ(started.code.size(), 6u);
  EXPECT_FALSE(started.cert.empty());
  EXPECT_TRUE(fs::exists(data() / "default" / "sync.config.json"));
  const Info status = info_of(call(lan_sync_server_status));
  EXPECT_TRUE(status.running);
  // An equal code shows that status describes the server already running and does not draw a new
  // code.
  EXPECT_EQ(status.code, started.code);
  EXPECT_EQ(call(stop_lan_sync_server, [](Writer& w) { w.write_presence(false); }), unit_reply);
  // An explicit stop removes the config file, in contrast to the lock at the end of the test.
  EXPECT_FALSE(fs::exists(data() / "default" / "sync.config.json"));
  EXPECT_FALSE(info_of(call(lan_sync_server_status)).running);

  ASSERT_TRUE(info_of(call(start_lan_sync_server, [](Writer& w) {
                w.write_presence(false), w.write_presence(false);
              })).running);
  ASSERT_EQ(call(99), unit_reply);  // lock_vault
  // Unlike start, status succeeds on a locked core: it reports a stopped server with port 0
  // instead of NotUnlocked.
  const Info locked = info_of(call(lan_sync_server_status));
  EXPECT_TRUE(locked.ok);
  EXPECT_FALSE(locked.running);
  EXPECT_EQ(locked.port, 0);
  EXPECT_TRUE(fs::exists(data() / "default" / "sync.config.json"));  // locking keeps it
}

}  // namespace lan_server_functions_test
