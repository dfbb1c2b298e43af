// A loopback HTTPS stand-in for the relay service, trusted through its own
// test certificate authority: the five calls with their state (published
// envelopes, answers a phone posted, revoked requests, a long poll held
// until an answer arrives or the hold ends), and fault switches that answer
// one path with a canned reply. The calls may sit under "/api". Records
// every request it is sent.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace relay_stand_in {

struct CannedReply {
  int status = 200;
  std::string body;
  std::string location;  // a Location header when not empty
  int times = -1;        // how many requests it answers; -1: all of them
};

struct SeenRequest {
  std::string method;
  std::string path;
  std::string query;                           // "wait=25", without "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class RelayStandIn {
 public:
  // Serves with certificates made once for many stand-ins (see
  // test_support::make_test_certificates).
  explicit RelayStandIn(const test_support::TestCertificates& certificates);
  ~RelayStandIn();
  RelayStandIn(const RelayStandIn&) = delete;
  RelayStandIn& operator=(const RelayStandIn&) = delete;

  // "https://127.0.0.1:<port>"
  std::string origin() const;
  const std::filesystem::path& ca_file() const;

  // The body GET /relay/peers answers with.
  void set_peers(std::string body);
  // What a phone posts: wakes a long poll held for the request.
  void post_answer(std::string_view request_id, std::string envelope);
  // How long a wait call is held at most (the service's own wait=25).
  void set_hold_limit(std::chrono::milliseconds limit);
  // Every request to exactly this path (no query) gets the reply instead.
  void set_fault(std::string path, CannedReply reply);

  // Request id to (device id to envelope), as published.
  std::map<std::string, std::map<std::string, std::string>> published() const;
  std::vector<std::string> revoked() const;
  std::vector<SeenRequest> requests() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace relay_stand_in
