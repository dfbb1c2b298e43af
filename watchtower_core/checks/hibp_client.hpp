// The online range fetcher: GET <base_url><prefix> through the one HTTPS
// client (platform/net).
// The base address is a setting; http:// is taken only for a loopback host.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "watchtower_core/checks/breached.hpp"

namespace platform::net {
class HttpsClient;
}

namespace watchtower_core::checks::breached {

inline constexpr std::string_view default_range_base_url = "https://api.pwnedpasswords.com/range/";

struct RangeServiceSettings {
  std::string base_url{default_range_base_url};
  // Trusted in place of the system's roots (a test certificate authority).
  std::optional<std::filesystem::path> ca_file{};
  std::chrono::milliseconds connect_timeout{5'000};
  std::chrono::milliseconds request_timeout{15'000};
  // A padded answer is about 40 KB; a larger one is refused unread.
  std::size_t max_body_bytes = 1 << 20;
};

// Whether `url` may serve as the base address: an absolute https URL, or
// http with the host localhost, 127.0.0.1 or [::1].
std::expected<void, WatchtowerError> check_base_url(std::string_view url);

class HibpRangeClient final : public RangeFetcher {
 public:
  static std::expected<HibpRangeClient, WatchtowerError> make(RangeServiceSettings settings);

  // Safe from several threads: the client keeps a handle per request in flight.
  std::expected<std::string, WatchtowerError> fetch_range(std::string_view prefix) const override;

 private:
  explicit HibpRangeClient(RangeServiceSettings settings);
  RangeServiceSettings settings_;
  std::shared_ptr<const platform::net::HttpsClient> client_;
};

}  // namespace watchtower_core::checks::breached
