#include "vault_core/import/bitwarden/import.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>

#include "vault_core/import/bitwarden/records.hpp"
#include "vault_core/import/text_language.hpp"

namespace vault_core::import::bitwarden {

namespace {

using Secret = base::SecretString;
using FolderNames = std::unordered_map<std::string, Secret>;

// Why an item is left out, in the language of the moment.
struct SkipReason {
  std::string text;
};

FolderNames folder_names(const std::vector<BwFolder>& folders) {
  FolderNames names;
  for (const BwFolder& folder : folders)
    if (folder.id && folder.name) names.insert_or_assign(std::string(folder.id->view()), *folder.name);
  return names;
}

LoginBody bw_login_body(BwItem& item, OptionalText notes) {
  LoginBody body;
  if (item.login) {
    BwLogin& login = *item.login;
    body.username = trimmed_text(login.username);
    body.password = kept_secret(login.password);
    for (const BwUri& uri : login.uris)
      if (auto url = trimmed_text(uri.uri)) body.urls.push_back(LoginUrl{std::move(*url), UrlMatchMode::BaseDomain});
    body.totp = kept_secret(login.totp);
  }
  body.notes = std::move(notes);
  return body;
}

CreditCardBody bw_card_body(const BwItem& item, OptionalText notes) {
  CreditCardBody body;
  if (item.card) {
    const BwCard& card = *item.card;
    body.cardholder = trimmed_text(card.cardholder_name);
    if (auto number = trimmed_text(card.number)) body.number = std::move(*number);
    if (auto month = trimmed_text(card.exp_month))
      if (auto value = parse_decimal(month->view(), 255)) body.expiry_month = static_cast<std::uint8_t>(*value);
    if (auto year = trimmed_text(card.exp_year))
      if (auto value = parse_decimal(year->view(), 65'535))
        body.expiry_year = static_cast<std::uint16_t>(*value < 100 ? *value + 2000 : *value);
    body.cvv = trimmed_text(card.code);
    body.brand = trimmed_text(card.brand);
  }
  body.notes = std::move(notes);
  return body;
}

IdentityBody bw_identity_body(const BwItem& item) {
  IdentityBody body;
  if (!item.identity) return body;
  const BwIdentity& id = *item.identity;
  body.first_name = trimmed_text(id.first_name);
  body.last_name = trimmed_text(id.last_name);
  body.email = trimmed_text(id.email);
  body.phone = trimmed_text(id.phone);
  body.nationality = trimmed_text(id.country);
  Secret address;
  for (const Text* part : {&id.address1, &id.address2, &id.address3, &id.city, &id.state, &id.postal_code, &id.country})
    if (auto piece = trimmed_text(*part)) {
      if (!address.empty()) address.append(", ");
      address.append(piece->view());
    }
  if (!address.empty()) body.address = std::move(address);
  return body;
}

std::variant<ItemBody, SkipReason> bw_body(BwItem& item, OptionalText notes) {
  switch (item.type.value_or(1)) {
    case 1: return ItemBody(bw_login_body(item, std::move(notes)));
    case 2: return ItemBody(SecureNoteBody{notes ? std::move(*notes) : Secret()});
    case 3: return ItemBody(bw_card_body(item, std::move(notes)));
    case 4: return ItemBody(bw_identity_body(item));
    default:
      return SkipReason{
          fmt::format(fmt::runtime(localized("未知的 Bitwarden 类型:{}", "unknown Bitwarden type: {}")), *item.type)};
  }
}

VaultResult<void> add_bw_custom_fields(const std::vector<BwField>& fields, ItemPayload& payload) {
  for (const BwField& field : fields) {
    auto label = trimmed_text(field.name);
    if (!label) {
      if (!field.value || field.value->empty()) continue;
      label = Secret("field");
    }
    const auto type = field.type == 1u ? CustomFieldType::Concealed : CustomFieldType::Text;
    auto made = new_custom_field(std::move(*label), field.value ? *field.value : Secret(), type);
    if (!made) return std::unexpected(std::move(made.error()));
    payload.custom_fields.push_back(std::move(*made));
  }
  return {};
}

std::string item_line(std::uint64_t number, std::string_view reason) {
  return fmt::format(fmt::runtime(localized("第 {} 项:{}", "Item {}: {}")), number, reason);
}

void import_item(BwItem item, std::uint64_t number, const FolderNames& folders, const CreateItem& create,
                 ImportResultDto& result) {
  auto title = trimmed_text(item.name);
  if (!title) return result.skip(item_line(number, localized("空标题", "no title")));
  auto body = bw_body(item, trimmed_text(item.notes));
  if (auto* reason = std::get_if<SkipReason>(&body)) return result.skip(item_line(number, reason->text));

  ItemPayload payload;
  payload.title = std::move(*title);
  payload.body = std::move(std::get<ItemBody>(body));
  payload.favorite = item.favorite.value_or(false);
  if (item.folder_id)
    if (auto found = folders.find(std::string(item.folder_id->view())); found != folders.end())
      if (auto tag = trimmed_text(found->second.view())) payload.tags.push_back(std::move(*tag));
  VaultResult<void> stored = add_bw_custom_fields(item.fields, payload);
  if (stored) {
    if (payload.body.kind() == ItemKind::Login || payload.body.kind() == ItemKind::CreditCard)
      payload.subtitle = payload.body.subtitle();
    stored = create(std::move(payload));
  }
  if (!stored)
    return result.skip(fmt::format(fmt::runtime(localized("第 {} 项写入失败:{}", "Item {}: couldn't save it: {}")),
                                   number, stored.error().describe()));
  result.count_imported();
}

}  // namespace

VaultResult<ImportResultDto> import_json(std::string_view text, const CreateItem& create_item) {
  const CreateItem create = with_valid_utf8(create_item);
  auto exported = read_export(text);
  if (!exported) return std::unexpected(VaultError::serialization(exported.error()));
  const FolderNames folders = folder_names(exported->folders);
  ImportResultDto result;
  std::uint64_t number = 0;
  for (BwItem& item : exported->items) {
    import_item(std::move(item), ++number, folders, create, result);
    item = BwItem{};  // each item's secrets go as soon as it is stored
  }
  return result;
}

VaultResult<ImportResultDto> import_json(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                         std::string_view text) {
  return import_json(text, create_in(vault, keys));
}

}  // namespace vault_core::import::bitwarden
