// The adopt-vault flow's texts apart from its dialogs: the password
// dialog's wording in both modes and the done dialog's paragraphs.
#pragma once

#include <string>
#include <vector>

#include "app_core/services/sync_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

struct AdoptDialogTexts {
  std::string title;
  std::string explanation;
  std::string note;
  std::string field_label;
  std::string submit;
  std::string submit_busy;
};
AdoptDialogTexts adopt_dialog_texts(const app_core::l10n::AppLocalizations& texts, bool rejoin);

std::string adopt_done_title(const app_core::l10n::AppLocalizations& texts, bool rejoin);
// `biometric_name`: the platform's name of biometric unlock.
std::vector<std::string> adopt_done_paragraphs(const app_core::l10n::AppLocalizations& texts, bool rejoin,
                                               const app_core::services::AdoptVaultResult& result,
                                               const std::string& biometric_name);

}  // namespace vault_ui::settings
