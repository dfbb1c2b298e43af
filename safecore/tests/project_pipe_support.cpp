#include "safecore/tests/project_pipe_support.hpp"

#include "safecore/totp/codes.hpp"

namespace safecore::test {

namespace project_pipe_seed {

using vault_core::Text;

vault_core::VariableValue literal_value(std::optional<std::string> stage, std::string value) {
  vault_core::VariableValue out;
  if (stage) out.stage = Text(*stage);
  out.value = vault_core::LiteralSource{Text(value)};
  return out;
}

vault_core::VariableValue ref_value(std::optional<std::string> stage, const std::string& item_id, std::string field) {
  vault_core::VariableValue out;
  if (stage) out.stage = Text(*stage);
  out.value = vault_core::RefSource{base::parse_uuid(item_id).value(), Text(field)};
  return out;
}

vault_core::ProjectVariable variable(std::string key, bool secret, vault_core::VariableValue value) {
  vault_core::ProjectVariable out;
  out.key = Text(key);
  out.secret = secret;
  out.values.push_back(std::move(value));
  return out;
}

}  // namespace project_pipe_seed

void ProjectPipeVaults::SetUp() {
  using namespace project_pipe_seed;
  using vault_core::Text;
  VisibilityVaults::SetUp();
  vault_core::ItemPayload database;
  database.title = Text("Orders DB");
  database.body = vault_core::DatabaseBody{.host = Text(" db.example "),
                                           .port = 5432,
                                           .database = Text("orders"),
                                           .username = Text("app"),
                                           .password = Text(orders_db_password)};
  ids["Orders DB"] = put(std::move(database));
  auto admin = login_item("Orders admin", "admin", "adm-pw-77", {"https://admin.orders.example"});
  admin.body.get_if<vault_core::LoginBody>()->totp = Text(orders_otp_seed);
  ids["Orders admin"] = put(std::move(admin));
  ids["Orders old"] = put(login_item("Orders old", "old", "old-orders-pw"));
  trash("Orders old");
  ids["Empty login"] = put(login_item("Empty login", "nobody", ""));

  vault_core::ProjectBody orders;
  vault_core::ProjectEnvironment production;
  production.stage = Text("Production");
  production.base_url = Text("https://orders.example");
  production.links.push_back(vault_core::ProjectLink{base::parse_uuid(ids["Orders DB"]).value(), Text("db")});
  production.links.push_back(vault_core::ProjectLink{base::parse_uuid(ids["Orders admin"]).value(), Text("admin")});
  production.links.push_back(vault_core::ProjectLink{base::generate_uuid_v7().value(), Text("lost")});
  orders.environments.push_back(std::move(production));
  vault_core::ProjectEnvironment staging;
  staging.stage = Text("Staging");
  orders.environments.push_back(std::move(staging));
  orders.variables.push_back(variable("DB_PASSWORD", false, ref_value("production", ids["Orders DB"], "password")));
  orders.variables.push_back(variable(
      "DATABASE_URL", false,
      literal_value("Production", std::string("postgres://app:") + orders_db_password + "@db.example:5432/orders")));
  orders.variables.push_back(variable("ADMIN_OTP", false, ref_value("Production", ids["Orders admin"], "TOTP")));
  orders.variables.push_back(variable("API_KEY", true, literal_value("Staging", "stg-key-1")));
  orders.variables.push_back(variable("OLD_TOKEN", false, ref_value(std::nullopt, ids["Orders old"], "password")));
  orders.variables.push_back(variable("EMPTY_NOTE", false, ref_value("Production", ids["Orders admin"], "notes")));
  orders.variables.push_back(variable("LOG_LEVEL", false, literal_value(std::nullopt, "debug")));
  orders.repo = Text("git@example.com:shop/orders.git");
  vault_core::ItemPayload project;
  project.title = Text("Orders");
  project.body = std::move(orders);
  ids["Orders"] = put_as_stored(open_to_ai(std::move(project), true));
}

std::string ProjectPipeVaults::current_orders_otp() const {
  auto secret = totp::parse_secret_text(orders_otp_seed).value();
  auto code = totp::code_at_time(secret, static_cast<std::uint64_t>(clock.unix_ms() / 1000)).value();
  return std::string(code.code.view());
}

vault_core::ProjectBody ProjectPipeVaults::orders_body() {
  auto payload = stored_payload(ids.at("Orders"));
  return *payload.body.get_if<vault_core::ProjectBody>();
}

}  // namespace safecore::test
