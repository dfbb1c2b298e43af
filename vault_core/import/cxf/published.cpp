#include "vault_core/import/cxf/published.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "base/encoding.hpp"
#include "vault_core/import/texts.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core::import::cxf {

namespace {

namespace json = base::json;
using Secret = base::SecretString;

const json::Value* member(const json::Value& object, std::string_view key) { return object.find(key); }

const Secret* string_at(const json::Value& object, std::string_view key) {
  const json::Value* value = member(object, key);
  return value != nullptr ? value->if_string() : nullptr;
}

Text text_at(const json::Value& object, std::string_view key) {
  if (const Secret* text = string_at(object, key)) return *text;
  return std::nullopt;
}

// An editable field's value ({"fieldType": ..., "value": ...}); a bare text
// is taken as well.
Text field_at(const json::Value& credential, std::string_view key) {
  const json::Value* value = member(credential, key);
  if (value == nullptr) return std::nullopt;
  if (const Secret* text = value->if_string()) return *text;
  if (value->is_object()) return text_at(*value, "value");
  return std::nullopt;
}

bool is_concealed(const json::Value& field) {
  const Secret* type = string_at(field, "fieldType");
  return type != nullptr && type->view() == "concealed-string";
}

void append_line(Text& to, const Secret& text) {
  if (!to) {
    to = text;
    return;
  }
  to->append("\n");
  to->append(text.view());
}

std::string percent_encoded(std::string_view text) {
  std::string out;
  for (const unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out.push_back(static_cast<char>(c));
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::optional<std::uint64_t> number_at(const json::Value& object, std::string_view key) {
  const json::Value* value = member(object, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* u = value->if_unsigned()) return *u;
  if (const auto* s = value->if_signed(); s != nullptr && *s >= 0) return static_cast<std::uint64_t>(*s);
  return std::nullopt;
}

// The secret alone for the usual settings, else an otpauth address that
// carries the period, digits, algorithm, issuer and account.
Text totp_text(const json::Value& credential) {
  const Secret* secret = string_at(credential, "secret");
  if (secret == nullptr || secret->empty()) return std::nullopt;
  const std::uint64_t period = number_at(credential, "period").value_or(30);
  const std::uint64_t digits = number_at(credential, "digits").value_or(6);
  const Text algorithm = text_at(credential, "algorithm");
  const Text issuer = text_at(credential, "issuer");
  const Text account = field_at(credential, "username");
  const bool sha1 = !algorithm || equals_ignoring_ascii_case(algorithm->view(), "sha1");
  if (period == 30 && digits == 6 && sha1 && !issuer && !account) return *secret;
  Secret uri("otpauth://totp/");
  if (issuer) uri.append(percent_encoded(issuer->view()) + ":");
  if (account) uri.append(percent_encoded(account->view()));
  uri.append("?secret=");
  uri.append(percent_encoded(secret->view()));
  uri.append(fmt::format("&period={}&digits={}", period, digits));
  if (algorithm) {
    std::string upper(algorithm->view());
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    uri.append("&algorithm=" + percent_encoded(upper));
  }
  if (issuer) uri.append("&issuer=" + percent_encoded(issuer->view()));
  return uri;
}

// The COSE algorithm of a PKCS #8 private key, by the key's algorithm
// identifier: Ed25519 (-8), RSA (-257), otherwise P-256 ECDSA (-7).
std::int32_t passkey_algorithm(std::string_view key) {
  const auto der = base::base64_decode(key, base::Base64Form::url_unpadded);
  if (!der) return -7;
  const std::string_view bytes(reinterpret_cast<const char*>(der->data()), der->size());
  if (bytes.find(std::string_view("\x06\x03\x2B\x65\x70", 5)) != std::string_view::npos) return -8;
  if (bytes.find(std::string_view("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 11)) != std::string_view::npos)
    return -257;
  return -7;
}

// A PKCS #8 key (base64url DER) as the PEM text SSH tools read.
Text pem_private_key(const Text& key) {
  if (!key) return std::nullopt;
  const auto der = base::base64_decode(key->view(), base::Base64Form::url_unpadded);
  if (!der) return key;
  const std::string body = base::base64_encode(*der, base::Base64Form::standard_padded);
  Secret pem("-----BEGIN PRIVATE KEY-----\n");
  for (std::size_t at = 0; at < body.size(); at += 64) {
    pem.append(std::string_view(body).substr(at, 64));
    pem.append("\n");
  }
  pem.append("-----END PRIVATE KEY-----\n");
  return pem;
}

// Editable fields of a credential type the importer has no part for, kept
// as custom fields named by the type and the field.
void keep_other_fields(const json::Value& credential, std::string_view type, CxfItem& item) {
  const json::Object* object = credential.if_object();
  if (object == nullptr) return;
  for (const json::Member& entry : *object) {
    if (entry.key.view() == "type" || entry.key.view() == "id") continue;
    Text value;
    bool concealed = false;
    if (const Secret* text = entry.value.if_string()) {
      value = *text;
    } else if (entry.value.is_object()) {
      value = text_at(entry.value, "value");
      concealed = is_concealed(entry.value);
    }
    if (!value || value->empty()) continue;
    item.fields.push_back(CxfField{Secret(fmt::format("{} {}", type, entry.key.view())), std::move(*value), concealed});
  }
}

struct ItemRead {
  CxfItem item;
  std::vector<std::string> left_out;
};

ItemRead read_item(const json::Value& source, const Texts& texts) {
  ItemRead read;
  CxfItem& item = read.item;
  if (const Secret* title = string_at(source, "title")) item.title = *title;
  item.subtitle = text_at(source, "subtitle");
  if (const json::Value* favorite = member(source, "favorite"); favorite != nullptr && favorite->if_bool() != nullptr)
    item.favorite = *favorite->if_bool();
  if (const json::Value* tags = member(source, "tags"); tags != nullptr && tags->is_array())
    for (const json::Value& tag : *tags->if_array())
      if (const Secret* text = tag.if_string()) item.tags.push_back(*text);
  if (const json::Value* scope = member(source, "scope"); scope != nullptr && scope->is_object())
    if (const json::Value* urls = member(*scope, "urls"); urls != nullptr && urls->is_array())
      for (const json::Value& url : *urls->if_array())
        if (const Secret* text = url.if_string()) item.urls.push_back(*text);

  const json::Value* credentials = member(source, "credentials");
  if (credentials == nullptr || !credentials->is_array()) return read;
  for (const json::Value& credential : *credentials->if_array()) {
    const Secret* type_text = string_at(credential, "type");
    if (type_text == nullptr) continue;
    const std::string_view type = type_text->view();
    if (type == "basic-auth") {
      if (!item.username) item.username = field_at(credential, "username");
      if (!item.password) item.password = field_at(credential, "password");
    } else if (type == "totp") {
      if (!item.totp) item.totp = totp_text(credential);
    } else if (type == "note") {
      if (Text content = field_at(credential, "content")) append_line(item.notes, *content);
    } else if (type == "credit-card") {
      item.card = CxfCard{
          field_at(credential, "number"), field_at(credential, "fullName"), field_at(credential, "verificationNumber"),
          field_at(credential, "pin"),    field_at(credential, "cardType"), field_at(credential, "expiryDate")};
    } else if (type == "wifi") {
      const Text hidden = field_at(credential, "hidden");
      item.wifi = CxfWifi{field_at(credential, "ssid"), field_at(credential, "passphrase"),
                          field_at(credential, "networkSecurityType"), hidden && hidden->view() == "true"};
    } else if (type == "api-key") {
      item.api_key =
          CxfApiKey{field_at(credential, "key"), field_at(credential, "username"), field_at(credential, "keyType"),
                    field_at(credential, "url"), field_at(credential, "expiryDate")};
    } else if (type == "ssh-key") {
      item.ssh_key = CxfSshKey{pem_private_key(text_at(credential, "privateKey")), text_at(credential, "keyType"),
                               field_at(credential, "keyComment")};
    } else if (type == "passkey") {
      const Text key = text_at(credential, "key");
      item.passkeys.push_back(CxfPasskey{
          text_at(credential, "rpId").value_or(Secret()), text_at(credential, "username").value_or(Secret()),
          text_at(credential, "userHandle").value_or(Secret()), text_at(credential, "credentialId").value_or(Secret()),
          key.value_or(Secret()), key ? passkey_algorithm(key->view()) : 0});
    } else if (type == "custom-fields") {
      const Text section = text_at(credential, "label");
      if (const json::Value* fields = member(credential, "fields"); fields != nullptr && fields->is_array())
        for (const json::Value& field : *fields->if_array()) {
          const Text value = text_at(field, "value");
          if (!value) continue;
          Text label = text_at(field, "label");
          if (!label) label = section;
          item.fields.push_back(CxfField{label.value_or(Secret()), *value, is_concealed(field)});
        }
    } else if (type == "file") {
      read.left_out.push_back(std::string(texts.cxf_file_missing()));
    } else {
      keep_other_fields(credential, type, item);
    }
  }
  return read;
}

}  // namespace

bool is_published_document(const json::Value& document) noexcept {
  const json::Value* accounts = document.find("accounts");
  return accounts != nullptr && accounts->is_array() && document.find("items") == nullptr;
}

std::expected<PublishedItems, std::string> read_published(const json::Value& document, Language language) {
  const Texts& texts = Texts::of(language);
  if (const json::Value* version = document.find("version"); version != nullptr && version->is_object())
    if (const auto major = number_at(*version, "major"); major && *major != 1)
      return std::unexpected(texts.cxf_version(static_cast<std::int64_t>(*major)));
  PublishedItems out;
  for (const json::Value& account : *document.find("accounts")->if_array()) {
    // Collections name the folders their items are in.
    std::map<std::string, std::vector<Secret>> folders;
    if (const json::Value* collections = account.find("collections"); collections != nullptr && collections->is_array())
      for (const json::Value& collection : *collections->if_array()) {
        const Secret* title = string_at(collection, "title");
        const json::Value* linked = collection.find("items");
        if (title == nullptr || linked == nullptr || !linked->is_array()) continue;
        for (const json::Value& link : *linked->if_array())
          if (const Secret* id = string_at(link, "item")) folders[std::string(id->view())].push_back(*title);
      }
    const json::Value* items = account.find("items");
    if (items == nullptr || !items->is_array()) continue;
    for (const json::Value& source : *items->if_array()) {
      ItemRead read = read_item(source, texts);
      if (const Secret* id = string_at(source, "id"))
        if (const auto found = folders.find(std::string(id->view())); found != folders.end())
          for (const Secret& folder : found->second)
            if (std::none_of(read.item.tags.begin(), read.item.tags.end(),
                             [&](const Secret& t) { return t == folder; }))
              read.item.tags.push_back(folder);
      out.items.push_back(std::move(read.item));
      for (std::string& note : read.left_out) out.notes.emplace_back(out.items.size(), std::move(note));
    }
  }
  return out;
}

}  // namespace vault_core::import::cxf
