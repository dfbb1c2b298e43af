// Types that hold secrets and wipe their storage before it is released.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Overwrites memory with zeros in a way the compiler cannot elide.
void secure_wipe(void* data, std::size_t size) noexcept;

// Compares two byte ranges in time independent of their contents.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

namespace testing {
// Called with each block after it has been wiped and before it is freed. Tests
// use it to check that no secret survives a release; production code never sets it.
using WipeObserver = void (*)(const void* data, std::size_t size);
void set_wipe_observer(WipeObserver observer) noexcept;
}  // namespace testing

namespace detail {
void notify_wiped(const void* data, std::size_t size) noexcept;
}

// Allocator that wipes every block before handing it back to the heap, so a
// reallocation (push_back, append) leaves no stale copy of the secret behind.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_wipe(p, n * sizeof(T));
    detail::notify_wiped(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

inline SecretBytes to_secret_bytes(std::span<const std::uint8_t> bytes) {
  return SecretBytes(bytes.begin(), bytes.end());
}

// A 32-byte key that is wiped when destroyed and when moved from.
class SecretKey32 {
 public:
  static constexpr std::size_t size_bytes = 32;

  SecretKey32() noexcept : bytes_{} {}
  explicit SecretKey32(std::span<const std::uint8_t, size_bytes> bytes) noexcept;
  ~SecretKey32();

  SecretKey32(const SecretKey32&) = delete;
  SecretKey32& operator=(const SecretKey32&) = delete;
  SecretKey32(SecretKey32&& other) noexcept;
  SecretKey32& operator=(SecretKey32&& other) noexcept;

  // Copies are explicit so that every duplicate of a key is visible in the code.
  SecretKey32 clone() const noexcept { return SecretKey32(std::span<const std::uint8_t, size_bytes>(bytes_)); }

  std::span<const std::uint8_t, size_bytes> bytes() const noexcept { return bytes_; }
  std::span<std::uint8_t, size_bytes> mutable_bytes() noexcept { return bytes_; }
  const std::uint8_t* data() const noexcept { return bytes_.data(); }
  std::uint8_t* data() noexcept { return bytes_.data(); }
  static constexpr std::size_t size() noexcept { return size_bytes; }

  void wipe() noexcept;
  friend bool operator==(const SecretKey32& a, const SecretKey32& b) noexcept {
    return constant_time_equal(a.bytes_, b.bytes_);
  }

 private:
  std::array<std::uint8_t, size_bytes> bytes_;
};

// A text that may be a secret. Its characters always live in wiped heap
// storage (the small-string buffer never holds a character, so no copy sits
// inside the object) and are wiped on destruction, on clear and when moved
// from. An empty text takes no heap block until it is written: a parsed
// vault has several empty texts per item.
class SecretString {
 public:
  using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
  using size_type = Storage::size_type;
  static constexpr size_type npos = Storage::npos;

  SecretString() noexcept = default;
  SecretString(std::string_view text) {
    if (text.empty()) return;
    force_heap(text.size());
    value_.append(text.data(), text.size());
  }
  SecretString(const char* text) : SecretString(std::string_view(text)) {}
  SecretString(const SecretString& other) : SecretString(other.view()) {}
  SecretString(SecretString&& other) noexcept;
  SecretString& operator=(const SecretString& other);
  SecretString& operator=(SecretString&& other) noexcept;
  SecretString& operator=(std::string_view text);
  ~SecretString();

  std::string_view view() const noexcept { return {value_.data(), value_.size()}; }
  operator std::string_view() const noexcept { return view(); }
  const char* c_str() const noexcept { return value_.c_str(); }
  const char* data() const noexcept { return value_.data(); }
  char* data() noexcept { return value_.data(); }
  size_type size() const noexcept { return value_.size(); }
  size_type length() const noexcept { return value_.size(); }
  size_type capacity() const noexcept { return value_.capacity(); }
  bool empty() const noexcept { return value_.empty(); }
  char operator[](size_type i) const noexcept { return value_[i]; }
  char& operator[](size_type i) noexcept { return value_[i]; }
  auto begin() const noexcept { return value_.begin(); }
  auto end() const noexcept { return value_.end(); }
  std::span<const std::uint8_t> as_bytes() const noexcept {
    return {reinterpret_cast<const std::uint8_t*>(value_.data()), value_.size()};
  }

  void reserve(size_type n) { value_.reserve(n); }
  void push_back(char c) {
    keep_on_heap();
    value_.push_back(c);
  }
  SecretString& append(std::string_view text) {
    keep_on_heap();
    value_.append(text.data(), text.size());
    return *this;
  }
  SecretString& append(size_type count, char c) {
    keep_on_heap();
    value_.append(count, c);
    return *this;
  }
  SecretString& operator+=(std::string_view text) { return append(text); }
  SecretString& operator+=(char c) {
    push_back(c);
    return *this;
  }
  void resize(size_type n, char c = '\0');
  void pop_back() noexcept;
  void clear() noexcept;

  friend bool operator==(const SecretString& a, const SecretString& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const SecretString& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const SecretString& a, const SecretString& b) noexcept {
    return a.view() <=> b.view();
  }

 private:
  // libstdc++ keeps strings of up to 15 characters inside the object; a
  // capacity above that keeps them on the wiping heap.
  static constexpr size_type inline_capacity = 15;
  void force_heap(size_type at_least = 0) {
    value_.reserve(at_least > inline_capacity ? at_least : inline_capacity + 1);
  }
  // An empty or moved-from string is in the inline buffer; take it out before writing.
  void keep_on_heap() {
    if (value_.capacity() <= inline_capacity) force_heap();
  }
  void wipe_contents() noexcept;

  Storage value_;
};

}  // namespace base
