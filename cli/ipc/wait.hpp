// Requests that wait for the user: a locked vault wakes the desktop program
// with its unlock link and waits up to 60 s for the unlock; a request parked
// for approval on the paired phone is polled until decided or until the
// wait limit. Nothing here prints; the outcomes are texts for the caller.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/ipc/client_context.hpp"
#include "cli/ipc/failure.hpp"
#include "cli/ipc/replies.hpp"
#include "cli/ipc/requests.hpp"

namespace cli::ipc {

inline constexpr std::string_view unlock_link_prefix = "orbalen://unlock?";

// Letters, digits and "-._~" stay; every other byte is "%XX" (upper case).
std::string percent_encode(std::string_view text);

// "orbalen://unlock?source=mcp", then "&client=", "&request=" and
// "&remote=" for the values present, each percent-encoded.
std::string unlock_link(const std::optional<std::string>& client, const std::optional<std::string>& request,
                        const std::optional<std::string_view>& remote);

// 90 for a name containing "claude", 30 for "cursor", "codex" or
// "windsurf", else 45 (ASCII case ignored).
std::uint64_t default_remote_wait_secs(std::string_view caller_name);
// "ORBALEN_REMOTE_WAIT_SECS" as an unsigned decimal held to 5..170; else
// the default for the caller name.
std::uint64_t remote_wait_secs(const ClientContext& context);

// "vault_locked" with no unlock window shown (waking off, or the opener
// could not start), so that nobody is told a window was shown.
inline constexpr std::string_view locked_without_window = "vault_locked:no_window";

// Opens the unlock link; false when "ORBALEN_MCP_NO_WAKE" is present, when
// a wake without a wake id comes less than 30 s after the last wake, or
// when the opener could not be started.
bool wake_app(ClientContext& context, std::optional<std::string_view> wake_id);

// Wakes without a wake id and polls the status for up to 60 s: true once
// the vault is unlocked.
bool wake_and_wait(ClientContext& context, std::string_view endpoint);

// Sends the request and settles "vault_locked" and "remote_pending:" as far
// as waiting can; the failures it adds are "vault_locked" (from the core),
// `locked_without_window`, "remote_waiting:<wake id>" and "remote_granted_retry",
// each of its own kind.
template <class R>
std::expected<R, Failure> call_app(ClientContext& context, std::string_view endpoint, const CliRequest& request,
                                   std::string_view source);
// The same, with the failure's text alone.
template <class R>
std::expected<R, std::string> call_app_with_wait(ClientContext& context, std::string_view endpoint,
                                                 const CliRequest& request, std::string_view source);

// The source tag by who the caller is: an AI agent sends as "mcp" under
// the run-hint name, a person as "cli".
template <class R>
std::expected<R, std::string> call_app_with_hint(ClientContext& context, std::string_view endpoint,
                                                 const CliRequest& request);

#define ORBALEN_CLI_DECLARE_WAIT(R)                                                                          \
  extern template std::expected<R, std::string> call_app_with_wait<R>(ClientContext&, std::string_view,      \
                                                                      const CliRequest&, std::string_view);  \
  extern template std::expected<R, Failure> call_app<R>(ClientContext&, std::string_view, const CliRequest&, \
                                                        std::string_view);
ORBALEN_CLI_REPLY_RECORDS(ORBALEN_CLI_DECLARE_WAIT)
#undef ORBALEN_CLI_DECLARE_WAIT
extern template std::expected<ResolveReply, std::string> call_app_with_hint<ResolveReply>(ClientContext&,
                                                                                          std::string_view,
                                                                                          const CliRequest&);
extern template std::expected<ResolveManyReply, std::string> call_app_with_hint<ResolveManyReply>(ClientContext&,
                                                                                                  std::string_view,
                                                                                                  const CliRequest&);
extern template std::expected<CliListReply, std::string> call_app_with_hint<CliListReply>(ClientContext&,
                                                                                          std::string_view,
                                                                                          const CliRequest&);
extern template std::expected<ProjectGetReply, std::string> call_app_with_hint<ProjectGetReply>(ClientContext&,
                                                                                                std::string_view,
                                                                                                const CliRequest&);

}  // namespace cli::ipc
