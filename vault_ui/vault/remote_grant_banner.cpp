#include "vault_ui/vault/remote_grant_banner.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace vault_ui::vault {

std::int64_t grant_minutes_left(std::int64_t until_ms, std::int64_t now_ms) {
  const std::int64_t seconds = (until_ms - now_ms) / 1000;  // truncated towards zero
  return std::clamp<std::int64_t>((seconds + 59) / 60, 1, 30);
}

std::string grant_banner_title(const app_core::services::RemoteGrant& grant, bool chinese) {
  return chinese ? "已放行 " + grant.client : grant.client + " allowed";
}

std::string grant_banner_subtitle(std::int64_t minutes, bool chinese) {
  return chinese ? fmt::format("剩 {} 分钟", minutes) : fmt::format("{} min left", minutes);
}

std::string grant_line_text(const app_core::services::RemoteGrant& grant, std::int64_t minutes, bool chinese) {
  return chinese ? fmt::format("已放行 {} · 剩 {} 分钟", grant.client, minutes)
                 : fmt::format("{} allowed · {} min left", grant.client, minutes);
}

}  // namespace vault_ui::vault
