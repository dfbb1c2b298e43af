// api::native: fills queued by the UI, the popup's clipboard hand-off, the
// confirmations and the temporary AI grants.
#include "base/uuid.hpp"
#include "generated/safecore/api/native/functions.hpp"
#include "safecore/call_boundary.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/items/item_ids.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/socket_requests/origin.hpp"

namespace safecore::api::native {

namespace {

namespace ns = ::safecore::native_socket;

std::expected<base::Uuid, FfiError> parsed_id(std::string_view what, std::string_view text) {
  auto id = base::parse_uuid(text);
  if (!id) return std::unexpected(FfiError::InvalidInput{std::string(what) + items::describe_uuid_error(id.error())});
  return *id;
}

// A poisoned lock aborts the call, as everywhere at the bridge.
template <class T>
T value_or_abort(std::expected<T, Aborted> outcome) {
// GCC 12 false positive: the value is read only after the error path, which never returns.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
  return ffi_value(std::move(outcome));
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

}  // namespace

std::expected<std::string, FfiError> enqueue_autofill(std::string item_id, std::string url,
                                                      std::optional<std::string> field) {
  auto host = socket_requests::normalize_origin(url);
  if (!host) return std::unexpected(FfiError::InvalidInput{"url has no parseable host"});
  value_or_abort(ns::pipe_state().fills.enqueue(std::move(item_id), *host, ns::fill_field_name(field), false));
  ns::notify_pending_fill(*host);
  return *host;
}

std::optional<PopupClipboard> take_popup_clipboard() {
  auto taken = ns::pipe_state().popup.take_clipboard();
  if (!taken) return std::nullopt;
  return PopupClipboard{std::move(taken->text), std::move(taken->label)};
}

std::optional<CliConfirmRequest> poll_pending_cli_confirm() {
  auto oldest = cli_confirm::confirm_registry().poll();
  if (!oldest) return std::nullopt;
  return CliConfirmRequest{oldest->id, std::move(oldest->action), std::move(oldest->detail)};
}

bool cli_confirm_waiting(std::uint64_t request_id) { return cli_confirm::confirm_registry().waiting(request_id); }

void resolve_cli_confirm(std::uint64_t request_id, bool approved) {
  cli_confirm::confirm_registry().resolve(request_id, approved, false);
}

void resolve_cli_confirm_remember(std::uint64_t request_id, bool approved, bool remember) {
  cli_confirm::confirm_registry().resolve(request_id, approved, remember);
}

// 66, 118 and 165: timed grants per (item, trimmed lower-cased scope); the
// project grant request uses the same store with the project and its stage.
std::expected<std::int64_t, FfiError> grant_ai_temp_access(std::string item_id, std::string client,
                                                           std::uint64_t seconds) {
  auto id = parsed_id("bad project id: ", item_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return value_or_abort(ns::pipe_state().timed_grants.grant(*id, client, seconds));
}

std::expected<std::optional<std::int64_t>, FfiError> probe_ai_temp_access(std::string item_id, std::string client) {
  auto id = parsed_id("bad project id: ", item_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return value_or_abort(ns::pipe_state().timed_grants.probe(*id, client));
}

std::expected<void, FfiError> revoke_item_ai_temp_access(std::string item_id, std::string client) {
  auto id = parsed_id("bad project id: ", item_id);
  if (!id) return std::unexpected(std::move(id.error()));
  value_or_abort(ns::pipe_state().timed_grants.revoke(*id, client));
  return {};
}

// Filled by position: the record's last field carries when the grant was made.
std::vector<AiTempGrant> list_ai_temp_grants() {
  std::vector<AiTempGrant> out;
  for (socket_requests::TempGrant& grant : ns::pipe_state().temp_grants.entries())
    out.push_back(AiTempGrant{grant.item_id.to_string(), std::move(grant.client), grant.use_only, grant.granted_at_ms});
  return out;
}

std::expected<void, FfiError> revoke_ai_temp_grant(std::string item_id, std::string client) {
  auto id = parsed_id("bad item id: ", item_id);
  if (!id) return std::unexpected(std::move(id.error()));
  ns::pipe_state().temp_grants.revoke(*id, client);
  return {};
}

void revoke_all_ai_temp_grants() { ns::pipe_state().temp_grants.clear(); }

}  // namespace safecore::api::native
