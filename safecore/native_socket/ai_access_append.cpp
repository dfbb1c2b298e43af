#include "safecore/native_socket/ai_access_append.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "safecore/ffi_error.hpp"
#include "vault_core/access_log/ai_access_log.hpp"

namespace safecore::native_socket {

namespace {

void append_entry(session::CoreState& state, vault_core::AiAccessEntry entry) {
  auto active = state.current_vault_id();
  if (!active) {
    base::log_failure("ai access log append failed", "sessions mutex poisoned");
    return;
  }
  const std::int64_t now = state.clock().unix_ms();
  entry.at = now;
  auto appended = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<void, FfiError> {
    const session::Session* session = holding_session(sessions, entry.item_id, *active);
    if (session == nullptr) return std::unexpected(FfiError(FfiError::NotUnlocked{}));
    auto written = vault_core::ai_access_log::append(session->manager.root(), session->keys, std::move(entry), now);
    if (!written) return std::unexpected(FfiError::from_core_error(std::move(written.error())));
    return {};
  });
  if (!appended) {
    const CoreFailure& failure = appended.error();
    base::log_failure("ai access log append failed",
                      failure.ffi_error() ? failure.ffi_error()->debug() : failure.aborted()->message);
  }
}

}  // namespace

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t n = 0; n < count && end < text.size(); ++n) {
    end += std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(end)));
  }
  return std::string(text.substr(0, std::min(end, text.size())));
}

const session::Session* holding_session(session::SessionMap& sessions, const base::Uuid& id,
                                        std::string_view fallback) {
  for (auto& [vault_id, session] : sessions) {
    auto found = session.manager.find_entry(session.keys, id);
    if (found && *found) return &session;
  }
  const auto found = sessions.find(fallback);
  return found == sessions.end() ? nullptr : &found->second;
}

void append_ai_access_log(session::CoreState& state, std::string_view client, bool verified, const base::Uuid& item_id,
                          std::string_view action, std::string_view via) {
  vault_core::AiAccessEntry entry;
  entry.client = first_chars(client, ai_log_client_chars);
  entry.item_id = item_id;
  entry.action = std::string(action);
  entry.via = std::string(via);
  entry.unverified = !verified;
  append_entry(state, std::move(entry));
}

void append_ai_read(session::CoreState& state, const AiReadEntry& read) {
  const auto id = base::parse_uuid(read.item_id);
  if (!id) return;
  vault_core::AiAccessEntry entry;
  entry.client = first_chars(read.client.value_or(""), ai_log_client_chars);
  entry.item_id = *id;
  entry.action = read.action;
  entry.field = read.field;
  entry.stage = read.detail;
  entry.unverified = !read.verified;
  append_entry(state, std::move(entry));
}

}  // namespace safecore::native_socket
