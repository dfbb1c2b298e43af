#include "safecore/native_socket/read_approval.hpp"

#include <fmt/format.h>

#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/l10n/request_language.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

namespace {

constexpr lock::LockInfo approvals_lock{"read approvals", approvals_poisoned, lock::Rank::solitary};

std::string read_title(std::string_view item, const std::optional<std::string>& field) {
  if (!field) return l10n::desktop_texts().confirm_read_plain_text(item);
  const std::string label = cli_confirm::field_label(*field);
  return l10n::desktop_texts().confirm_read_field(label, item);
}

}  // namespace

std::optional<TerminalKey> terminal_key(const std::optional<platform::ProcessIdentity>& peer) {
  if (!peer) return std::nullopt;
  if (peer->session && peer->terminal && *peer->terminal != 0)
    return TerminalKey{peer->uid, *peer->session, *peer->terminal};
  if (!peer->start_time || peer->pid <= 0) return std::nullopt;
  return TerminalKey{.uid = peer->uid, .pid = peer->pid, .start_time = *peer->start_time};
}

ReadApprovals::ReadApprovals(const base::Clock& clock, cli_confirm::ConfirmRegistry& registry)
    : clock_(clock), registry_(registry), approved_(approvals_lock) {}

std::expected<void, std::string> ReadApprovals::ask(const std::optional<TerminalKey>& terminal, std::string_view item,
                                                    const std::optional<std::string>& field) {
  const base::WallTime now = clock_.wall_now();
  if (terminal) {
    auto approved = approved_.lock();
    if (!approved) return std::unexpected(std::string(approvals_poisoned));
    std::erase_if(**approved, [&](const auto& entry) {
      return std::chrono::floor<std::chrono::seconds>(now - entry.second) >= read_approval_lifetime;
    });
    if ((*approved)->contains(*terminal)) return {};
  }
  // The card says what an approval covers, which only the core knows.
  const auto& texts = l10n::desktop_texts();
  const std::string_view covers = !terminal                    ? texts.confirm_read_asks_again()
                                  : terminal->names_terminal() ? texts.confirm_read_terminal_quiet()
                                                               : texts.confirm_read_command_quiet();
  const cli_confirm::SummaryLine lines[] = {{texts.confirm_label_once_allowed(), covers}};
  const std::string title = read_title(item, field);
  auto answer = registry_.request_confirmation("read", cli_confirm::format_summary(title, lines));
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->approved) return std::unexpected(std::string(l10n::reply_texts().read_declined()));
  if (terminal) {
    auto approved = approved_.lock();
    if (!approved) return std::unexpected(std::string(approvals_poisoned));
    (**approved)[*terminal] = now;
  }
  return {};
}

}  // namespace safecore::native_socket
