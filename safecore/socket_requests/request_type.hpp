// The request types of the local socket protocol, by position: the "type"
// member of every request names one of them. One table gives each type its
// wire name and what the routing needs to know of it; the compiler checks
// that every type has its row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace safecore::socket_requests {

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

// One past the last type; a type added to the enum moves its last member.
inline constexpr std::size_t request_type_count = static_cast<std::size_t>(RequestType::cli_resolve_refs) + 1;

// What the routing knows of a type before it runs.
struct RequestTypeTraits {
  std::string_view name;  // the wire name
  // Sent by the command-line program and the MCP server (not the browser).
  bool cli_family = false;
  // Blocked under a remote grant that does not cover it, it is answered
  // "vault_locked", so that its client wakes the desktop and waits for the
  // unlock; the poll of that wait itself never is.
  bool waits_for_unlock = false;
  // An AI's write while locked: sealed in the AI inbox, run at the unlock.
  bool goes_to_inbox = false;
};

namespace request_traits {
inline constexpr RequestTypeTraits browser(std::string_view name) { return {name, false, false, false}; }
inline constexpr RequestTypeTraits cli(std::string_view name) { return {name, true, true, false}; }
inline constexpr RequestTypeTraits cli_write(std::string_view name) { return {name, true, true, true}; }
}  // namespace request_traits

// Every type has a case and there is no default: a type without its row
// does not compile (-Wswitch, and the constant checks below).
constexpr RequestTypeTraits traits_of(RequestType type) noexcept {
  using namespace request_traits;
  switch (type) {
    case RequestType::get_status: return browser("get_status");
    case RequestType::get_candidates: return browser("get_candidates");
    case RequestType::popup_list: return browser("popup_list");
    case RequestType::popup_item: return browser("popup_item");
    case RequestType::popup_reveal: return browser("popup_reveal");
    case RequestType::popup_copy: return browser("popup_copy");
    case RequestType::popup_lock: return browser("popup_lock");
    case RequestType::popup_unlock: return browser("popup_unlock");
    case RequestType::popup_open_item: return browser("popup_open_item");
    case RequestType::fetch_credentials: return browser("fetch_credentials");
    case RequestType::cli_list: return cli("cli_list");
    case RequestType::cli_get: return cli("cli_get");
    case RequestType::cli_remote_poll: return {"cli_remote_poll", true, false, false};
    case RequestType::cli_search: return cli("cli_search");
    case RequestType::ai_fill_login: return cli("ai_fill_login");
    case RequestType::ai_fill_app: return cli("ai_fill_app");
    case RequestType::cli_resolve_ref: return cli("cli_resolve_ref");
    case RequestType::cli_generate: return browser("cli_generate");
    case RequestType::agent_list_ssh_keys: return browser("agent_list_ssh_keys");
    case RequestType::webauthn_create: return browser("webauthn_create");
    case RequestType::webauthn_get: return browser("webauthn_get");
    case RequestType::save_credential: return browser("save_credential");
    case RequestType::update_credential: return browser("update_credential");
    case RequestType::get_totp_code: return browser("get_totp_code");
    case RequestType::cli_create: return cli_write("cli_create");
    case RequestType::cli_update: return cli("cli_update");
    case RequestType::cli_delete: return cli("cli_delete");
    case RequestType::project_list: return cli("project_list");
    case RequestType::project_get: return cli("project_get");
    case RequestType::project_set_var: return cli_write("project_set_var");
    case RequestType::project_remove_var: return cli("project_remove_var");
    case RequestType::project_set_env: return cli_write("project_set_env");
    case RequestType::project_link: return cli_write("project_link");
    case RequestType::project_unlink: return cli("project_unlink");
    case RequestType::project_capture: return cli_write("project_capture");
    case RequestType::project_grant: return cli("project_grant");
    case RequestType::ai_request_access: return cli("ai_request_access");
    case RequestType::report_active_tab: return browser("report_active_tab");
    case RequestType::enqueue_pending_fill: return browser("enqueue_pending_fill");
    case RequestType::get_pending_fill: return browser("get_pending_fill");
    case RequestType::open_quick_access: return browser("open_quick_access");
    case RequestType::cli_resolve_refs: return cli("cli_resolve_refs");
  }
  return {};  // a value outside the enum; the checks below keep names from being empty
}

namespace request_traits {
constexpr std::array<std::string_view, request_type_count> names() {
  std::array<std::string_view, request_type_count> out{};
  for (std::size_t i = 0; i < request_type_count; ++i) out[i] = traits_of(static_cast<RequestType>(i)).name;
  return out;
}
constexpr bool names_present_and_distinct(const std::array<std::string_view, request_type_count>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].empty()) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (names[i] == names[j]) return false;
  }
  return true;
}
}  // namespace request_traits

// The wire names in the order of the enum (the decoder's member list).
inline constexpr std::array<std::string_view, request_type_count> request_type_names = request_traits::names();
static_assert(request_traits::names_present_and_distinct(request_type_names), "every request type needs its own name");

}  // namespace safecore::socket_requests
