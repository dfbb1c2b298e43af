// The passkey block's rows and the texts of its locked card. Pure functions
// of the item, the message table and the device's biometric method.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "base/secret.hpp"
#include "design_system/widgets/secure_field_rules.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/auth/auth_frame.hpp"

namespace vault_ui::vault::detail {

struct PasskeyRow {
  std::string key;
  std::string label;
  base::SecretString value;
  design_system::SecureFieldMask mask = design_system::SecureFieldMask::none;
  bool monospace = false;
  std::optional<std::string> copy_label{};  // none: not copyable
  friend bool operator==(const PasskeyRow&, const PasskeyRow&) = default;
};

// Relying party, algorithm, credential id, and the user handle when present;
// a missing attribute reads "—".
std::vector<PasskeyRow> passkey_rows(const app_core::l10n::AppLocalizations& table,
                                     const app_core::models::VaultItem& item);

// "-7" and "-8" by their names; other stored values as they are.
std::string passkey_algorithm_text(std::optional<std::string_view> stored);

struct PasskeyLockTexts {
  std::string title;
  std::string line;
  std::string button;
  std::string verifying;
  std::string reason;
  std::string cancelled;
};

// The card's texts name the check this device makes (fingerprint or system
// authentication), not another platform's.
PasskeyLockTexts passkey_lock_texts(const app_core::l10n::AppLocalizations& table, auth::BiometricMethod method);

}  // namespace vault_ui::vault::detail
