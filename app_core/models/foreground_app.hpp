// The application that was frontmost when the quick-access panel opened,
// as the platform channel reports it, and what it tells about sites.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QVariant;

namespace app_core::models {

enum class BrowserIdentity : std::uint8_t { Chrome, Safari, Firefox, Edge, Brave };

struct ForegroundApp {
  std::string identity{};  // bundle id or executable name
  std::string name{};
  std::optional<std::vector<std::uint8_t>> icon_png{};

  // From the channel's reply: a map with "identity", "name" and "iconPng"
  // (bytes, a list of integers or standard Base64 text).
  static std::optional<ForegroundApp> from_channel(const QVariant& reply);

  std::optional<BrowserIdentity> browser() const;
  // The web domains the app's service signs in under; empty when unknown.
  std::vector<std::string_view> known_domains() const;
  std::string to_string() const;
};

}  // namespace app_core::models
