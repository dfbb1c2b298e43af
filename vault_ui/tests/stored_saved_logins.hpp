// An importer that stands for the core's import of saved logins in the UI's
// tests: each login becomes the browser login item and is created through a
// vault service, one after another, a refused one counted as skipped with
// its row, so a test sees every value the CSV reader handed over.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/vault_service.hpp"
#include "vault_ui/settings/browser_csv.hpp"

namespace stored_saved_logins {

class StoringImporter final : public app_core::services::ImportService {
 public:
  template <class T>
  using Task = app_core::services::Task<T>;
  using Outcome = Task<app_core::services::ImportOutcome>;

  explicit StoringImporter(app_core::services::VaultService& vault) : vault_(vault) {}

  Outcome import_saved_logins(const std::vector<app_core::services::SavedLogin>& logins) override {
    const std::int64_t started_us = vault_.clock().unix_ms() * 1000;
    std::vector<app_core::models::VaultItemPtr> items;
    for (std::size_t index = 0; index < logins.size(); ++index) {
      const auto& l = logins[index];
      const vault_ui::settings::BrowserCsvLogin login{l.name, l.url, l.username, l.password, l.note, l.totp};
      items.push_back(std::make_shared<const app_core::models::VaultItem>(
          vault_ui::settings::browser_login_item(login, started_us, index)));
    }
    auto outcome = std::make_shared<app_core::services::ImportOutcome>();
    return vault_
        .create_each_and_wait(
            std::move(items),
            [outcome](std::size_t index, app_core::services::VaultService::CreateOutcome created) {
              if (created) return void(++outcome->imported);
              ++outcome->skipped;
              outcome->skipped_details.push_back("Row " + std::to_string(index + 1) + ": " + created.error().message);
            })
        .then(nullptr,
              [outcome](Task<void>::Result done)
                  -> std::expected<app_core::services::ImportOutcome, app_core::services::ServiceError> {
                if (!done) return std::unexpected(done.error());
                return *outcome;
              });
  }
  Outcome import_kdbx(const std::vector<std::uint8_t>&, const std::optional<base::SecretBytes>&,
                      const base::SecretString&) override {
    return refused();
  }
  Outcome import_last_pass_csv(const base::SecretString&) override { return refused(); }
  Outcome import_bitwarden_json(const base::SecretString&) override { return refused(); }
  Outcome import_1pif(const base::SecretString&) override { return refused(); }
  Outcome import_1pux(const base::SecretBytes&) override { return refused(); }
  Outcome import_cxf_json(const base::SecretString&) override { return refused(); }

 private:
  static Outcome refused() {
    return app_core::services::refused_task<app_core::services::ImportOutcome>("not a saved-logins import");
  }
  app_core::services::VaultService& vault_;
};

}  // namespace stored_saved_logins
