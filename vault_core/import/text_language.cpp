#include "vault_core/import/text_language.hpp"

#include <atomic>

namespace vault_core {

namespace {
// The one process-wide switch the UI sets through the bridge; a relaxed flag
// is enough, since each message only needs some recent value.
std::atomic<bool> chinese_text{true};
}  // namespace

void set_text_language(bool chinese) noexcept { chinese_text.store(chinese, std::memory_order_relaxed); }

bool text_language_is_chinese() noexcept { return chinese_text.load(std::memory_order_relaxed); }

}  // namespace vault_core
