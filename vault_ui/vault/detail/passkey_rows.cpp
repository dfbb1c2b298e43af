/*
 * Turns an item's stored passkey attributes into display rows, and a biometric method into the
 * wording of the locked card. PasskeyFields draws both: each row's key becomes the field's object
 * name, and its mask, font and copy label become field options. Row order here is the order on the
 * page.
 */
#include "vault_ui/vault/detail/passkey_rows.hpp"

namespace vault_ui::vault::detail {

namespace {

using design_system::SecureFieldMask;

constexpr std::string_view missing = "—";

// Only an absent value becomes the dash; a stored empty one stays empty. The result is a view into
// the caller's data or the constant, so callers copy it at once.
std::string_view value_or_missing(std::optional<std::string_view> value) { return value ? *value : missing; }

}  // namespace

// The match is on the exact stored text: "-7" gives the ES256 name, while "-257" comes back
// unchanged.
std::string passkey_algorithm_text(std::optional<std::string_view> stored) {
  if (!stored) return std::string(missing);
  if (*stored == "-7") return "ES256(ECDSA P-256)";
  if (*stored == "-8") return "EdDSA(Ed25519)";
  return std::string(*stored);
}

std::vector<PasskeyRow> passkey_rows(const app_core::l10n::AppLocalizations& table,
                                     const app_core::models::VaultItem& item) {
  std::vector<PasskeyRow> rows;
  rows.push_back({.key = "passkey_rp_id",
                  .label = std::string(table.detail_passkey_relying_party()),
                  .value = base::SecretString(value_or_missing(item.passkey_value("passkey_rp_id"))),
                  .copy_label = std::string(table.detail_passkey_relying_party_copy())});
  // No copy label is set, so this row can be read but not copied, and the default mask leaves its
  // text open.
  rows.push_back({.key = "passkey_algorithm",
                  .label = std::string(table.detail_passkey_algorithm()),
                  .value = base::SecretString(passkey_algorithm_text(item.passkey_value("passkey_algorithm")))});
  rows.push_back({.key = "passkey_credential_id",
                  .label = std::string(table.detail_passkey_credential_id()),
                  .value = base::SecretString(value_or_missing(item.passkey_value("passkey_credential_id"))),
                  .mask = SecureFieldMask::first_and_last,
                  .monospace = true,
                  .copy_label = std::string(table.detail_passkey_credential_id())});
  // Unlike the rows above, this one is left out when the value is absent, so the block has three
  // or four rows. It is masked and, having no copy label, cannot be copied.
  if (const auto handle = item.passkey_value("passkey_user_handle")) {
    rows.push_back({.key = "passkey_user_handle",
                    .label = std::string(table.detail_passkey_user_handle()),
                    .value = base::SecretString(*handle),
                    .mask = SecureFieldMask::first_and_last,
                    .monospace = true});
  }
  return rows;
}

PasskeyLockTexts passkey_lock_texts(const app_core::l10n::AppLocalizations& table, auth::BiometricMethod method) {
  // The method's name goes into the line and the button; the other texts are the same for every
  // method. PasskeyFields uses verifying as the button's label during a check, reason for the
  // biometric request and cancelled for the toast.
  return auth::bio_text(table, method, [&table](const std::string& name) {
    return PasskeyLockTexts{.title = std::string(table.detail_passkey_lock_title()),
                            .line = table.detail_passkey_lock_line(name),
                            .button = table.detail_passkey_lock_button(name),
                            .verifying = std::string(table.detail_passkey_verifying()),
                            .reason = std::string(table.detail_passkey_reason()),
                            .cancelled = std::string(table.vault_auth_cancelled())};
  });
}

}  // namespace vault_ui::vault::detail
