#include "cli/ipc/reply_kind.hpp"

#include <array>
#include <utility>

namespace cli::ipc {

namespace {

constexpr std::array<std::pair<std::string_view, ReplyKind>, 22> kinds{{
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
    {"io_failed", ReplyKind::io_failed},
    {"corrupted", ReplyKind::corrupted},
    {"unavailable", ReplyKind::unavailable},
    {"sync_conflict", ReplyKind::sync_conflict},
    {"field_empty", ReplyKind::field_empty},
}};

}  // namespace

ReplyKind reply_kind(std::string_view error) noexcept {
  const std::string_view code = pipe_records::read_reply_code(error).code;
  for (const auto& [name, kind] : kinds)
    if (name == code) return kind;
  return ReplyKind::other;
}

}  // namespace cli::ipc
