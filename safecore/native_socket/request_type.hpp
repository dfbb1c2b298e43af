// The request types of the local socket protocol, by position: the "type"
// member of every request names one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace safecore::native_socket {

enum class RequestType : std::uint8_t {
  get_status,
  get_candidates,
  popup_list,
  popup_item,
  popup_reveal,
  popup_copy,
  popup_lock,
  popup_unlock,
  popup_open_item,
  fetch_credentials,
  cli_list,
  cli_get,
  cli_remote_poll,
  cli_search,
  ai_fill_login,
  ai_fill_app,
  cli_resolve_ref,
  cli_generate,
  agent_list_ssh_keys,
  webauthn_create,
  webauthn_get,
  save_credential,
  update_credential,
  get_totp_code,
  cli_create,
  cli_update,
  cli_delete,
  project_list,
  project_get,
  project_set_var,
  project_remove_var,
  project_set_env,
  project_link,
  project_unlink,
  project_capture,
  project_grant,
  ai_request_access,
  report_active_tab,
  enqueue_pending_fill,
  get_pending_fill,
  open_quick_access,
  cli_resolve_refs,
};

inline constexpr std::array<std::string_view, 42> request_type_names = {
    "get_status",         "get_candidates",    "popup_list",        "popup_item",           "popup_reveal",
    "popup_copy",         "popup_lock",        "popup_unlock",      "popup_open_item",      "fetch_credentials",
    "cli_list",           "cli_get",           "cli_remote_poll",   "cli_search",           "ai_fill_login",
    "ai_fill_app",        "cli_resolve_ref",   "cli_generate",      "agent_list_ssh_keys",  "webauthn_create",
    "webauthn_get",       "save_credential",   "update_credential", "get_totp_code",        "cli_create",
    "cli_update",         "cli_delete",        "project_list",      "project_get",          "project_set_var",
    "project_remove_var", "project_set_env",   "project_link",      "project_unlink",       "project_capture",
    "project_grant",      "ai_request_access", "report_active_tab", "enqueue_pending_fill", "get_pending_fill",
    "open_quick_access",  "cli_resolve_refs",
};

}  // namespace safecore::native_socket
