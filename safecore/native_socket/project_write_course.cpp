#include "safecore/native_socket/project_write_course.hpp"

#include "safecore/cli_confirm/registry.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::native_socket {

std::string user_declined_text() { return std::string(l10n::reply_texts().change_declined()); }

std::expected<void, std::string> confirm_change(const ProjectWriteServices& s, std::string_view headline,
                                                std::span<const cli_confirm::SummaryLine> lines) {
  auto answer = s.confirmations.request_confirmation("update", cli_confirm::format_summary(headline, lines));
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->approved) return std::unexpected(user_declined_text());
  return {};
}

}  // namespace safecore::native_socket
