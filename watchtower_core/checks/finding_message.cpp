/*
 * Turns a finding into one Chinese sentence by switching on its kind and filling in the title and,
 * where the wording has a number, the count. A missing count prints as 0, and expiring findings go
 * through a helper that looks at the expired flag first.
 */
#include "watchtower_core/checks/finding_message.hpp"

#include <fmt/format.h>

namespace watchtower_core::checks {

namespace {

std::string expiring_message(const Finding& f) {
  if (f.expired) return fmt::format("「{}」已过期", f.title);
  return fmt::format("「{}」将在 {} 天内过期", f.title, f.count.value_or(0));
}

}  // namespace

std::string finding_message(const Finding& f) {
  const std::int64_t count = f.count.value_or(0);
  switch (f.kind) {
    case FindingKind::weak_password:
      return fmt::format("「{}」密码强度过低({} 评分 {}/4)", f.title, estimator_name, count);
    case FindingKind::reused_password: return fmt::format("「{}」与 {} 个其他条目共用同一密码", f.title, count);
    case FindingKind::pwned_password: return fmt::format("「{}」的密码已在已知数据泄露中出现 {} 次", f.title, count);
    case FindingKind::insecure_website: return fmt::format("「{}」关联 {} 个 HTTP 网站", f.title, count);
    case FindingKind::missing_totp: return fmt::format("「{}」支持 2FA 但尚未启用", f.title);
    case FindingKind::expiring_soon: return expiring_message(f);
    case FindingKind::old_password: return fmt::format("「{}」的密码 {} 年以上未更换", f.title, count);
    case FindingKind::exposed_in_ai_chat: return fmt::format("「{}」出现在本机 AI 工具或终端的记录里", f.title);
  }
  // Reached only when the kind holds a value outside the enumerators; the title alone is returned.
  return fmt::format("「{}」", f.title);
}

}  // namespace watchtower_core::checks
