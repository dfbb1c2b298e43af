// The checks an AI client's save passes before it writes: a repeated save
// meets the record of its earlier request, and a save that looks like an
// item hidden from the client waits for the user's decision (in the AI
// request registry, with a sealed copy parked in the AI inbox) instead of
// writing. Only callers the pipe layer marked as AI reach these checks.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "safecore/ai_open_request/duplicates.hpp"

namespace safecore::session {
class CoreState;
}
namespace safecore::ai_open_request {
class AiRequestRegistry;
class PhoneRoute;
}  // namespace safecore::ai_open_request
namespace safecore::ai_inbox {
class VouchKey;
}

namespace safecore::socket_requests {
class TempGrants;
}
namespace safecore::native_socket {

struct SaveCheckServices {
  session::CoreState& state;
  socket_requests::TempGrants& temp_grants;
  ai_open_request::AiRequestRegistry& registry;
  ai_open_request::PhoneRoute* phone = nullptr;
  const ai_inbox::VouchKey* inbox_vouch = nullptr;  // tags a parked copy's verified caller
};

struct SaveProceed {};
struct SaveUseExisting {
  base::Uuid item_id;
};
using SaveOutcome = std::variant<SaveProceed, SaveUseExisting, ai_open_request::SaveReply>;

struct SaveAsk {
  ai_open_request::SaveKind kind = ai_open_request::SaveKind::vault_create;
  std::optional<std::string> vault_id;  // restricts the duplicate search
  std::string_view title;
  const std::vector<std::string>& save_texts;
  std::optional<std::string> project;
};

// The answer about an earlier identical save of this caller, if any.
std::expected<std::optional<ai_open_request::SaveReply>, std::string> poll_save_request(
    const SaveCheckServices& services, const SaveAsk& ask);

// Proceed, reuse an item the user chose, or the reply that stands for the
// write while the user decides; the error is the text the client gets.
std::expected<SaveOutcome, std::string> submit_save_request(const SaveCheckServices& services, const SaveAsk& ask,
                                                            const vault_core::ItemBody& body);

}  // namespace safecore::native_socket
