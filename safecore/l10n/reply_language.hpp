// The process-wide language of the texts the core composes for people:
// Chinese until the UI first says otherwise. One flag, read and written
// without a lock; a reader racing a change sees the old or the new value,
// which is harmless for the choice of a message's language.
#pragma once

#include <atomic>

namespace safecore::l10n {

class ReplyLanguage {
 public:
  bool chinese() const noexcept { return chinese_.load(std::memory_order_relaxed); }
  void set_chinese(bool chinese) noexcept { chinese_.store(chinese, std::memory_order_relaxed); }

 private:
  std::atomic<bool> chinese_{true};
};

}  // namespace safecore::l10n
