// The browser extension's toolbar popup: the site's logins with the user's
// favourites and recent items, or ranked search results; one item's fields;
// revealing or copying one value (the copy is handed to the desktop UI,
// which puts it on the protected clipboard).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace base::json {
class Writer;
}
namespace safecore::session {
class CoreState;
}

namespace safecore::native_socket::popup {

class PopupState;

struct PopupEntry {
  std::string id;
  std::string title;
  std::string kind;
  std::optional<std::string> subtitle;
  bool favorite = false;
  std::optional<std::int64_t> last_used_at;
  std::optional<std::string> url;
};

struct PopupListReply {
  std::vector<PopupEntry> site;
  std::vector<PopupEntry> favorites;
  std::vector<PopupEntry> recent;
  std::vector<PopupEntry> results;
};
void write_popup_list(base::json::Writer& writer, const PopupListReply& reply);

struct PopupField {
  std::string key;
  std::string label;
  std::optional<base::SecretString> value;  // none for concealed fields
  bool concealed = false;
  std::string kind;  // "text", "multiline", "url" or "otp"
};

struct PopupItemReply {
  std::string id;
  std::string title;
  std::string kind;
  bool favorite = false;
  std::vector<std::string> urls;
  std::vector<PopupField> fields;
  std::vector<std::string> tags;
};
void write_popup_item(base::json::Writer& writer, const PopupItemReply& reply);

struct PopupRevealReply {
  base::SecretString value;
  std::optional<std::uint32_t> remaining_seconds;
};
void write_popup_reveal(base::json::Writer& writer, const PopupRevealReply& reply);

// What the popup shows for a field key, in the request's language.
std::string field_label(std::string_view key);

// Success once the user confirmed at the desktop that the item (by title)
// may give out a value; else the reply's error text.
using ReauthCheck = std::function<std::expected<void, std::string>(std::string_view title)>;

std::expected<PopupListReply, std::string> handle_popup_list(session::CoreState& state,
                                                             const socket_requests::PopupList& request);
std::expected<PopupItemReply, std::string> handle_popup_item(session::CoreState& state,
                                                             const socket_requests::PopupItem& request);
std::expected<PopupRevealReply, std::string> handle_popup_reveal(session::CoreState& state,
                                                                 const socket_requests::PopupReveal& request,
                                                                 const ReauthCheck& reauth);
std::expected<void, std::string> handle_popup_copy(session::CoreState& state, PopupState& handover,
                                                   const socket_requests::PopupCopy& request,
                                                   const ReauthCheck& reauth);

}  // namespace safecore::native_socket::popup
