// The audit engine's error. A vault error arrives here already displayed:
// this library sits below the vault layer.
#pragma once

#include <string>

namespace watchtower_core::checks {

struct WatchtowerError {
  enum class Kind { vault, hibp_network, hibp_parse, invalid_input };
  Kind kind = Kind::invalid_input;
  std::string text;

  // "hibp network: ...", "hibp parse error: ...", "invalid input: ...", or
  // the vault error's own text.
  std::string display() const;
  friend bool operator==(const WatchtowerError&, const WatchtowerError&) = default;
};

}  // namespace watchtower_core::checks
