#include "desktop_host/locked_value.hpp"

#include <sodium.h>

#include <cstring>
#include <utility>

namespace desktop_host {

std::optional<LockedValue> LockedValue::copy_of(std::span<const std::byte> bytes) {
  if (bytes.empty() || ::sodium_init() < 0) return std::nullopt;
  auto* data = static_cast<std::byte*>(::sodium_malloc(bytes.size()));
  if (data == nullptr) return std::nullopt;
  std::memcpy(data, bytes.data(), bytes.size());
  return LockedValue(data, bytes.size());
}

LockedValue::LockedValue(LockedValue&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

LockedValue& LockedValue::operator=(LockedValue&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::sodium_free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

// sodium_free wipes the block before it unlocks and unmaps it.
LockedValue::~LockedValue() {
  if (data_ != nullptr) ::sodium_free(data_);
}

}  // namespace desktop_host
