#include "vault_core/import/cxf/import.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/json/source.hpp"
#include "base/json/value.hpp"
#include "vault_core/import/cxf/published.hpp"
#include "vault_core/import/one_pux/convert.hpp"
#include "vault_core/import/refusal.hpp"
#include "vault_core/import/texts.hpp"

namespace vault_core::import::cxf {

namespace {

using Secret = base::SecretString;

// The item's texts once trimmed; the secrets as given.
struct CxfTexts {
  OptionalText title;
  OptionalText username;
  OptionalText password;
  OptionalText totp;
  OptionalText notes;
  OptionalText subtitle;
  TextList urls;
  TextList tags;
};

TextList non_blank_list(std::vector<Secret>& texts) {
  TextList out;
  for (Secret& text : texts)
    if (auto t = non_blank(std::move(text))) out.push_back(std::move(*t));
  return out;
}

CxfTexts cxf_texts(CxfItem& item) {
  return CxfTexts{non_blank(std::move(item.title)), trimmed_text(item.username), kept_secret(item.password),
                  kept_secret(item.totp),           trimmed_text(item.notes),    trimmed_text(item.subtitle),
                  non_blank_list(item.urls),        non_blank_list(item.tags)};
}

std::string_view url_host(std::string_view url) {
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find("://"));
  }
  url = url.substr(0, url.find_first_of("/?:#"));
  while (url.starts_with("www.")) url.remove_prefix(4);
  return url;
}

Secret display_title(const CxfTexts& item_texts, const Texts& texts) {
  if (item_texts.title) return *item_texts.title;
  if (!item_texts.urls.empty())
    if (const std::string_view host = url_host(item_texts.urls.front().view()); !host.empty()) return Secret(host);
  if (item_texts.username) return *item_texts.username;
  return Secret(texts.imported_item());
}

struct Expiry {
  std::optional<std::uint16_t> year;
  std::optional<std::uint8_t> month;
};

Expiry card_expiry(const Text& expiry_text) {
  Expiry expiry;
  auto expiry_trimmed = trimmed_text(expiry_text);
  if (!expiry_trimmed) return expiry;
  const std::string_view all = expiry_trimmed->view();
  const std::size_t first = all.find_first_of("-/");
  if (auto year = parse_decimal(trim_white_space(all.substr(0, first)), 65'535); year && *year >= 1900)
    expiry.year = static_cast<std::uint16_t>(*year);
  if (first == std::string_view::npos) return expiry;
  const std::string_view rest = all.substr(first + 1);
  if (auto month = parse_decimal(trim_white_space(rest.substr(0, rest.find_first_of("-/"))), 255);
      month && *month >= 1 && *month <= 12)
    expiry.month = static_cast<std::uint8_t>(*month);
  return expiry;
}

// The main body by the first rule that holds; nothing when no rule does.
std::optional<ItemBody> main_body(CxfItem& item, CxfTexts& item_texts) {
  if (item_texts.username || item_texts.password || item_texts.totp || !item_texts.urls.empty()) {
    LoginBody body;
    for (Secret& url : item_texts.urls) body.urls.push_back(LoginUrl{url, UrlMatchMode::BaseDomain});
    body.username = item_texts.username;
    body.password = std::move(item_texts.password);
    body.totp = std::move(item_texts.totp);
    body.notes = std::move(item_texts.notes);
    return ItemBody(std::move(body));
  }
  if (item.card)
    if (auto number = trimmed_text(item.card->number)) {
      const CxfCard& card = *item.card;
      CreditCardBody body;
      body.number = std::move(*number);
      body.cardholder = trimmed_text(card.cardholder);
      body.cvv = kept_secret(card.cvv);
      body.pin = kept_secret(card.pin);
      body.brand = trimmed_text(card.brand);
      const Expiry expiry = card_expiry(card.expiry);
      body.expiry_year = expiry.year;
      body.expiry_month = expiry.month;
      body.notes = std::move(item_texts.notes);
      return ItemBody(std::move(body));
    }
  if (item.wifi)
    if (auto ssid = trimmed_text(item.wifi->ssid)) {
      WifiBody body;
      body.ssid = std::move(*ssid);
      body.password = trimmed_text(item.wifi->password);
      body.security = trimmed_text(item.wifi->security);
      body.hidden = item.wifi->hidden;
      body.notes = std::move(item_texts.notes);
      return ItemBody(std::move(body));
    }
  if (item.api_key)
    if (auto key = trimmed_text(item.api_key->key)) {
      const CxfApiKey& api = *item.api_key;
      ApiTokenBody body;
      body.token = std::move(*key);
      body.key_id = trimmed_text(api.user_name);
      body.service = trimmed_text(api.key_type);
      body.endpoint = trimmed_text(api.url);
      body.expires_at = trimmed_text(api.expiry);
      body.notes = std::move(item_texts.notes);
      return ItemBody(std::move(body));
    }
  if (item.ssh_key && item.ssh_key->private_key && !is_blank(item.ssh_key->private_key->view())) {
    const CxfSshKey& ssh = *item.ssh_key;
    SshKeyBody body;
    body.private_key = *ssh.private_key;
    body.key_type = trimmed_text(ssh.key_type);
    complete_ssh_key(body);
    body.notes = trimmed_text(ssh.comment);
    if (!body.notes) body.notes = std::move(item_texts.notes);
    return ItemBody(std::move(body));
  }
  if (item_texts.notes) return ItemBody(SecureNoteBody{std::move(*item_texts.notes)});
  if (!item.fields.empty()) return ItemBody(SecureNoteBody{});
  return std::nullopt;
}

VaultResult<void> add_cxf_custom_fields(std::vector<CxfField>& fields, ItemPayload& payload, const Texts& texts) {
  for (CxfField& field : fields) {
    auto label = non_blank(std::move(field.label));
    if (!label) {
      if (is_blank(field.value.view())) continue;
      label = Secret(texts.label_field());
    }
    auto made = new_custom_field(std::move(*label), std::move(field.value),
                                 field.concealed ? CustomFieldType::Concealed : CustomFieldType::Text);
    if (!made) return std::unexpected(std::move(made.error()));
    payload.custom_fields.push_back(std::move(*made));
  }
  return {};
}

// Why a passkey cannot be signed in with, so it is left out with a word;
// none when it can.
std::optional<std::string> why_unusable(const CxfPasskey& passkey, const Texts& texts) {
  if (is_blank(passkey.rp_id.view())) return std::string(texts.passkey_no_site());
  if (passkey.credential_id.empty()) return std::string(texts.passkey_no_credential_id());
  if (passkey.private_key.empty()) return std::string(texts.passkey_no_private_key());
  if (passkey.algorithm != -7 && passkey.algorithm != -8)
    return texts.passkey_algorithm(static_cast<std::int64_t>(passkey.algorithm));
  return std::nullopt;
}

std::string passkey_left_out(const CxfPasskey& passkey, std::string_view why, const Texts& texts) {
  const std::string_view site = trim_white_space(passkey.rp_id.view());
  if (site.empty()) return texts.passkey_left_out(why);
  return texts.site_passkey_left_out(site, why);
}

VaultResult<ItemPayload> passkey_item(CxfPasskey& passkey, const OptionalText& item_title) {
  ItemPayload payload;
  payload.title = item_title ? *item_title : passkey.rp_id;
  payload.subtitle = trimmed_text(passkey.user_name.view());
  payload.tags.emplace_back("passkey");
  Secret notes("Passkey for ");
  notes.append(passkey.rp_id.view());
  payload.body = CustomItemBody{std::move(notes)};
  const struct {
    std::string_view label;
    CustomFieldType type;
    Secret value;
  } fields[] = {
      {"passkey_credential_id", CustomFieldType::Concealed, std::move(passkey.credential_id)},
      {"passkey_private_key", CustomFieldType::Concealed, std::move(passkey.private_key)},
      {"passkey_algorithm", CustomFieldType::Text, Secret(fmt::format("{}", passkey.algorithm))},
      {"passkey_rp_id", CustomFieldType::Text, passkey.rp_id},
      {"passkey_user_handle", CustomFieldType::Concealed, std::move(passkey.user_handle)},
  };
  for (const auto& field : fields) {
    auto made = new_custom_field(Secret(field.label), field.value, field.type);
    if (!made) return std::unexpected(std::move(made.error()));
    payload.custom_fields.push_back(std::move(*made));
  }
  return payload;
}

}  // namespace

VaultResult<std::variant<ItemPayload, std::string>> passkey_payload(CxfPasskey passkey, const OptionalText& item_title,
                                                                    const Texts& texts) {
  if (const auto why = why_unusable(passkey, texts)) return passkey_left_out(passkey, *why, texts);
  auto made = passkey_item(passkey, item_title);
  if (!made) return std::unexpected(made.error());
  return std::move(*made);
}

OptionalText non_blank(base::SecretString text) {
  const std::string_view t = trim_white_space(text.view());
  if (t.empty()) return std::nullopt;
  if (t.size() == text.size()) return text;
  return Secret(t);
}

VaultResult<ConvertedItem> convert_item(CxfItem item, Language language) {
  const Texts& texts = Texts::of(language);
  CxfTexts item_texts = cxf_texts(item);
  ConvertedItem converted;
  std::vector<ItemPayload>& payloads = converted.payloads;
  Secret title = display_title(item_texts, texts);
  const OptionalText item_title = item_texts.title;
  ItemPayload main;
  main.title = std::move(title);
  main.subtitle = item_texts.subtitle;
  main.favorite = item.favorite;
  main.tags = item_texts.tags;
  if (auto body = main_body(item, item_texts)) {
    main.body = std::move(*body);
    if (auto added = add_cxf_custom_fields(item.fields, main, texts); !added) return std::unexpected(added.error());
    payloads.push_back(std::move(main));
  }
  for (CxfPasskey& passkey : item.passkeys) {
    if (const auto why = why_unusable(passkey, texts)) {
      converted.left_out.push_back(passkey_left_out(passkey, *why, texts));
      continue;
    }
    auto made = passkey_item(passkey, item_title);
    if (!made) return std::unexpected(made.error());
    payloads.push_back(std::move(*made));
  }
  return converted;
}

namespace {

// The published form's items, or nothing when the text is another shape.
VaultResult<std::optional<PublishedItems>> published_items(std::string_view text, const Texts& texts) {
  // Only a text that can be the published form is read as a whole value.
  if (text.find("\"accounts\"") == std::string_view::npos) return std::nullopt;
  base::json::TextSource source(text, max_depth);
  base::json::Value document;
  auto read = source.read_value(document);
  if (read) read = source.finish();
  if (!read) return std::unexpected(VaultError::serialization(read.error()));
  if (!is_published_document(document)) return std::nullopt;
  auto items = read_published(document, texts.language());
  if (!items) return std::unexpected(VaultError::invalid_argument(std::move(items.error())));
  return std::move(*items);
}

// Why the text, which is not the published form, is no document of ours
// either: an object with neither list would import nothing without a word,
// and another program's export (Bitwarden's also has "items") would import a
// few of its entries and skip the rest.
std::optional<std::string> not_a_document(std::string_view text, const Texts& texts) {
  base::json::TextSource source(text, max_depth);
  base::json::Value document;
  if (!source.read_value(document) || !document.is_object()) return std::nullopt;  // the reader names the fault
  const base::json::Value* items = document.find("items");
  if (items == nullptr) return std::string(texts.cxf_no_accounts());
  const base::json::Array* list = items->if_array();
  if (list == nullptr || list->empty()) return std::nullopt;
  bool titled = false, bitwarden = document.find("encrypted") != nullptr;
  for (const base::json::Value& item : *list) {
    if (!item.is_object()) continue;
    titled = titled || item.find("title") != nullptr;
    bitwarden = bitwarden || (item.find("name") != nullptr && item.find("type") != nullptr);
  }
  if (titled || !bitwarden) return std::nullopt;
  return std::string(texts.cxf_is_bitwarden());
}

}  // namespace

VaultResult<ImportResultDto> import_document(std::string_view text, const CreateItem& create_item, Language language) {
  const Texts& texts = Texts::of(language);
  ImportResultDto result;
  const CreateItem create = with_valid_utf8(create_item, result, texts);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A file that does not read is named by what it looks like: another
  // format's export, or this one damaged.
  const auto refused = [&](VaultError error) {
    return std::unexpected(std::move(error).refused_as(
        refusal_of(text, {FileShape::credential_exchange_json, FileShape::json}, ImportRefusal::damaged_document)));
  };
  if (auto invalid = refuse_invalid_utf8(text, texts)) return refused(std::move(*invalid));
  auto published = published_items(text, texts);
  if (!published) {
    // The published form's own refusals already say what is wrong with it.
    if (published.error().kind() != VaultError::Kind::Serialization)
      return std::unexpected(std::move(published.error()));
    return refused(std::move(published.error()));
  }
  CxfExport exported;
  std::vector<std::pair<std::size_t, std::string>> notes;
  if (*published) {
    exported.items = std::move((*published)->items);
    notes = std::move((*published)->notes);
  } else {
    if (auto other = not_a_document(text, texts))
      return std::unexpected(VaultError::invalid_argument(std::move(*other)));
    auto own = read_export(text);
    if (!own) return refused(VaultError::serialization(own.error()));
    exported = std::move(*own);
  }
  std::uint64_t number = 0;
  std::size_t next_note = 0;
  for (CxfItem& item : exported.items) {
    ++number;
    for (; next_note < notes.size() && notes[next_note].first == number; ++next_note)
      result.messages.push_back(item_label(texts, number, trimmed_text(item.title.view())) + ": " +
                                notes[next_note].second);
    const OptionalText title = trimmed_text(item.title.view());
    auto converted = convert_item(std::move(item), language);
    item = CxfItem{};
    if (!converted) {
      result.skip(item_label(texts, number, title) + std::string(texts.save_failed_cxf()) +
                  converted.error().describe());
      continue;
    }
    for (const std::string& left : converted->left_out)
      result.messages.push_back(item_label(texts, number, title) + ": " + left);
    std::vector<ItemPayload>& payloads = converted->payloads;
    if (payloads.empty()) {
      result.skip(item_label(texts, number, title) + std::string(texts.no_usable_fields()));
      continue;
    }
    for (ItemPayload& payload : payloads) {
      one_pux::set_body_subtitle(payload);
      if (auto created = create(std::move(payload)); !created) {
        result.skip(item_label(texts, number, title) + std::string(texts.save_failed_cxf()) +
                    created.error().describe());
        continue;
      }
      result.count_imported();
    }
  }
  return result;
}

VaultResult<ImportResultDto> import_document(const manager::VaultManager& vault, const manager::VaultKeys& keys,
                                             std::string_view text, Language language) {
  return import_document(text, create_in(vault, keys), language);
}

}  // namespace vault_core::import::cxf
