// The one-time code, generator, item sharing and import services over the
// core: each operation one core call, its record mapped; core failures pass
// on as their text form.
#pragma once

#include "app_core/services/account_tools.hpp"

namespace apps::orbalen::bridge {
class ZelviBridgeApi;
}

namespace apps::orbalen::services {

using app_core::services::Task;

class FfiTotpService final : public app_core::services::TotpService {
 public:
  explicit FfiTotpService(bridge::ZelviBridgeApi& api) : api_(api) {}
  Task<app_core::services::TotpResult> generate(const base::SecretString& secret) override;

 private:
  bridge::ZelviBridgeApi& api_;
};

class FfiPasswordGeneratorService final : public app_core::services::PasswordGeneratorService {
 public:
  explicit FfiPasswordGeneratorService(bridge::ZelviBridgeApi& api) : api_(api) {}
  Task<app_core::services::GeneratedPassword> generate(const app_core::services::PasswordGenOptions& options) override;
  Task<app_core::services::GeneratedPassword> generate_passphrase(
      const app_core::services::PassphraseGenOptions& options) override;
  Task<int> evaluate_score(const base::SecretString& password) override;

 private:
  bridge::ZelviBridgeApi& api_;
};

class FfiItemShareService final : public app_core::services::ItemShareService {
 public:
  explicit FfiItemShareService(bridge::ZelviBridgeApi& api) : api_(api) {}
  Task<app_core::services::ShareEnvelopeOutcome> create_envelope(const std::string& item_id,
                                                                 std::uint64_t lifetime_seconds) override;
  Task<base::SecretString> open_envelope(const std::string& envelope, const base::SecretString& share_key) override;
  Task<std::string> import_to_vault(const std::string& envelope, const base::SecretString& share_key) override;

 private:
  bridge::ZelviBridgeApi& api_;
};

class FfiImportService final : public app_core::services::ImportService {
 public:
  using Outcome = Task<app_core::services::ImportOutcome>;
  explicit FfiImportService(bridge::ZelviBridgeApi& api) : api_(api) {}
  Outcome import_kdbx(const std::vector<std::uint8_t>& database, const std::optional<base::SecretBytes>& key_file,
                      const base::SecretString& password) override;
  Outcome import_last_pass_csv(const base::SecretString& csv) override;
  Outcome import_bitwarden_json(const base::SecretString& json) override;
  Outcome import_cxf_json(const base::SecretString& json) override;
  Outcome import_1pif(const base::SecretString& text) override;
  Outcome import_1pux(const base::SecretBytes& archive) override;
  Outcome import_saved_logins(const std::vector<app_core::services::SavedLogin>& logins) override;
  Task<app_core::services::ImportProgress> progress() override;

 private:
  bridge::ZelviBridgeApi& api_;
};

}  // namespace apps::orbalen::services
