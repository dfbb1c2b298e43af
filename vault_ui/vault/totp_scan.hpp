// The one-time-code secret from a QR code: the source menu (on the desktop
// its one entry reads an image file), the file chooser, the decoder, and
// the first otpauth URI among the codes found, which the editor puts into
// its one-time-code field unchanged. The camera page is not built: no
// desktop entry reaches it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "base/secret.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::vault {

// The first text that, trimmed and lower-cased, starts with "otpauth://",
// trimmed in its own case; none when no text qualifies (a bare secret and a
// web link do not). The URI carries the secret: it travels wiped.
std::optional<base::SecretString> extract_otpauth(const std::vector<std::string>& raw_texts);

using ChosenImageFile = std::optional<std::filesystem::path>;
using QrAnalysis = std::expected<std::vector<std::string>, std::string>;

struct TotpScanHooks {
  std::function<app_core::services::Task<ChosenImageFile>()> choose_image;
  std::function<QrAnalysis(const std::filesystem::path&)> analyze;
  std::function<void(const std::string&)> warn;  // the no-code toast
  std::function<bool()> still_shown;
  const app_core::l10n::AppLocalizations* texts = nullptr;
};

// Reads the chosen image: the URI, or none (cancelled, or no code: the
// warning when still shown). A failed analysis is logged and counts as no
// code. The decoded texts are wiped once the URI is taken.
app_core::services::Task<std::optional<base::SecretString>> scan_totp_from_image(TotpScanHooks hooks);

struct TotpScanParts {
  app_core::state::Scope* scope = nullptr;  // language, auto-lock
  utils::ToastPresenter* toasts = nullptr;
  design_system::Scale scale{};
};

// The menu anchored at `anchor`, then the chosen source's scan.
app_core::services::Task<std::optional<base::SecretString>> pick_totp_from_qr(QWidget* anchor, TotpScanParts parts);

// The same for the editor's button: `on_found` only when a URI was read and
// `parent` is still shown.
void scan_totp_from_image_file(QWidget* parent, std::function<void(base::SecretString otpauth_uri)> on_found,
                               TotpScanParts parts);

}  // namespace vault_ui::vault
