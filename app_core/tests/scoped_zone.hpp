// Sets TZ for one test (the process's zone and ICU's default) and puts it
// back afterwards; the zones every local-date test also runs in.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app_core/models/local_calendar.hpp"

namespace app_core::testing {

class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
    app_core::models::local_calendar::reload_zone();
  }
  ~ScopedZone() {
    if (previous_)
      ::setenv("TZ", previous_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    app_core::models::local_calendar::reload_zone();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

inline constexpr const char* local_test_zones[] = {"UTC", "Europe/Berlin", "America/Sao_Paulo"};

}  // namespace app_core::testing
