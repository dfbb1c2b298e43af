// What the relay tests share: fixed device keys and relay auth keys, a run
// of the Python phone (support/phone.py), which implements the relay
// protocol independently of this code, and the threads the tests start.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include "base/secret.hpp"

namespace relay_test_support {

// Two devices' secret keys and one account's relay auth key, in hexadecimal.
inline constexpr std::string_view desktop_secret = "a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4";
inline constexpr std::string_view phone_secret = "4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d";
inline constexpr std::string_view auth_key_hex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
inline constexpr std::string_view other_auth_key_hex =
    "1f1e1d1c1b1a191817161514131211100f0e0d0c0b0a09080706050403020100";

base::SecretKey32 auth_key();
std::string desktop_public();
std::string phone_public();

// Runs the phone over a list of jobs; its results in the same order.
nlohmann::json run_phone(const nlohmann::json& jobs);

// A thread of a test that is joined however the test ends. A failed ASSERT
// returns past the test's own join, and a joinable std::thread destroyed
// there would end the whole test process with the tests after it. On that
// path `release` ends what the thread waits on, again until the thread has
// ended (it may have been about to begin another wait), and then it is joined.
class JoinedThread {
 public:
  JoinedThread(std::function<void()> body, std::function<void()> release);
  ~JoinedThread();
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;

  void join();

 private:
  std::function<void()> release_;
  std::future<void> ended_;
  std::thread thread_;
};

}  // namespace relay_test_support
