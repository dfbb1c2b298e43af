#include "safecore/items/body_dto.hpp"

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

#include "safecore/items/dto_copy.hpp"
#include "safecore/items/item_ids.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::items {

namespace {

namespace dtos = ::safecore::api::vault;
using Dto = dtos::ItemBodyDto;
namespace vc = ::vault_core;

// The record union and the body union number their alternatives as the kind
// table does, so a body and its record pair by position.
#define ORBALEN_RECORD_AT_ITS_KIND(Pascal, snake, camel)                                                       \
  static_assert(                                                                                               \
      std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(vc::ItemKind::Pascal), Dto::Variant>, \
                     Dto::Pascal>);
ORBALEN_ITEM_KINDS(ORBALEN_RECORD_AT_ITS_KIND)
#undef ORBALEN_RECORD_AT_ITS_KIND
static_assert(std::variant_size_v<Dto::Variant> == vc::item_kind_count);

// ---- Which record field pairs with which body field, per kind. `f` is
// called with (record field, body field) in wire order.

template <class Body>
struct Pairing;

template <>
struct Pairing<vc::LoginBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.username, b.username);
    f(d.password, b.password);
    f(d.urls, b.urls);
    f(d.totp, b.totp);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::PasswordBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.password, b.password);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::SecureNoteBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.content, b.content);
  }
};
template <>
struct Pairing<vc::CreditCardBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.cardholder, b.cardholder);
    f(d.number, b.number);
    f(d.expiry_month, b.expiry_month);
    f(d.expiry_year, b.expiry_year);
    f(d.cvv, b.cvv);
    f(d.brand, b.brand);
    f(d.issuer, b.issuer);
    f(d.pin, b.pin);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::IdentityBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.last_name, b.last_name);
    f(d.first_name, b.first_name);
    f(d.email, b.email);
    f(d.phone, b.phone);
    f(d.gender, b.gender);
    f(d.date_of_birth, b.date_of_birth);
    f(d.nationality, b.nationality);
    f(d.address, b.address);
  }
};
template <>
struct Pairing<vc::WifiBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.ssid, b.ssid);
    f(d.password, b.password);
    f(d.notes, b.notes);
    f(d.security, b.security);
    f(d.hidden, b.hidden);
  }
};
template <>
struct Pairing<vc::ApiTokenBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.service, b.service);
    f(d.token, b.token);
    f(d.endpoint, b.endpoint);
    f(d.key_id, b.key_id);
    f(d.scopes, b.scopes);
    f(d.expires_at, b.expires_at);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::DatabaseBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.host, b.host);
    f(d.port, b.port);
    f(d.username, b.username);
    f(d.password, b.password);
    f(d.database, b.database);
    f(d.notes, b.notes);
    f(d.db_type, b.db_type);
    f(d.connection_string, b.connection_string);
  }
};
template <>
struct Pairing<vc::ServerBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.host, b.host);
    f(d.port, b.port);
    f(d.username, b.username);
    f(d.password, b.password);
    f(d.protocol, b.protocol);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::SshKeyBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.private_key, b.private_key);
    f(d.passphrase, b.passphrase);
    f(d.public_key, b.public_key);
    f(d.fingerprint, b.fingerprint);
    f(d.key_type, b.key_type);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::SoftwareLicenseBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.product, b.product);
    f(d.license_key, b.license_key);
    f(d.publisher, b.publisher);
    f(d.expires_at, b.expires_at);
    f(d.notes, b.notes);
    f(d.version, b.version);
    f(d.license_type, b.license_type);
    f(d.registered_email, b.registered_email);
    f(d.purchased_at, b.purchased_at);
  }
};
template <>
struct Pairing<vc::BankAccountBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.bank, b.bank);
    f(d.account_number, b.account_number);
    f(d.account_type, b.account_type);
    f(d.routing_or_swift, b.routing_or_swift);
    f(d.iban, b.iban);
    f(d.pin, b.pin);
    f(d.online_username, b.online_username);
    f(d.online_password, b.online_password);
    f(d.expires_at, b.expires_at);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::PassportBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.last_name, b.last_name);
    f(d.first_name, b.first_name);
    f(d.number, b.number);
    f(d.country, b.country);
    f(d.issued_at, b.issued_at);
    f(d.expires_at, b.expires_at);
    f(d.date_of_birth, b.date_of_birth);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::DriverLicenseBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.holder_name, b.holder_name);
    f(d.number, b.number);
    f(d.class_, b.license_class);
    f(d.country, b.country);
    f(d.issued_at, b.issued_at);
    f(d.expires_at, b.expires_at);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::EmailAccountBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.address, b.address);
    f(d.password, b.password);
    f(d.imap_host, b.imap_host);
    f(d.imap_port, b.imap_port);
    f(d.smtp_host, b.smtp_host);
    f(d.smtp_port, b.smtp_port);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::MembershipBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.organization, b.organization);
    f(d.membership_number, b.membership_number);
    f(d.tier, b.tier);
    f(d.joined_at, b.joined_at);
    f(d.expires_at, b.expires_at);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::RewardProgramBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.program, b.program);
    f(d.member_number, b.member_number);
    f(d.tier, b.tier);
    f(d.points, b.points);
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::CustomItemBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.notes, b.notes);
  }
};
template <>
struct Pairing<vc::ProjectBody> {
  template <class D, class B, class F>
  static void fields(D& d, B& b, F&& f) {
    f(d.repo, b.repo);
    f(d.environments, b.environments);
    f(d.variables, b.variables);
    f(d.notes, b.notes);
  }
};

// ---- Body to record

dtos::LoginUrlDto url_to_dto(const vc::LoginUrl& url) {
  return {std::string(url.url.view()), static_cast<dtos::UrlMatchModeDto>(url.match_mode)};
}

dtos::ProjectEnvironmentDto environment_to_dto(const vc::ProjectEnvironment& env) {
  dtos::ProjectEnvironmentDto out;
  dto::copy(out.stage, env.stage);
  dto::copy(out.base_url, env.base_url);
  for (const auto& link : env.links) out.links.push_back({link.item_id.to_string(), std::string(link.label.view())});
  out.protected_ = env.is_protected;
  return out;
}

dtos::VariableValueDto value_to_dto(const vc::VariableValue& value) {
  dtos::VariableValueDto out;
  dto::copy(out.stage, value.stage);
  if (const auto* literal = std::get_if<vc::LiteralSource>(&value.value)) {
    out.literal = literal->value;
  } else {
    const auto& ref = std::get<vc::RefSource>(value.value);
    out.ref_item_id = ref.item_id.to_string();
    out.ref_field = std::string(ref.field.view());
  }
  return out;
}

dtos::ProjectVariableDto variable_to_dto(const vc::ProjectVariable& variable) {
  dtos::ProjectVariableDto out;
  dto::copy(out.key, variable.key);
  out.secret = variable.secret;
  dto::copy(out.description, variable.description);
  for (const auto& value : variable.values) out.values.push_back(value_to_dto(value));
  return out;
}

struct ToRecord {
  template <class D, class B>
  void operator()(D& d, const B& b) const {
    dto::copy(d, b);
  }
  void operator()(std::vector<dtos::LoginUrlDto>& d, const vc::List<vc::LoginUrl>& b) const {
    for (const auto& url : b) d.push_back(url_to_dto(url));
  }
  void operator()(std::vector<dtos::ProjectEnvironmentDto>& d, const vc::List<vc::ProjectEnvironment>& b) const {
    for (const auto& env : b) d.push_back(environment_to_dto(env));
  }
  void operator()(std::vector<dtos::ProjectVariableDto>& d, const vc::List<vc::ProjectVariable>& b) const {
    for (const auto& variable : b) d.push_back(variable_to_dto(variable));
  }
};

// ---- Record to body

template <class Alternative, class Variant, std::size_t I = 0>
constexpr std::size_t index_in() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Variant>, Alternative>)
    return I;
  else
    return index_in<Alternative, Variant, I + 1>();
}

vc::Text trimmed(std::string_view text) { return vc::Text(vc::trim_white_space(text)); }

std::expected<vc::ProjectEnvironment, FfiError> environment_from_dto(const dtos::ProjectEnvironmentDto& dto) {
  vc::ProjectEnvironment env;
  env.stage = trimmed(dto.stage);
  if (env.stage.empty()) return std::unexpected(FfiError::InvalidInput{"stage is empty"});
  dto::copy(env.base_url, dto.base_url);
  for (const auto& link : dto.links) {
    auto id = parse_item_id(link.item_id);
    if (!id) return std::unexpected(id.error());
    env.links.push_back({*id, vc::Text(link.label)});
  }
  env.is_protected = dto.protected_;
  return env;
}

std::expected<vc::VariableValue, FfiError> value_from_dto(const dtos::VariableValueDto& dto) {
  vc::VariableValue value;
  dto::copy(value.stage, dto.stage);
  if (dto.literal && !dto.ref_item_id && !dto.ref_field) {
    value.value = vc::LiteralSource{*dto.literal};
    return value;
  }
  if (!dto.literal && dto.ref_item_id && dto.ref_field) {
    auto id = parse_item_id(*dto.ref_item_id);
    if (!id) return std::unexpected(id.error());
    value.value = vc::RefSource{*id, vc::Text(*dto.ref_field)};
    return value;
  }
  return std::unexpected(FfiError::InvalidInput{"variable value must be either literal or ref_item_id+ref_field"});
}

std::expected<vc::ProjectVariable, FfiError> variable_from_dto(const dtos::ProjectVariableDto& dto) {
  vc::ProjectVariable variable;
  variable.key = trimmed(dto.key);
  if (variable.key.empty()) return std::unexpected(FfiError::InvalidInput{"variable key is empty"});
  variable.secret = dto.secret;
  dto::copy(variable.description, dto.description);
  for (const auto& value_dto : dto.values) {
    auto value = value_from_dto(value_dto);
    if (!value) return std::unexpected(value.error());
    variable.values.push_back(std::move(*value));
  }
  return variable;
}

std::expected<vc::ItemBody, FfiError> project_from_dto(const Dto::Project& dto) {
  vc::ProjectBody body;
  dto::copy(body.repo, dto.repo);
  dto::copy(body.notes, dto.notes);
  for (const auto& env_dto : dto.environments) {
    auto env = environment_from_dto(env_dto);
    if (!env) return std::unexpected(env.error());
    body.environments.push_back(std::move(*env));
  }
  for (const auto& variable_dto : dto.variables) {
    auto variable = variable_from_dto(variable_dto);
    if (!variable) return std::unexpected(variable.error());
    body.variables.push_back(std::move(*variable));
  }
  return vc::ItemBody(std::move(body));
}

struct FromRecord {
  template <class D, class B>
  void operator()(const D& d, B& b) const {
    dto::copy(b, d);
  }
  void operator()(const std::vector<dtos::LoginUrlDto>& d, vc::List<vc::LoginUrl>& b) const {
    for (const auto& url : d) b.push_back({vc::Text(url.url), static_cast<vc::UrlMatchMode>(url.match_mode)});
  }
};

}  // namespace

api::vault::ItemBodyDto body_to_dto(const vc::ItemBody& body) {
  return std::visit(
      [](const auto& kind_body) -> Dto {
        using Body = std::decay_t<decltype(kind_body)>;
        using Record = std::variant_alternative_t<index_in<Body, vc::ItemBodyVariant>(), Dto::Variant>;
        Record record;
        Pairing<Body>::fields(record, kind_body, ToRecord{});
        return Dto(std::move(record));
      },
      body.value);
}

std::expected<vc::ItemBody, FfiError> body_from_dto(const api::vault::ItemBodyDto& dto) {
  return std::visit(
      [](const auto& record) -> std::expected<vc::ItemBody, FfiError> {
        using Record = std::decay_t<decltype(record)>;
        using Body = std::variant_alternative_t<index_in<Record, Dto::Variant>(), vc::ItemBodyVariant>;
        if constexpr (std::is_same_v<Body, vc::ProjectBody>) {
          return project_from_dto(record);
        } else {
          Body body;
          Pairing<Body>::fields(record, body, FromRecord{});
          return vc::ItemBody(std::move(body));
        }
      },
      dto.value());
}

// A client that leaves one of these out (a form without room for it) does
// not clear what is stored.
void keep_fields_the_record_lacks(vc::ItemBody& edited, const vc::ItemBody& stored) {
  if (edited.kind() != stored.kind()) return;
  const auto keep = [](vc::OptionalText& now, const vc::OptionalText& before) {
    if (!now) now = before;
  };
  if (auto* identity = edited.get_if<vc::IdentityBody>()) {
    const auto& old = *stored.get_if<vc::IdentityBody>();
    keep(identity->gender, old.gender);
    keep(identity->date_of_birth, old.date_of_birth);
    keep(identity->nationality, old.nationality);
    keep(identity->address, old.address);
  } else if (auto* wifi = edited.get_if<vc::WifiBody>()) {
    keep(wifi->security, stored.get_if<vc::WifiBody>()->security);
    // No form sets the hidden flag: an edit keeps what was stored.
    wifi->hidden = stored.get_if<vc::WifiBody>()->hidden;
  } else if (auto* database = edited.get_if<vc::DatabaseBody>()) {
    const auto& old = *stored.get_if<vc::DatabaseBody>();
    keep(database->db_type, old.db_type);
    keep(database->connection_string, old.connection_string);
  } else if (auto* licence = edited.get_if<vc::SoftwareLicenseBody>()) {
    const auto& old = *stored.get_if<vc::SoftwareLicenseBody>();
    keep(licence->version, old.version);
    keep(licence->license_type, old.license_type);
    keep(licence->registered_email, old.registered_email);
    keep(licence->purchased_at, old.purchased_at);
  }
}

}  // namespace safecore::items
