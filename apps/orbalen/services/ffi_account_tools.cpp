#include "apps/orbalen/services/ffi_account_tools.hpp"

#include <limits>

#include "apps/orbalen/services/service_task.hpp"
#include "generated/apps/orbalen/bridge/records/crypto.hpp"
#include "generated/apps/orbalen/bridge/records/totp.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"

namespace apps::orbalen::services {

namespace core = app_core::services;

namespace {

// Lengths and counts go to the core as unsigned 32-bit: a negative one is
// none, a larger one the most it can carry.
std::uint32_t as_u32(std::int64_t value) noexcept {
  if (value < 0) return 0;
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

core::GeneratedPassword generated(bridge::GeneratedPassword made) {
  return core::GeneratedPassword{std::move(made.password), static_cast<int>(made.score)};
}

core::ImportOutcome outcome(bridge::ImportResultDto result) {
  core::ImportOutcome outcome{result.imported, result.skipped, std::move(result.skip_details)};
  if (result.earlier_import_taken_back) outcome.earlier_import_taken_back = *result.earlier_import_taken_back;
  return outcome;
}

}  // namespace

Task<core::TotpResult> FfiTotpService::generate(const base::SecretString& secret) {
  return mapped<core::TotpResult>(api_.generate_totp(secret), [](bridge::TotpCode code) {
    return core::TotpResult{std::move(code.code), code.remaining_seconds, code.period};
  });
}

Task<core::GeneratedPassword> FfiPasswordGeneratorService::generate(const core::PasswordGenOptions& options) {
  bridge::PasswordGeneratorOptions wire;
  wire.length = as_u32(options.length);
  wire.lowercase = options.lowercase;
  wire.uppercase = options.uppercase;
  wire.digits = options.digits;
  wire.symbols = options.symbols;
  wire.exclude_ambiguous = options.avoid_ambiguous;
  wire.custom_charset = options.custom_charset;
  return mapped<core::GeneratedPassword>(api_.generate_password(wire), generated);
}

Task<core::GeneratedPassword> FfiPasswordGeneratorService::generate_passphrase(
    const core::PassphraseGenOptions& options) {
  bridge::PassphraseOptions wire;
  wire.word_count = as_u32(options.word_count);
  wire.separator = options.separator;
  wire.capitalize = options.capitalize;
  wire.include_number = options.include_number;
  return mapped<core::GeneratedPassword>(api_.generate_passphrase(wire), generated);
}

Task<int> FfiPasswordGeneratorService::evaluate_score(const base::SecretString& password) {
  return mapped<int>(api_.evaluate_password(password),
                     [](bridge::PasswordStrengthResult result) { return static_cast<int>(result.score); });
}

Task<core::ShareEnvelopeOutcome> FfiItemShareService::create_envelope(const std::string& item_id,
                                                                      std::uint64_t lifetime_seconds) {
  return mapped<core::ShareEnvelopeOutcome>(
      api_.create_share_envelope(item_id, lifetime_seconds), [](bridge::ShareEnvelopeDto dto) {
        return core::ShareEnvelopeOutcome{std::move(dto.share_blob), std::move(dto.share_key)};
      });
}

Task<base::SecretString> FfiItemShareService::open_envelope(const std::string& envelope,
                                                            const base::SecretString& share_key) {
  return passed(api_.open_share_envelope(envelope, share_key));
}

Task<std::string> FfiItemShareService::import_to_vault(const std::string& envelope,
                                                       const base::SecretString& share_key) {
  return passed(api_.import_share_envelope_to_vault(envelope, share_key));
}

FfiImportService::Outcome FfiImportService::import_kdbx(const std::vector<std::uint8_t>& database,
                                                        const std::optional<base::SecretBytes>& key_file,
                                                        const base::SecretString& password) {
  return mapped<core::ImportOutcome>(api_.import_kdbx_database(database, password, key_file), outcome);
}

FfiImportService::Outcome FfiImportService::import_last_pass_csv(const base::SecretString& csv) {
  return mapped<core::ImportOutcome>(api_.import_lastpass_csv(csv), outcome);
}

FfiImportService::Outcome FfiImportService::import_bitwarden_json(const base::SecretString& json) {
  return mapped<core::ImportOutcome>(api_.import_bitwarden_json(json), outcome);
}

FfiImportService::Outcome FfiImportService::import_cxf_json(const base::SecretString& json) {
  return mapped<core::ImportOutcome>(api_.import_cxf_json(json), outcome);
}

FfiImportService::Outcome FfiImportService::import_1pif(const base::SecretString& text) {
  return mapped<core::ImportOutcome>(api_.import_1pif_text(text), outcome);
}

FfiImportService::Outcome FfiImportService::import_1pux(const base::SecretBytes& archive) {
  return mapped<core::ImportOutcome>(api_.import_1pux_bundle(archive), outcome);
}

FfiImportService::Outcome FfiImportService::import_saved_logins(const std::vector<core::SavedLogin>& logins) {
  std::vector<bridge::SavedLoginDto> wire;
  wire.reserve(logins.size());
  for (const core::SavedLogin& login : logins)
    wire.push_back(bridge::SavedLoginDto{std::string(login.name.view()), std::string(login.url.view()),
                                         std::string(login.username.view()), login.password,
                                         std::string(login.note.view()), login.totp});
  return mapped<core::ImportOutcome>(api_.write_saved_logins(wire), outcome);
}

Task<core::ImportProgress> FfiImportService::progress() {
  return mapped<core::ImportProgress>(api_.write_progress(), [](bridge::ImportProgressDto r) {
    return core::ImportProgress{r.done, r.total};
  });
}

}  // namespace apps::orbalen::services
