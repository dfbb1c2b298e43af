// Subtitle, password text and search texts of a body.
#include <string>

#include "base/overloaded.hpp"
#include "vault_core/types/item_body.hpp"

namespace vault_core {
// Must be the same inline namespace as in the header. An operator== defined directly in vault_core
// would be a second function, not the friend that ItemBody declares.
inline namespace types {

namespace {

using base::Overloaded;

// Text of nothing but white space counts as absent, so a blank field never becomes a subtitle.
OptionalText trimmed(std::string_view text) {
  const auto t = trim_white_space(text);
  if (t.empty()) return std::nullopt;
  return Text(t);
}

OptionalText trimmed(const OptionalText& text) { return text ? trimmed(text->view()) : std::nullopt; }

// The fallback is used when the preferred text is blank as well as when it is absent: "  " and
// "admin" give "admin".
OptionalText first_present(const OptionalText& preferred, const OptionalText& fallback) {
  if (auto t = trimmed(preferred)) return t;
  return trimmed(fallback);
}

// For preferred fields that are plain Text, such as a server's host: they cannot be absent, but
// they can be blank.
OptionalText first_present(const Text& preferred, const OptionalText& fallback) {
  if (auto t = trimmed(preferred.view())) return t;
  return trimmed(fallback);
}

// The part of an address between its scheme and its path, query or fragment,
// as written: the user name, case and port stay.
std::string_view url_host_part(std::string_view url) {
  auto rest = trim_white_space(url);
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos)
    rest.remove_prefix(scheme_end + 3);
  if (const auto cut = rest.find_first_of("/?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  return trim_white_space(rest);
}

// A password written into the address ("user:secret@host") must not become
// the visible list line, so everything from the first ":" of the user
// information up to its "@" is left out.
Text without_url_password(std::string_view authority) {
  // The last "@" is taken, so a password that holds one itself is still dropped whole:
  // "user:p@ss@host" becomes "user@host".
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return Text(authority);
  // Searching just ahead of the "@" leaves a port alone: "user@host:8443" has no colon there and
  // is returned as written.
  const auto colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return Text(authority);
  Text out(authority.substr(0, colon));
  out.append(authority.substr(at));
  return out;
}

OptionalText login_subtitle(const LoginBody& body) {
  if (auto name = trimmed(body.username)) return name;
  if (body.urls.empty()) return std::nullopt;
  const auto authority = url_host_part(body.urls.front().url.view());
  if (authority.empty()) return std::nullopt;
  return without_url_password(authority);
}

OptionalText card_subtitle(const CreditCardBody& body) {
  Text digits;
  // Spaces and dashes between the groups are skipped, so "4111 1111 1111 1234" ends up as four
  // bullets and "1234".
  for (char c : body.number)
    if (c >= '0' && c <= '9') digits.push_back(c);
  // Also guards the subtraction below, which would wrap around with fewer than four digits.
  if (digits.size() < 4) return std::nullopt;
  Text out("\u2022\u2022\u2022\u2022");
  out.append(digits.view().substr(digits.size() - 4));
  return out;
}

// Appends texts for search: `always` even when empty, `when_set` only when
// present and not empty.
class SearchTexts {
 public:
  // Keeps a reference to the caller's list, which must outlive this object. The methods return
  // *this so that calls can be chained.
  explicit SearchTexts(TextList& out) : out_(out) {}
  SearchTexts& always(const Text& text) {
    out_.push_back(text);
    return *this;
  }
  SearchTexts& when_set(const OptionalText& text) {
    if (text && !text->empty()) out_.push_back(*text);
    return *this;
  }
  SearchTexts& all(const TextList& texts) {
    for (const auto& t : texts) out_.push_back(t);
    return *this;
  }

 private:
  TextList& out_;
};

// Variables marked secret give their key and description but no values, so they can still be found
// by name.
void project_search_texts(const ProjectBody& body, SearchTexts& add) {
  add.when_set(body.repo).when_set(body.notes);
  for (const auto& environment : body.environments) {
    add.always(environment.stage).when_set(environment.base_url);
    for (const auto& link : environment.links) add.always(link.label);
  }
  for (const auto& variable : body.variables) {
    add.always(variable.key).when_set(variable.description);
    // Has to stand before the loop over the values, which copies literals into the list. Values of
    // a kind other than LiteralSource add nothing for any variable.
    if (variable.secret) continue;
    for (const auto& value : variable.values)
      if (const auto* literal = std::get_if<LiteralSource>(&value.value)) add.always(literal->value);
  }
}

}  // namespace

// A default-made body is an empty LoginBody, the variant's first alternative, so its kind() is the
// first ItemKind.
ItemBody::ItemBody() = default;
ItemBody::ItemBody(const ItemBody&) = default;
ItemBody::ItemBody(ItemBody&&) noexcept = default;
ItemBody& ItemBody::operator=(const ItemBody&) = default;
ItemBody& ItemBody::operator=(ItemBody&&) noexcept = default;
ItemBody::~ItemBody() = default;

// Bodies of different kinds are unequal even if their fields hold the same texts, because the
// variant compares its index first.
bool operator==(const ItemBody& a, const ItemBody& b) { return a.value == b.value; }

// The generic lambda at the end takes the kinds not listed, so a newly added kind compiles without
// a change here and simply has no subtitle.
OptionalText ItemBody::subtitle() const {
  return std::visit(Overloaded{
                        [](const LoginBody& b) { return login_subtitle(b); },
                        [](const CreditCardBody& b) { return card_subtitle(b); },
                        [](const WifiBody& b) { return trimmed(b.ssid.view()); },
                        [](const ApiTokenBody& b) { return first_present(b.service, b.key_id); },
                        [](const DatabaseBody& b) { return first_present(b.host, b.username); },
                        [](const ServerBody& b) { return first_present(b.host, b.username); },
                        [](const SshKeyBody& b) { return trimmed(b.fingerprint); },
                        [](const EmailAccountBody& b) { return trimmed(b.address.view()); },
                        [](const auto&) -> OptionalText { return std::nullopt; },
                    },
                    value);
}

// The view points into this body, so it must not be used after the body is changed or destroyed.
// As in subtitle(), unlisted kinds fall to the generic lambda: a new kind with a password needs
// its own line here, and the compiler will not ask for it.
std::optional<std::string_view> ItemBody::password_value() const noexcept {
  auto view = [](const OptionalText& t) -> std::optional<std::string_view> {
    // An absent password gives nullopt and an empty one an empty view, so a caller can tell a
    // cleared password from one that was never set.
    if (!t) return std::nullopt;
    return t->view();
  };
  return std::visit(Overloaded{
                        [&](const LoginBody& b) { return view(b.password); },
                        [](const PasswordBody& b) -> std::optional<std::string_view> { return b.password.view(); },
                        [&](const WifiBody& b) { return view(b.password); },
                        [&](const DatabaseBody& b) { return view(b.password); },
                        [&](const ServerBody& b) { return view(b.password); },
                        [&](const BankAccountBody& b) { return view(b.online_password); },
                        [&](const EmailAccountBody& b) { return view(b.password); },
                        [](const auto&) -> std::optional<std::string_view> { return std::nullopt; },
                    },
                    value);
}

// Adds to the list without clearing it. There is no generic lambda here, unlike in the two methods
// above, so a new kind does not compile until someone decides which of its texts may be searched.
void ItemBody::search_texts(TextList& out) const {
  SearchTexts add(out);
  std::visit(
      Overloaded{
          [&](const LoginBody& b) {
            add.when_set(b.username).when_set(b.notes);
            for (const auto& url : b.urls) add.always(url.url);
          },
          [&](const PasswordBody& b) { add.when_set(b.notes); },
          [&](const SecureNoteBody& b) { add.always(b.content); },
          [&](const CreditCardBody& b) {
            // The number is left out, although card_subtitle shows its last four digits; a search
            // for those digits does not match through this list.
            add.when_set(b.cardholder).when_set(b.brand).when_set(b.issuer).when_set(b.notes);
          },
          [&](const IdentityBody& b) {
            // The date of birth is the one field of this body that is not searched.
            add.when_set(b.last_name).when_set(b.first_name).when_set(b.gender).when_set(b.nationality);
            add.when_set(b.address).when_set(b.phone).when_set(b.email);
          },
          [&](const WifiBody& b) { add.always(b.ssid).when_set(b.notes); },
          [&](const ApiTokenBody& b) { add.when_set(b.service).when_set(b.endpoint).all(b.scopes).when_set(b.notes); },
          [&](const DatabaseBody& b) {
            add.when_set(b.db_type).always(b.host).when_set(b.database).when_set(b.username).when_set(b.notes);
          },
          [&](const ServerBody& b) { add.always(b.host).when_set(b.username).when_set(b.protocol).when_set(b.notes); },
          [&](const SshKeyBody& b) {
            add.when_set(b.public_key).when_set(b.fingerprint).when_set(b.key_type).when_set(b.notes);
          },
          [&](const SoftwareLicenseBody& b) {
            add.always(b.product).when_set(b.publisher).when_set(b.version).when_set(b.license_type);
            add.when_set(b.registered_email).when_set(b.notes);
          },
          [&](const BankAccountBody& b) {
            // The online_password that password_value() returns for this kind must stay out of
            // this list.
            add.always(b.bank).when_set(b.account_type).when_set(b.online_username).when_set(b.notes);
          },
          [&](const PassportBody& b) {
            // The document number and the three dates are left out, so a passport is found by
            // name, country or notes.
            add.when_set(b.last_name).when_set(b.first_name).when_set(b.country).when_set(b.notes);
          },
          [&](const DriverLicenseBody& b) {
            add.when_set(b.holder_name).when_set(b.license_class).when_set(b.country).when_set(b.notes);
          },
          [&](const EmailAccountBody& b) {
            add.always(b.address).when_set(b.imap_host).when_set(b.smtp_host).when_set(b.notes);
          },
          [&](const MembershipBody& b) { add.always(b.organization).when_set(b.tier).when_set(b.notes); },
          [&](const RewardProgramBody& b) { add.always(b.program).when_set(b.tier).when_set(b.notes); },
          [&](const CustomItemBody& b) { add.when_set(b.notes); },
          [&](const ProjectBody& b) { project_search_texts(b, add); },
      },
      value);
}

}  // namespace types
}  // namespace vault_core
