// What the benchmarks of the local socket share: a request framed as the
// socket speaks (u32 little-endian length, then the body), one framed
// exchange, and the median of repeated runs.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/unix_socket.hpp"

namespace bench {

inline std::string framed(const std::string& payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string frame{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                    static_cast<char>(n >> 24)};
  return frame + payload;
}

// One request and its reply on an open connection.
inline bool exchange(int fd, const std::string& frame, std::vector<std::uint8_t>& reply) {
  namespace us = platform::unix_socket;
  const std::span<const std::uint8_t> parts[] = {
      std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size())};
  if (!us::write_all(fd, parts)) return false;
  std::array<std::uint8_t, 4> prefix{};
  if (us::read_exact(fd, prefix) != us::ReadEnd::complete) return false;
  reply.resize(prefix[0] | prefix[1] << 8 | prefix[2] << 16 | std::uint32_t{prefix[3]} << 24);
  return us::read_exact(fd, reply) == us::ReadEnd::complete;
}

// One request on a new connection; the reply's size, 0 on failure.
inline std::size_t round_trip(const std::filesystem::path& socket, const std::string& frame) {
  auto fd = platform::unix_socket::connect_to(socket);
  if (!fd) return 0;
  std::vector<std::uint8_t> reply;
  return exchange(fd->get(), frame, reply) ? reply.size() : 0;
}

// The median of `runs` timed calls in milliseconds; -1 when a call fails.
inline double median_ms(int runs, const std::function<bool()>& once) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!once()) return -1;
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace bench
