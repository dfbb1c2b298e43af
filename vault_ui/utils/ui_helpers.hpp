// Small rules many screens share: the A–Z index letter of a title, the
// spans of a search highlight, whether an item carries a security alert or
// deserves the change-password button, the language header of the maker's
// API and the narrow layout's split breakpoint.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QLocale>
#include <QSize>
#include <QString>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"

namespace vault_ui::utils {

// "A".."Z", or "#" for a title that starts with neither a Latin letter nor
// a Chinese character with a pinyin reading.
std::string title_first_letter(std::string_view title);

struct TextSpan {
  QString text;
  bool highlighted = false;
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// The text cut into plain and highlighted spans at each match of the query,
// found case-insensitively; the spans keep the text's own characters.
std::vector<TextSpan> highlight_spans(const QString& text, const QString& query);

// Breached, weak, reused, lacking a one-time code or expiring, with the
// flags of the list's entry for the item when the list holds it.
bool has_watchtower_alert(const app_core::services::VaultService& vault, const app_core::models::VaultItem& item);

// A login with a website that is flagged, has findings, or has a short password.
bool should_offer_change_password(const app_core::models::VaultItem& item, bool has_findings);

// {"Accept-Language": "en" or "zh"} for each request to the maker's API.
std::map<std::string, std::string> api_language_header(app_core::services::AppLocale language);
// The UI language for the maker's API: the system's until the coordinator
// sets it at start and on each change.
extern const app_core::state::StateProvider<app_core::services::AppLocale> api_language_provider;

// Room for a split view in the narrow layout.
constexpr bool mobile_split_of(QSize window) noexcept { return window.width() >= 600 && window.height() >= 500; }

}  // namespace vault_ui::utils
