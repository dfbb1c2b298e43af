// A secret byte string in memory of its own from libsodium's guarded
// allocator: locked against swapping, fenced by guard pages, wiped when
// freed. Never copied; moved only as a whole.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace desktop_host {

class LockedValue {
 public:
  // None when the locked memory cannot be had (the caller keeps what it has).
  static std::optional<LockedValue> copy_of(std::span<const std::byte> bytes);

  LockedValue(LockedValue&& other) noexcept;
  LockedValue& operator=(LockedValue&& other) noexcept;
  LockedValue(const LockedValue&) = delete;
  LockedValue& operator=(const LockedValue&) = delete;
  ~LockedValue();

  std::span<const std::byte> bytes() const { return {data_, size_}; }

 private:
  LockedValue(std::byte* data, std::size_t size) : data_(data), size_(size) {}

  std::byte* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace desktop_host
