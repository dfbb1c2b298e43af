/*
 * Turns a picked QR image into an otpauth URI through a chain of asynchronous steps: menu, file
 * chooser, decoder, then a search of the decoded texts. The scan itself works only through hooks,
 * which the menu step fills with the real chooser, decoder and toast. Cancelling, a failed step
 * and an image without a code all come out as an empty result, not as an error. The anchor widget
 * can vanish between steps, so it is held by a guarded pointer and tested before it is used.
 */
#include "vault_ui/vault/totp_scan.hpp"

#include <utility>

#include <QPointer>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "platform/desktop/qr_image_decoder.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/settings/lan_pairing.hpp"

namespace vault_ui::vault {

namespace core = app_core::services;

namespace {

constexpr std::string_view otpauth_scheme = "otpauth://";

QString scan_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::optional<base::SecretString> extract_otpauth(const std::vector<std::string>& raw_texts) {
  for (const auto& raw : raw_texts) {
    const std::string_view trimmed = base::trim_white_space(raw);
    if (trimmed.size() < otpauth_scheme.size()) continue;
    if (base::ascii_lower(trimmed.substr(0, otpauth_scheme.size())) == otpauth_scheme)
      return base::SecretString(trimmed);
  }
  return std::nullopt;
}

core::Task<std::optional<base::SecretString>> scan_totp_from_image(TotpScanHooks hooks) {
  using Found = std::optional<base::SecretString>;
  using Result = core::Task<Found>::Result;
  auto chosen = hooks.choose_image();
  // Holds its own copy of the hooks, since it runs after this function has returned.
  return chosen.then(nullptr, [hooks](core::Task<ChosenImageFile>::Result picked) -> Result {
    // A failed chooser and a cancelled one end alike, silently: the warning is for images that
    // were read or tried.
    if (!picked || !*picked) return Found();
    auto texts = hooks.analyze(**picked);
    if (!texts) base::log_line("[Orbalen] analyzeImage failed: " + texts.error());
    // Must come before the wipe below, which overwrites the texts; the URI has its own copy by
    // then.
    auto uri = texts ? extract_otpauth(*texts) : std::nullopt;
    if (texts)
      for (auto& text : *texts) base::secure_wipe(text.data(), text.size());
    // Also reached when the analysis failed, so the user sees the same message for an unreadable
    // image as for one without a code.
    if (!uri && hooks.still_shown()) hooks.warn(std::string(hooks.texts->totp_scan_no_code()));
    return uri;
  });
}

core::Task<std::optional<base::SecretString>> pick_totp_from_qr(QWidget* anchor, TotpScanParts parts) {
  using Found = std::optional<base::SecretString>;
  // Nothing to anchor the menu to, or no scope to read from: the task is complete at once with no
  // URI.
  if (anchor == nullptr || parts.scope == nullptr) return core::Task<Found>::ready(Found());
  const auto* table = &l10n::localizations_for(parts.scope->read(core::locale_provider));
  std::vector<mobile::AdaptiveMenuItem<QString>> items{
      {QStringLiteral("image"), scan_text(table->totp_scan_from_image()), design_system::ZelviIcons::qr}};
  QPointer<QWidget> guard(anchor);
  auto menu = mobile::show_adaptive_menu<QString>(*anchor, std::move(items),
                                                  {.anchor = anchor,
                                                   .min_width = 200,
                                                   .sheet_title = scan_text(table->totp_scan_menu_title()),
                                                   .scope = parts.scope,
                                                   .scale = parts.scale});
  // Bridges the callbacks to the returned task. Each way out of the menu callback has to complete
  // it, or the caller would wait forever: either at once with none, or when the scan ends.
  app_core::async::Promise<Found, core::ServiceError> promise;
  menu.then(nullptr,
            [guard, parts, table, promise](std::expected<std::optional<QString>, std::monostate> chosen) mutable {
              // Nothing chosen, or the editor went away meanwhile; the desktop offers
              // no camera entry, so nothing else reaches the camera page.
              if (!chosen || !*chosen || guard.isNull() || **chosen == QStringLiteral("camera")) {
                promise.complete(Found());
                return;
              }
              // Stays null when the scope has no auto-lock service; the chooser is then called
              // without one.
              core::AutoLockService* auto_lock = nullptr;
              if (auto bound = parts.scope->read(core::auto_lock_service_provider)) auto_lock = bound->get();
              TotpScanHooks hooks;
              hooks.choose_image = [guard, table, auto_lock] {
                return settings::choose_qr_image(guard.data(), *table, auto_lock);
              };
              hooks.analyze = [](const std::filesystem::path& path) {
                return platform::desktop::analyze_qr_image(path, settings::heif_picture_reader());
              };
              // The guard stands for the editor: once that is gone, neither the toast nor the
              // still_shown test lets a message through.
              hooks.warn = [guard, toasts = parts.toasts](const std::string& message) {
                if (!guard.isNull() && toasts != nullptr) toasts->show_warning(message);
              };
              hooks.still_shown = [guard] { return !guard.isNull(); };
              hooks.texts = table;
              scan_totp_from_image(std::move(hooks)).then(nullptr, [promise](core::Task<Found>::Result found) mutable {
                // A failed scan is turned into an empty result here, so callers have one case to
                // handle.
                promise.complete(found ? std::move(*found) : Found());
              });
            });
  return promise.future();
}

void scan_totp_from_image_file(QWidget* parent, std::function<void(base::SecretString otpauth_uri)> on_found,
                               TotpScanParts parts) {
  QPointer<QWidget> guard(parent);
  pick_totp_from_qr(parent, parts)
      .then(nullptr,
            [guard, on_found = std::move(on_found)](core::Task<std::optional<base::SecretString>>::Result found) {
              // Each condition drops the result silently: the parent is gone, the task failed, no
              // URI was found, or nobody is listening.
              if (guard.isNull() || !found || !*found || !on_found) return;
              on_found(std::move(**found));
            });
}

}  // namespace vault_ui::vault
