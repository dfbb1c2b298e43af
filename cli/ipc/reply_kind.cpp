#include "cli/ipc/reply_kind.hpp"

#include <array>
#include <utility>

namespace cli::ipc {

namespace {

constexpr std::array<std::pair<std::string_view, ReplyKind>, 17> kinds{{
    {"queued", ReplyKind::queued},
    {"vault_locked", ReplyKind::vault_locked},
    {"remote_pending", ReplyKind::remote_pending},
    {"remote_waiting", ReplyKind::remote_waiting},
    {"remote_granted", ReplyKind::remote_granted},
    {"remote_granted_retry", ReplyKind::remote_granted_retry},
    {"remote_denied", ReplyKind::remote_denied},
    {"remote_expired", ReplyKind::remote_expired},
    {"remote_failed", ReplyKind::remote_failed},
    {"password_empty", ReplyKind::password_empty},
    {"caller_not_trusted", ReplyKind::caller_not_trusted},
    {"not_found", ReplyKind::not_found},
    {"ambiguous", ReplyKind::ambiguous},
    {"auth_required", ReplyKind::auth_required},
    {"denied", ReplyKind::denied},
    {"length_out_of_range", ReplyKind::length_out_of_range},
    {"no_character_kind", ReplyKind::no_character_kind},
}};

}  // namespace

std::string_view error_code(std::string_view error) noexcept {
  constexpr std::string_view internal = "internal error: ";
  if (error.starts_with(internal)) error.remove_prefix(internal.size());
  const std::string_view code = error.substr(0, error.find(':'));
  if (code.empty()) return {};
  for (const char c : code)
    if (!((c >= 'a' && c <= 'z') || c == '_')) return {};
  return code;
}

ReplyKind reply_kind(std::string_view error) noexcept {
  const std::string_view code = error_code(error);
  for (const auto& [name, kind] : kinds)
    if (name == code) return kind;
  return ReplyKind::other;
}

}  // namespace cli::ipc
