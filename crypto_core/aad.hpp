// Associated data is plain concatenation of labels, ids and encodings: no
// separators, no length prefixes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace crypto_core {

class AadBuilder {
 public:
  AadBuilder& add(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
  }
  AadBuilder& add(std::span<const std::uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw.begin(), raw.end());
    return *this;
  }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace crypto_core
