#include "safecore/native_socket/read_approval.hpp"

#include <fmt/format.h>

#include "safecore/cli_confirm/localized.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/l10n/reply_texts.hpp"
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
  const std::string label = cli_confirm::pick_language("允许后", "Once allowed");
  const std::string covers =
      !terminal ? cli_confirm::pick_language("下次读取仍会询问", "the next read asks again")
      : terminal->names_terminal()
          ? cli_confirm::pick_language("这个终端 10 分钟内读取不再询问",
                                       "this terminal isn't asked again for 10 minutes")
          : cli_confirm::pick_language("这个命令运行期间(最多 10 分钟)不再询问;之后的命令仍会询问",
                                       "this command isn't asked again while it runs (up to 10 minutes); later "
                                       "commands are asked again");
  const cli_confirm::SummaryLine lines[] = {{label, covers}};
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
