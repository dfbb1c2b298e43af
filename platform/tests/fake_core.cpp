#include "platform/tests/fake_core.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

namespace platform::testing {

namespace sock = platform::unix_socket;

namespace {

std::string frame(std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string out{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                  static_cast<char>(n >> 24)};
  out.append(payload);
  return out;
}

void send_bytes(int fd, std::string_view bytes) {
  const std::array<std::span<const std::uint8_t>, 1> parts = {
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())};
  (void)sock::write_all(fd, parts);
}

std::optional<std::string> read_request(int fd) {
  std::array<std::uint8_t, 4> header{};
  auto got = sock::read_exact(fd, header);
  if (!got || *got != sock::ReadEnd::complete) return std::nullopt;
  const std::uint32_t n = header[0] | header[1] << 8 | header[2] << 16 | static_cast<std::uint32_t>(header[3]) << 24;
  std::string body(n, '\0');
  auto read = sock::read_exact(fd, std::span(reinterpret_cast<std::uint8_t*>(body.data()), body.size()));
  if (!read || *read != sock::ReadEnd::complete) return std::nullopt;
  return body;
}

}  // namespace

Answer reply_data(std::string_view data_json) {
  return Answer{R"({"id":"cli","ok":true,"data":)" + std::string(data_json) + "}"};
}

Answer reply_error(std::string_view error) {
  return Answer{R"({"id":"cli","ok":false,"error":)" + nlohmann::json(std::string(error)).dump() + "}"};
}

std::string event_frame(std::string_view event) {
  return R"({"event":")" + std::string(event) + R"(","id":null,"ok":true,"type":"event"})";
}

std::string request_type(std::string_view request) {
  auto parsed = nlohmann::json::parse(request, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("type") || !parsed["type"].is_string()) return {};
  return parsed["type"].get<std::string>();
}

FakeCore::FakeCore(std::string token) {
  auto endpoint = platform::ipc_endpoint::current_endpoint();
  if (!endpoint) throw std::runtime_error(endpoint.error().display());
  endpoint_ = *endpoint;
  if (auto made = platform::ipc_endpoint::create_private_folder(endpoint_.folder); !made)
    throw std::runtime_error(made.error().display());
  auto listener = sock::listen_at(endpoint_.socket, endpoint_.lock);
  if (!listener) throw std::runtime_error(listener.error().describe());
  listener_ = std::move(*listener);
  // As the desktop program writes it: readable by its owner only.
  std::ofstream(endpoint_.token, std::ios::binary) << token;
  ::chmod(endpoint_.token.c_str(), 0600);
  if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  script_ = [](std::string_view) { return reply_error("no script"); };
  thread_ = std::thread([this] { serve(); });
}

FakeCore::~FakeCore() {
  (void)::write(stop_[1], "x", 1);
  thread_.join();
  ::close(stop_[0]);
  ::close(stop_[1]);
  sock::remove_socket_file(endpoint_.socket, endpoint_.lock, listener_.socket_file);
}

void FakeCore::set_script(Script script) {
  std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

void FakeCore::queue(Answer answer) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(answer));
}

std::vector<std::string> FakeCore::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeCore::request_types() const {
  std::vector<std::string> types;
  for (const auto& request : requests()) types.push_back(request_type(request));
  return types;
}

Answer FakeCore::next_answer(std::string_view request) {
  std::lock_guard lock(mutex_);
  requests_.emplace_back(request);
  if (!queued_.empty()) {
    Answer answer = std::move(queued_.front());
    queued_.pop_front();
    return answer;
  }
  return script_(request);
}

void FakeCore::serve() {
  for (;;) {
    std::array<pollfd, 2> watched = {pollfd{listener_.fd.get(), POLLIN, 0}, pollfd{stop_[0], POLLIN, 0}};
    if (::poll(watched.data(), watched.size(), -1) < 0) continue;
    if (watched[1].revents != 0) return;
    auto connection = sock::accept_from(listener_.fd.get());
    if (connection) answer_one(connection->get());
  }
}

void FakeCore::keep_connections(bool keep) { keep_connections_.store(keep); }

void FakeCore::close_next_unread(std::string reply) {
  std::lock_guard lock(mutex_);
  close_unread_ = std::move(reply);
}

void FakeCore::answer_one(int fd) {
  std::optional<std::string> unread;
  {
    std::lock_guard lock(mutex_);
    unread = std::exchange(close_unread_, std::nullopt);
  }
  if (unread) {
    if (!unread->empty()) send_bytes(fd, frame(*unread));
    return;  // the caller closes the connection with the request unread
  }
  if (!keep_connections_.load()) {
    (void)answer_request(fd, read_request(fd).value_or(std::string()));
    return;
  }
  while (auto request = read_request(fd))
    if (!answer_request(fd, *request)) return;
}

// False when the connection ends with this answer.
bool FakeCore::answer_request(int fd, const std::string& request) {
  const Answer answer = next_answer(request);
  for (const auto& pushed : answer.pushed) send_bytes(fd, frame(pushed));
  switch (answer.end) {
    case Answer::End::reply: send_bytes(fd, frame(answer.reply)); return true;
    case Answer::End::close: break;
    case Answer::End::close_in_body: {
      const std::string whole = frame(answer.reply);
      send_bytes(fd, std::string_view(whole).substr(0, 4 + answer.reply.size() / 2));
      break;
    }
    case Answer::End::raw: send_bytes(fd, answer.raw); break;
    case Answer::End::hang: {
      pollfd stop{stop_[0], POLLIN, 0};
      (void)::poll(&stop, 1, -1);
      break;
    }
  }
  return false;
}

}  // namespace platform::testing
