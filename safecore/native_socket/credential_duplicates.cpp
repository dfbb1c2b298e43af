/*
 * Finds stored items that hold the same credential as a candidate body, or the same secret and
 * account under another key id or host. Both lookups turn the candidate into a key, walk the
 * comparable items of its kind through visit_comparable and build the same sort of key from each
 * body read. The exact lookup stops at its first match, the near one gathers them all. Items that
 * cannot be read or may not be compared are passed over without an error, so an empty result does
 * not prove that no duplicate exists.
 */
#include "safecore/native_socket/credential_duplicates.hpp"

#include <set>

#include "base/utf8.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/types/item_kind.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::native_socket {

namespace {

using vault_core::OptionalText;

// The result is a view into `text`, so the body must outlive it. Absent text and text of white
// space alone both come out empty.
std::string_view trimmed_of(const OptionalText& text) {
  return text ? vault_core::trim_white_space(text->view()) : std::string_view();
}

// The secret of a database: its password, else its connection string.
std::string_view database_secret(const vault_core::DatabaseBody& database) {
  // A password of blanks counts as absent, so the connection string stands in for it.
  const std::string_view password = trimmed_of(database.password);
  return password.empty() ? trimmed_of(database.connection_string) : password;
}

// The account is trimmed and lowercased, the secret taken as given: "Ann" and " ann " with one
// secret make equal keys, while secrets "Pw1" and "pw1" do not.
std::optional<CredentialKey> make_credential_key(vault_core::ItemKind kind, std::string_view account,
                                                 std::string_view secret) {
  // Without this, two items that both lack a secret would count as the same credential.
  if (secret.empty()) return std::nullopt;
  return CredentialKey{std::string(vault_core::item_kind_name(kind)),
                       base::SecretString(base::ascii_lower(vault_core::trim_white_space(account))),
                       base::SecretString(secret)};
}

// "ann" and " db1 " give "ann@db1", and a missing user gives "@db1". make_credential_key
// lowercases the whole, so the case of the host does not matter either.
std::string user_at_host(const OptionalText& username, std::string_view host) {
  return std::string(trimmed_of(username)) + "@" + std::string(vault_core::trim_white_space(host));
}

// The items a lookup may compare against: open to AI callers, and for an AI
// caller with their values shown.
std::set<base::Uuid> comparable_ids(const session::Session& session, const DuplicateScope& scope) {
  // With visible_only set, an item that is open but has its values hidden is left out, since a
  // match would confirm a value the caller may not see.
  std::set<base::Uuid> ids;
  for (const auto& [id, entry] : socket_requests::ai_open_item_ids(session, scope.grants))
    if (entry.show_secret || !scope.visible_only) ids.insert(id);
  return ids;
}

// Each listed live or archived item of the kind in the set, read, handed to
// `visit` until it returns true. Both keys name the kind, so the listing
// alone rules out every other item without decrypting it.
template <class Visit>
void visit_comparable(const session::Session& session, const DuplicateScope& scope, vault_core::ItemKind kind,
                      Visit&& visit) {
  if (kind == vault_core::ItemKind::Project) return;
  const std::set<base::Uuid> ids = comparable_ids(session, scope);
  if (ids.empty()) return;
  auto listed =
      session.manager.listing().list_items(session.keys, vault_core::manager::ItemListFilter::live_and_archived());
  // A failed listing ends the walk as if nothing matched; the callers cannot tell the two apart.
  if (!listed) return;
  for (const auto& entry : *listed) {
    if (entry.item_type != kind || !ids.contains(entry.id)) continue;
    auto payload = session.manager.get_item(session.keys, entry.id);
    // One unreadable item is skipped, so it does not keep later matches from being found.
    if (!payload) continue;
    if (visit(entry, payload->body)) return;
  }
}

}  // namespace

// Kinds without a branch give no key and are never matched. Passwords and SSH keys have no
// account, so their secret alone decides. Title and websites play no part: two logins with one
// username and password match even if they belong to different sites.
std::optional<CredentialKey> credential_key(const vault_core::ItemBody& body) {
  using vault_core::ItemKind;
  const ItemKind kind = body.kind();
  if (const auto* login = body.get_if<vault_core::LoginBody>())
    return make_credential_key(kind, trimmed_of(login->username), trimmed_of(login->password));
  if (const auto* password = body.get_if<vault_core::PasswordBody>())
    return make_credential_key(kind, "", vault_core::trim_white_space(password->password.view()));
  if (const auto* token = body.get_if<vault_core::ApiTokenBody>())
    return make_credential_key(kind, trimmed_of(token->key_id), vault_core::trim_white_space(token->token.view()));
  if (const auto* database = body.get_if<vault_core::DatabaseBody>())
    return make_credential_key(kind, user_at_host(database->username, database->host.view()),
                               database_secret(*database));
  if (const auto* server = body.get_if<vault_core::ServerBody>())
    return make_credential_key(kind, user_at_host(server->username, server->host.view()), trimmed_of(server->password));
  if (const auto* ssh = body.get_if<vault_core::SshKeyBody>())
    return make_credential_key(kind, "", vault_core::trim_white_space(ssh->private_key.view()));
  return std::nullopt;
}

// Keeps the host or key id apart from the secret and account, so that a difference in it alone can
// be seen. Servers "web1" and "web2" with user root and one password are near duplicates; "web1"
// and "WEB1" are not, as credential_key already makes them equal.
std::optional<NearDuplicateKey> near_duplicate_key(const vault_core::ItemBody& body) {
  const auto key = [](std::string kind, std::string_view secret, std::string_view account, std::string label,
                      std::string_view value) -> std::optional<NearDuplicateKey> {
    if (secret.empty()) return std::nullopt;
    return NearDuplicateKey{std::move(kind), base::SecretString(secret), base::SecretString(account), std::move(label),
                            std::string(value)};
  };
  if (const auto* token = body.get_if<vault_core::ApiTokenBody>())
    return key("api_token", vault_core::trim_white_space(token->token.view()), "", "key_id", trimmed_of(token->key_id));
  if (const auto* database = body.get_if<vault_core::DatabaseBody>())
    return key("database", database_secret(*database), trimmed_of(database->username), "host",
               vault_core::trim_white_space(database->host.view()));
  if (const auto* server = body.get_if<vault_core::ServerBody>())
    return key("server", trimmed_of(server->password), trimmed_of(server->username), "host",
               vault_core::trim_white_space(server->host.view()));
  return std::nullopt;
}

std::optional<SameCredentialMatch> find_same_credential(const session::Session& session, const DuplicateScope& scope,
                                                        const vault_core::ItemBody& candidate) {
  const auto wanted = credential_key(candidate);
  if (!wanted) return std::nullopt;
  std::optional<SameCredentialMatch> match;
  visit_comparable(session, scope, candidate.kind(),
                   [&](const vault_core::ItemMetadata& entry, const vault_core::ItemBody& body) {
                     // `wanted` holds a key here, so an item that yields none never equals it.
                     if (credential_key(body) != wanted) return false;
                     // Title and tags are copied because the listing entry ends with the walk,
                     // while the match is returned. The version is the one the listing showed.
                     SameCredentialMatch found{std::string(entry.title.view()), {}, entry.id, entry.version};
                     for (const auto& tag : entry.tags) found.tags.emplace_back(tag.view());
                     match = std::move(found);
                     return true;
                   });
  return match;
}

std::vector<NearDuplicate> find_near_duplicates(const session::Session& session, const DuplicateScope& scope,
                                                const vault_core::ItemBody& candidate) {
  std::vector<NearDuplicate> found;
  const auto wanted = near_duplicate_key(candidate);
  if (!wanted) return found;
  visit_comparable(
      session, scope, candidate.kind(), [&](const vault_core::ItemMetadata& entry, const vault_core::ItemBody& body) {
        const auto other = near_duplicate_key(body);
        // Items whose host or key id is equal apart from case are left to find_same_credential.
        if (other && other->kind_label == wanted->kind_label && other->secret == wanted->secret &&
            other->account == wanted->account &&
            !vault_core::equals_ignoring_ascii_case(other->discriminator_value, wanted->discriminator_value))
          found.push_back(
              near_duplicate_entry(entry.title.view(), other->discriminator_label, other->discriminator_value));
        // Never stops the walk, so each near duplicate is reported.
        return false;
      });
  return found;
}

// Joins label and value for display: "host" and "db1" give "host db1". An empty value is replaced
// by a text in the request's language, so the label does not stand alone.
NearDuplicate near_duplicate_entry(std::string_view title, std::string_view discriminator_label,
                                   std::string_view value) {
  const std::string shown =
      value.empty() ? std::string(l10n::reply_texts().duplicate_value_empty()) : std::string(value);
  return NearDuplicate{std::string(title), std::string(discriminator_label) + " " + shown};
}

}  // namespace safecore::native_socket
