#include "vault_core/import/lastpass/import.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <utility>

#include "vault_core/import/csv/reader.hpp"
#include "vault_core/import/text_language.hpp"

namespace vault_core::import::lastpass {

namespace {

// The columns read, in this order. Current exports also carry "totp".
constexpr std::array<std::string_view, 8> lastpass_columns{"url",  "username", "password", "extra",
                                                           "name", "grouping", "fav",      "totp"};
enum Column : std::size_t { Url, Username, Password, Extra, Name, Grouping, Fav, Totp };

std::string item_message(std::uint64_t row, std::string_view chinese_reason, std::string_view english_reason) {
  return fmt::format(fmt::runtime(localized("第 {} 项:{}", "Item {}: {}")), row,
                     localized(chinese_reason, english_reason));
}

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

void import_row(std::vector<Text> row, std::uint64_t number, const CreateItem& create, ImportResultDto& result) {
  auto title = trimmed_text(row[Name].view());
  if (!title) return result.skip(item_message(number, "空标题", "no title"));

  ItemPayload payload;
  payload.title = std::move(*title);
  if (equals_ignoring_ascii_case(trim_white_space(row[Url].view()), "http://sn")) {
    auto content = trimmed_text(row[Extra].view());
    if (!content) return result.skip(item_message(number, "安全备注内容为空", "the secure note is empty"));
    payload.body = SecureNoteBody{std::move(*content)};
  } else {
    payload.body = login_body(row);
    payload.subtitle = payload.body.subtitle();
  }
  if (auto tag = grouping_tag(row[Grouping].view())) payload.tags.push_back(std::move(*tag));
  payload.favorite = trim_white_space(row[Fav].view()) == "1";

  if (auto created = create(std::move(payload)); !created)
    return result.skip(fmt::format(fmt::runtime(localized("第 {} 项写入失败:{}", "Item {}: couldn't save it: {}")),
                                   number, created.error().describe()));
  result.count_imported();
}

}  // namespace

ImportResultDto import_csv(std::string_view text, const CreateItem& create_item) {
  // CSV carries any bytes.
  const CreateItem create = with_valid_utf8(create_item);
  ImportResultDto result;
  csv::Reader reader(text);
  const auto header = reader.next();
  if (!header) return result;
  const csv::Columns columns(*header, lastpass_columns);
  std::uint64_t number = 0;
  while (auto record = reader.next()) {
    ++number;
    auto row = columns.pick(*record);
    if (!row) {
      result.skip(fmt::format(fmt::runtime(localized("第 {} 行 CSV 解析失败:{}", "Row {}: couldn't read the CSV: {}")),
                              number, row.error()));
      continue;
    }
    import_row(std::move(*row), number, create, result);
  }
  return result;
}

VaultResult<ImportResultDto> import_csv(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                        std::string_view text) {
  return import_csv(text, create_in(vault, keys));
}

}  // namespace vault_core::import::lastpass
