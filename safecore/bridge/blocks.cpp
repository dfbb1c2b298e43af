/*
 * Hands out zeroed blocks, and wipes each with its full length before freeing it. Callers carry
 * the length themselves, since a block does not record it. A finished reply is trimmed and paired
 * with an owner record, through which release_reply_block later finds the address and length to
 * wipe.
 */
#include "safecore/bridge/blocks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/secret.hpp"
#include "safecore/fatal.hpp"

namespace safecore::bridge {

namespace {

// The address handed out for empty blocks: never written, never freed.
std::uint8_t empty_block_placeholder = 0;

std::atomic<testing::ReleaseObserver> release_observer{nullptr};

// Runs before the casts to size_t, which would turn -1 into a huge length.
void check_length(std::int32_t length, const char* what) noexcept {
  if (length < 0) fatal_error(fmt::format("bridge: negative {} {}", what, length));
}

// Must not be asked for 0 bytes: calloc may then return null, which here ends the process.
std::uint8_t* allocate_zeroed(std::size_t length) noexcept {
  auto* block = static_cast<std::uint8_t*>(std::calloc(length, 1));
  if (!block) fatal_error(fmt::format("bridge: failed to allocate {} bytes", length));
  return block;
}

}  // namespace

std::uint8_t* allocate_buffer(std::int32_t length) noexcept {
  check_length(length, "buffer length");
  if (length == 0) return &empty_block_placeholder;
  return allocate_zeroed(static_cast<std::size_t>(length));
}

std::uint8_t* resize_buffer(std::uint8_t* buffer, std::int32_t old_length, std::int32_t new_length) noexcept {
  check_length(old_length, "old buffer length");
  check_length(new_length, "new buffer length");
  if (new_length == old_length) return buffer;
  // A new block and a copy, not realloc, which could release the old bytes unwiped. Growing 16 to
  // 64 copies 16 and leaves 48 zero.
  std::uint8_t* moved = allocate_buffer(new_length);
  const auto kept = static_cast<std::size_t>(std::min(old_length, new_length));
  if (kept > 0) std::memcpy(moved, buffer, kept);
  free_buffer(buffer, old_length);
  return moved;
}

void free_buffer(std::uint8_t* buffer, std::int32_t length) noexcept {
  check_length(length, "buffer length");
  // Length 0 means the placeholder, which must never reach free.
  if (length == 0 || buffer == nullptr) return;
  base::secure_wipe(buffer, static_cast<std::size_t>(length));
  std::free(buffer);
}

SafecoreReplyBlock make_reply_block(FinishedBuffer reply) noexcept {
  // After this the block is exactly used_length long, so the capacity recorded below is the right
  // length to wipe.
  std::uint8_t* data = resize_buffer(reply.data, reply.buffer_length, reply.used_length);
  auto* owner = new (std::nothrow)
      ReplyOwner{static_cast<std::size_t>(reply.used_length), data, static_cast<std::size_t>(reply.used_length)};
  if (!owner) fatal_error("bridge: failed to allocate a reply block");
  return SafecoreReplyBlock{data, reply.used_length, owner, &release_reply_block};
}

void release_reply_block(void* /*context*/, void* owner) noexcept {
  auto* record = static_cast<ReplyOwner*>(owner);
  if (!record) return;
  free_buffer(record->data, static_cast<std::int32_t>(record->capacity));
  // The bytes are already freed here, so an observer may use the record's address but not follow
  // its data pointer.
  if (auto observer = release_observer.load(std::memory_order_acquire)) observer(record);
  delete record;
}

namespace testing {
void set_release_observer(ReleaseObserver observer) noexcept {
  release_observer.store(observer, std::memory_order_release);
}
}  // namespace testing

}  // namespace safecore::bridge
