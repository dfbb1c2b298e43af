// The two CSV paths that run in the UI: saved passwords as web browsers
// export them become new login items, and the vault's items become a plain
// CSV text for moving to another password manager. No state between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/account_tools.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/secret.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

// One usable row; an empty text is a value not given. Name and password
// are never empty.
struct BrowserCsvLogin {
  base::SecretString name;
  base::SecretString url;
  base::SecretString username;
  base::SecretString password;
  base::SecretString note;
  base::SecretString totp;
  friend bool operator==(const BrowserCsvLogin&, const BrowserCsvLogin&) = default;
};

struct ImportResult {
  std::int64_t imported = 0;
  std::int64_t skipped = 0;
  std::vector<std::string> messages;
  friend bool operator==(const ImportResult&, const ImportResult&) = default;
};

struct PlainCsvExport {
  base::SecretString text;
  std::int64_t count = 0;
};

// What a browser CSV gave: its usable rows, and the 1-based numbers (among
// the rows after the header) of those left out, so none goes unnoticed.
struct BrowserCsvRead {
  std::vector<BrowserCsvLogin> logins;
  bool has_columns = false;              // a password column and a name or url one
  std::size_t rows = 0;                  // rows after the header, blank lines not counted
  std::vector<std::size_t> no_password;  // rows without a password
  std::vector<std::size_t> no_name;      // rows with a password but neither name nor url
  std::vector<std::size_t> damaged;      // rows cut at a quote that was never closed
  // Firefox's row for signing in to its own sync, which is no website's login.
  std::vector<std::size_t> firefox_accounts;
  // The header's names that no field reads, in the header's order.
  std::vector<std::string> unused_columns;
};

// Never fails. The separator (",", ";" or a tab) is the header's; a quote
// never closed costs its own row only.
BrowserCsvRead read_browser_csv(std::string_view text);

// The usable rows of read_browser_csv.
std::vector<BrowserCsvLogin> parse_browser_csv(std::string_view text);

// The URL's host in lower case; none for an empty text, an empty host or a
// text that is not a URL. A text without a web scheme is read as https.
std::optional<std::string> host_of(std::string_view url);

// The login item of the parsed row at `index`; `started_us` is the
// import's start in microseconds since the epoch.
app_core::models::VaultItem browser_login_item(const BrowserCsvLogin& login, std::int64_t started_us,
                                               std::size_t index);

// The file's bytes as strict UTF-8 text; the failure text names the file
// problem, never its content, and a KeePass database or ZIP archive picked
// for a text export by what it is.
std::expected<base::SecretString, std::string> read_utf8_file(const app_core::l10n::AppLocalizations& texts,
                                                              const std::filesystem::path& path);

// Reads and parses the file, and hands its usable rows to the core as one
// import, which skips what the vault holds already; the rows left out here
// are counted and named beside the core's own lines. Fails when the file
// cannot be read or is not UTF-8, and when the import fails as a whole.
app_core::services::Task<ImportResult> import_chrome_csv(const app_core::l10n::AppLocalizations& texts,
                                                         const std::filesystem::path& file,
                                                         app_core::services::ImportService& importer);

// One CSV value as the export writes it: quoted only when it holds a
// comma, a double quote, a CR or an LF.
void append_csv_value(base::SecretString& out, std::string_view value);

// The export row of one item: name, url (or the host), username, password, note.
void append_export_row(base::SecretString& out, const app_core::models::VaultItem& item);

// The header and the rows of the items that are neither trashed nor
// archived, newest change first; an item whose details cannot be fetched
// is left out.
app_core::services::Task<PlainCsvExport> export_plain_csv(app_core::services::VaultService& vault);

}  // namespace vault_ui::settings
