#include "vault_core/import/lastpass/import.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "vault_core/import/csv/reader.hpp"
#include "vault_core/import/refusal.hpp"
#include "vault_core/import/texts.hpp"

namespace vault_core::import::lastpass {

namespace {

// The columns read, in this order. Current exports also carry "totp".
constexpr std::array<std::string_view, 8> lastpass_columns{"url",  "username", "password", "extra",
                                                           "name", "grouping", "fav",      "totp"};
enum Column : std::size_t { Url, Username, Password, Extra, Name, Grouping, Fav, Totp };

// The innermost folder of a "\"-separated path that is not blank.
OptionalText grouping_tag(std::string_view grouping) {
  grouping = trim_white_space(grouping);
  if (grouping.empty() || grouping == "(none)") return std::nullopt;
  while (true) {
    const std::size_t slash = grouping.rfind('\\');
    const std::string_view piece = slash == std::string_view::npos ? grouping : grouping.substr(slash + 1);
    if (auto tag = trimmed_text(piece)) return tag;
    if (slash == std::string_view::npos) return std::nullopt;
    grouping = grouping.substr(0, slash);
  }
}

ItemBody login_body(std::vector<Text>& row) {
  LoginBody body;
  if (auto url = trimmed_text(row[Url].view()))
    body.urls.push_back(LoginUrl{std::move(*url), UrlMatchMode::BaseDomain});
  body.username = trimmed_text(row[Username].view());
  body.password = kept_secret(std::move(row[Password]));
  if (!is_blank(row[Totp].view())) body.totp = std::move(row[Totp]);
  body.notes = trimmed_text(row[Extra].view());
  return ItemBody(std::move(body));
}

void import_row(std::vector<Text> row, std::uint64_t number, const CreateItem& create, ImportResultDto& result,
                const Texts& texts) {
  auto title = trimmed_text(row[Name].view());
  const OptionalText folder = grouping_tag(row[Grouping].view());
  if (!title) return result.skip(item_line(texts, number, std::nullopt, folder, texts.reason_no_title()));

  ItemPayload payload;
  payload.title = *title;
  if (equals_ignoring_ascii_case(trim_white_space(row[Url].view()), "http://sn")) {
    auto content = trimmed_text(row[Extra].view());
    if (!content) return result.skip(item_line(texts, number, title, folder, texts.reason_empty_secure_note()));
    payload.body = SecureNoteBody{std::move(*content)};
  } else {
    payload.body = login_body(row);
    payload.subtitle = payload.body.subtitle();
  }
  if (folder) payload.tags.push_back(*folder);
  payload.favorite = trim_white_space(row[Fav].view()) == "1";

  if (auto created = create(std::move(payload)); !created)
    return result.skip(item_label(texts, number, title, folder) + std::string(texts.save_failed()) +
                       created.error().describe());
  result.count_imported();
}

std::string row_message(std::uint64_t row, std::string_view reason, const Texts& texts) {
  return texts.csv_row_failed(static_cast<std::int64_t>(row), reason);
}

// What a file that is plainly not CSV is, so that it is refused by name
// instead of read as one header and hundreds of untitled rows.
std::optional<std::string> other_format(std::string_view text, const Texts& texts) {
  const auto bytes_start = [&](std::string_view magic) { return text.starts_with(magic); };
  if (bytes_start("\x03\xD9\xA2\x9A")) return std::string(texts.lastpass_is_kdbx());
  if (bytes_start("PK\x03\x04")) return std::string(texts.lastpass_is_zip());
  std::string_view start = text;
  if (start.starts_with("\xEF\xBB\xBF")) start.remove_prefix(3);
  start = trim_white_space(start);
  if (start.starts_with('{') || start.starts_with('[')) return std::string(texts.lastpass_is_json());
  return std::nullopt;
}

}  // namespace

VaultResult<ImportResultDto> import_csv(std::string_view text, const CreateItem& create_item, Language language) {
  const Texts& texts = Texts::of(language);
  if (auto other = other_format(text, texts)) return std::unexpected(VaultError::invalid_argument(std::move(*other)));
  // Bitwarden's CSV has a "name" column too, but its logins under other
  // names: read as LastPass's, every row would come in without its password.
  if (shape_of(text) == FileShape::bitwarden_csv)
    return std::unexpected(VaultError::invalid_argument(std::string(texts.lastpass_bitwarden_columns()))
                               .refused_as(ImportRefusal::looks_like_bitwarden_csv));
  // CSV carries any bytes.
  ImportResultDto result;
  const CreateItem create = with_valid_utf8(create_item, result, texts);
  csv::Reader reader(text, csv::export_dialect(text));
  const auto header = reader.next();
  if (!header) return std::unexpected(VaultError::invalid_argument(std::string(texts.lastpass_empty())));
  const csv::Columns columns(*header, lastpass_columns);
  if (!columns.has(Url) && !columns.has(Name))
    return std::unexpected(VaultError::invalid_argument(std::string(texts.lastpass_no_columns())));
  std::uint64_t number = 0;
  while (auto record = reader.next()) {
    ++number;
    if (reader.last_damaged()) {
      result.skip(row_message(number, texts.csv_quote_open(), texts));
      continue;
    }
    auto row = columns.pick(*record, texts);
    if (!row) {
      result.skip(row_message(number, row.error(), texts));
      continue;
    }
    import_row(std::move(*row), number, create, result, texts);
  }
  if (number == 0) return std::unexpected(VaultError::invalid_argument(std::string(texts.lastpass_header_only())));
  return result;
}

VaultResult<ImportResultDto> import_csv(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                        std::string_view text, Language language) {
  return import_csv(text, create_in(vault, keys), language);
}

}  // namespace vault_core::import::lastpass
