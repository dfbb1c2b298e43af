#include "base/secret.hpp"

#include <sodium.h>

#include <atomic>

namespace base {

namespace {
std::atomic<testing::WipeObserver> wipe_observer{nullptr};
}

void secure_wipe(void* data, std::size_t size) noexcept {
  if (data != nullptr && size != 0) sodium_memzero(data, size);
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace testing {
void set_wipe_observer(WipeObserver observer) noexcept { wipe_observer.store(observer); }
}  // namespace testing

namespace detail {
void notify_wiped(const void* data, std::size_t size) noexcept {
  if (auto observer = wipe_observer.load()) observer(data, size);
}
}  // namespace detail

SecretKey32::SecretKey32(std::span<const std::uint8_t, size_bytes> bytes) noexcept {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

SecretKey32::~SecretKey32() { wipe(); }

SecretKey32::SecretKey32(SecretKey32&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }

SecretKey32& SecretKey32::operator=(SecretKey32&& other) noexcept {
  if (this != &other) {
    bytes_ = other.bytes_;
    other.wipe();
  }
  return *this;
}

void SecretKey32::wipe() noexcept {
  secure_wipe(bytes_.data(), bytes_.size());
  detail::notify_wiped(bytes_.data(), bytes_.size());
}

SecretString::SecretString(SecretString&& other) noexcept : value_(std::move(other.value_)) {
  other.wipe_contents();
  other.value_.clear();
}

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) *this = other.view();
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    wipe_contents();
    // An empty text in the object has no block to take over: its room is let
    // go, as a moved-in block would have freed it.
    if (other.value_.capacity() <= inline_capacity)
      Storage().swap(value_);
    else
      value_ = std::move(other.value_);
    other.wipe_contents();
    other.value_.clear();
  }
  return *this;
}

SecretString& SecretString::operator=(std::string_view text) {
  wipe_contents();
  value_.clear();
  if (text.empty()) return *this;
  force_heap(text.size());
  value_.append(text.data(), text.size());
  return *this;
}

SecretString::~SecretString() { wipe_contents(); }

void SecretString::resize(size_type n, char c) {
  if (n < value_.size()) secure_wipe(value_.data() + n, value_.size() - n);
  keep_on_heap();
  value_.resize(n, c);
}

void SecretString::pop_back() noexcept {
  if (value_.empty()) return;
  value_.back() = '\0';
  value_.pop_back();
}

void SecretString::clear() noexcept {
  wipe_contents();
  value_.clear();
}

void SecretString::wipe_contents() noexcept {
  // capacity() excludes the terminator's slot; wiping it too is harmless.
  secure_wipe(value_.data(), value_.capacity());
}

}  // namespace base
