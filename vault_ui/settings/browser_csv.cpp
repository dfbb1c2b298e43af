/*
 * Moves logins between browser CSV files and the vault. On import the file is read as UTF-8,
 * cleaned of its byte order mark and CR LF pairs, and parsed into logins plus lists of the rows
 * left out; the logins then go to the import service in one call, and its counts are added to
 * those of the rows left out. On export the details of the listed items are fetched in batches and
 * written as quoted CSV in list order. File texts and passwords travel in SecretString.
 */
#include "vault_ui/settings/browser_csv.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>

#include "app_core/text/ui_space.hpp"
#include "base/csv.hpp"
#include "base/utf8.hpp"
#include "platform/net/url.hpp"

namespace vault_ui::settings {

namespace {

using app_core::models::VaultItem;
using app_core::models::VaultItemPtr;
using app_core::services::ServiceError;
using app_core::services::Task;

constexpr std::string_view browser_byte_order_mark = "\xEF\xBB\xBF";

// The values index field_aliases and FieldColumns, so the order must match the alias table;
// field_count has to stay last because it is their size.
enum CsvField : std::size_t { csv_name, csv_url, csv_username, csv_password, csv_note, csv_totp, field_count };

// Per field, its header names in order of preference. The escaped ones are
// the Chinese headers of Chinese browsers' exports (name, title, address,
// username, password, note): file data, matched whatever the UI language.
const std::array<std::vector<std::string_view>, field_count> field_aliases = {{
    {"name", "title", "\u540d\u79f0", "\u6807\u9898"},
    {"url", "website", "web site", "login_uri", "hostname", "origin", "\u7f51\u5740"},
    {"username", "login_username", "user", "user name", "email", "\u7528\u6237\u540d"},
    {"password", "login_password", "pass", "\u5bc6\u7801"},
    {"note", "notes", "comment", "\u5907\u6ce8"},
    {"otpauth", "totp", "login_totp", "otp"},
}};

using FieldColumns = std::array<std::optional<std::size_t>, field_count>;

// Without the first U+FEFF wherever it stands, and with CR LF as LF.
base::SecretString normalized_text(std::string_view text) {
  base::SecretString out;
  // The result is never longer than the input, so this one reservation is enough.
  out.reserve(text.size());
  // Without a mark this is npos, which the loop index never equals, so nothing is dropped.
  const std::size_t mark = text.find(browser_byte_order_mark);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (at == mark) {
      // Moves on by two, and the loop's own step makes it three, the length of the mark.
      at += browser_byte_order_mark.size() - 1;
      continue;
    }
    // Drops only a CR that has an LF after it; a lone CR stays. This runs before parsing, so line
    // breaks inside quoted values are changed too.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
    out.push_back(text[at]);
  }
  return out;
}

FieldColumns find_columns(const base::csv::Record& header) {
  std::vector<std::string> names;
  names.reserve(header.size());
  // Trimmed and lowered in ASCII only, so " UserName " matches while non-ASCII headers compare as
  // written.
  for (const auto& value : header) names.push_back(base::ascii_lower(app_core::text::trim_ui_space(value.view())));
  FieldColumns columns;
  for (std::size_t field = 0; field < field_count; ++field)
    for (std::string_view alias : field_aliases[field]) {
      // Aliases are tried in order over the whole header, so preference beats position: in
      // "title,name" the name field takes column 1, and title is later reported as unused. Of two
      // equal headers the leftmost wins.
      const auto found = std::find(names.begin(), names.end(), alias);
      if (found == names.end()) continue;
      columns[field] = static_cast<std::size_t>(found - names.begin());
      break;
    }
  return columns;
}

// A row shorter than the header reads as empty in the columns it lacks. The view borrows from the
// row.
std::string_view csv_value_of(const base::csv::Record& row, const std::optional<std::size_t>& column) {
  return column && *column < row.size() ? row[*column].view() : std::string_view();
}

std::string_view csv_trimmed(std::string_view text) { return app_core::text::trim_ui_space(text); }

// The header's names that no field takes, as the header writes them.
std::vector<std::string> unused_columns(const base::csv::Record& header, const FieldColumns& columns) {
  std::vector<std::string> unused;
  for (std::size_t at = 0; at < header.size(); ++at) {
    const std::string_view name = app_core::text::trim_ui_space(header[at].view());
    // A field that found no column holds an empty optional, which never equals an engaged one, so
    // unmatched fields cannot hide a column.
    if (name.empty() || std::find(columns.begin(), columns.end(), std::optional<std::size_t>(at)) != columns.end())
      continue;
    unused.emplace_back(name);
  }
  return unused;
}

bool starts_with_ascii_lower(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() && base::ascii_lower(text.substr(0, lower_prefix.size())) == lower_prefix;
}

// Chrome's address for a password an Android app saved:
// "android://<hash>@<package name>/". The package name, or none.
std::optional<std::string_view> android_package(std::string_view url) {
  if (!starts_with_ascii_lower(url, "android://")) return std::nullopt;
  std::string_view rest = url.substr(10);
  if (const std::size_t at = rest.find('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  rest = rest.substr(0, rest.find('/'));
  if (rest.empty()) return std::nullopt;
  return rest;
}

// The row's login, or none when it lacks a name or a password.
std::optional<BrowserCsvLogin> login_of(const base::csv::Record& row, const FieldColumns& columns) {
  BrowserCsvLogin login;
  login.url = csv_trimmed(csv_value_of(row, columns[csv_url]));
  login.name = csv_trimmed(csv_value_of(row, columns[csv_name]));
  // An app's login is named by the app, not by the address's scheme.
  if (const auto package = android_package(login.url.view());
      package && (login.name.empty() || base::ascii_lower(login.name.view()) == "android"))
    login.name = *package;
  if (login.name.empty()) {
    const std::string fallback = host_of(login.url.view()).value_or(std::string(login.url.view()));
    const std::string_view name = fallback;
    login.name = name.starts_with("www.") ? name.substr(4) : name;
  }
  // Not trimmed, unlike the other fields, because spaces may be part of a password.
  login.password = csv_value_of(row, columns[csv_password]);
  if (login.name.empty() || login.password.empty()) return std::nullopt;
  login.username = csv_trimmed(csv_value_of(row, columns[csv_username]));
  login.note = csv_trimmed(csv_value_of(row, columns[csv_note]));
  login.totp = csv_trimmed(csv_value_of(row, columns[csv_totp]));
  return login;
}

bool has_web_scheme_prefix(std::string_view url) {
  // Eight characters cover the longer of the two prefixes; substr shortens itself for a shorter
  // address.
  const std::string lower = base::ascii_lower(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

std::optional<std::string> csv_text_unless_empty(std::string_view text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

std::string csv_row_failure(const app_core::l10n::AppLocalizations& texts, std::size_t index,
                            std::string_view failure) {
  // Turns a zero-based index into the row number people count from one.
  return texts.import_export_csv_row_failure(static_cast<std::int64_t>(index + 1), failure);
}

}  // namespace

// Sorts each row that is not blank into exactly one list: damaged, browser account, login, no
// password or no name. A missing header or missing columns return early with has_columns still
// false, which the caller must tell apart from a file without rows.
BrowserCsvRead read_browser_csv(std::string_view text) {
  BrowserCsvRead read;
  // The reader is given a view of this text, so it stays in a local until the loop is done.
  const base::SecretString cleaned = normalized_text(text);
  base::csv::Reader reader(cleaned.view(), {.record_end = base::csv::RecordEnd::LineFeed,
                                            .skip_empty_lines = false,
                                            .skip_leading_bom = false,
                                            .separator = base::csv::detect_separator(cleaned.view()),
                                            .resync_unbalanced_quotes = true});
  const auto header = reader.next();
  if (!header) return read;
  const FieldColumns columns = find_columns(*header);
  // A password column is required, and a name or an address column, since either can supply the
  // name of a login.
  if (!columns[csv_password] || (!columns[csv_name] && !columns[csv_url])) return read;
  read.has_columns = true;
  read.unused_columns = unused_columns(*header, columns);
  std::size_t number = 0;
  while (const auto row = reader.next()) {
    // Counts records after the header, blank ones included, while rows skips the blank ones: a
    // login, a blank line and a login without a password give number 3 and rows 2.
    ++number;
    // A one-value empty row is a blank line (many files end with one).
    if (row->size() == 1 && (*row)[0].empty() && !reader.last_damaged()) continue;
    ++read.rows;
    // Tested first, so that a damaged row is reported as such and its values are never imported.
    if (reader.last_damaged()) {
      read.damaged.push_back(number);
    } else if (starts_with_ascii_lower(csv_trimmed(csv_value_of(*row, columns[csv_url])), "chrome://firefoxaccounts")) {
      read.firefox_accounts.push_back(number);
    } else if (auto login = login_of(*row, columns)) {
      // login_of gives none only for an empty name or an empty password, so the two branches below
      // can tell the reason from the password alone.
      read.logins.push_back(std::move(*login));
    } else if (csv_value_of(*row, columns[csv_password]).empty()) {
      read.no_password.push_back(number);
    } else {
      read.no_name.push_back(number);
    }
  }
  return read;
}

std::vector<BrowserCsvLogin> parse_browser_csv(std::string_view text) { return read_browser_csv(text).logins; }

std::optional<std::string> host_of(std::string_view url) {
  if (url.empty()) return std::nullopt;
  // An address saved without a web scheme gets https put in front, so that the parser can find its
  // host.
  const std::string full = has_web_scheme_prefix(url) ? std::string(url) : "https://" + std::string(url);
  const auto parsed = platform::net::Url::parse(full);
  if (!parsed) return std::nullopt;
  std::string host = parsed->host();
  if (host.empty()) return std::nullopt;
  return host;
}

VaultItem browser_login_item(const BrowserCsvLogin& login, std::int64_t started_us, std::size_t index) {
  VaultItem item;
  // The start time is shared by one import, so the index must differ for each login to keep the
  // ids apart.
  item.id = fmt::format("import_{}_{}", started_us, index);
  item.kind = app_core::models::ItemKind::Login;
  item.title = std::string(login.name.view());
  item.username = csv_text_unless_empty(login.username.view());
  item.password = login.password;
  if (!login.totp.empty()) item.totp = login.totp;
  if (!login.url.empty()) item.urls = {std::string(login.url.view())};
  item.notes = csv_text_unless_empty(login.note.view());
  item.host = host_of(login.url.view());
  // Dividing by 1000 turns microseconds into milliseconds: 1700000000123456 becomes 1700000000123.
  item.created_at = started_us / 1000;
  item.updated_at = item.created_at;
  item.version = 1;
  return item;
}

namespace {

// A text export picked by mistake is most often a file of another import
// row: its first bytes say which.
std::string not_text(const app_core::l10n::AppLocalizations& texts, std::string_view name, std::string_view text) {
  // Asked only after the UTF-8 check has failed; the signature merely chooses a more helpful
  // message, and other content gets the general one.
  if (text.starts_with("\x03\xD9\xA2\x9A")) return texts.import_export_csv_keepass_file(name);
  if (text.starts_with("PK\x03\x04")) return texts.import_export_csv_zip_file(name);
  return texts.import_export_csv_not_utf8(name);
}

}  // namespace

std::expected<base::SecretString, std::string> read_utf8_file(const app_core::l10n::AppLocalizations& texts,
                                                              const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(texts.import_export_csv_cannot_open(name));
  base::SecretString text;
  std::error_code size_error;
  const auto size = std::filesystem::file_size(path, size_error);
  // The size only serves to reserve room. When it cannot be read, the file is still loaded.
  if (!size_error) text.reserve(size);
  // Bytes go straight from the stream into the SecretString, with no plain string in between.
  for (std::istreambuf_iterator<char> at(in), end; at != end; ++at) text.push_back(*at);
  if (in.bad()) return std::unexpected(texts.import_export_csv_cannot_read(name));
  if (!base::is_valid_utf8(text.view())) return std::unexpected(not_text(texts, name, text.view()));
  return text;
}

// An unreadable file refuses the task, while missing columns or no rows finish normally with zero
// counts and a message. The file is read and parsed before the function returns; only the import
// itself may finish later.
Task<ImportResult> import_chrome_csv(const app_core::l10n::AppLocalizations& texts, const std::filesystem::path& file,
                                     app_core::services::ImportService& importer) {
  auto text = read_utf8_file(texts, file);
  if (!text) return app_core::services::refused_task<ImportResult>(text.error());
  BrowserCsvRead read = read_browser_csv(text->view());
  if (!read.has_columns)
    return Task<ImportResult>::ready(ImportResult{0, 0, {std::string(texts.import_export_csv_missing_columns())}});
  if (read.rows == 0)
    return Task<ImportResult>::ready(ImportResult{0, 0, {std::string(texts.import_export_csv_no_rows())}});
  // Rows left out are counted and named, each by its row.
  auto result = std::make_shared<ImportResult>();
  std::vector<std::pair<std::size_t, std::string>> left_out;
  // Pairs each list of row numbers with the message that explains it. The row numbers start at one
  // and csv_row_failure adds one, hence row - 1.
  for (const auto& [rows, words] :
       {std::pair{&read.damaged, &app_core::l10n::AppLocalizations::import_export_csv_quote_not_closed},
        std::pair{&read.no_password, &app_core::l10n::AppLocalizations::import_export_csv_no_password},
        std::pair{&read.no_name, &app_core::l10n::AppLocalizations::import_export_csv_no_name},
        std::pair{&read.firefox_accounts, &app_core::l10n::AppLocalizations::import_export_csv_firefox_accounts}})
    for (const std::size_t row : *rows) left_out.emplace_back(row, csv_row_failure(texts, row - 1, (texts.*words)()));
  // The four lists are each in file order but follow one another, so sorting by row number mixes
  // them into the order of the file.
  std::sort(left_out.begin(), left_out.end());
  for (auto& [row, message] : left_out) {
    ++result->skipped;
    result->messages.push_back(std::move(message));
  }
  // Unused columns add a message but do not count as skipped, since their rows are still imported.
  if (!read.unused_columns.empty()) {
    std::string names;
    for (const std::string& name : read.unused_columns) names += (names.empty() ? "" : ", ") + name;
    result->messages.push_back(texts.import_export_csv_columns_left_out(names));
  }
  // With no login left the service is not called, and the reasons gathered so far are the result.
  if (read.logins.empty()) return Task<ImportResult>::ready(std::move(*result));
  // One import in the core, as a file of another manager's is: a file
  // imported again (say after a stop hid the first result) doubles nothing.
  std::vector<app_core::services::SavedLogin> logins;
  logins.reserve(read.logins.size());
  // The fields are moved out, so read.logins holds nothing usable after this loop.
  for (BrowserCsvLogin& login : read.logins)
    logins.push_back({std::move(login.name), std::move(login.url), std::move(login.username), std::move(login.password),
                      std::move(login.note), std::move(login.totp)});
  return importer.import_saved_logins(logins).then(
      nullptr,
      [result](Task<app_core::services::ImportOutcome>::Result outcome) -> std::expected<ImportResult, ServiceError> {
        if (!outcome) return std::unexpected(outcome.error());
        // Added to what is already there: with 2 rows left out here and an outcome of 5 imported
        // and 1 skipped, the result says 5 imported and 3 skipped. If the import fails, only its
        // error is returned.
        result->imported += outcome->imported;
        result->skipped += outcome->skipped;
        result->messages.insert(result->messages.end(), outcome->skipped_details.begin(),
                                outcome->skipped_details.end());
        return std::move(*result);
      });
}

// Quotes a value only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a "b", c is written as "a ""b"", c".
void append_csv_value(base::SecretString& out, std::string_view value) {
  if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(value);
    return;
  }
  out.push_back('"');
  for (char c : value) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void append_export_row(base::SecretString& out, const VaultItem& item) {
  // An item has one address column: its first URL, else its host, else nothing.
  const std::string_view url = !item.urls.empty() ? std::string_view(item.urls.front())
                               : item.host        ? std::string_view(*item.host)
                                                  : std::string_view();
  // The order must match the header line that export_plain_csv writes. Absent values become empty
  // columns, so each row has five.
  const std::string_view values[] = {item.title, url, item.username ? std::string_view(*item.username) : "",
                                     item.password ? item.password->view() : "",
                                     item.notes ? std::string_view(*item.notes) : ""};
  for (std::size_t at = 0; at < std::size(values); ++at) {
    if (at > 0) out.push_back(',');
    append_csv_value(out, values[at]);
  }
}

Task<PlainCsvExport> export_plain_csv(app_core::services::VaultService& vault) {
  // Held by the last callback as well, because it sets the order of the rows after the batches
  // have arrived.
  const app_core::models::ItemList listed = vault.list({});
  // Collects the fetched items by id; the batch callback fills it and the final callback reads it,
  // so both share ownership.
  auto details = std::make_shared<std::unordered_map<std::string, VaultItemPtr>>();
  return vault
      .fetch_details_in_batches(*listed,
                                [details](app_core::models::ItemList batch) {
                                  for (const auto& item : *batch)
                                    if (item) (*details)[item->id] = item;
                                })
      .then(
          nullptr,
          [listed, details](std::expected<void, ServiceError> fetched) -> std::expected<PlainCsvExport, ServiceError> {
            // A failed fetch ends the export with its error, without a partial text.
            if (!fetched) return std::unexpected(fetched.error());
            PlainCsvExport csv;
            csv.text = std::string_view("name,url,username,password,note");
            for (const auto& item : *listed) {
              const auto found = details->find(item->id);
              // An item whose details did not arrive is left out and not counted, so count equals
              // the rows written.
              if (found == details->end()) continue;
              // The break goes before each row, so the text does not end with one, and an empty
              // list gives the header alone.
              csv.text.append("\r\n");
              append_export_row(csv.text, *found->second);
              ++csv.count;
            }
            return csv;
          });
}

}  // namespace vault_ui::settings
