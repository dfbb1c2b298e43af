// Where the captcha service is and what this client calls itself to it.
// Every value is a setting: tests point the client at a loopback stand-in
// and the CA file that signed it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace captcha {

inline constexpr const char* default_captcha_base = "https://captcha.orbalen.app";
inline constexpr const char* default_site_id = "5f07c9e2a84b6d31f0a9c7e4";
// Mixed into the payload key; 17 characters of [a-z0-9-].
inline constexpr const char* default_sdk_label = "orbalen-tdc-v0064";
inline constexpr const char* default_client_kind = "desktop";

struct TandacheckSettings {
  std::string base_url = default_captcha_base;
  std::string site_id = default_site_id;
  std::string sdk_label = default_sdk_label;
  std::string client_kind = default_client_kind;  // the payload's "end"
  std::vector<std::string> extra_ca_files;        // trusted beside the system's roots
  // The whole request, so a stalled service ends as a network failure.
  std::chrono::milliseconds request_limit{15000};
};

// The defaults, with the base address from "ORBALEN_CAPTCHA_BASE_URL" when
// that is set and not empty.
TandacheckSettings settings_from_environment();

}  // namespace captcha
