// The items the driver's "seed" command puts into the active vault: what the
// local clients' end-to-end tests read, fill, reference and link.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace safecore::test::driver {

// The values the tests look for; none of them is anyone's real secret.
inline constexpr const char* github_password = "gh-pass-8d41c07e";
inline constexpr const char* github_totp_seed = "JBSWY3DPEHPK3PXP";
inline constexpr const char* deploy_token = "tok-live-5e2a9b3f";
inline constexpr const char* mail_password = "mail-pass-71c3a0d2";
inline constexpr const char* bank_password = "bank-pass-3f9c5d18";
inline constexpr const char* shop_db_password = "db-pass-0b6e44f9";

// Creates, in the active vault:
//   "GitHub"        login octocat / github_password, TOTP github_totp_seed,
//                   https://github.com; open to AI clients, values shown
//   "Deploy token"  API token deploy_token for "ci"; open to AI, values shown
//   "Shop DB"       database db.shop.example, shop_db_password; open to AI
//   "Mail"          login mail@example.com / mail_password; closed to AI
//   "Bank"          login saver / bank_password; closed to AI
//   "shop"          project, stages "prod" and "staging", "Shop DB" linked
//                   to prod as "db", variables DB_PASSWORD (prod, the
//                   database's password), API_TOKEN (the token) and
//                   LOG_LEVEL (literal "info"); open to AI, values shown
// The error names the item that could not be made.
std::expected<void, std::string> seed_fixture_items();

// `count` logins "Login <n>" in the active vault, written as one batch: a
// vault whose index an unlock takes a while to warm.
// With `open_to_ai`, each of them is open to AI clients.
std::expected<void, std::string> seed_many_logins(std::size_t count, bool open_to_ai = false);

// "Hidden token": a login set to "Use, hidden" (open to AI, values masked),
// password hidden_password.
inline constexpr const char* hidden_password = "hidden-value-5e07b1";
std::expected<void, std::string> seed_hidden_item();

}  // namespace safecore::test::driver
