/*
 * Copies an item's data into the records sent to command-line and AI callers, and writes those
 * records as JSON. A summary comes from the manifest entry and the indexed account texts alone; a
 * detail needs the decrypted payload and joins the fields common to several kinds, the whole body
 * and the sorted custom fields. None of these functions looks at who is asking, so what a caller
 * may see has to be settled outside them.
 */
#include "safecore/socket_requests/cli_items.hpp"

#include <algorithm>

#include "base/json/writer.hpp"
#include "pipe_records/record_forms.hpp"
#include "safecore/items/detail.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::socket_requests {

namespace {

using base::SecretString;
using vault_core::ItemBody;

// An absent text stays absent instead of becoming an empty one, which matters because absent
// members are left out of the reply.
std::optional<SecretString> copy_of(const vault_core::OptionalText& text) {
  if (!text) return std::nullopt;
  return SecretString(text->view());
}

// The members that several kinds share, brought under one set of names.
struct KindFields {
  std::optional<SecretString> password;
  std::optional<SecretString> totp_seed;
  std::optional<SecretString> notes;
};

// An API token's value counts as its password and a secure note's content as its notes. A kind
// without a branch, such as an SSH key, gets none of the three.
KindFields kind_fields(const ItemBody& body) {
  if (const auto* login = body.get_if<vault_core::LoginBody>())
    return {copy_of(login->password), copy_of(login->totp), copy_of(login->notes)};
  // Members a kind must have are wrapped directly, so they are present even when empty; optional
  // ones go through copy_of.
  if (const auto* password = body.get_if<vault_core::PasswordBody>())
    return {SecretString(password->password.view()), std::nullopt, copy_of(password->notes)};
  if (const auto* note = body.get_if<vault_core::SecureNoteBody>())
    return {std::nullopt, std::nullopt, SecretString(note->content.view())};
  if (const auto* card = body.get_if<vault_core::CreditCardBody>())
    return {std::nullopt, std::nullopt, copy_of(card->notes)};
  if (const auto* token = body.get_if<vault_core::ApiTokenBody>())
    return {SecretString(token->token.view()), std::nullopt, std::nullopt};
  if (const auto* mail = body.get_if<vault_core::EmailAccountBody>())
    return {copy_of(mail->password), std::nullopt, std::nullopt};
  return {};
}

// Sets the flag that marks a custom field as secret in the detail. secret_custom_type in
// cli_listing.cpp names the same three types, so a new secret type belongs in both.
bool secret_field_type(vault_core::CustomFieldType type) {
  using T = vault_core::CustomFieldType;
  return type == T::Password || type == T::Otp || type == T::Concealed;
}

}  // namespace

UsernameAndUrls body_username_and_urls(const ItemBody& body) {
  UsernameAndUrls out;
  if (const auto* login = body.get_if<vault_core::LoginBody>()) {
    out.username = copy_of(login->username);
    for (const auto& url : login->urls) out.urls.emplace_back(url.url.view());
  } else if (const auto* mail = body.get_if<vault_core::EmailAccountBody>()) {
    out.username = SecretString(mail->address.view());
  }
  return out;
}

// The user name and URLs become plain strings here, whereas a detail carries them as SecretString.
CliItemSummary summary_of(const vault_core::ItemMetadata& entry, const vault_core::manager::AccountTexts& account) {
  CliItemSummary summary;
  summary.id = entry.id.to_string();
  summary.title = std::string(entry.title.view());
  summary.kind = std::string(vault_core::item_kind_name(entry.item_type));
  if (account.username) summary.username = std::string(account.username->view());
  for (const auto& url : account.urls) summary.urls.emplace_back(url.url.view());
  summary.updated_at = entry.updated_at;
  for (const auto& tag : entry.tags) summary.tags.emplace_back(tag.view());
  summary.ai_readable = entry.ai_readable;
  return summary;
}

CliItemDetail detail_of(const base::Uuid& id, const vault_core::ItemPayload& payload) {
  CliItemDetail detail;
  detail.id = id.to_string();
  detail.title = std::string(payload.title.view());
  detail.kind = std::string(vault_core::item_kind_name(payload.body.kind()));
  auto named = body_username_and_urls(payload.body);
  detail.username = std::move(named.username);
  detail.urls = std::move(named.urls);
  auto fields = kind_fields(payload.body);
  detail.password = std::move(fields.password);
  detail.totp_seed = std::move(fields.totp_seed);
  detail.notes = std::move(fields.notes);
  // The whole body goes along too, so a kind for which kind_fields gives nothing still has its
  // content in the detail.
  detail.body = payload.body.to_value();
  for (const auto& tag : payload.tags) detail.tags.emplace_back(tag.view());
  detail.ai_readable = payload.ai_readable;

  // Pointers are sorted because the payload is const, and this way no secret value is copied just
  // to be ordered.
  std::vector<const vault_core::CustomField*> ordered;
  for (const auto& custom : payload.custom_fields) ordered.push_back(&custom);
  // Stable, so fields with equal order keep their stored sequence: A, B, C with orders 2, 1, 1
  // come out as B, C, A.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) { return a->order < b->order; });
  for (const auto* custom : ordered)
    detail.custom_fields.push_back(
        CliCustomField{std::string(custom->label.view()), safecore::field_type_name(custom->field_type),
                       SecretString(custom->value.view()), secret_field_type(custom->field_type)});
  return detail;
}

// This and the three writers below leave the form to write_wire, which goes by the record's type.
void write_summary(base::json::Writer& writer, const CliItemSummary& summary) {
  pipe_records::write_wire(writer, summary);
}

void write_listing(base::json::Writer& writer, const CliListReply& listing) {
  pipe_records::write_wire(writer, listing);
}

void write_listing_page(base::json::Writer& writer, const CliListPage& page) { pipe_records::write_wire(writer, page); }

void write_detail(base::json::Writer& writer, const CliItemDetail& detail) { pipe_records::write_wire(writer, detail); }

}  // namespace safecore::socket_requests
