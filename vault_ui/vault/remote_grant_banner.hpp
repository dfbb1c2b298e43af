// A timed remote grant as both ends show it: the minutes left, the texts of
// the phone's banner and the computer's grant line.
#pragma once

#include <cstdint>
#include <string>

#include "app_core/services/remote_approval.hpp"

namespace vault_ui::vault {

inline constexpr std::int64_t grant_banner_refresh_ms = 15'000;
inline constexpr std::int64_t grant_line_poll_ms = 5'000;

// Whole seconds left rounded up to minutes, held to 1 … 30.
std::int64_t grant_minutes_left(std::int64_t until_ms, std::int64_t now_ms);

// "Claude allowed" and "12 min left".
std::string grant_banner_title(const app_core::services::RemoteGrant& grant, bool chinese);
std::string grant_banner_subtitle(std::int64_t minutes, bool chinese);
// "Claude allowed · 12 min left".
std::string grant_line_text(const app_core::services::RemoteGrant& grant, std::int64_t minutes, bool chinese);

}  // namespace vault_ui::vault
