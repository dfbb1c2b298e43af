// The emergency kit: a printable HTML sheet with the recovery key, the
// account fingerprint, the date and lines to write the passwords on, and
// the steps for getting the data back. Every value put into it is escaped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_core/models/local_calendar.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::auth {

// "&", "<", ">", '"' and "'" as character references.
std::string html_escape(std::string_view text);
void append_html_escaped(base::SecretString& out, std::string_view text);

// "2025-03-07".
std::string kit_date_text(app_core::models::local_calendar::Date date);

// Where this device keeps its data, as the kit names it: "ORBALEN_DATA_DIR"
// when set and not empty, else $XDG_DATA_HOME (default ~/.local/share),
// joined with "orbalen"; the home folder at its start shown as "~".
std::string kit_data_folder_label();

struct EmergencyKitContent {
  std::string product_name;  // kit_product_name() of the table
  std::string fingerprint;
  app_core::models::local_calendar::Date date;
  base::SecretString recovery_key;
  std::string data_folder;  // kit_data_folder_label()
};

// The whole document, in the table's language. It holds the recovery key,
// so it lives in a wiping string.
base::SecretString build_emergency_kit_html(const EmergencyKitContent& content,
                                            const app_core::l10n::AppLocalizations& table);

// "Orbalen-Emergency-Kit.html", in the table's language.
std::string kit_file_name(const app_core::l10n::AppLocalizations& table);

// The kit for the signed-in account: asks for the fingerprint again (none
// becomes "—"), takes today's local date and this device's data folder.
// `recovery_key` must be a real key; the caller never passes a placeholder.
app_core::services::Task<base::SecretString> build_kit_for_current_account(
    app_core::services::VaultInfoService& info, const app_core::l10n::AppLocalizations& table,
    base::SecretString recovery_key, std::int64_t now_ms);

}  // namespace vault_ui::auth
