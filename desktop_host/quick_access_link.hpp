// The two links the host takes itself ("orbalen://unlock" and
// "orbalen://quick-access") and the `shown` payload the panel receives.
// Pure, so every rule is tested without a window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <QVariantMap>

#include "platform/desktop/foreground_app.hpp"

namespace desktop_host {

// What a showing of the panel carries besides the frontmost application.
// Links come from any web page or local program, so every field is an
// unchecked hint: the panel shows the texts as plain text, looks requests
// up by id in the core and fills only on the extension's confirmed tab.
struct PanelShowRequest {
  std::string fill_origin = {};
  std::string wake_client = {};
  std::string wake_request = {};
  std::string wake_remote = {};
  bool fill_search = false;
  friend bool operator==(const PanelShowRequest&, const PanelShowRequest&) = default;
};

// The value of `name` in the link's query: the first "&"-piece after the
// first "?" that starts with "name=", percent-decoded ("+" is a space);
// bytes that are no UTF-8 become U+FFFD. Empty when absent.
std::string query_param(std::string_view link, std::string_view name);

// The request of an unlock or quick-access link (the scheme and host in any
// case); none for any other link, which goes to the UI. Only `client`,
// `request` and `remote` (unlock) or `origin` and `search` (quick access)
// are read.
std::optional<PanelShowRequest> panel_request_for_link(std::string_view link);

// At most `max_bytes` of the text, never splitting a character.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

// The `shown` payload: the application's identity, name, frontmostApp and
// iconPng when known; fillOrigin only for an "https://" origin, fillSearch
// with it; wakeRequest (120 bytes) and wakeClient (64 bytes) when there is
// a request; wakeRemote (64 bytes) when there is a remote.
QVariantMap shown_payload(const platform::desktop::ForegroundAppInfo& app, const PanelShowRequest& request);

}  // namespace desktop_host
