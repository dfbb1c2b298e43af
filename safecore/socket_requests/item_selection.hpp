// Turning a selector (an item id in any UUID form, or part of a title) into
// one item of the unlocked vaults, and that item into the detail a read
// returns, with the one field the caller asked for. Nothing here checks what
// the caller may see; the visibility and masking steps run on the result.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "safecore/session/session.hpp"
#include "safecore/socket_requests/cli_items.hpp"
#include "vault_core/records/manifest_payload.hpp"

namespace safecore::session {
class CoreState;
}

namespace safecore::socket_requests {

// Why a selector gave no item: it matches none, it matches several, or
// something else failed. The text is the reply's, in the request's language.
struct SelectionFailure {
  enum class Kind : std::uint8_t { no_match, ambiguous, failed };
  Kind kind = Kind::failed;
  std::string text;
};

// The reply to a selector that matches no item ("not_found: no item matches").
std::string no_item_matches_text();

// The one entry whose lower-cased title contains the (lower-cased) needle,
// else the one whose title equals it.
std::expected<vault_core::ItemMetadata, SelectionFailure> resolve_unique_match(
    const std::vector<vault_core::ItemMetadata>& entries, std::string_view needle);

// The unlocked vault a selector points into ("default" when none matches).
std::expected<std::string, std::string> vault_for_selector(session::CoreState& state, std::string_view selector);

struct ListedItem {
  base::Uuid id;
  std::uint32_t version = 0;
  std::string title;
};
// One live or archived item of the session by id or title.
std::expected<ListedItem, std::string> find_listed_item(const session::Session& session, std::string_view selector);

// The whole read: the vault, the item, its detail and the requested field.
std::expected<CliItemDetail, SelectionFailure> render_item_text(session::CoreState& state, std::string_view selector,
                                                                const std::optional<std::string>& field);

// Fills selected_field, selected_field_value and selected_value_secret; the
// error is the unknown-field text in the request's language.
std::expected<void, std::string> select_field(CliItemDetail& detail, const vault_core::ItemPayload& payload,
                                              std::string_view requested, std::int64_t unix_seconds);

// Body field names whose values are secrets, as field selection judges them.
bool is_secret_body_field(std::string_view name) noexcept;

}  // namespace safecore::socket_requests
