#include "vault_ui/vault/detail/passkey_rows.hpp"

#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::vault::detail {

namespace {

using design_system::SecureFieldMask;
using settings::Bi;
using settings::pick;

constexpr std::string_view missing = "—";

std::string_view value_or_missing(std::optional<std::string_view> value) { return value ? *value : missing; }

// Fills the one name slot of a bilingual template.
std::string with_name(const l10n::AppLocalizations& table, Bi text, const std::string& name) {
  auto out = pick(table, text);
  const auto at = out.find("{name}");
  if (at != std::string::npos) out.replace(at, 6, name);
  return out;
}

}  // namespace

std::string passkey_algorithm_text(std::optional<std::string_view> stored) {
  if (!stored) return std::string(missing);
  if (*stored == "-7") return "ES256(ECDSA P-256)";
  if (*stored == "-8") return "EdDSA(Ed25519)";
  return std::string(*stored);
}

std::vector<PasskeyRow> passkey_rows(const l10n::AppLocalizations& table, const app_core::models::VaultItem& item) {
  std::vector<PasskeyRow> rows;
  rows.push_back({.key = "passkey_rp_id",
                  .label = pick(table, {"Relying party (RP)", "依赖方 (RP)"}),
                  .value = base::SecretString(value_or_missing(item.passkey_value("passkey_rp_id"))),
                  .copy_label = pick(table, {"Relying party", "依赖方"})});
  rows.push_back({.key = "passkey_algorithm",
                  .label = pick(table, {"Algorithm", "算法"}),
                  .value = base::SecretString(passkey_algorithm_text(item.passkey_value("passkey_algorithm")))});
  rows.push_back({.key = "passkey_credential_id",
                  .label = pick(table, {"Credential ID", "凭据 ID"}),
                  .value = base::SecretString(value_or_missing(item.passkey_value("passkey_credential_id"))),
                  .mask = SecureFieldMask::first_and_last,
                  .monospace = true,
                  .copy_label = pick(table, {"Credential ID", "凭据 ID"})});
  if (const auto handle = item.passkey_value("passkey_user_handle")) {
    rows.push_back({.key = "passkey_user_handle",
                    .label = pick(table, {"User handle", "用户标识"}),
                    .value = base::SecretString(*handle),
                    .mask = SecureFieldMask::first_and_last,
                    .monospace = true});
  }
  return rows;
}

PasskeyLockTexts passkey_lock_texts(const l10n::AppLocalizations& table, auth::BiometricMethod method) {
  return auth::bio_text(table, method, [&table](const std::string& name) {
    return PasskeyLockTexts{
        .title = pick(table, {"Passkey details are protected", "通行密钥详情已保护"}),
        .line = with_name(table,
                          {"Verify with {name} to see the relying party and credential details",
                           "使用{name}验证后查看依赖方与凭据信息"},
                          name),
        .button = with_name(table, {"View with {name}", "用{name}查看"}, name),
        .verifying = pick(table, {"Verifying…", "验证中…"}),
        .reason = pick(table, {"View passkey details", "查看通行密钥详情"}),
        .cancelled = pick(table, {"Authentication cancelled — action not performed", "已取消身份验证 — 操作未执行"})};
  });
}

}  // namespace vault_ui::vault::detail
