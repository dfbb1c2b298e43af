#include "safecore/items/reuse_digest.hpp"

#include <sodium.h>

#include <string_view>
#include <type_traits>
#include <variant>

#include "crypto_core/recovery.hpp"

namespace safecore::items {

namespace {

using DigestBody = api::vault::ItemBodyDto;

std::string_view optional_secret_view(const std::optional<base::SecretString>& text) {
  return text ? text->view() : std::string_view();
}

// The secret the security checks call the item's password.
template <class Kind>
std::string_view digest_secret(const Kind& body) {
  if constexpr (std::is_same_v<Kind, DigestBody::Password>) {
    return body.password.view();
  } else if constexpr (std::is_same_v<Kind, DigestBody::Login> || std::is_same_v<Kind, DigestBody::Wifi> ||
                       std::is_same_v<Kind, DigestBody::Server> || std::is_same_v<Kind, DigestBody::Database> ||
                       std::is_same_v<Kind, DigestBody::EmailAccount>) {
    return optional_secret_view(body.password);
  } else if constexpr (std::is_same_v<Kind, DigestBody::BankAccount>) {
    return optional_secret_view(body.online_password);
  } else {
    return {};
  }
}

}  // namespace

std::expected<std::optional<base::SecretKey32>, Aborted> reuse_digest_key(session::CoreState& state) {
  std::optional<base::SecretKey32> key;
  auto unlocked = state.use_account(
      [&](const crypto_core::UnlockedAccount& account) { key = crypto_core::account::reuse_digest_key(account); });
  if (!unlocked) return std::unexpected(std::move(unlocked.error()));
  return key;
}

std::optional<std::vector<std::uint8_t>> reuse_digest(const api::vault::ItemBodyDto& body,
                                                      const base::SecretKey32& key) {
  const std::string_view secret = std::visit([](const auto& kind) { return digest_secret(kind); }, body.value());
  const auto digest = reuse_digest_of(secret, key);
  if (!digest) return std::nullopt;
  return std::vector<std::uint8_t>(digest->begin(), digest->end());
}

std::optional<std::array<std::uint8_t, reuse_digest_size>> reuse_digest_of(std::string_view secret,
                                                                           const base::SecretKey32& key) {
  if (secret.empty()) return std::nullopt;
  std::array<std::uint8_t, reuse_digest_size> digest{};
  const auto bytes = key.bytes();
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                     bytes.data(), bytes.size());
  return digest;
}

}  // namespace safecore::items
