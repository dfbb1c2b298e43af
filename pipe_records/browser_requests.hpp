// The requests a browser extension sends, by wire name: the only ones that
// the native messaging host and `orbalen native-host` lend the caller token
// to. The server takes only wire names, so a number is no browser request.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace pipe_records {

inline constexpr std::array<std::string_view, 19> browser_request_types = {
    "get_status",        "get_candidates",       "popup_list",       "popup_item",        "popup_reveal",
    "popup_copy",        "popup_lock",           "popup_unlock",     "popup_open_item",   "fetch_credentials",
    "webauthn_create",   "webauthn_get",         "save_credential",  "update_credential", "get_totp_code",
    "report_active_tab", "enqueue_pending_fill", "get_pending_fill", "open_quick_access"};

inline bool is_browser_request_type(std::string_view wire_name) {
  return std::ranges::find(browser_request_types, wire_name) != browser_request_types.end();
}

}  // namespace pipe_records
