// The site-icon service for the tests of screens that draw site icons but
// test something else: it knows no icon, and records each key it was asked
// for, so a test can tell that a screen asked.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/favicon_service.hpp"

namespace app_core::testing {

class UnknownSiteIcons final : public services::FaviconService {
 public:
  services::IconTask fetch(std::string_view host_or_url) override {
    asked.emplace_back(host_or_url);
    return services::IconTask::ready(std::nullopt);
  }
  std::optional<services::Bytes> peek(std::string_view) const override { return std::nullopt; }

  std::vector<std::string> asked;
};

// The binding a screen's test scope gives the favicon service.
inline std::shared_ptr<services::FaviconService> unknown_site_icons() { return std::make_shared<UnknownSiteIcons>(); }

}  // namespace app_core::testing
