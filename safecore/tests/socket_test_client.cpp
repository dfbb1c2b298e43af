#include "safecore/tests/socket_test_client.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

namespace safecore::test {

namespace us = platform::unix_socket;

SocketClient::SocketClient(const std::filesystem::path& socket) {
  auto connected = us::connect_to(socket);
  EXPECT_TRUE(connected) << connected.error().describe();
  if (connected) socket_ = std::move(*connected);
}

void SocketClient::send_raw(std::string_view bytes) {
  const std::span<const std::uint8_t> parts[] = {
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())};
  auto written = us::write_all(socket_.get(), parts);
  EXPECT_TRUE(written) << written.error().describe();
}

void SocketClient::send_frame(std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  const char prefix[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                          static_cast<char>(n >> 24)};
  send_raw(std::string_view(prefix, 4));
  send_raw(payload);
}

void SocketClient::close_writing() { ::shutdown(socket_.get(), SHUT_WR); }

void SocketClient::hang_up() { ::shutdown(socket_.get(), SHUT_RDWR); }

std::optional<std::string> SocketClient::read_frame() {
  std::array<std::uint8_t, 4> prefix{};
  auto got = us::read_exact(socket_.get(), prefix);
  if (!got || *got != us::ReadEnd::complete) return std::nullopt;
  const std::uint32_t n = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | std::uint32_t{prefix[3]} << 24;
  std::string payload(n, '\0');
  got = us::read_exact(socket_.get(), std::span(reinterpret_cast<std::uint8_t*>(payload.data()), n));
  if (!got || *got != us::ReadEnd::complete) return std::nullopt;
  return payload;
}

std::optional<std::string> SocketClient::read_reply() {
  for (;;) {
    auto frame = read_frame();
    if (!frame || !is_event_frame(*frame)) return frame;
  }
}

std::optional<std::string> SocketClient::request(std::string_view payload) {
  send_frame(payload);
  return read_reply();
}

bool is_event_frame(std::string_view frame) {
  const auto parsed = nlohmann::json::parse(frame, nullptr, false);
  return parsed.is_object() && parsed.value("type", "") == "event";
}

std::string with_token(std::string_view token, std::string_view request) {
  std::string out = "{\"token\":\"";
  out.append(token).append("\",");
  out.append(request.substr(1));
  return out;
}

}  // namespace safecore::test
