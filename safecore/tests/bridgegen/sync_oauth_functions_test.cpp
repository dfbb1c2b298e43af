// The sign-in functions through the real dispatcher over the generated wire
// table: 43 starts the loopback flow and answers its authorization address,
// 42 abandons it, and 109 takes exactly one text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "base/tests/death_tests.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/runtime.hpp"
#include "safecore/dropbox_oauth/dropbox_oauth.hpp"
#include "safecore/net/endpoints.hpp"
#include "safecore/oauth/sign_in.hpp"
#include "safecore/tests/bridge_test_support.hpp"
#include "safecore/tests/bridgegen/wire_calls.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace sync_oauth_functions_test {

using bridgegen_test::Bytes;
using bridgegen_test::hex;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;
using safecore::bridge::test::ReplyCollector;

// These must match the generated wire table, which the dispatcher uses to find the function and
// its argument decoder.
constexpr std::int32_t dropbox_cancel = 42;
constexpr std::int32_t dropbox_start = 43;
constexpr std::int32_t onedrive_submit_code = 109;

// The port is passed by hand, so each call in this file can be given a number of its own.
Bytes call(std::int32_t number, std::int64_t port, const std::function<void(Writer&)>& encode) {
  return bridgegen_test::call_on_port(number, port, encode);
}

TEST(SyncOAuthFunctions, TheLoopbackStartAnswersTheAuthorizationAddress) {
  bridgegen_test::collect_replies();
  // The endpoints are shared by the whole process, so the previous value is kept here and put back
  // at the end of the case.
  const safecore::net::CloudEndpoints saved = safecore::net::cloud_endpoints();
  safecore::net::CloudEndpoints endpoints = saved;
  endpoints.oauth_port = 0;  // any free port: only the address is looked at here
  safecore::net::set_cloud_endpoints(endpoints);
  ::setenv("DROPBOX_APP_KEY", "abcdefgh1234567", 1);

  const Bytes reply = call(dropbox_start, 4300, [](Writer&) {});
  Reader reader(reply, OnMalformed::Error);
  ASSERT_EQ(reader.read_u8(), 0) << hex(reply);
  const std::string url = reader.read_text();
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.remaining(), 0U);
  // query_param is given a full HTTP request line, so the address is dressed up as one before its
  // redirect_uri is taken out.
  const auto redirect = safecore::oauth::query_param("GET " + url + " HTTP/1.1", "redirect_uri");
  ASSERT_TRUE(redirect.has_value()) << url;
  // The configured port 0 appears unchanged in the redirect address.
  EXPECT_EQ(redirect->view(), "http://localhost:0/callback");
  // Starting leaves a pending sign-in behind. The cancel call below must clear it, which the
  // second look at current() confirms.
  EXPECT_TRUE(safecore::dropbox_oauth::pending().current().has_value());

  const Bytes cancelled = call(dropbox_cancel, 4301, [](Writer&) {});
  EXPECT_EQ(cancelled, (Bytes{0}));
  EXPECT_FALSE(safecore::dropbox_oauth::pending().current().has_value());
  ::unsetenv("DROPBOX_APP_KEY");
  safecore::net::set_cloud_endpoints(saved);
}

TEST(SyncOAuthFunctionsDeathTest, ASubmitCodeBufferWithTwoTextsFailsTheEndCheck) {
  base::testing::use_fastest_sound_death_test_style();
  EXPECT_DEATH(
      {
        const auto arguments = safecore::bridge::test::make_arguments([](Writer& w) {
          // A text takes a four-byte length and then its characters: "code" ends at 4 + 4 = 8, and
          // "state" adds 4 + 5 = 9, for 17 bytes. Function 109 reads one text and stops at 8, so
          // the end check ends the process.
          w.write_text("code");
          w.write_text("state");
        });
        bridgegen_test::process_runtime().dispatch(onedrive_submit_code, 10900, arguments.data, arguments.buffer_length,
                                                   arguments.used_length);
      },
      "arguments of function 109 end at 8, used length 17");
}

}  // namespace sync_oauth_functions_test
