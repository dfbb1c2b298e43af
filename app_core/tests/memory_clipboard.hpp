// The process's clipboard service over a clipboard held in memory, for the
// tests of screens that copy or clear but test something else.
#pragma once

#include <memory>
#include <optional>

#include "app_core/services/clipboard_security_service.hpp"

namespace app_core::testing {

class MemoryClipboard final : public services::ClipboardAdapter {
 public:
  services::Task<void> set_text(const base::SecretString& text, bool, std::optional<std::int64_t>) override {
    text_ = text;
    return services::done_task();
  }
  services::Task<std::optional<base::SecretString>> get_text() override {
    return services::Task<std::optional<base::SecretString>>::ready(text_);
  }

 private:
  std::optional<base::SecretString> text_;
};

inline std::shared_ptr<services::ClipboardSecurityService> memory_clipboard_service(time::TimerScheduler& timers) {
  return std::make_shared<services::ClipboardSecurityService>(std::make_unique<MemoryClipboard>(), timers);
}

}  // namespace app_core::testing
