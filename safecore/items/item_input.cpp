#include "safecore/items/item_input.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "safecore/items/body_dto.hpp"
#include "vault_core/error.hpp"
#include "vault_core/ssh_key.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::items {

namespace {

std::optional<vault_core::CustomFieldType> custom_field_type(std::string_view name) {
  const auto& names = vault_core::custom_field_type_names;
  const auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<vault_core::CustomFieldType>(found - names.begin());
}

std::expected<vault_core::CustomField, FfiError> custom_field_from_dto(api::vault::CustomFieldDto& dto) {
  const auto type = custom_field_type(dto.field_type);
  if (!type) return std::unexpected(FfiError::InvalidInput{"unknown custom field type: " + dto.field_type});
  auto id = base::generate_uuid_v7();
  if (!id)
    return std::unexpected(FfiError::from_core_error(
        vault_core::VaultError::crypto(crypto_core::CryptoError(crypto_core::CryptoError::Kind::Rng))));
  vault_core::CustomField field;
  field.id = *id;
  field.label = vault_core::Text(dto.label);
  field.field_type = *type;
  field.value = std::move(dto.value);
  field.order = dto.order;
  return field;
}

}  // namespace

std::expected<vault_core::ItemPayload, FfiError> item_input_to_payload(api::vault::ItemInput input) {
  if (vault_core::is_blank(input.title)) return std::unexpected(FfiError::InvalidInput{"title is empty"});

  vault_core::ItemPayload payload;
  for (auto& dto : input.custom_fields) {
    auto field = custom_field_from_dto(dto);
    if (!field) return std::unexpected(field.error());
    payload.custom_fields.push_back(std::move(*field));
  }

  auto body = items::body_from_dto(input.body);
  if (!body) return std::unexpected(body.error());
  if (auto completed = vault_core::fill_ssh_key_fields(*body); !completed)
    return std::unexpected(FfiError::from_core_error(vault_core::to_vault_error(completed.error())));

  payload.title = vault_core::Text(input.title);
  if (input.subtitle) payload.subtitle = vault_core::Text(*input.subtitle);
  payload.favorite = input.favorite;
  for (const auto& tag : input.tags) payload.tags.emplace_back(tag);
  payload.security_flags = {input.security.require_reauth, input.security.block_clipboard,
                            input.security.disable_autofill, input.security.local_only};
  payload.body = std::move(*body);
  return payload;
}

}  // namespace safecore::items
