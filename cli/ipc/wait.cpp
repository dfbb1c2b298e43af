#include "cli/ipc/wait.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "cli/ipc/identity.hpp"
#include "cli/ipc/transport.hpp"

namespace cli::ipc {

namespace {

constexpr auto poll_pause = std::chrono::milliseconds(500);
constexpr auto unlock_wait = std::chrono::seconds(60);
constexpr std::int64_t unthrottled_gap_seconds = 30;
constexpr std::string_view again_suffix = ":again";

bool is_unreserved(unsigned char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The part after the code of a parked request's reply, "remote_pending:<id>[:again]"
// (a repeated code dropped); none when no id follows.
std::optional<std::string_view> wake_part(std::string_view reply_text) {
  constexpr std::string_view pending_prefix = "remote_pending:";
  if (!reply_text.starts_with(pending_prefix)) return std::nullopt;
  while (reply_text.starts_with(pending_prefix)) reply_text.remove_prefix(pending_prefix.size());
  return reply_text;
}

bool unlocked_now(ClientContext& context, std::string_view endpoint, std::string_view source) {
  auto status = request_reply<StatusReply>(context, endpoint, GetStatus{}, source);
  return status && status->unlocked;
}

template <class R>
std::expected<R, Failure> failure(FailureKind kind, std::string text) {
  return std::unexpected(Failure{kind, std::move(text)});
}

template <class R>
std::expected<R, Failure> locked_failure() {
  return failure<R>(FailureKind::core, "vault_locked");
}

// Polls a parked request until it is decided, the vault is unlocked here,
// or the wait limit passes.
template <class R>
std::expected<R, Failure> wait_for_remote(ClientContext& context, std::string_view endpoint, const CliRequest& request,
                                          std::string_view source, const std::string& wake_id) {
  const bool access_request = std::holds_alternative<AiRequestAccess>(request);
  const auto deadline = context.clock().boot_now() + std::chrono::seconds(remote_wait_secs(context));
  for (;;) {
    if (!(context.clock().boot_now() < deadline))
      return failure<R>(FailureKind::remote_waiting, "remote_waiting:" + wake_id);
    context.hooks().sleep(std::chrono::duration_cast<std::chrono::milliseconds>(poll_pause));
    // Unlocked here meanwhile: sent again, an access request is put to the
    // user on this computer now, while its caller still waits.
    if (unlocked_now(context, endpoint, source)) {
      auto again = request_reply<R>(context, endpoint, request, source);
      if (again || again.error().reply() != ReplyKind::remote_pending) return again;
    }
    auto polled = request_reply<R>(context, endpoint, CliRemotePoll{wake_id}, source);
    if (polled || polled.error().reply() != ReplyKind::remote_pending) {
      if (!polled && polled.error().reply() == ReplyKind::remote_granted) {
        if (access_request) return failure<R>(FailureKind::remote_granted_retry, "remote_granted_retry");
        return request_reply<R>(context, endpoint, request, source);
      }
      return polled;
    }
  }
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

std::string unlock_link(const std::optional<std::string>& client, const std::optional<std::string>& request,
                        const std::optional<std::string_view>& remote) {
  std::string link(unlock_link_prefix);
  link += "source=mcp";
  if (client) link += "&client=" + percent_encode(*client);
  if (request) link += "&request=" + percent_encode(*request);
  if (remote) link += "&remote=" + percent_encode(*remote);
  return link;
}

std::uint64_t default_remote_wait_secs(std::string_view caller_name) {
  std::string lower(caller_name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.find("claude") != std::string::npos) return 90;
  for (const std::string_view name : {"cursor", "codex", "windsurf"})
    if (lower.find(name) != std::string::npos) return 30;
  return 45;
}

std::uint64_t remote_wait_secs(const ClientContext& context) {
  if (const char* value = std::getenv("ORBALEN_REMOTE_WAIT_SECS"))
    if (auto seconds = unsigned_decimal(value)) return std::clamp<std::uint64_t>(*seconds, 5, 170);
  return default_remote_wait_secs(context.caller_name().value_or(""));
}

namespace {

// Whether the unlock window is up: opened now, opened by a wake moments ago
// (held back), or not shown at all (waking is off or the opener failed).
enum class Wake { shown, held_back, not_shown };

Wake wake(ClientContext& context, std::optional<std::string_view> wake_id) {
  if (std::getenv("ORBALEN_MCP_NO_WAKE") != nullptr) return Wake::not_shown;
  const auto since_epoch = context.clock().wall_now().time_since_epoch();
  const std::int64_t now =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  if (!wake_id && std::max<std::int64_t>(0, now - context.last_wake_seconds()) < unthrottled_gap_seconds)
    return Wake::held_back;
  context.record_wake(now);
  const bool opened = context.hooks().open_link(unlock_link(context.caller_name(), context.request_text(), wake_id));
  return opened ? Wake::shown : Wake::not_shown;
}

bool wait_for_unlock(ClientContext& context, std::string_view endpoint) {
  const auto deadline = context.clock().boot_now() + unlock_wait;
  while (context.clock().boot_now() < deadline) {
    context.hooks().sleep(std::chrono::duration_cast<std::chrono::milliseconds>(poll_pause));
    if (unlocked_now(context, endpoint, source_cli)) return true;
  }
  return false;
}

}  // namespace

bool wake_app(ClientContext& context, std::optional<std::string_view> wake_id) {
  return wake(context, wake_id) == Wake::shown;
}

bool wake_and_wait(ClientContext& context, std::string_view endpoint) {
  return wake_app(context, std::nullopt) && wait_for_unlock(context, endpoint);
}

template <class R>
std::expected<R, Failure> call_app(ClientContext& context, std::string_view endpoint, const CliRequest& request,
                                   std::string_view source) {
  auto first = request_reply<R>(context, endpoint, request, source);
  if (first) return first;
  const ReplyKind kind = first.error().reply();
  if (kind == ReplyKind::vault_locked) {
    const Wake woke = wake(context, std::nullopt);
    if (woke == Wake::not_shown) return failure<R>(FailureKind::locked_no_window, std::string(locked_without_window));
    if (woke == Wake::held_back || !wait_for_unlock(context, endpoint)) return locked_failure<R>();
    return request_reply<R>(context, endpoint, request, source);
  }
  if (kind != ReplyKind::remote_pending) return first;
  auto part = wake_part(first.error().text);
  if (!part) return first;
  std::string_view rest = *part;
  // Already woken for an identical parked request: poll without a link.
  const bool woken = rest.size() >= again_suffix.size() && rest.ends_with(again_suffix);
  if (woken) rest.remove_suffix(again_suffix.size());
  const std::string wake_id(rest);
  if (!woken && !wake_app(context, wake_id))
    return failure<R>(FailureKind::locked_no_window, std::string(locked_without_window));
  return wait_for_remote<R>(context, endpoint, request, source, wake_id);
}

template <class R>
std::expected<R, std::string> call_app_with_wait(ClientContext& context, std::string_view endpoint,
                                                 const CliRequest& request, std::string_view source) {
  return as_text(call_app<R>(context, endpoint, request, source));
}

template <class R>
std::expected<R, std::string> call_app_with_hint(ClientContext& context, std::string_view endpoint,
                                                 const CliRequest& request) {
  if (!detect_caller()) return call_app_with_wait<R>(context, endpoint, request, source_cli);
  context.set_caller_name(run_command_hint());
  return call_app_with_wait<R>(context, endpoint, request, source_mcp);
}

#define ORBALEN_CLI_DEFINE_WAIT(R)                                                                                  \
  template std::expected<R, std::string> call_app_with_wait<R>(ClientContext&, std::string_view, const CliRequest&, \
                                                               std::string_view);                                   \
  template std::expected<R, Failure> call_app<R>(ClientContext&, std::string_view, const CliRequest&, std::string_view);
ORBALEN_CLI_REPLY_RECORDS(ORBALEN_CLI_DEFINE_WAIT)
#undef ORBALEN_CLI_DEFINE_WAIT
template std::expected<ResolveReply, std::string> call_app_with_hint<ResolveReply>(ClientContext&, std::string_view,
                                                                                   const CliRequest&);
template std::expected<ResolveManyReply, std::string> call_app_with_hint<ResolveManyReply>(ClientContext&,
                                                                                           std::string_view,
                                                                                           const CliRequest&);
template std::expected<CliListReply, std::string> call_app_with_hint<CliListReply>(ClientContext&, std::string_view,
                                                                                   const CliRequest&);
template std::expected<ProjectGetReply, std::string> call_app_with_hint<ProjectGetReply>(ClientContext&,
                                                                                         std::string_view,
                                                                                         const CliRequest&);

}  // namespace cli::ipc
