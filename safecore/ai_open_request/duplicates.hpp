// Saves by AI clients that look like an item the client cannot see: the
// likely duplicate among the hidden items, the fingerprint that lets a
// repeated save meet its earlier request, and the replies the client gets
// while the user decides.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/ai_open_request/registry.hpp"

namespace base::json {
class Writer;
}
namespace safecore::session {
class CoreState;
}
namespace safecore::socket_requests {
class TempGrants;
}
namespace vault_core {
inline namespace types {
struct ItemBody;
}
}  // namespace vault_core

namespace safecore::ai_open_request {

enum class SaveKind : std::uint8_t { vault_create = 0, project_capture = 1 };
std::string_view save_kind_name(SaveKind kind) noexcept;

struct LikelyDuplicate {
  AiCandidate candidate;
  std::int64_t updated_at = 0;
  std::uint8_t strength = 0;         // 1 title only, 2 a kind rule, 3 both
  std::vector<std::string> reasons;  // in the order found
};

// What an AI save gets back in place of its own write reply.
struct SaveReply {
  std::string id;
  std::string title;
  std::string action;  // "needs_decision", "pending_decision", "cancelled", or the saved action
  std::optional<std::string> hint;
  std::optional<std::uint32_t> retry_after_seconds;
  std::optional<std::string> address;
  std::optional<std::string> warning;
};
void write_save_reply(base::json::Writer& writer, const SaveReply& reply);

SaveReply needs_decision_reply(std::string_view title, std::uint64_t request_id);
SaveReply pending_decision_reply(std::string_view title, const std::optional<std::string>& inbox_entry_id);
// By the record's state; an access request's record is a type mismatch.
std::expected<SaveReply, std::string> save_record_reply(const AiRequestRecord& record, std::string_view title);

std::uint64_t save_fingerprint(std::string_view client, bool verified, SaveKind kind,
                               const std::vector<std::string>& save_texts);

// The words of a title that name a service, then the first label of each
// website's registrable domain; words that name no service are left out.
std::vector<std::string> duplicate_tokens(std::string_view title, const std::vector<std::string>& urls);
std::string normalize_endpoint(const std::optional<std::string_view>& endpoint);

// The kind rule's reason code for two bodies of the same kind, if any.
std::optional<std::string> kind_reason(const vault_core::ItemBody& added, const vault_core::ItemBody& stored);

// The hidden item the new one most likely duplicates, searched in one vault
// when `vault_id` is given; the error is the core's text for a poisoned lock.
std::expected<std::optional<LikelyDuplicate>, std::string> find_likely_duplicate(
    session::CoreState& state, socket_requests::TempGrants& grants, const std::optional<std::string>& vault_id,
    std::string_view title, const vault_core::ItemBody& body);

}  // namespace safecore::ai_open_request
