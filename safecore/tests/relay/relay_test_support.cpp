#include "safecore/tests/relay/relay_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <utility>

#include "safecore/relay/keys.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace relay_test_support {

namespace {
constexpr const char* system_python = "/usr/bin/python3";  // Debian's, where python3-nacl lives
}

base::SecretKey32 auth_key() { return std::move(*safecore::relay::parse_auth_key(auth_key_hex)); }
std::string desktop_public() { return *safecore::relay::device_public_key_hex(desktop_secret); }
std::string phone_public() { return *safecore::relay::device_public_key_hex(phone_secret); }

nlohmann::json run_phone(const nlohmann::json& jobs) {
  safecore::test::TempDir dir("orbalen-relay-phone");
  const auto input = dir / "jobs.json";
  std::ofstream(input, std::ios::binary) << jobs.dump();
  const std::string script = std::string(ORBALEN_SOURCE_DIR) + "/safecore/tests/relay/support/phone.py";
  const std::string out =
      safecore::test::run_command(std::string(system_python) + " '" + script + "' < '" + input.string() + "' 2>&1");
  auto results = nlohmann::json::parse(out, nullptr, false);
  EXPECT_TRUE(results.is_array() && results.size() == jobs.size())
      << "the phone (python3-nacl, installed by scripts/setup) answered: " << out;
  return results.is_array() ? results : nlohmann::json::array();
}

JoinedThread::JoinedThread(std::function<void()> body, std::function<void()> release) : release_(std::move(release)) {
  std::promise<void> ended;
  ended_ = ended.get_future();
  thread_ = std::thread([body = std::move(body), ended = std::move(ended)]() mutable {
    body();
    ended.set_value();
  });
}

JoinedThread::~JoinedThread() {
  if (!thread_.joinable()) return;
  for (;;) {
    release_();
    if (ended_.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready) break;
  }
  thread_.join();
}

void JoinedThread::join() { thread_.join(); }

}  // namespace relay_test_support
