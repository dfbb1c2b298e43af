/*
 * Builds AI access log entries and appends them to the log of the vault each item belongs to. Both
 * public append functions only fill a list of entries; append_entries then stamps the time, finds
 * each entry's session, groups the entries by session and writes one record per group, all in a
 * single pass over the sessions. Failures end there as a log line, so callers learn nothing of
 * them.
 */
#include "safecore/socket_requests/ai_access_append.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "base/utf8.hpp"
#include "safecore/ffi_error.hpp"
#include "vault_core/access_log/ai_access_log.hpp"

namespace safecore::socket_requests {

namespace {

// Each entry goes to the vault that holds its item; a vault's entries go
// as one record.
void append_entries(session::CoreState& state, std::vector<vault_core::AiAccessEntry> entries) {
  if (entries.empty()) return;
  // The active vault is the fallback for an item that no open vault lists, one deleted meanwhile
  // for example.
  auto active = state.current_vault_id();
  if (!active) {
    base::log_failure("ai access log append failed", "sessions mutex poisoned");
    return;
  }
  const std::int64_t now = state.clock().unix_ms();
  // One reading of the clock serves the whole batch, and append_all gets the same time.
  for (auto& entry : entries) entry.at = now;
  auto appended = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<void, FfiError> {
    // Keeps the order in which vaults first appear: entries for vaults A, B, A become one record
    // with A's two in their order, then one with B's. The session pointers hold only inside this
    // callback.
    std::vector<std::pair<session::Session*, std::vector<vault_core::AiAccessEntry>>> by_vault;
    for (auto& entry : entries) {
      session::Session* session = holding_session(sessions, entry.item_id, *active);
      // Grouping is finished before anything is written, so one entry without a session leaves the
      // whole batch unwritten.
      if (session == nullptr) return std::unexpected(FfiError(FfiError::NotUnlocked{}));
      auto same = std::ranges::find(by_vault, session, &decltype(by_vault)::value_type::first);
      if (same == by_vault.end()) same = by_vault.insert(by_vault.end(), {session, {}});
      same->second.push_back(std::move(entry));
    }
    for (const auto& [session, its] : by_vault) {
      auto written = vault_core::ai_access_log::append_all(session->manager.root(), session->keys, its, now,
                                                           session->ai_log_cursor);
      // Stops at the first vault that fails; records already written for earlier vaults stay.
      if (!written) return std::unexpected(FfiError::from_core_error(std::move(written.error())));
    }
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
    // A broken byte has length 0 and is counted as one character, since otherwise the end would
    // stop moving there. For "éa" and a count of 1 the end moves by 2 bytes, so é is kept whole.
    end += std::max<std::size_t>(1, base::utf8_sequence_length(text.substr(end)));
  }
  return std::string(text.substr(0, std::min(end, text.size())));
}

// The pointer leads into the map, so it may be used only while the caller holds the sessions.
session::Session* holding_session(session::SessionMap& sessions, const base::Uuid& id, std::string_view fallback) {
  for (auto& [vault_id, session] : sessions) {
    auto found = session.manager.listing().find_entry(session.keys, id);
    // A lookup that fails is treated like an item not found, and the search goes on with the next
    // vault.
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
  std::vector<vault_core::AiAccessEntry> entries;
  entries.push_back(std::move(entry));
  append_entries(state, std::move(entries));
}

void append_ai_reads(session::CoreState& state, std::span<const AiReadEntry> reads) {
  std::vector<vault_core::AiAccessEntry> entries;
  for (const AiReadEntry& read : reads) {
    const auto id = base::parse_uuid(read.item_id);
    if (!id) continue;
    vault_core::AiAccessEntry entry;
    // A read without a client name is logged under an empty one.
    entry.client = first_chars(read.client.value_or(""), ai_log_client_chars);
    entry.item_id = *id;
    entry.action = read.action;
    entry.field = read.field;
    entry.stage = read.detail;
    entry.unverified = !read.verified;
    entries.push_back(std::move(entry));
  }
  append_entries(state, std::move(entries));
}

}  // namespace safecore::socket_requests
