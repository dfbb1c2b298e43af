// The core's memory for argument buffers and reply blocks. Both may hold
// passwords, so every block is wiped before it goes back to the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "safecore/bridge/entries.h"
#include "safecore/bridge/wire.hpp"

namespace safecore::bridge {

// A zero-filled block. A negative length or a failed allocation ends the
// process; length 0 gives a placeholder address that owns no memory.
std::uint8_t* allocate_buffer(std::int32_t length) noexcept;

// Grows (added bytes zero) or shrinks a block; the old block is wiped. Has
// the shape of ResizeFn, so reply writers grow through it.
std::uint8_t* resize_buffer(std::uint8_t* buffer, std::int32_t old_length, std::int32_t new_length) noexcept;

// Wipes and frees a block; nothing for length 0.
void free_buffer(std::uint8_t* buffer, std::int32_t length) noexcept;

// What a reply block's owner record holds: capacity (equal to the length),
// address and length.
struct ReplyOwner {
  std::size_t capacity;
  std::uint8_t* data;
  std::size_t length;
};

// Trims a finished reply to its used length and wraps it in a block whose
// release function is release_reply_block.
SafecoreReplyBlock make_reply_block(FinishedBuffer reply) noexcept;

// Wipes and frees the bytes of a block, then its owner record. The context is ignored.
void release_reply_block(void* context, void* owner) noexcept;

namespace testing {
// Called with each owner record just before release_reply_block frees it;
// tests count releases with it. Production code never sets it.
using ReleaseObserver = void (*)(const void* owner);
void set_release_observer(ReleaseObserver observer) noexcept;
}  // namespace testing

}  // namespace safecore::bridge
