#include "safecore/tests/relay/support/relay_stand_in.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace relay_stand_in {

namespace {

std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string query_of(const httplib::Request& in) {
  std::string query;
  for (const auto& [name, value] : in.params) query += (query.empty() ? "" : "&") + name + "=" + value;
  return query;
}

constexpr std::string_view requests_prefix = "/relay/requests/";

}  // namespace

struct RelayStandIn::State {
  explicit State(const test_support::TestCertificates& certs)
      : certificates(certs), server(certs.server_cert.c_str(), certs.server_key.c_str()) {}

  test_support::TestCertificates certificates;
  httplib::SSLServer server;
  int port = 0;
  std::thread thread;

  mutable std::mutex mutex;
  std::condition_variable answered;
  bool stopping = false;
  std::string peers = R"({"peers":[]})";
  std::chrono::milliseconds hold_limit{25'000};
  std::map<std::string, CannedReply> faults;
  std::map<std::string, std::map<std::string, std::string>> published;
  std::map<std::string, std::string> answers;
  std::vector<std::string> revoked;
  std::vector<SeenRequest> seen;

  void serve(const httplib::Request& in, httplib::Response& out);
  CannedReply answer(const SeenRequest& request, std::unique_lock<std::mutex>& hold);
  CannedReply publish(const std::string& body);
  CannedReply request_status(const std::string& id, bool wait, std::unique_lock<std::mutex>& hold);
};

void RelayStandIn::State::serve(const httplib::Request& in, httplib::Response& out) {
  SeenRequest request{in.method, in.path, query_of(in), {}, in.body};
  for (const auto& [name, value] : in.headers) request.headers.emplace(lower(name), value);
  std::unique_lock hold(mutex);
  seen.push_back(request);
  const CannedReply reply = answer(request, hold);
  hold.unlock();
  out.status = reply.status;
  if (!reply.location.empty()) out.set_header("Location", reply.location);
  out.set_content(reply.body, "application/json");
}

CannedReply RelayStandIn::State::answer(const SeenRequest& request, std::unique_lock<std::mutex>& hold) {
  if (auto fault = faults.find(request.path); fault != faults.end()) {
    CannedReply reply = fault->second;
    if (fault->second.times > 0 && --fault->second.times == 0) faults.erase(fault);
    return reply;
  }
  // The service may sit under "/api", as the maker's does.
  std::string_view path = request.path;
  if (path.starts_with("/api/")) path.remove_prefix(4);
  if (request.method == "GET" && path == "/relay/peers") return {200, peers, {}};
  if (request.method == "POST" && path == "/relay/requests") return publish(request.body);
  if (!path.starts_with(requests_prefix)) return {404, R"({"detail":"no such call"})", {}};
  std::string id(path.substr(requests_prefix.size()));
  if (request.method == "POST" && id.ends_with("/revoke")) {
    id.resize(id.size() - std::string_view("/revoke").size());
    revoked.push_back(id);
    return {200, "{}", {}};
  }
  if (request.method == "GET") return request_status(id, request.query.starts_with("wait="), hold);
  return {405, R"({"detail":"method not allowed"})", {}};
}

CannedReply RelayStandIn::State::publish(const std::string& body) {
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("request_id") || !parsed.contains("envelopes"))
    return {422, R"({"detail":"bad publish body"})", {}};
  auto& stored = published[parsed["request_id"].get<std::string>()];
  nlohmann::json pushed = nlohmann::json::array();
  for (const auto& [device, envelope] : parsed["envelopes"].items()) {
    stored[device] = envelope.get<std::string>();
    pushed.push_back(device);
  }
  return {200, nlohmann::json{{"pushed", pushed}, {"failed", nlohmann::json::object()}}.dump(), {}};
}

CannedReply RelayStandIn::State::request_status(const std::string& id, bool wait, std::unique_lock<std::mutex>& hold) {
  if (!published.contains(id)) return {404, R"({"detail":"unknown request"})", {}};
  if (wait) answered.wait_for(hold, hold_limit, [&] { return stopping || answers.contains(id); });
  if (auto found = answers.find(id); found != answers.end())
    return {200, nlohmann::json{{"status", "answered"}, {"answer_envelope", found->second}}.dump(), {}};
  return {200, R"({"status":"pending"})", {}};
}

RelayStandIn::RelayStandIn(const test_support::TestCertificates& certificates)
    : state_(std::make_unique<State>(certificates)) {
  if (!state_->server.is_valid()) throw std::runtime_error("the relay stand-in cannot load its certificate");
  const auto handler = [this](const httplib::Request& in, httplib::Response& out) { state_->serve(in, out); };
  state_->server.Get(R"(/.*)", handler);
  state_->server.Post(R"(/.*)", handler);
  state_->port = state_->server.bind_to_any_port("127.0.0.1");
  if (state_->port <= 0) throw std::runtime_error("the relay stand-in cannot bind");
  state_->thread = std::thread([this] { state_->server.listen_after_bind(); });
  while (!state_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

RelayStandIn::~RelayStandIn() {
  {
    std::lock_guard hold(state_->mutex);
    state_->stopping = true;
  }
  state_->answered.notify_all();
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

std::string RelayStandIn::origin() const { return "https://127.0.0.1:" + std::to_string(state_->port); }
const std::filesystem::path& RelayStandIn::ca_file() const { return state_->certificates.ca_file; }

void RelayStandIn::set_peers(std::string body) {
  std::lock_guard hold(state_->mutex);
  state_->peers = std::move(body);
}

void RelayStandIn::post_answer(std::string_view request_id, std::string envelope) {
  {
    std::lock_guard hold(state_->mutex);
    state_->answers[std::string(request_id)] = std::move(envelope);
  }
  state_->answered.notify_all();
}

void RelayStandIn::set_hold_limit(std::chrono::milliseconds limit) {
  std::lock_guard hold(state_->mutex);
  state_->hold_limit = limit;
}

void RelayStandIn::set_fault(std::string path, CannedReply reply) {
  std::lock_guard hold(state_->mutex);
  state_->faults[std::move(path)] = std::move(reply);
}

std::map<std::string, std::map<std::string, std::string>> RelayStandIn::published() const {
  std::lock_guard hold(state_->mutex);
  return state_->published;
}

std::vector<std::string> RelayStandIn::revoked() const {
  std::lock_guard hold(state_->mutex);
  return state_->revoked;
}

std::vector<SeenRequest> RelayStandIn::requests() const {
  std::lock_guard hold(state_->mutex);
  return state_->seen;
}

}  // namespace relay_stand_in
