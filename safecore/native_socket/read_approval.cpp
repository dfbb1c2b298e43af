#include "safecore/native_socket/read_approval.hpp"

#include <fmt/format.h>

#include "safecore/cli_confirm/localized.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/native_socket/request_context.hpp"

namespace safecore::native_socket {

namespace {

constexpr lock::LockInfo approvals_lock{"read approvals", approvals_poisoned, lock::Rank::solitary};

std::string read_title(std::string_view item, const std::optional<std::string>& field) {
  if (!field)
    return cli_confirm::pick_language(fmt::format("读取「{}」的明文", item),
                                      fmt::format("Read “{}” in plain text", item));
  const std::string label = cli_confirm::field_label(*field);
  return cli_confirm::pick_language(fmt::format("读取「{}」的{}", item, label),
                                    fmt::format("Read the {} of “{}”", label, item));
}

}  // namespace

std::optional<TerminalKey> terminal_key(const std::optional<platform::ProcessIdentity>& peer) {
  if (!peer || !peer->session || !peer->terminal || *peer->terminal == 0) return std::nullopt;
  return TerminalKey{peer->uid, *peer->session, *peer->terminal};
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
  const std::string title = read_title(item, field);
  auto answer = registry_.request_confirmation("read", cli_confirm::format_summary(title, {}));
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->approved)
    return std::unexpected(
        localized_reply("用户在 Orbalen 中拒绝了这次读取", "The user declined this read in Orbalen"));
  if (terminal) {
    auto approved = approved_.lock();
    if (!approved) return std::unexpected(std::string(approvals_poisoned));
    (**approved)[*terminal] = now;
  }
  return {};
}

}  // namespace safecore::native_socket
