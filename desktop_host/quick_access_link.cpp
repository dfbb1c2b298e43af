/*
 * Turns a link's text into a PanelShowRequest, and a request plus the application's data into the
 * panel's payload. panel_request_for_link reads each field through query_param and keeps the full
 * decoded text; limits and dropped fields come in only when shown_payload builds the map. No state
 * is shared between calls.
 */
#include "desktop_host/quick_access_link.hpp"

#include <algorithm>
#include <cctype>

#include "base/percent_decoding.hpp"
#include "base/utf8.hpp"

namespace desktop_host {

namespace {

constexpr std::size_t request_cut = 120;
constexpr std::size_t client_cut = 64;
constexpr std::size_t remote_cut = 64;

// Form encoding: "+" is a space, then the percent-escapes.
std::string percent_decoded(std::string_view text) {
  // The escapes are decoded to raw bytes before the UTF-8 repair, because one character can span
  // several: "%C3%A9" is a single "é".
  std::string bytes;
  base::append_percent_decoded(bytes, text, base::PlusSign::space);
  return base::lossy_utf8(bytes);
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  // The unsigned char parameter matters, since std::tolower is undefined for negative values other
  // than EOF.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return lower;
}

QString qt_text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace

std::string query_param(std::string_view link, std::string_view name) {
  const auto question = link.find('?');
  if (question == std::string_view::npos) return {};
  std::string_view rest = link.substr(question + 1);
  while (true) {
    const auto amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    // The "=" must follow the name directly: for "client", the piece "clientele=x" has "e" there
    // and is passed over. A bare "client=" matches and yields the same empty string as a missing
    // parameter.
    if (piece.size() > name.size() && piece.starts_with(name) && piece[name.size()] == '=') {
      return percent_decoded(piece.substr(name.size() + 1));
    }
    if (amp == std::string_view::npos) return {};
    rest = rest.substr(amp + 1);
  }
}

std::optional<PanelShowRequest> panel_request_for_link(std::string_view link) {
  // The lowered copy serves the prefix tests only; values are read from the original link and keep
  // their case.
  const std::string lower = lower_ascii(link);
  if (lower.starts_with("orbalen://unlock")) {
    return PanelShowRequest{.wake_client = query_param(link, "client"),
                            .wake_request = query_param(link, "request"),
                            .wake_remote = query_param(link, "remote")};
  }
  if (lower.starts_with("orbalen://quick-access")) {
    return PanelShowRequest{.fill_origin = query_param(link, "origin"),
                            .fill_search = query_param(link, "search") == "1"};
  }
  return std::nullopt;
}

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    std::size_t length = base::utf8_sequence_length(text.substr(end));
    if (length == 0) length = 1;  // only reached for text that skipped the lenient conversion
    // Stops before the character that would pass the limit: with 4 bytes allowed, "秘密" (3 + 3
    // bytes) is cut to "秘".
    if (end + length > max_bytes) break;
    end += length;
  }
  return std::string(text.substr(0, end));
}

QVariantMap shown_payload(const platform::desktop::ForegroundAppInfo& app, const PanelShowRequest& request) {
  QVariantMap payload;
  if (!app.empty()) {
    payload.insert(QStringLiteral("identity"), qt_text(app.identity));
    payload.insert(QStringLiteral("name"), qt_text(app.name));
    payload.insert(QStringLiteral("frontmostApp"), qt_text(app.name));
    if (!app.icon_png.isEmpty()) payload.insert(QStringLiteral("iconPng"), app.icon_png);
  }
  if (request.fill_origin.starts_with("https://")) {
    payload.insert(QStringLiteral("fillOrigin"), qt_text(request.fill_origin));
    if (request.fill_search) payload.insert(QStringLiteral("fillSearch"), true);
  }
  // A client name without a request id is dropped, while the remote below stands on its own.
  if (!request.wake_request.empty()) {
    payload.insert(QStringLiteral("wakeRequest"), qt_text(cut_utf8(request.wake_request, request_cut)));
    payload.insert(QStringLiteral("wakeClient"), qt_text(cut_utf8(request.wake_client, client_cut)));
  }
  if (!request.wake_remote.empty()) {
    payload.insert(QStringLiteral("wakeRemote"), qt_text(cut_utf8(request.wake_remote, remote_cut)));
  }
  return payload;
}

}  // namespace desktop_host
