// Key material held for as long as a session is unlocked: one value in a
// block of its own from libsodium's guarded allocator, locked against
// swapping (mlock), fenced by guard pages and wiped when freed. A block has
// its pages to itself, so freeing one key never unlocks the page of
// another, as locking keys inside ordinary heap objects would.
//
// Where the system refuses to lock more memory (RLIMIT_MEMLOCK), the value
// lives in ordinary heap memory that is wiped when freed; the first refusal
// of the process is logged.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace base {

namespace detail {
struct KeyBlock {
  void* data = nullptr;
  bool locked = false;  // from the guarded allocator and locked in memory
};
KeyBlock allocate_key_block(std::size_t size);
void release_key_block(KeyBlock block, std::size_t size) noexcept;
}  // namespace detail

// Owns one T; moving the box moves the pointer, never the key bytes. It
// converts to T& as std::reference_wrapper does, so code that takes the
// key by reference takes the box as it is.
template <class T>
class LockedBox {
  // The guarded allocator ends the value at a page boundary, which aligns any
  // T; the heap fallback aligns to max_align_t.
  static_assert(alignof(T) <= alignof(std::max_align_t));
  static_assert(std::is_nothrow_destructible_v<T>);

 public:
  explicit LockedBox(T&& value) : block_(detail::allocate_key_block(sizeof(T))) {
    ::new (block_.data) T(std::move(value));
  }
  LockedBox(LockedBox&& other) noexcept : block_(std::exchange(other.block_, {})) {}
  LockedBox& operator=(LockedBox&& other) noexcept {
    if (this != &other) {
      reset();
      block_ = std::exchange(other.block_, {});
    }
    return *this;
  }
  LockedBox(const LockedBox&) = delete;
  LockedBox& operator=(const LockedBox&) = delete;
  ~LockedBox() { reset(); }

  T& get() noexcept { return *std::launder(static_cast<T*>(block_.data)); }
  const T& get() const noexcept { return *std::launder(static_cast<const T*>(block_.data)); }
  T& operator*() noexcept { return get(); }
  const T& operator*() const noexcept { return get(); }
  T* operator->() noexcept { return &get(); }
  const T* operator->() const noexcept { return &get(); }
  operator T&() noexcept { return get(); }
  operator const T&() const noexcept { return get(); }

  // False when the system refused to lock the memory (or after a move).
  bool in_locked_memory() const noexcept { return block_.locked; }

 private:
  void reset() noexcept {
    if (block_.data == nullptr) return;
    get().~T();
    detail::release_key_block(std::exchange(block_, {}), sizeof(T));
  }

  detail::KeyBlock block_;
};

}  // namespace base
