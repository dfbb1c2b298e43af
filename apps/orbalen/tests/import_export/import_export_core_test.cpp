// The import and export flows against a real core (the vault test core on
// temporary data folders): an encrypted export of one account restored into
// a fresh account gives the same items and attachments, a wrong backup
// password reads as such, the plain CSV lands with mode 0600, a real
// export the core refuses shows the core's reason on the page, and the
// lines of what a KeePass import could not keep as it was reach the page.
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core/services/vault_info_service.hpp"
#include "apps/orbalen/bridge/bridge_client.hpp"
#include "apps/orbalen/services/ffi_account_tools.hpp"
#include "apps/orbalen/services/ffi_vault_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/core_hooks/test_core_hooks.h"
#include "apps/orbalen/tests/test_core_client.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "vault_ui/settings/import_export_flow.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace import_export_core_test {

namespace bridge = apps::orbalen::bridge;
namespace models = app_core::models;
namespace svc = app_core::services;
namespace st = vault_ui::settings;
using base::SecretString;
using Chosen = std::optional<std::filesystem::path>;

constexpr const char* master_password = "correct horse battery staple";
// Differs from the master password, so a restore that mixed the two up would not open the backup.
constexpr const char* backup_password = "backup pass 2026";

// Runs the event loop until the task has answered, for at most 60 seconds. A timeout comes back as
// a ServiceError, so callers have a single layer to check and a late task reads like a failed one.
// The continuation shares ownership of the slot because it may still fire after this function has
// returned.
template <class T>
typename svc::Task<T>::Result result_of(svc::Task<T> task) {
  auto slot = std::make_shared<std::optional<typename svc::Task<T>::Result>>();
  task.then(nullptr, [slot](typename svc::Task<T>::Result r) { slot->emplace(std::move(r)); });
  bridge::testing::process_events_until([&] { return slot->has_value(); }, std::chrono::seconds(60));
  if (!slot->has_value()) return std::unexpected(svc::ServiceError{"no result in time"});
  return std::move(**slot);
}

using bridge::testing::wait_core;

// Stands in for the save dialog and answers at once with the preset path; while target is unset
// the answer is an empty choice.
class FixedSave final : public vault_ui::utils::SaveDialog {
 public:
  Chosen target;
  svc::Task<Chosen> choose(const std::string&, const std::vector<vault_ui::utils::FileTypeGroup>&) override {
    return svc::Task<Chosen>::ready(target);
  }
};

// Answers every question of the flows at once, as a user who agrees would.
class AnsweringViews final : public st::ImportExportViews {
 public:
  // Serves both pick_file and pick_save, so one path can be the destination of an export and then
  // the source of an import.
  Chosen file;
  // Answers the import and the export password question alike; a test changes it between runs to
  // try a wrong one.
  std::optional<SecretString> password;
  std::optional<st::KeePassUnlock> keepass;
  std::vector<st::KeePassUnlock> keepass_asked_again;
  std::vector<st::FlowToast> toasts;
  // Toasts, details and notices pile up over all runs on an account. A test therefore checks the
  // count first and then the newest entry, or clears the list before the next run.
  std::vector<std::pair<std::string, st::DetailsCut>> details;

  // Busy and progress signals are dropped: the tests judge a run by its toasts, details, notices
  // and stored items.
  void busy_changed(bool) override {}
  void open_progress(const std::string&) override {}
  void show_progress(const svc::ImportProgress&) override {}
  void close_progress() override {}
  void show_toast(const st::FlowToast& toast) override { toasts.push_back(toast); }
  Task<void> show_details(const std::string& title, const st::DetailsCut& cut) override {
    details.emplace_back(title, cut);
    return svc::done_task();
  }
  std::vector<std::string> notices;
  Task<void> show_notice(const std::string&, const std::string& body) override {
    notices.push_back(body);
    return svc::done_task();
  }
  Task<bool> confirm(st::FlowQuestion) override { return Task<bool>::ready(true); }
  // An empty answer here, as in pick_folder, means nothing was chosen; a test of those paths would
  // need a field for the answer first.
  Task<std::optional<st::OnePasswordFormat>> choose_one_password_format() override {
    return Task<std::optional<st::OnePasswordFormat>>::ready(std::nullopt);
  }
  Task<std::optional<SecretString>> ask_import_password() override {
    return Task<std::optional<SecretString>>::ready(password);
  }
  Task<std::optional<SecretString>> ask_export_password() override {
    return Task<std::optional<SecretString>>::ready(password);
  }
  // Asked again after a wrong key: recorded, and closed as a person would.
  Task<std::optional<st::KeePassUnlock>> ask_keepass_unlock(const std::optional<st::KeePassUnlock>& earlier) override {
    // A set argument marks a repeated question. Giving keepass again would offer the same wrong
    // key once more, so the empty answer is what lets the flow end.
    if (earlier) {
      keepass_asked_again.push_back(*earlier);
      return Task<std::optional<st::KeePassUnlock>>::ready(std::nullopt);
    }
    return Task<std::optional<st::KeePassUnlock>>::ready(keepass);
  }
  Task<std::optional<Path>> pick_file(const std::optional<vault_ui::utils::FileTypeGroup>&) override {
    return Task<std::optional<Path>>::ready(file);
  }
  Task<std::optional<Path>> pick_folder() override { return Task<std::optional<Path>>::ready(std::nullopt); }
  Task<std::optional<Path>> pick_save(const std::string&, const vault_ui::utils::FileTypeGroup&) override {
    return Task<std::optional<Path>>::ready(file);
  }
  Task<void> show_recovery_key(const SecretString&) override { return svc::done_task(); }
};

// One account in its own data folder, unlocked, with its vault service,
// the core's importer as the desktop wires it in, and the flow over them
// in the page's language (which the core's texts follow, as on the desktop).
class Account {
 public:
  // Builds the parts in the order they depend on one another: environment, client, api, importer,
  // account, store, flow. An early return leaves ready_ false and store and flow empty, so a test
  // must assert ready() before it dereferences either.
  explicit Account(const std::filesystem::path& data_dir, bool chinese = false) {
    qputenv("ORBALEN_DATA_DIR", QByteArray::fromStdString(data_dir.string()));
    ready_ = client_.init(VAULT_TEST_CORE_NAME, bridge::generated::content_hash).has_value();
    if (!ready_) return;
    api_.emplace(client_);
    importer_.emplace(*api_);
    // Has to agree with the table given to the flow below. A toast joins the page's prefix to the
    // core's reason, and the two would otherwise come in different languages.
    wait_core(api_->set_cli_confirm_language(chinese));
    wait_core(api_->lock_vault());
    using Seed = decltype(&orbalen_test_seed_account);
    auto seed = test_core_client::hook<Seed>(bridge::testing::hook_names::seed_account);
    // A missing hook and a refused seed both end here, before a vault is created.
    ready_ = seed != nullptr && seed(master_password) == 0;
    if (!ready_) return;
    wait_core(api_->create_vault(SecretString(master_password)));
    store = std::make_shared<apps::orbalen::services::FfiVaultService>(
        *api_, base::system_clock(), false,
        apps::orbalen::services::FfiVaultCallbacks{
            .on_changed = [] {}, .on_session_lost = [] {}, .is_busy = [] { return false; }});
    // The first load fills the list and decides ready_ for good: a failed one still leaves a flow
    // behind, but ready() says false.
    ready_ = result_of(store->refresh()).has_value();
    // Tests set save.target and the answers in views after this point and expect them to count, so
    // the flow has to work on these very members and not on copies.
    st::ImportExportServices services(*store, *importer_, info_, nullptr, save, base::system_clock());
    // Agrees to the presence check at once, so no run waits for a person.
    services.confirm_presence = [](const std::string&) { return svc::Task<bool>::ready(true); };
    flow.emplace(chinese ? app_core::l10n::AppLocalizations::zh() : app_core::l10n::AppLocalizations::en(),
                 std::move(services), views);
  }
  // The resets are needed because members are destroyed in reverse order of declaration:
  // importer_, api_ and client_ come last in the class and would go first, while flow and store
  // still refer to them. The flow goes before the store it uses, and the vault is locked while the
  // api still exists.
  ~Account() {
    flow.reset();
    store.reset();
    // api_ is empty when the client failed to start, and then there is nothing to lock.
    if (api_) wait_core(api_->lock_vault());
    qunsetenv("ORBALEN_DATA_DIR");
  }

  bool ready() const { return ready_; }

  std::shared_ptr<apps::orbalen::services::FfiVaultService> store;
  FixedSave save;
  AnsweringViews views;
  std::optional<st::ImportExportFlow> flow;

 private:
  bool ready_ = false;
  // Each of client_, api_ and importer_ is built on the one before, so this order also takes them
  // down correctly.
  bridge::BridgeClient client_;
  std::optional<bridge::ZelviBridgeApiImpl> api_;
  std::optional<apps::orbalen::services::FfiImportService> importer_;
  svc::StubVaultInfoService info_;
};

// An item reduced to plain values, so that the contents of two accounts can be compared with ==.
// It holds no ids: a restored item may have a new one and still count as the same. A field added
// here joins every such comparison through the defaulted operator.
struct Seen {
  int kind = 0;
  std::string username;
  std::string password;
  std::string notes;
  std::vector<std::string> urls;
  std::map<std::string, std::string> attachments;  // name → bytes
  friend bool operator==(const Seen&, const Seen&) = default;
};

// Every live item by title, with its details and attachment bytes.
std::map<std::string, Seen> contents_of(Account& account) {
  std::map<std::string, Seen> seen;
  // Held: each fetch runs the event loop, which may publish a new list and
  // free the one being walked.
  const models::ItemList listed_items = account.store->items();
  for (const auto& listed : *listed_items) {
    auto detail = result_of(account.store->fetch_detail(listed->id));
    // The first test catches a failed or late fetch, the second an answer without an item. Either
    // one fails the test but lets the walk go on, so the map simply lacks that title.
    if (!detail || !*detail) {
      ADD_FAILURE() << "no detail of an item";
      continue;
    }
    // Refers into detail, which lives until the end of this turn of the loop, and so stays valid
    // while the attachment reads below run the event loop.
    const models::VaultItem& item = **detail;
    Seen entry{static_cast<int>(item.kind),
               item.username.value_or(""),
               std::string(item.password ? item.password->view() : ""),
               item.notes.value_or(""),
               item.urls,
               {}};
    for (const auto& meta : item.attachments) {
      auto bytes = result_of(account.store->read_attachment(item.id, meta.id));
      if (!bytes) {
        ADD_FAILURE() << "attachment not read: " << bytes.error().message;
        continue;
      }
      entry.attachments[meta.name] = std::string(bytes->begin(), bytes->end());
    }
    // Titles are the keys, so two items with the same title would leave only the later one. Tests
    // that count entries need distinct titles.
    seen[item.title] = std::move(entry);
  }
  return seen;
}

// Binary mode keeps CRLF line ends as they are in the file. A file that cannot be opened reads as
// an empty string.
std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ImportExportCore, AnEncryptedExportRestoresIntoAFreshAccountAndThePlainCsvIsPrivate) {
  bridge::testing::ensure_application();
  ASSERT_NE(test_core_client::test_core(), nullptr) << dlerror();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path root(folder.path().toStdString());
  const auto backup = root / "everything.obvault";
  const auto csv = root / "plain.csv";
  // Lives outside the block because it must outlast the first account, against which the second is
  // compared.
  std::map<std::string, Seen> before;
  {
    // The block ends this account before the second begins. Both name their folder through the
    // same environment variable, and a destructor that ran later would clear the value the second
    // had set.
    Account first(root / "first");
    ASSERT_TRUE(first.ready());
    models::VaultItem login;
    login.kind = models::ItemKind::Login;
    login.title = "Acme mail";
    login.username = "ann@acme.example";
    // The comma and the quotes force CSV quoting: the field must come out wrapped in quotes with
    // each inner quote doubled, as \"s3cret, \"\"quoted\"\"\" in the check below.
    login.password = SecretString("s3cret, \"quoted\"");
    login.urls = {"https://mail.acme.example/login"};
    const auto login_id = result_of(first.store->create_and_wait(models::share(login)));
    ASSERT_TRUE(login_id.has_value()) << login_id.error().message;
    models::VaultItem note;
    note.kind = models::ItemKind::SecureNote;
    note.title = "Safe combination";
    note.notes = "12-34-56\nleft twice";
    const auto note_id = result_of(first.store->create_and_wait(models::share(note)));
    ASSERT_TRUE(note_id.has_value()) << note_id.error().message;
    // The length is given because the bytes contain a NUL: 8 before it, 3 with it and the two
    // after, then 5 for \" scan\", 16 in all. Without it the string would end after the first 8,
    // and the test would no longer cover binary attachments.
    const std::string scan("\x89PNG\r\n\x1a\n\0\x01\x02 scan", 16);
    auto added = result_of(
        first.store->add_attachment(*note_id, base::SecretBytes(scan.begin(), scan.end()), "scan.png", "image/png"));
    ASSERT_TRUE(added.has_value()) << added.error().message;
    ASSERT_TRUE(result_of(first.store->refresh()).has_value());
    before = contents_of(first);
    // Guards the final comparison: had an item been lost already here, two equally incomplete maps
    // could still match.
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(before.at("Safe combination").attachments.size(), 1u);

    first.views.file = backup;
    first.views.password = SecretString(backup_password);
    // A value here only says that the flow ran to its end. A refused import returns one too, so
    // the tone of the toast is what tells success from failure.
    ASSERT_TRUE(result_of(first.flow->export_obvault()).has_value());
    ASSERT_EQ(first.views.toasts.size(), 1u);
    EXPECT_EQ(first.views.toasts[0].tone, st::ToastTone::Success) << first.views.toasts[0].text;
    ASSERT_TRUE(std::filesystem::exists(backup));

    // The plain CSV goes through the SaveDialog and not through pick_save, so its path is set here
    // and views.file keeps pointing at the backup.
    first.save.target = csv;
    ASSERT_TRUE(result_of(first.flow->export_plain_csv()).has_value());
    ASSERT_EQ(first.views.toasts.size(), 2u);
    EXPECT_EQ(first.views.toasts[1].tone, st::ToastTone::Success) << first.views.toasts[1].text;
    struct stat info {};
    ASSERT_EQ(::stat(csv.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions. 0600 lets only the owner read
    // and write, which matters as the passwords stand in this file in the clear.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = read_all(csv);
    EXPECT_TRUE(text.starts_with("name,url,username,password,note\r\n")) << "the header";
    EXPECT_NE(text.find("Acme mail,https://mail.acme.example/login,ann@acme.example,\"s3cret, \"\"quoted\"\"\","),
              std::string::npos);
  }

  Account second(root / "second");
  ASSERT_TRUE(second.ready());
  // Starting from an empty vault proves that whatever is found at the end came from the backup.
  EXPECT_TRUE(contents_of(second).empty());
  second.views.file = backup;
  second.views.password = SecretString("not the backup password");
  ASSERT_TRUE(result_of(second.flow->import_obvault()).has_value());
  ASSERT_EQ(second.views.toasts.size(), 1u);
  EXPECT_EQ(second.views.toasts[0],
            (st::FlowToast{"Operation failed: Backup password is incorrect", st::ToastTone::Danger}));
  // A wrong password must leave nothing behind, not even part of the backup.
  EXPECT_TRUE(contents_of(second).empty());

  second.views.password = SecretString(backup_password);
  ASSERT_TRUE(result_of(second.flow->import_obvault()).has_value());
  ASSERT_EQ(second.views.toasts.size(), 2u);
  EXPECT_EQ(second.views.toasts[1].tone, st::ToastTone::Success) << second.views.toasts[1].text;
  // Compares kinds, texts, addresses and attachment bytes in one step. No refresh comes before it,
  // so the import itself must have brought the list up to date.
  EXPECT_EQ(contents_of(second), before);
}

TEST(ImportExportCore, ABrowserCsvImportCreatesEachRowAndReloadsTheListOnce) {
  bridge::testing::ensure_application();
  ASSERT_NE(test_core_client::test_core(), nullptr) << dlerror();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path root(folder.path().toStdString());
  Account account(root / "data");
  ASSERT_TRUE(account.ready());

  // A row for a vault that does not exist is refused by the core; the rows
  // around it are stored, and the outcomes arrive in order.
  std::vector<models::VaultItemPtr> items;
  for (const char* title : {"first", "second", "third"}) {
    models::VaultItem item;
    item.kind = models::ItemKind::Login;
    item.title = title;
    item.password = SecretString("pw");
    if (std::string_view(title) == "second") item.vault_id = "no-such-vault";
    items.push_back(models::share(std::move(item)));
  }
  std::vector<std::pair<std::size_t, bool>> outcomes;
  // The count is taken after the set-up, which has already loaded the list, so only the difference
  // tells what the batch did.
  const auto loads = account.store->load_count();
  ASSERT_TRUE(result_of(account.store->create_each_and_wait(items, [&](std::size_t index, auto outcome) {
                outcomes.emplace_back(index, outcome.has_value());
              })).has_value());
  // Each index is the position in items, so a refused entry keeps its number and the next one
  // still reports as 2.
  EXPECT_EQ(outcomes, (std::vector<std::pair<std::size_t, bool>>{{0, true}, {1, false}, {2, true}}));
  EXPECT_EQ(account.store->load_count() - loads, 1u);
  std::vector<std::string> titles;
  for (const auto& item : *account.store->items()) titles.push_back(item->title);
  // Sorted because only the set of titles matters here, not the order in which the store lists
  // them.
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"first", "third"}));

  // Told to stop at a refusal (as the smart-paste review is), the third is
  // never begun, and the list is still reloaded once.
  outcomes.clear();
  const auto loads_before_stop = account.store->load_count();
  ASSERT_TRUE(
      result_of(account.store->create_each_and_wait(
                    items, [&](std::size_t index, auto outcome) { outcomes.emplace_back(index, outcome.has_value()); },
                    app_core::services::VaultService::AfterRefusal::stop))
          .has_value());
  EXPECT_EQ(outcomes, (std::vector<std::pair<std::size_t, bool>>{{0, true}, {1, false}}));
  EXPECT_EQ(account.store->load_count() - loads_before_stop, 1u);
  // Two items were there, and this run stored \"first\" a second time before it stopped at the
  // refusal: 2 + 1 = 3. Creating through the service does not look for duplicates; the browser
  // import below does.
  EXPECT_EQ(account.store->items()->size(), 3u);

  // The page's browser import over the same service.
  const auto csv = root / "passwords.csv";
  // Three rows for three outcomes: one with a name, one without, which takes its title from the
  // host shop.example, and one without a password, which is skipped. The temporary stream closes
  // at the end of the statement, so the file is complete before the import reads it.
  std::ofstream(csv, std::ios::binary) << "name,url,username,password\r\n"
                                          "Acme,https://www.acme.example,ann,pw one\r\n"
                                          ",https://shop.example/cart,bob,pw two\r\n"
                                          "Empty,https://none.example,carl,\r\n";
  account.views.file = csv;
  ASSERT_TRUE(result_of(account.flow->import_browser_csv()).has_value());
  ASSERT_EQ(account.views.toasts.size(), 1u);
  EXPECT_EQ(account.views.toasts[0].text, "Passwords saved in your browser: 2 imported / 1 skipped");
  const auto seen = contents_of(account);
  ASSERT_TRUE(seen.contains("Acme") && seen.contains("shop.example"));
  EXPECT_EQ(seen.at("Acme").password, "pw one");
  EXPECT_EQ(seen.at("shop.example").urls, std::vector<std::string>{"https://shop.example/cart"});

  // The same file again (say after a stop hid the first result) doubles
  // nothing, and the details say why nothing came in.
  const auto stored = account.store->items()->size();
  // Cleared so that the single entry expected below can only come from the second run.
  account.views.details.clear();
  ASSERT_TRUE(result_of(account.flow->import_browser_csv()).has_value());
  ASSERT_EQ(account.views.toasts.size(), 2u);
  // Still five: \"first\" twice, \"third\", \"Acme\" and \"shop.example\".
  EXPECT_EQ(account.store->items()->size(), stored);
  ASSERT_EQ(account.views.details.size(), 1u);
  // Rows are counted without the header, so the entry on the file's fourth line is row 3. The two
  // rows stored earlier are summed up in one line instead of being listed.
  EXPECT_EQ(account.views.details[0].second.bullets,
            (std::vector<std::string>{"• Row 3: no password", "• 2 already in this vault"}));
}

// Real files the core refuses, through the page's own import, the core's
// importer and the bridge, to the toast the page shows: the core's reason
// in the page's language, never "File is corrupted" or a silent 0/0.
TEST(ImportExportCore, ARefusedRealFileShowsTheCoresReason) {
  bridge::testing::ensure_application();
  ASSERT_NE(test_core_client::test_core(), nullptr) << dlerror();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path root(folder.path().toStdString());
  const std::filesystem::path real = std::filesystem::path(ORBALEN_TESTDATA_DIR) / "import" / "real";
  // LastPass's header line alone, as a file whose entries were all deleted.
  const auto header_only = root / "lastpass-header.csv";
  {
    // The cut keeps the line end: find gives the position of the first newline, and one more takes
    // it in. In a file without any newline, npos + 1 wraps to 0 and the result would be empty.
    const std::string lastpass = read_all(real / "lastpass.csv");
    std::ofstream(header_only, std::ios::binary) << lastpass.substr(0, lastpass.find('\n') + 1);
  }
  // Bitwarden's account-encrypted form: sealed texts in place of every value.
  const auto account_encrypted = root / "bitwarden-account-encrypted.json";
  std::ofstream(account_encrypted, std::ios::binary)
      << R"({"encrypted":true,"folders":[],"items":[{"type":1,"name":"2.AAAAAAAAAAAAAAAAAAAAAA==|BBBB|CCCC"}]})";
  enum class Page { Bitwarden, KeePass, LastPass };
  // One refused file and what the user must see. The password counts only for KeePass files, and
  // named_by_core says whether the reason must also appear in full as a notice.
  struct Case {
    Page page;
    std::filesystem::path file;
    bool chinese;
    std::string toast;
    std::string_view password = "a";
    // The page itself names a file of the wrong kind; a short line of its own.
    bool named_by_core = true;
  };
  const std::string kdb_en =
      "Operation failed: KeePass 1 databases (.kdb) are not supported: open it in KeePassXC or KeePass 2, save it as "
      "a .kdbx database and import that file";
  const std::string damaged_header_en =
      "Operation failed: The database's header does not match the hash recorded for it: the file is damaged or was "
      "altered. Import an undamaged copy, such as a backup";
  const std::string bitwarden_en =
      "Operation failed: This Bitwarden export is password-protected. Export again from Bitwarden with the file format "
      "\".json\" (not \".json (Encrypted)\") and import that file.";
  // The rows are filled by position, so one that sets named_by_core to false has to spell out the
  // password before it. Files listed in both languages check that the core's reason changes
  // language together with the page's prefix.
  const Case cases[] = {
      {Page::Bitwarden, real / "bitwarden_encrypted_export.json", false, bitwarden_en},
      {Page::Bitwarden, real / "bitwarden_encrypted_argon2id_export.json", false, bitwarden_en},
      {Page::Bitwarden, real / "bitwarden_encrypted_export.json", true,
       "操作失败：这个 Bitwarden 导出文件受密码保护,无法读取。请在 Bitwarden 中重新导出,文件格式选“.json”(不要选“.json "
       "(Encrypted)”),再导入该文件。"},
      {Page::KeePass, real / "basic.kdb", false, kdb_en},
      {Page::KeePass, real / "CP-1252.kdb", false, kdb_en},
      {Page::KeePass, real / "basic.kdb", true,
       "操作失败：KeePass 数据库无法读取:不支持 KeePass 1 数据库(.kdb):请在 KeePassXC 或 KeePass 2 中打开它,另存为 "
       ".kdbx "
       "数据库,再导入该文件"},
      {Page::KeePass, real / "Format200.kdbx", false,
       "Operation failed: KDBX version 2.0 is not supported: save the database again in KeePassXC or KeePass 2 (as "
       "KDBX 3.1 or 4) and import that file"},
      // Its password is empty; the header it records is not the one it has.
      {Page::KeePass, real / "BrokenHeaderHash.kdbx", false, damaged_header_en, ""},
      {Page::KeePass, real / "BrokenHeaderHash.kdbx", true,
       "操作失败：KeePass "
       "数据库无法读取:数据库的文件头与记录的哈希值不符:文件已损坏或被改动。请导入一份完好的副本(例如备份)",
       ""},
      {Page::Bitwarden, account_encrypted, false,
       "Operation failed: This Bitwarden export is encrypted with the Bitwarden account's key, which only Bitwarden "
       "can open. Export again from Bitwarden with the file format \".json\" (not \".json (Encrypted)\") and import "
       "that file."},
      // Binary files picked for a text export are named by what they are.
      {Page::LastPass, real / "keepass.kdbx", false,
       "Operation failed: keepass.kdbx is a KeePass database, not a text export: import it as KeePass", "a", false},
      {Page::LastPass, real / "keepass.kdbx", true,
       "操作失败：keepass.kdbx 是 KeePass 数据库，不是文本导出文件：请用 KeePass 导入它", "a", false},
      {Page::Bitwarden, real / "1PasswordExport.1pux", false,
       "Operation failed: 1PasswordExport.1pux is a ZIP archive (such as a 1Password .1pux), not a text export", "a",
       false},
      {Page::LastPass, real / "bitwarden_export.json", false,
       "Operation failed: This is a JSON file, not a LastPass CSV export. Import a Bitwarden export as Bitwarden."},
      {Page::LastPass, header_only, false, "Operation failed: This LastPass CSV has a header row but no entries."},
      {Page::LastPass, header_only, true, "操作失败：这个 LastPass CSV 只有表头,没有任何条目。"},
  };
  // Numbers the data folders data1, data2 and so on, so each case starts with a vault of its own
  // and no case can see what another stored.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string() + (c.chinese ? " zh" : " en"));
    Account account(root / ("data" + std::to_string(++n)), c.chinese);
    ASSERT_TRUE(account.ready());
    account.views.file = c.file;
    account.views.keepass = st::KeePassUnlock{SecretString(c.password), std::nullopt};
    // The page chosen decides which import runs, not the file's type; that is how a KeePass
    // database reaches the LastPass import.
    auto run = c.page == Page::Bitwarden ? account.flow->import_bitwarden_guided()
               : c.page == Page::KeePass ? account.flow->import_kdbx()
                                         : account.flow->import_last_pass_guided();
    ASSERT_TRUE(result_of(std::move(run)).has_value());
    ASSERT_EQ(account.views.toasts.size(), 1u);
    EXPECT_EQ(account.views.toasts[0], (st::FlowToast{c.toast, st::ToastTone::Danger})) << account.views.toasts[0].text;
    // The toast has two lines; the reason follows it whole.
    const std::string reason = c.toast.substr(c.toast.find(c.chinese ? "：" : ": ") + (c.chinese ? 3 : 2));
    // The reason is the toast after its first colon, with later colons kept. In English the colon
    // stands at byte 16 and two bytes are skipped, so the text starts at 18; the Chinese colon
    // takes three bytes in UTF-8, so there it is 12 + 3 = 15. Comparing whole vectors also rules
    // out a second notice, or any notice when the page names the file itself.
    EXPECT_EQ(account.views.notices, c.named_by_core ? std::vector<std::string>{reason} : std::vector<std::string>{});
    // Reloads first, so that the emptiness is read from the core and not from a list loaded before
    // the import.
    ASSERT_TRUE(result_of(account.store->refresh()).has_value());
    EXPECT_TRUE(contents_of(account).empty());
  }
}

// A wrong password or a key file left out (or one locked by a YubiKey's
// response too, which nothing in the file tells) opens the dialog again with
// what was typed, instead of a toast that sends the user back to the start.
TEST(ImportExportCore, AWrongKeePassKeyAsksAgainWithWhatWasTyped) {
  bridge::testing::ensure_application();
  ASSERT_NE(test_core_client::test_core(), nullptr) << dlerror();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path root(folder.path().toStdString());
  const std::filesystem::path real = std::filesystem::path(ORBALEN_TESTDATA_DIR) / "import" / "real";
  int n = 0;
  for (const char* name : {"KeyFileProtected.kdbx", "YubiKeyProtectedPasswords.kdbx"}) {
    SCOPED_TRACE(name);
    Account account(root / ("data" + std::to_string(++n)), false);
    ASSERT_TRUE(account.ready());
    account.views.file = real / name;
    // The password without a key file is not enough for either database, so both runs get as far
    // as a refused key.
    account.views.keepass = st::KeePassUnlock{SecretString("a"), std::nullopt};
    ASSERT_TRUE(result_of(account.flow->import_kdbx()).has_value());
    // Exactly one repeat, because the views close the dialog when it comes back.
    ASSERT_EQ(account.views.keepass_asked_again.size(), 1u);
    // The refused answer must come back unchanged: the typed password is still there, and the key
    // file is still unset.
    EXPECT_EQ(account.views.keepass_asked_again[0].password.view(), "a");
    EXPECT_FALSE(account.views.keepass_asked_again[0].key_file);
    // Closing the repeated dialog ends the import quietly, with neither a success nor a failure
    // shown.
    EXPECT_TRUE(account.views.toasts.empty());
    ASSERT_TRUE(result_of(account.store->refresh()).has_value());
    EXPECT_TRUE(contents_of(account).empty());
  }
}

// A KeePass database whose SSH agent keys became SSH key items, and whose
// other agent entries, lost attachment and undecodable secret the core
// names: the page shows the core's lines under the count, in its language.
TEST(ImportExportCore, AKeePassImportShowsTheLinesOfWhatItCouldNotKeepAsItWas) {
  bridge::testing::ensure_application();
  ASSERT_NE(test_core_client::test_core(), nullptr) << dlerror();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::filesystem::path root(folder.path().toStdString());
  // The expected outcome in one language. The lines are written without bullets, which are added
  // before the comparison.
  struct Case {
    bool chinese;
    st::FlowToast toast;
    std::string details_title;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {false,
       {"KeePass: 8 imported / 0 skipped", st::ToastTone::Success},
       "KeePass skipped details",
       {"“Key elsewhere”: its SSH agent settings name the key attachment “id_gone”, which the entry does not hold; it "
        "was imported as a login with its attachments",
        "“Key on disk”: its SSH key is the file “/home/ann/.ssh/id_work” outside the database, which an import of "
        "the database cannot bring in; it was imported as a login. Add the key from that file",
        "“PuTTY key”: its SSH key attachment “work.ppk” is not an OpenSSH or PEM private key that can be read here; "
        "it was imported as a login with the key as an attachment",
        "“Lost scan”: its attachment “scan.pdf” is not in the database file, so it could not be imported",
        "“Damaged secret”: some of its text was not valid UTF-8; each damaged byte shows as �. Check it, its "
        "password above all"}},
      {true,
       {"KeePass 已导入 8 条 / 跳过 0 条", st::ToastTone::Success},
       "KeePass 导入跳过明细",
       {"“Key elsewhere”:SSH 代理设置所指的密钥附件「id_gone」不在该条目中,已作为登录项连同附件导入",
        "“Key on disk”:SSH 密钥是数据库之外的文件「/home/ann/.ssh/id_work」,无法随数据库导入;已作为登录项导入,"
        "请从该文件添加密钥",
        "“PuTTY key”:SSH 密钥附件「work.ppk」不是可读取的 OpenSSH 或 PEM 私钥,已作为登录项导入,密钥保留为附件",
        "“Lost scan”:附件「scan.pdf」不在数据库文件中,无法导入",
        "“Damaged secret”:部分文字不是有效的 UTF-8,损坏的字节显示为 �,请核对(尤其是密码)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chinese ? "zh" : "en");
    Account account(root / (c.chinese ? "zh" : "en"), c.chinese);
    ASSERT_TRUE(account.ready());
    // Both cases read the same database, so any difference between the two results comes from the
    // language alone.
    account.views.file = std::filesystem::path(ORBALEN_TESTDATA_DIR) / "import" / "kdbx" / "ssh_agent.kdbx";
    account.views.keepass = st::KeePassUnlock{SecretString("agent fixture"), std::nullopt};
    ASSERT_TRUE(result_of(account.flow->import_kdbx()).has_value());
    ASSERT_EQ(account.views.toasts.size(), 1u);
    EXPECT_EQ(account.views.toasts[0], c.toast) << account.views.toasts[0].text;
    ASSERT_EQ(account.views.details.size(), 1u);
    EXPECT_EQ(account.views.details[0].first, c.details_title);
    std::vector<std::string> bullets;
    for (const std::string& line : c.lines) bullets.push_back("• " + line);
    // Compares the whole cut: the lines must match in number and order, and the second field must
    // be empty.
    EXPECT_EQ(account.views.details[0].second, (st::DetailsCut{bullets, std::nullopt}));
    const auto seen = contents_of(account);
    // Agrees with the 8 in the toast: three SSH keys and five logins, listed by title below. An
    // item stored under an unexpected title would make at() throw.
    ASSERT_EQ(seen.size(), 8u);
    for (const char* title : {"Deploy key", "Build server", "Signing key"})
      EXPECT_EQ(seen.at(title).kind, static_cast<int>(models::ItemKind::SshKey)) << title;
    for (const char* title : {"Key elsewhere", "Key on disk", "PuTTY key", "Lost scan", "Damaged secret"})
      EXPECT_EQ(seen.at(title).kind, static_cast<int>(models::ItemKind::Login)) << title;
    // The three escaped bytes are U+FFFD in UTF-8, put in place of one damaged byte between \"pw\"
    // and \"x\". The last escape ends before the x only because x is not a hex digit; a letter
    // from a to f there would be read as part of it.
    EXPECT_EQ(seen.at("Damaged secret").password, "pw\xEF\xBF\xBDx");
    // The missing scan.pdf must not take the entry's other attachment with it, nor leave an empty
    // one under its own name.
    EXPECT_EQ(seen.at("Lost scan").attachments,
              (std::map<std::string, std::string>{{"kept.txt", "this one is here\n"}}));
  }
}

}  // namespace import_export_core_test
