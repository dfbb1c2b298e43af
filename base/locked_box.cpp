#include "base/locked_box.hpp"

#include <sodium.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "base/log.hpp"
#include "base/secret.hpp"

namespace base::detail {

namespace {

// The one refusal line of the process: every later key would repeat it.
void note_refused_once() {
  static std::atomic<bool> noted{false};
  if (!noted.exchange(true))
    log_failure("key memory", "the system refused to lock it (RLIMIT_MEMLOCK); keys stay in ordinary wiped memory");
}

// sodium_malloc locks its block but ignores a refusal; locking the value's
// own pages again tells whether it holds (locking a locked page costs
// nothing). The system call itself: the sanitizers of the test builds
// replace mlock() with a no-op.
bool lock_pages(void* data, std::size_t size) { return ::syscall(SYS_mlock, data, size) == 0; }

void* guarded_locked_block(std::size_t size) {
  if (::sodium_init() < 0) return nullptr;
  void* data = ::sodium_malloc(size);
  if (data == nullptr) return nullptr;
  if (!lock_pages(data, size)) {
    ::sodium_free(data);
    return nullptr;
  }
  return data;
}

}  // namespace

KeyBlock allocate_key_block(std::size_t size) {
  if (void* data = guarded_locked_block(size)) return {data, true};
  note_refused_once();
  return {::operator new(size), false};
}

void release_key_block(KeyBlock block, std::size_t size) noexcept {
  if (block.locked) {
    ::sodium_free(block.data);  // wipes, unlocks and unmaps the block
    return;
  }
  secure_wipe(block.data, size);
  notify_wiped(block.data, size);
  ::operator delete(block.data);
}

}  // namespace base::detail
