/*
 * Fills the vault of the process's core state with items for tests. The named fixtures and the
 * hidden item go through the generated API one at a time: a create, then, for items open to AI
 * clients, a second call that sets the access. The numbered logins go straight to the session's
 * manager inside one batch instead. Each seeding function stops at its first failure and returns
 * it as text.
 */
#include "safecore/tests/driver/fixture_items.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <utility>

#include "generated/safecore/api/vault/functions.hpp"
#include "generated/safecore/api/vault/records.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/manager/import_writer.hpp"
#include "vault_core/manager/items_already_here.hpp"

namespace safecore::test::driver {

namespace {

namespace dto = ::safecore::api::vault;

dto::ItemInput fixture_input(std::string title, dto::ItemBodyDto body) {
  dto::ItemInput input;
  input.title = std::move(title);
  input.body = std::move(body);
  return input;
}

// The new item's id; open to AI clients when asked, with values shown.
std::expected<std::string, std::string> create_fixture(dto::ItemInput input, bool open_to_ai) {
  // Copied before `input` is moved into the create, because both error messages below still need
  // it.
  const std::string title = input.title;
  auto made = dto::create_item(std::move(input), std::nullopt);
  if (made && open_to_ai) {
    // The access change takes the version the create just returned, so it has to follow a
    // successful create. If it fails, the item is already in the vault and nothing here removes
    // it.
    auto opened = dto::set_ai_access(made->id, true, false, made->version, std::nullopt);
    if (!opened) return std::unexpected(fmt::format("{}: {}", title, opened.error().display()));
  }
  if (!made) return std::unexpected(fmt::format("{}: {}", title, made.error().display()));
  return made->id;
}

// The one fixture with a TOTP seed.
dto::ItemBodyDto github_login() {
  dto::ItemBodyDto::Login login;
  login.username = "octocat";
  login.password = base::SecretString(github_password);
  login.totp = base::SecretString(github_totp_seed);
  login.urls.push_back({"https://github.com", dto::UrlMatchModeDto::base_domain});
  return login;
}

// Nothing in the body closes the login: it stays closed because seed_fixture_items passes false
// for `open_to_ai`.
dto::ItemBodyDto closed_login(std::string username, std::string_view password, std::string url) {
  dto::ItemBodyDto::Login login;
  login.username = std::move(username);
  login.password = base::SecretString(password);
  login.urls.push_back({std::move(url), dto::UrlMatchModeDto::base_domain});
  return login;
}

dto::ItemBodyDto deploy_api_token() {
  dto::ItemBodyDto::ApiToken token;
  token.service = "ci";
  token.token = base::SecretString(deploy_token);
  return token;
}

dto::ItemBodyDto shop_database() {
  dto::ItemBodyDto::Database database;
  database.host = "db.shop.example";
  database.port = 5432;
  database.username = "shop";
  database.password = base::SecretString(shop_db_password);
  database.database = "shop";
  return database;
}

// A value that points at a field of another item and carries no literal. Without a stage it is not
// tied to one environment.
dto::VariableValueDto reference_value(std::optional<std::string> stage, std::string item_id, std::string field) {
  dto::VariableValueDto value;
  value.stage = std::move(stage);
  value.ref_item_id = std::move(item_id);
  value.ref_field = std::move(field);
  return value;
}

dto::ProjectVariableDto fixture_variable(std::string key, bool secret, dto::VariableValueDto value) {
  dto::ProjectVariableDto variable;
  variable.key = std::move(key);
  variable.secret = secret;
  variable.values.push_back(std::move(value));
  return variable;
}

// Takes the ids of items that already exist. DB_PASSWORD refers to the database's "password" for
// prod only, so staging has no value of its own; API_TOKEN refers to the token item without a
// stage; LOG_LEVEL is the plain literal "info".
dto::ItemBodyDto shop_project(const std::string& database_id, const std::string& token_id) {
  dto::ItemBodyDto::Project project;
  dto::ProjectEnvironmentDto prod;
  prod.stage = "prod";
  prod.base_url = "https://shop.example";
  prod.links.push_back({database_id, "db"});
  project.environments.push_back(std::move(prod));
  dto::ProjectEnvironmentDto staging;
  staging.stage = "staging";
  staging.base_url = "https://staging.shop.example";
  project.environments.push_back(std::move(staging));
  project.variables.push_back(fixture_variable("DB_PASSWORD", true, reference_value("prod", database_id, "password")));
  project.variables.push_back(fixture_variable("API_TOKEN", true, reference_value(std::nullopt, token_id, "token")));
  dto::VariableValueDto level;
  level.literal = base::SecretString("info");
  project.variables.push_back(fixture_variable("LOG_LEVEL", false, std::move(level)));
  project.repo = "git@example.com:shop/shop.git";
  return project;
}

}  // namespace

// The order matters: the token and the database come before the project, whose variables and prod
// link are built from their ids.
std::expected<void, std::string> seed_fixture_items() {
  auto github = create_fixture(fixture_input("GitHub", github_login()), true);
  if (!github) return std::unexpected(std::move(github.error()));
  auto token = create_fixture(fixture_input("Deploy token", deploy_api_token()), true);
  if (!token) return std::unexpected(std::move(token.error()));
  auto database = create_fixture(fixture_input("Shop DB", shop_database()), true);
  if (!database) return std::unexpected(std::move(database.error()));
  for (auto& [title, login] :
       {std::pair{"Mail", closed_login("mail@example.com", mail_password, "https://mail.example.com")},
        std::pair{"Bank", closed_login("saver", bank_password, "https://bank.example.com")}}) {
    auto made = create_fixture(fixture_input(title, login), false);
    if (!made) return std::unexpected(std::move(made.error()));
  }
  auto shop = create_fixture(fixture_input("shop", shop_project(*database, *token)), true);
  if (!shop) return std::unexpected(std::move(shop.error()));
  return {};
}

namespace {

vault_core::ItemPayload many_login(std::size_t i, bool open_to_ai) {
  vault_core::ItemPayload payload;
  payload.title = vault_core::Text(fmt::format("Login {}", i));
  vault_core::LoginBody body;
  body.username = vault_core::Text(fmt::format("user{}", i));
  body.password = vault_core::Text("pw");
  // Open logins stand for the large-vault listings: with a site each, an
  // entry lists about as long as a real login's.
  if (open_to_ai)
    body.urls.push_back(vault_core::LoginUrl{vault_core::Text(fmt::format("https://login{}.example.com/sign-in", i))});
  payload.body = std::move(body);
  payload.ai_readable = open_to_ai;
  return payload;
}

// Into an empty vault through the import's writer, a group at a time: the
// files a create writes, without a manifest change for every login.
vault_core::VaultResult<void> write_many_new(session::Session& s, std::size_t count, bool open_to_ai) {
  // Declared before the writer that is given it, so it is also destroyed after it.
  vault_core::manager::ItemsAlreadyHere known(s.manager, s.keys);
  vault_core::manager::ImportWriter writer(s.manager, s.keys, base::l10n::Language::En, known);
  for (std::size_t i = 0; i < count; ++i)
    if (auto added = writer.add(many_login(i, open_to_ai)); !added) return added;
  // Logins are written in groups, so the last ones may still be held when the loop ends; the count
  // below means something only after this flush.
  if (auto flushed = writer.flush(); !flushed) return flushed;
  vault_core::ImportResultDto written;
  // Starts from the assumption that every login was written and lets the writer correct it. With a
  // count of 500, an amended 499 makes the whole call fail.
  written.imported = static_cast<std::uint32_t>(count);
  writer.amend(written);
  if (written.imported != count)
    return std::unexpected(vault_core::VaultError::io("a seeded login could not be written", EIO));
  return {};
}

}  // namespace

std::expected<void, std::string> seed_many_logins(std::size_t count, bool open_to_ai) {
  auto& state = session::core_state();
  // Errors stay vault errors inside the session and the batch, and become text only after both
  // have returned.
  auto made = state.with_session_or_active(std::nullopt, [&](session::Session& s) -> vault_core::VaultResult<void> {
    auto manifest = s.manager.load_manifest(s.keys);
    if (!manifest) return std::unexpected(manifest.error());
    return s.manager.run_batch(s.keys, [&]() -> vault_core::VaultResult<void> {
      // The manifest was loaded before the batch, so the route is chosen once for the whole call.
      // Numbering starts at 0 each time: seeding 3 twice creates a second "Login 0" to "Login 2",
      // not "Login 3" to "Login 5".
      if (manifest->items.empty()) return write_many_new(s, count, open_to_ai);
      // Beside earlier logins, each one a create: an import would take a
      // login already there for a copy and leave it out.
      for (std::size_t i = 0; i < count; ++i)
        if (auto created = s.manager.edits().create_item(s.keys, many_login(i, open_to_ai)); !created)
          return std::unexpected(created.error());
      return {};
    });
  });
  if (!made) return std::unexpected(made.error().describe());
  return {};
}

// Does not use create_fixture, which passes false for the last access flag; here both flags are
// true. The title is fixed, so each call asks for another item of the same name.
std::expected<void, std::string> seed_hidden_item() {
  dto::ItemBodyDto::Login login;
  login.username = "robot";
  login.password = base::SecretString(hidden_password);
  auto made = dto::create_item(fixture_input("Hidden token", login), std::nullopt);
  if (!made) return std::unexpected(made.error().display());
  auto hidden = dto::set_ai_access(made->id, true, true, made->version, std::nullopt);
  if (!hidden) return std::unexpected(hidden.error().display());
  return {};
}

}  // namespace safecore::test::driver
