#include "vault_ui/utils/ui_helpers.hpp"

#include "base/title_order.hpp"

namespace vault_ui::utils {

namespace {

namespace helpers_models = app_core::models;

// Simple case folding, one code point for one: offsets into the folded
// text are offsets into the original.
QString fold_keeping_length(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size();) {
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    const char32_t code = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode());
    const qsizetype width = pair ? 2 : 1;
    const char32_t folded = QChar::toCaseFolded(code);
    const bool folded_wide = QChar::requiresSurrogates(folded);
    if (folded_wide == pair) {
      out += QString::fromUcs4(&folded, 1);
    } else {
      out += text.mid(i, width);
    }
    i += width;
  }
  return out;
}

}  // namespace

// Told as the core tells it, so that both order alike.
std::string title_first_letter(std::string_view title) { return std::string(1, base::title_letter(title)); }

std::vector<TextSpan> highlight_spans(const QString& text, const QString& query) {
  const QString hay = fold_keeping_length(text);
  const QString needle = fold_keeping_length(query);
  if (needle.isEmpty() || !hay.contains(needle)) return {{text, false}};
  std::vector<TextSpan> spans;
  qsizetype at = 0;
  while (at < hay.size()) {
    const qsizetype found = hay.indexOf(needle, at);
    if (found < 0) break;
    if (found > at) spans.push_back({text.mid(at, found - at), false});
    spans.push_back({text.mid(found, needle.size()), true});
    at = found + needle.size();
  }
  if (at < text.size()) spans.push_back({text.mid(at), false});
  return spans;
}

bool has_watchtower_alert(const app_core::services::VaultService& vault, const helpers_models::VaultItem& item) {
  helpers_models::VaultItem latest = item;
  if (auto listed = vault.get(item.id)) latest.flags = listed->flags;
  return vault.is_pwned(latest) || vault.is_weak(latest) || vault.is_reused(latest) ||
         vault.has_no_two_factor(latest) || vault.is_expiring(latest);
}

bool should_offer_change_password(const helpers_models::VaultItem& item, bool has_findings) {
  if (item.kind != helpers_models::ItemKind::Login || item.urls.empty()) return false;
  const auto& f = item.flags;
  if (f.pwned || f.ai_chat_exposed || f.weak || f.reused || has_findings) return true;
  const auto password = item.password ? item.password->view() : std::string_view();
  // UTF-16 units, counted in place: the password is not copied out of its wiping string.
  std::size_t length = 0;
  for (unsigned char c : password) {
    if ((c & 0xC0) != 0x80) ++length;  // a lead byte
    if (c >= 0xF0) ++length;           // four bytes: a surrogate pair
  }
  return length >= 1 && length <= 7;
}

std::map<std::string, std::string> api_language_header(app_core::services::AppLocale language) {
  return {{"Accept-Language", language == app_core::services::AppLocale::En ? "en" : "zh"}};
}

}  // namespace vault_ui::utils

namespace vault_ui::utils {

const app_core::state::StateProvider<app_core::services::AppLocale> api_language_provider(
    "apiLanguageProvider", [](app_core::state::Watch&) {
      return QLocale::system().name().startsWith(QStringLiteral("zh")) ? app_core::services::AppLocale::Zh
                                                                       : app_core::services::AppLocale::En;
    });

}  // namespace vault_ui::utils
