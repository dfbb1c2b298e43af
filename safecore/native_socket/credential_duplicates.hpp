// What counts as the same credential (kind, account, secret) and as a near
// duplicate (the same secret and account under another host or key id),
// and the two lookups over one unlocked vault that a pipe save runs before
// it writes: the item it can reuse, and the items its reply warns about.
// Only items open to AI callers take part, and for an AI caller only those
// whose values it may see: a hidden secret is never confirmed by a match.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"
#include "safecore/session/session.hpp"
#include "safecore/socket_requests/visibility.hpp"
#include "vault_core/types/item_body.hpp"

namespace safecore::native_socket {

struct CredentialKey {
  std::string kind_label;
  base::SecretString account;  // trimmed, lower-cased; may be empty
  base::SecretString secret;   // trimmed; never empty
  friend bool operator==(const CredentialKey&, const CredentialKey&) = default;
};

struct NearDuplicateKey {
  std::string kind_label;
  base::SecretString secret;
  base::SecretString account;
  std::string discriminator_label;  // "key_id" or "host"
  std::string discriminator_value;
};

struct SameCredentialMatch {
  std::string title;
  std::vector<std::string> tags;
  base::Uuid id;
  std::uint32_t version = 0;
};

struct NearDuplicate {
  std::string title;
  std::string detail;  // the discriminator label, a space, the other item's value (or the word for empty)
  friend bool operator==(const NearDuplicate&, const NearDuplicate&) = default;
};

// Which open items a lookup compares against.
struct DuplicateScope {
  socket_requests::GrantedItems grants;  // the caller's grants of this unlock (verified callers only)
  bool visible_only = false;             // an AI caller: items whose values are hidden from it stay out
};

std::optional<CredentialKey> credential_key(const vault_core::ItemBody& body);
std::optional<NearDuplicateKey> near_duplicate_key(const vault_core::ItemBody& body);

std::optional<SameCredentialMatch> find_same_credential(const session::Session& session, const DuplicateScope& scope,
                                                        const vault_core::ItemBody& candidate);
std::vector<NearDuplicate> find_near_duplicates(const session::Session& session, const DuplicateScope& scope,
                                                const vault_core::ItemBody& candidate);

// The entry for another item's title and discriminator value, in the request's language.
NearDuplicate near_duplicate_entry(std::string_view title, std::string_view discriminator_label,
                                   std::string_view value);

}  // namespace safecore::native_socket
