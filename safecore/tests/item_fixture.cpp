/*
 * Builds the inputs and vaults that the item tests work on. A test vault is reached in two ways:
 * through a session in state, which the calls under items:: use, and through a second manager with
 * its own copy of the keys, kept in handles. The checking helpers go through handles, so they see
 * what is stored without passing the session or its access rules. The standard vault is filled
 * once per process, and each test that asks for it gets its own copy of the folder. Setup failures
 * throw, so that a test does not go on with half a vault.
 */
#include "safecore/tests/item_fixture.hpp"

#include <mutex>
#include <stdexcept>

#include "base/log.hpp"
#include "safecore/items/item_input.hpp"
#include "safecore/items/summary.hpp"
#include "safecore/items/writes.hpp"
#include "vault_core/store/paths.hpp"

namespace safecore::test {

// ---- Input builders

dto::ItemInput input_of(std::string title, dto::ItemBodyDto body) {
  dto::ItemInput input;
  input.title = std::move(title);
  input.body = std::move(body);
  return input;
}

// The address list is taken by value, so its strings can be moved into the login. Their order is
// kept, and fields not named here stay at their defaults.
dto::ItemBodyDto login_body(std::vector<std::pair<std::string, dto::UrlMatchModeDto>> urls, std::string username,
                            std::string password) {
  dto::ItemBodyDto::Login login;
  login.username = std::move(username);
  login.password = base::SecretString(password);
  for (auto& [url, mode] : urls) login.urls.push_back({std::move(url), mode});
  return login;
}

dto::ItemBodyDto login_at(std::string url, dto::UrlMatchModeDto mode) { return login_body({{std::move(url), mode}}); }

dto::ItemBodyDto note_body(std::string content) { return dto::ItemBodyDto::SecureNote{base::SecretString(content)}; }

dto::CustomFieldDto field(std::string label, std::string value, std::string type, std::uint32_t order) {
  return {std::move(label), base::SecretString(value), std::move(type), order};
}

// The titles matter as much as the contents: fill_standard_vault() uses them as keys in ids and
// looks them up again when it sets the change times, so a renamed title makes that lookup throw.
// There is no login in this list; the standard vault adds its logins separately.
std::vector<dto::ItemInput> one_input_of_each_kind() {
  using B = dto::ItemBodyDto;
  std::vector<dto::ItemInput> inputs;
  inputs.push_back(input_of("Bank PIN", B::Password{base::SecretString("p4ss-only"), "atm card"}));
  inputs.push_back(input_of("Diary", note_body("dear diary")));
  B::CreditCard card;
  card.cardholder = "A. Person";
  card.number = base::SecretString("4111111111111111");
  card.expiry_month = 12;
  card.expiry_year = 2030;
  inputs.push_back(input_of("Visa", card));
  B::Identity identity;
  identity.first_name = "Ada";
  identity.last_name = "Lovelace";
  inputs.push_back(input_of("Me", identity));
  B::Wifi wifi;
  wifi.ssid = "HomeNet";
  wifi.password = base::SecretString("wifi-pass");
  inputs.push_back(input_of("Home Wi-Fi", wifi));
  B::ApiToken token;
  token.service = "ci";
  token.token = base::SecretString("tok-123");
  token.scopes = {"read", "write"};
  inputs.push_back(input_of("Deploy token", token));
  B::Database database;
  database.host = "db.internal";
  database.port = 5432;
  inputs.push_back(input_of("Orders DB", database));
  B::Server server;
  server.host = "web.internal";
  server.protocol = "ssh";
  inputs.push_back(input_of("Web server", server));
  inputs.push_back(input_of("Deploy key", B::SshKey{}));
  B::SoftwareLicense licence;
  licence.product = "Editor";
  licence.license_key = base::SecretString("KEY-1");
  inputs.push_back(input_of("Editor licence", licence));
  B::BankAccount bank;
  bank.bank = "First Bank";
  inputs.push_back(input_of("Checking", bank));
  B::Passport passport;
  passport.number = "P123";
  inputs.push_back(input_of("Passport", passport));
  B::DriverLicense licence_card;
  licence_card.number = "D456";
  licence_card.class_ = "B";
  inputs.push_back(input_of("Driving", licence_card));
  B::EmailAccount mail;
  mail.address = "me@example.net";
  mail.imap_port = 993;
  inputs.push_back(input_of("Mail", mail));
  B::Membership membership;
  membership.organization = "Gym";
  inputs.push_back(input_of("Gym", membership));
  B::RewardProgram miles;
  miles.program = "Miles";
  miles.points = 1200;
  inputs.push_back(input_of("Miles", miles));
  inputs.push_back(input_of("Misc", B::CustomItem{"anything"}));
  B::Project project;
  project.repo = "git@example.com:shop.git";
  project.environments.push_back({"prod", "https://shop.example.com", {}, true});
  inputs.push_back(input_of("Shop project", project));
  return inputs;
}

// Keeps the order of the summaries, so a test can compare a listing's order as well as its
// members.
std::vector<std::string> ids_of(const std::vector<dto::ItemSummary>& summaries) {
  std::vector<std::string> out;
  for (const auto& s : summaries) out.push_back(s.id);
  return out;
}

// ---- Vaults

void ItemVaultsBase::open_vault(const std::string& vault_id) {
  TestVault vault = add_vault(data_root(), vault_id, account);
  // The same folder is opened twice, once for the session and once for the helpers, because the
  // session takes ownership of its manager.
  auto session_handle = session::vault_folder_handle(folder(vault_id));
  auto test_handle = vault_core::manager::VaultManager::open(folder(vault_id));
  if (!session_handle || !test_handle) throw std::runtime_error("vault handle failed");
  // The session gets a clone of the keys. The originals are moved into handles below, so the clone
  // has to be made first.
  if (!state.insert_session(vault_id, session::Session{std::move(*session_handle), vault.keys.clone()}))
    throw std::runtime_error("insert_session failed");
  handles.insert_or_assign(vault_id, Handle{std::move(*test_handle), std::move(vault.keys)});
}

// Only the session is closed. The entry in handles stays, so summary() and stored_payload() still
// work on a locked vault.
void ItemVaultsBase::lock_vault(const std::string& vault_id) { ASSERT_TRUE(state.close_session(vault_id)); }

// The reference points into handles, which keeps ownership of the manager and keys. An unknown
// name throws instead of adding an empty entry.
ItemVaultsBase::Handle& ItemVaultsBase::handle(const std::string& vault_id) {
  auto found = handles.find(vault_id);
  if (found == handles.end()) throw std::runtime_error("no such test vault");
  return found->second;
}

// Unlike the reading helpers this goes through the session, so the vault must be unlocked and open
// to the current caller.
std::string ItemVaultsBase::create(dto::ItemInput input, const std::string& vault_id) {
  return value_of(items::create_item(state, std::move(input), std::string_view(vault_id))).id;
}

dto::ItemSummary ItemVaultsBase::summary(const std::string& item_id, const std::string& vault_id) {
  auto& h = handle(vault_id);
  auto manifest = h.manager.load_manifest(h.keys);
  if (!manifest) throw std::runtime_error("manifest unreadable");
  // The entry is a pointer into the local manifest, so the summary has to be made before this
  // function returns.
  const auto* entry = manifest->find(base::parse_uuid(item_id).value());
  if (entry == nullptr) throw std::runtime_error("no entry");
  return item_summary(*entry);
}

std::uint32_t ItemVaultsBase::version(const std::string& item_id, const std::string& vault_id) {
  return summary(item_id, vault_id).version;
}

// Reads the item itself through the helpers' own manager, so a test can check what was stored
// rather than what a call reported.
vault_core::ItemPayload ItemVaultsBase::stored_payload(const std::string& item_id, const std::string& vault_id) {
  auto& h = handle(vault_id);
  auto payload = h.manager.get_item(h.keys, base::parse_uuid(item_id).value());
  if (!payload) throw std::runtime_error("item unreadable: " + payload.error().describe());
  return std::move(*payload);
}

void ItemVaultsBase::set_updated_at(const std::string& item_id, std::int64_t at, const std::string& vault_id) {
  patch_entry(
      item_id, [at](vault_core::ItemMetadata& entry) { entry.updated_at = at; }, vault_id);
}

// Replaces only the item's file. The manifest entry is untouched, so the item is still listed and
// summary() works, while stored_payload() throws.
void ItemVaultsBase::damage_item_file(const std::string& item_id, const std::string& vault_id) {
  write_text(vault_core::item_path(folder(vault_id), base::parse_uuid(item_id).value()), "{not an item");
}

// Copies the item file's current bytes unchanged. The number only names the copy and need not
// match the version inside, so an item at version 2 can have a copy numbered 5. Call it before any
// update that the copy should not contain.
void ItemVaultsBase::keep_conflict_copy(const std::string& item_id, std::uint32_t number, const std::string& vault_id) {
  const auto id = base::parse_uuid(item_id).value();
  write_text(vault_core::conflict_copy_path(folder(vault_id), id, number),
             read_text(vault_core::item_path(folder(vault_id), id)));
}

// Call this once per fixture, before anything else creates the default vault: the copy does not
// overwrite, so files already there make it throw. Changes a test makes stay in its own folder and
// do not reach the shared original.
void ItemVaultsBase::build_standard_vault() {
  static ItemVaultsBase& built = []() -> ItemVaultsBase& {
    static ItemVaultsBase standard;
    standard.fill_standard_vault();
    return standard;
  }();
  // Copying creates the target folder but not its parents, so the data root has to exist first.
  std::filesystem::create_directories(data_root());
  std::filesystem::copy(built.folder(), folder(), std::filesystem::copy_options::recursive);
  auto session_handle = session::vault_folder_handle(folder());
  auto test_handle = vault_core::manager::VaultManager::open(folder());
  if (!session_handle || !test_handle) throw std::runtime_error("vault handle failed");
  // The copied files are sealed with the original vault's keys, so the copy needs the same ones.
  // Both the session and the handle get clones, and the original keeps its own for the next test.
  const auto& keys = built.handle().keys;
  if (!state.insert_session("default", session::Session{std::move(*session_handle), keys.clone()}))
    throw std::runtime_error("insert_session failed");
  handles.insert_or_assign("default", Handle{std::move(*test_handle), keys.clone()});
  // Item ids are the same in every copy, so the title lookup can be copied along with the folder.
  ids = built.ids;
}

void ItemVaultsBase::fill_standard_vault() {
  open_vault("default");
  auto& h = handle();
  // Straight on the vault layer in one batch: the manifest is written once.
  auto payload_of = [](dto::ItemInput input) { return items::item_input_to_payload(std::move(input)).value(); };
  // The title given here is the key in ids and need not be the stored title. GitHub, for example,
  // is first stored as GitHub v1. An input without a title takes the key as its title.
  auto add = [&](const std::string& title, dto::ItemInput input) {
    if (input.title.empty()) input.title = title;
    // The value() calls in this function throw on failure, so a broken step ends the setup at
    // once.
    ids[title] = h.manager.edits().create_item(h.keys, payload_of(std::move(input))).value().id.to_string();
  };
  auto id_of = [&](const char* title) { return base::parse_uuid(ids.at(title)).value(); };
  auto filled = h.manager.run_batch(h.keys, [&]() -> vault_core::VaultResult<void> {
    dto::ItemInput github = input_of("GitHub v1", login_at("https://github.com/login"));
    github.tags = {"Work", "dev"};
    github.favorite = true;
    github.custom_fields = {field("gist", "https://gist.github.com", "url", 0),
                            field("recovery code", "s3cret-recovery", "concealed", 1)};
    add("GitHub", github);
    // Two earlier versions in its history.
    github.title = "GitHub v2";
    // The last argument is the version being replaced. Updating 1 and then 2 leaves the item at
    // version 3, titled GitHub, with GitHub v1 and GitHub v2 behind it.
    h.manager.edits().update_item(h.keys, id_of("GitHub"), payload_of(github), 1).value();
    github.title = "GitHub";
    h.manager.edits().update_item(h.keys, id_of("GitHub"), payload_of(github), 2).value();

    for (auto& input : one_input_of_each_kind()) {
      // The title is copied out first because the input is moved in the same call; a reference to
      // input.title could be empty by the time add() uses it as the key.
      const std::string title = input.title;
      add(title, std::move(input));
    }
    // Mail: a conflict copy of its first version, then a newer version.
    keep_conflict_copy(ids["Mail"], 1);
    dto::ItemInput mail = input_of("Mail", dto::ItemBodyDto::EmailAccount{"me@example.net", {}, {}, 993, {}, {}, {}});
    mail.tags = {"work"};
    h.manager.edits().update_item(h.keys, id_of("Mail"), payload_of(mail), 1).value();

    add("Old forum", input_of("", login_at("https://forum.example.org")));
    h.manager.edits().set_archived(h.keys, id_of("Old forum"), true, 1).value();
    add("Gone login", input_of("", login_at("https://github.com")));
    h.manager.edits().trash_item(h.keys, id_of("Gone login")).value();
    add("Archived and gone", input_of("", note_body()));
    // Archived first and then trashed, which gives the tests an item that carries both states.
    h.manager.edits().set_archived(h.keys, id_of("Archived and gone"), true, 1).value();
    h.manager.edits().trash_item(h.keys, id_of("Archived and gone")).value();
    add("Damaged", input_of("", login_at("https://damaged.example.com")));

    // Change times: in creation order one second apart, Diary and Visa at the same time.
    auto manifest = h.manager.load_manifest(h.keys).value();
    // The step is added before each assignment, so GitHub gets t0 + 1000, Bank PIN t0 + 2000 and
    // so on, up to Damaged, the 23rd, at t0 + 23000. This comes after all edits, so the times set
    // here are the ones that remain. A title missing from ids throws in id_of.
    std::int64_t at = t0;
    for (const char* title : {"GitHub",
                              "Bank PIN",
                              "Diary",
                              "Visa",
                              "Me",
                              "Home Wi-Fi",
                              "Deploy token",
                              "Orders DB",
                              "Web server",
                              "Deploy key",
                              "Editor licence",
                              "Checking",
                              "Passport",
                              "Driving",
                              "Mail",
                              "Gym",
                              "Miles",
                              "Misc",
                              "Shop project",
                              "Old forum",
                              "Gone login",
                              "Archived and gone",
                              "Damaged"})
      manifest.find(id_of(title))->updated_at = (at += 1000);
    // The loop gave Visa t0 + 4000; this moves it back to Diary's t0 + 3000. The tie lets a test
    // check how equal times are ordered, and Me stays at t0 + 5000.
    manifest.find(id_of("Visa"))->updated_at = t0 + 3000;
    return h.manager.save_manifest(h.keys, std::move(manifest));
  });
  if (!filled) throw std::runtime_error("standard vault: " + filled.error().describe());
  // Done last, once the batch has succeeded, so none of the steps above meets the unreadable file.
  // The entry keeps its title and change time.
  damage_item_file(ids["Damaged"]);
}

}  // namespace safecore::test
