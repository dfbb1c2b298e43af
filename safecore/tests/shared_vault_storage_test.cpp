// The shared storage connection: the probe, the settings and sealed secrets
// in the identity folder, the refusals, the location shown, disconnecting,
// and real servers behind it (rclone's WebDAV with an htpasswd file and a
// self-signed certificate with its pin, s3rver for "s3"); and three driver
// processes sharing a vault over it, one of them then removed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/local_files.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/tests/driver/driver_process.hpp"
#include "safecore/tests/net/support/dav_servers.hpp"
#include "safecore/tests/sync_device_support.hpp"

namespace shared_vault_storage_test {

namespace fs = std::filesystem;
namespace api = safecore::api::shared_vault;
using safecore::FfiError;
using sync_device_support::Device;
constexpr std::string_view password = safecore::test::test_password;

// The pointer is dereferenced without a check, so call this only on a failure that carries an
// FfiError.
FfiError ffi(const safecore::CoreFailure& failure) { return *failure.ffi_error(); }
// The status is taken from the link itself, so a dangling symlink still counts as present. An
// error while reading it gives false and does not throw.
bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}
// A file that is missing or cannot be opened reads as an empty string. A "does not contain" check
// therefore also passes for an absent file, while a "contains" check proves that the file is
// there.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

api::StorageArguments folder_arguments(std::string path) {
  api::StorageArguments arguments;
  arguments.folder_path = std::move(path);
  return arguments;
}

// Whatever is left out stays unset in the arguments and is not sent as an empty value. The refusal
// of a user name without a password depends on that difference.
api::StorageArguments webdav_arguments(std::string url, std::optional<std::string> user = std::nullopt,
                                       std::optional<std::string> secret = std::nullopt,
                                       std::optional<std::string> pin = std::nullopt) {
  api::StorageArguments arguments;
  arguments.webdav_url = std::move(url);
  arguments.webdav_username = std::move(user);
  if (secret) arguments.webdav_password = base::SecretString(*secret);
  arguments.webdav_cert_sha256 = std::move(pin);
  return arguments;
}

// A fixture with one unlocked device and a temporary folder for the stores. The connection is kept
// in the device's own vault folder, so the tests can watch the two files there directly.
class SharedStorage : public ::testing::Test {
 protected:
  // The body runs once the members are built, so the override begins after `device` exists. `env`
  // is declared first and so destroyed last, which keeps the override in place while the device
  // and the folder are torn down.
  SharedStorage() { env.emplace("ORBALEN_DATA_DIR", ""); }

  safecore::CoreResult<api::SharedStorageInfo> connect(std::string_view kind, api::StorageArguments arguments) {
    return api::connect_shared_storage(device.state(), kind, std::move(arguments));
  }
  fs::path settings() const { return device.vault() / "shared_storage.json"; }
  fs::path secrets() const { return device.vault() / "shared_storage.secrets.enc"; }

  std::optional<safecore::test::ScopedEnv> env;
  safecore::test::TempDir dir;
  safecore::test::TestAccount account = safecore::test::shared_account();
  Device device{account};
};

TEST_F(SharedStorage, ALocalFolderConnectsWithAProbeAndBothFiles) {
  // The path is given with two leading spaces and a trailing tab. The location expected below has
  // neither, so the blanks must be trimmed before the folder is created and saved.
  auto info = connect("local_folder", folder_arguments("  " + (dir.path() / "shared").string() + "\t"));
  ASSERT_TRUE(info) << info.error().describe();
  EXPECT_EQ(*info, (api::SharedStorageInfo{"local_folder", (dir.path() / "shared").string()}));
  // The probe has to be written and taken away again; a successful connect leaves the folder
  // without it.
  EXPECT_FALSE(path_exists(dir.path() / "shared" / ".orbalen-shared-probe"));
  EXPECT_TRUE(path_exists(dir.path() / "shared"));
  EXPECT_NE(read_text(settings()).find("\"conflict_policy\": \"lww\""), std::string::npos);
  EXPECT_TRUE(path_exists(secrets()));                              // even without secrets
  EXPECT_FALSE(path_exists(dir.path() / "shared" / "identities"));  // sharing is off: nothing published
  EXPECT_EQ(api::get_shared_storage(device.state()).value(), *info);

  // Turned on later: the next connect publishes the identity.
  ASSERT_TRUE(api::enable_sharing(device.state(), "ann@example.com", password, std::nullopt, std::nullopt));
  // Connecting again to the same folder is allowed and replaces nothing but the settings; here it
  // is the step that puts the identity file into the store.
  ASSERT_TRUE(connect("local_folder", folder_arguments((dir.path() / "shared").string())));
  EXPECT_TRUE(path_exists(dir.path() / "shared" / "identities" / "ann@example.com.json"));

  ASSERT_TRUE(api::disconnect_shared_storage(device.state()));
  EXPECT_FALSE(path_exists(settings()));
  EXPECT_FALSE(path_exists(secrets()));
  EXPECT_EQ(api::get_shared_storage(device.state()).value(), std::nullopt);
  // Disconnecting is idempotent: with both files already gone, a second call still succeeds.
  EXPECT_TRUE(api::disconnect_shared_storage(device.state()));
  // The identity vault resolves without a connection, so the error below comes from opening the
  // storage and not from looking up the identity.
  auto identity = api::resolve_identity_vault(device.state()).value();
  EXPECT_EQ(ffi(api::open_shared_storage(device.state(), identity).error()),
            FfiError(FfiError::InvalidInput{"shared_storage_missing"}));
  EXPECT_TRUE(path_exists(dir.path() / "shared" / "identities" / "ann@example.com.json"));  // nothing remote
}

TEST_F(SharedStorage, RefusalsLeaveThePreviousConnection) {
  ASSERT_TRUE(connect("local_folder", folder_arguments((dir.path() / "first").string())));
  // The settings text is the reference: after the refusals it must match byte for byte.
  const std::string before = read_text(settings());
  struct Case {
    std::string kind;
    api::StorageArguments arguments;
    FfiError expected;
  };
  std::vector<Case> cases;
  // The kind is matched exactly, including case and surrounding blanks, unlike the folder path,
  // which is trimmed. The folder arguments are well formed, so the kind alone causes the refusal,
  // and it is echoed in the message as given.
  for (std::string kind : {"", "S3", "WebDAV", "Local_Folder", " local_folder", "dropbox"})
    cases.push_back({kind, folder_arguments("/tmp"), FfiError::InvalidInput{"unsupported shared storage: " + kind}});
  // A path of blanks only is empty after trimming and is reported as missing.
  cases.push_back({"local_folder", folder_arguments("   "), FfiError::InvalidInput{"local_folder missing path"}});
  // Plain http is refused here because the host is not this computer; the s3rver test below
  // connects over http to 127.0.0.1.
  cases.push_back({"webdav", webdav_arguments("http://dav.example/", "ann", "pw"),
                   FfiError::InvalidInput{"server_url must use https:// (http:// only for this computer)"}});
  cases.push_back({"webdav", webdav_arguments("https://ann:pw@dav.example/", "ann", "pw"),
                   FfiError::InvalidInput{"server_url must not contain a user name or password"}});
  cases.push_back({"webdav", webdav_arguments("ftp://dav.example/", "ann", "pw"),
                   FfiError::InvalidInput{"server_url must start with http:// or https://"}});
  // The four pins are too short with a separator, one digit short of 64, one digit over, and 64
  // characters long but with "g", which is not a hex digit. Length and alphabet are thus checked
  // separately.
  for (std::string pin : {std::string("ab:cd"), std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g')})
    cases.push_back({"webdav", webdav_arguments("https://dav.example/", "ann", "pw", pin),
                     FfiError::InvalidInput{"cert_sha256 is not a SHA-256 fingerprint"}});
  cases.push_back({"webdav", webdav_arguments("https://dav.example/", "ann"),
                   FfiError::InvalidInput{"sync_credentials_missing:WebDAV"}});
  for (auto& c : cases) {
    // Only the arguments are moved out of the case, so its kind and expected error can still be
    // read below.
    auto refused = connect(c.kind, std::move(c.arguments));
    ASSERT_FALSE(refused) << c.kind;
    EXPECT_EQ(ffi(refused.error()), c.expected) << c.kind;
  }
  // A store that cannot take the probe: nothing local changes.
  safecore::test::write_text(dir.path() / "a file", "x");
  // The path names an ordinary file, so no folder can be made there and the connect fails at the
  // store, after the arguments themselves were accepted.
  EXPECT_FALSE(connect("local_folder", folder_arguments((dir.path() / "a file").string())));
  EXPECT_EQ(read_text(settings()), before);
  // Locking comes last, since from here on a connect is refused for the lock whatever its
  // arguments are.
  device.lock();
  EXPECT_EQ(ffi(connect("local_folder", folder_arguments("/tmp")).error()), FfiError(FfiError::NotUnlocked{}));
}

TEST_F(SharedStorage, TheLocationShownNeverHoldsCredentials) {
  struct Case {
    std::string provider;
    std::optional<std::string> folder, url, bucket, endpoint;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"s3", std::nullopt, std::nullopt, "vault", "https://s3.example", "vault @ https://s3.example"},
      {"s3", std::nullopt, std::nullopt, "vault", "", "vault"},
      {"s3", std::nullopt, std::nullopt, "vault", std::nullopt, "vault"},
      {"s3", "/x", std::nullopt, std::nullopt, "https://s3.example", ""},
      {"webdav", std::nullopt, "https://dav.example/a/", std::nullopt, std::nullopt, "https://dav.example/a/"},
      {"webdav", std::nullopt, "https://ann:pw@dav.example/a@b", std::nullopt, std::nullopt, "https://dav.example/a@b"},
      {"webdav", "/x", std::nullopt, std::nullopt, std::nullopt, ""},
      {"local_folder", "/srv/shared", std::nullopt, std::nullopt, std::nullopt, "/srv/shared"},
      {"icloud", std::nullopt, std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    safecore::api::sync::SyncConfig config;
    config.provider = c.provider;
    config.folder_path = c.folder;
    config.webdav_url = c.url;
    config.s3_bucket = c.bucket;
    config.s3_endpoint = c.endpoint;
    EXPECT_EQ(api::storage_location(config), c.shown) << c.provider;
  }
}

TEST_F(SharedStorage, SecretsFileMissingOrCorrupt) {
  ASSERT_TRUE(connect("local_folder", folder_arguments((dir.path() / "shared").string())));
  auto identity = api::resolve_identity_vault(device.state()).value();
  // A missing secrets file is not an error, as a local folder needs no secrets. A file that is
  // present but unreadable is one, so damage is not mistaken for "no secrets".
  fs::remove(secrets());
  EXPECT_TRUE(api::open_shared_storage(device.state(), identity));
  safecore::test::write_text(secrets(), "{not json");
  auto corrupt = api::open_shared_storage(device.state(), identity);
  ASSERT_FALSE(corrupt);
  EXPECT_NE(ffi(corrupt.error()).get_if<FfiError::Corrupted>(), nullptr);

  // A shared vault held here but without its own sync settings does not fall back.
  const base::Uuid shared = base::parse_uuid("0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b").value();
  // Without a marker naming this shared vault on the device, the lookup reports corruption.
  EXPECT_EQ(ffi(api::store_for_shared_vault(device.state(), shared).error()).get_if<FfiError::Corrupted>() != nullptr,
            true);
  // With the marker written the vault is found, and the error changes to the missing sync
  // settings. The identity's connection made above is still there, which shows that it is not used
  // in their place.
  ASSERT_TRUE(api::write_marker(device.vault(), {shared, std::string(32, '0')}));
  EXPECT_EQ(ffi(api::store_for_shared_vault(device.state(), shared).error()),
            FfiError(FfiError::InvalidInput{"sync not configured"}));
}

// ---- real servers

class SharedStorageServers : public SharedStorage {
 protected:
  // rclone's WebDAV over HTTPS with a self-signed certificate, users from an
  // htpasswd file. The SHA-256 of the certificate is the pin.
  std::string start_rclone(const fs::path& folder, bool read_only, const std::string& secret = "correct horse") {
    // Only "served" is handed to the server. The key, certificate, password file and log lie
    // beside it, outside the store, so tests can inspect "served" as the store's content.
    fs::create_directories(folder / "served");
    const std::string f = folder.string();
    safecore::test::run_command(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
        "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        f + "/key.pem' -out '" + f + "/cert.pem' 2>/dev/null");
    // An htpasswd "{SHA}" entry is the base64 of the raw SHA-1 digest. `printf %s` adds no
    // newline, which would change the digest. The secret stands inside single quotes in the shell
    // command, so it must not contain one.
    const std::string digest =
        safecore::test::run_command("printf %s '" + secret + "' | openssl dgst -sha1 -binary | base64");
    // The base64 output ends in a newline; it is cut off so that the entry stays on one line.
    safecore::test::write_text(folder / "htpasswd", "ann:{SHA}" + digest.substr(0, digest.find('\n')) + "\n");
    // Each call overwrites `port`, so origin() names the server started last. Earlier servers stay
    // in `servers` and keep running.
    port = dav_servers::free_loopback_port();
    std::vector<std::string> args = {
        "rclone",     "serve",           "webdav", f + "/served",   "--addr", "127.0.0.1:" + std::to_string(port),
        "--htpasswd", f + "/htpasswd",   "--cert", f + "/cert.pem", "--key",  f + "/key.pem",
        "--config",   f + "/rclone.conf"};
    if (read_only) args.push_back("--read-only");
    servers.push_back(std::make_unique<dav_servers::Child>(args, folder / "server.log"));
    // Waits for at most 400 × 25 ms, about ten seconds, and stops as soon as the port accepts a
    // connection.
    for (int i = 0; i < 400 && !dav_servers::accepts_connections(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // ASSERT macros need a function returning void, so a server that did not start is recorded as
    // a failure here and the function still returns a pin.
    EXPECT_TRUE(dav_servers::accepts_connections(port)) << read_text(folder / "server.log");
    // The fingerprint is taken over the DER form, not the PEM text. `cut` drops the file name
    // column of sha256sum, and the substr below drops the newline, leaving 64 hex digits.
    const std::string pin =
        safecore::test::run_command("openssl x509 -in '" + f + "/cert.pem' -outform der | sha256sum | cut -c1-64");
    return pin.substr(0, 64);
  }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(port) + "/"; }

  int port = 0;
  std::vector<std::unique_ptr<dav_servers::Child>> servers;
};

TEST_F(SharedStorageServers, RcloneWebDavWithPasswordFileAndPinnedCertificate) {
  if (!fs::exists("/usr/bin/rclone")) GTEST_SKIP() << "rclone is not installed (scripts/setup installs it)";
  const std::string pin = start_rclone(dir.path() / "dav", false);
  // The user name has blanks around it on purpose; the opened configuration below must hold plain
  // "ann".
  auto info = connect("webdav", webdav_arguments(origin(), " ann ", "correct horse", pin));
  ASSERT_TRUE(info) << info.error().describe();
  EXPECT_EQ(info->location, origin());
  // The password must not appear in the settings file. The opened handle below still returns it,
  // so it was read back from the sealed file.
  EXPECT_EQ(read_text(settings()).find("correct horse"), std::string::npos);
  auto identity = api::resolve_identity_vault(device.state()).value();
  auto handle = api::open_shared_storage(device.state(), identity);
  ASSERT_TRUE(handle) << handle.error().describe();
  EXPECT_EQ(handle->secrets.webdav_password->view(), "correct horse");
  EXPECT_EQ(handle->config.webdav_username, "ann");
  // Writing through the handle and then looking in the served folder proves that the bytes went
  // through the server and its login.
  ASSERT_TRUE(handle->store->put("check", std::vector<std::uint8_t>{'1'}));
  EXPECT_TRUE(path_exists(dir.path() / "dav" / "served" / "check"));

  // A wrong password and an unpinned certificate fail the probe; the connection stays.
  const std::string before = read_text(settings());
  // Each attempt changes one thing from the connection that worked: the password, then the pin,
  // then no pin at all.
  EXPECT_FALSE(connect("webdav", webdav_arguments(origin(), "ann", "wrong", pin)));
  EXPECT_FALSE(connect("webdav", webdav_arguments(origin(), "ann", "correct horse", std::string(64, 'a'))));
  EXPECT_FALSE(connect("webdav", webdav_arguments(origin(), "ann", "correct horse")));
  EXPECT_EQ(read_text(settings()), before);

  // A read-only server refuses the probe before anything local changes.
  const std::string read_only_pin = start_rclone(dir.path() / "read-only", true);
  // origin() now means the second server, and the pin is that of its own new certificate. Login
  // and certificate are therefore in order, and what remains to refuse the connect is the
  // read-only mode.
  auto refused = connect("webdav", webdav_arguments(origin(), "ann", "correct horse", read_only_pin));
  ASSERT_FALSE(refused);
  EXPECT_EQ(read_text(settings()), before);
  // The saved connection still points to the first server, which is running on its own port.
  EXPECT_TRUE(api::open_shared_storage(device.state(), identity));
}

TEST_F(SharedStorageServers, S3rverForS3) {
  const fs::path script = ORBALEN_SOURCE_DIR "/safecore/tests/net/s3rver/node_modules/s3rver/bin/s3rver.js";
  if (!fs::exists(script)) GTEST_SKIP() << "s3rver is not installed (scripts/setup runs npm ci)";
  fs::create_directories(dir.path() / "s3");
  port = dav_servers::free_loopback_port();
  // The bucket "shared" is created by the server at startup; the client is not expected to create
  // one, as the attempt with "missing" shows.
  servers.push_back(std::make_unique<dav_servers::Child>(
      std::vector<std::string>{"node", "--openssl-legacy-provider", script.string(), "-d", (dir.path() / "s3").string(),
                               "-a", "127.0.0.1", "-p", std::to_string(port), "--silent", "--configure-bucket",
                               "shared"},
      dir.path() / "s3rver.log"));
  for (int i = 0; i < 400 && !dav_servers::accepts_connections(port); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(dav_servers::accepts_connections(port)) << "s3rver did not start";
  api::StorageArguments arguments;
  arguments.s3_bucket = "shared";
  arguments.s3_region = "us-east-1";
  arguments.s3_access_key = "S3RVER";
  arguments.s3_secret_key = base::SecretString("S3RVER");
  arguments.s3_endpoint = "http://127.0.0.1:" + std::to_string(port);
  auto info = connect("s3", std::move(arguments));
  ASSERT_TRUE(info) << info.error().describe();
  EXPECT_EQ(info->location, "shared @ http://127.0.0.1:" + std::to_string(port));
  api::StorageArguments wrong;
  wrong.s3_bucket = "missing";  // the probe cannot be written there
  wrong.s3_region = "us-east-1";
  wrong.s3_access_key = "S3RVER";
  wrong.s3_secret_key = base::SecretString("S3RVER");
  wrong.s3_endpoint = "http://127.0.0.1:" + std::to_string(port);
  EXPECT_FALSE(connect("s3", std::move(wrong)));
  // The failed attempt must leave the first connection as the one reported.
  EXPECT_EQ(api::get_shared_storage(device.state()).value(), *info);
}

// ---- three processes of the test driver, each with its own data folder

class Person {
 public:
  // The driver takes its folders from the environment at the time it is started, so both variables
  // must be set before the process is created. They are not restored here: the next Person
  // overwrites them, and the calling functions hold a ScopedEnv for each.
  Person(const fs::path& root, const std::string& name) {
    fs::create_directories(root / (name + "-run"));
    // The runtime folder is opened to its owner only, as the XDG rules require of XDG_RUNTIME_DIR.
    fs::permissions(root / (name + "-run"), fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("ORBALEN_DATA_DIR", (root / name).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / (name + "-run")).c_str(), 1);
    driver_ = std::make_unique<safecore::test::DriverProcess>();
    // The driver expects the password as its first line and answers with its "ready" line;
    // commands may follow only after that.
    driver_->send_line(std::string(password));
    ready = driver_->read_line();
  }
  // One line out, one line back. A command that answers with several lines would leave the rest to
  // be read as the reply to the next one, which is why the invitations have their own method.
  std::string ask(const std::string& line) {
    driver_->send_line(line);
    return driver_->read_line();
  }
  std::vector<std::string> invites() {
    driver_->send_line("sv-invites");
    std::vector<std::string> lines;
    // The list is closed by "end", which is consumed but not returned. An empty line stops the
    // loop too, so the result may be empty.
    for (std::string line = driver_->read_line(); !line.empty() && line != "end"; line = driver_->read_line())
      lines.push_back(line);
    return lines;
  }
  std::string ready;

 private:
  std::unique_ptr<safecore::test::DriverProcess> driver_;
};

// Splits on runs of whitespace, so an empty line gives no words. Callers check the count before
// they index into the reply.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Bob turns sharing on; Ann creates a vault and adds Bob as admin; Bob sees
// the invitation and joins; Ann's second data folder joins as her own.
void share_among_three(const fs::path& root, const std::string& connect) {
  safecore::test::ScopedEnv data("ORBALEN_DATA_DIR", "");
  safecore::test::ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  // Bob goes first because Ann can fetch his identity from the store only after his sv-enable has
  // published it.
  Person bob(root, "bob");
  ASSERT_TRUE(bob.ready.starts_with("ready ")) << bob.ready;
  ASSERT_TRUE(bob.ask(connect).starts_with("connected ")) << connect;
  ASSERT_TRUE(bob.ask("sv-enable bob@example.com").starts_with("enabled "));
  Person ann(root, "ann");
  ASSERT_TRUE(ann.ask(connect).starts_with("connected "));
  const auto enabled = words(ann.ask("sv-enable ann@example.com"));
  ASSERT_EQ(enabled.size(), 2u);
  // The copy is taken between sv-enable and sv-create: it holds Ann's identity and connection but
  // not the vault. That makes "ann2" the same person on another device, who still has to join.
  fs::copy(root / "ann", root / "ann2", fs::copy_options::recursive);

  const auto created = words(ann.ask("sv-create Family"));
  ASSERT_EQ(created.size(), 3u) << created[0];
  // The reply to sv-create carries two ids: the shared vault's id, used for members and
  // invitations, and the id of Ann's local vault, used for items and syncs.
  const std::string& shared = created[1];
  const auto fetched = words(ann.ask("sv-fetch bob@example.com"));
  ASSERT_EQ(fetched.size(), 5u);
  EXPECT_EQ(fetched[1], "first_seen");
  // The last two words of the fetched reply are handed back unchanged, so Ann adds exactly the
  // identity she was shown. The role is sent as "Admin" and answered in lower case.
  EXPECT_EQ(ann.ask("sv-add " + shared + " bob@example.com " + fetched[3] + " " + fetched[4] + " Admin"),
            "added admin");
  EXPECT_EQ(ann.ask("sv-item " + created[2] + " Router"), "item");
  // The item must be in the store before Bob joins; his titles are read right after the join, with
  // no sync of his own in between.
  EXPECT_EQ(ann.ask("sv-sync " + created[2]), "synced");

  EXPECT_EQ(bob.invites(),
            std::vector<std::string>{"invite " + shared + " ann@example.com first_seen 0 " + enabled[1] + " Family"});
  const auto joined = words(bob.ask("sv-join " + shared + " 1"));
  ASSERT_EQ(joined.size(), 3u) << joined[0];
  EXPECT_EQ(joined[2], "admin");
  EXPECT_EQ(bob.ask("sv-titles " + joined[1]), "titles Router");

  Person ann2(root, "ann2");
  ASSERT_TRUE(ann2.ready.starts_with("ready ")) << ann2.ready;
  // The same vault looks different to its owner: the line has "- 1" where Bob's has "first_seen
  // 0", and the join below passes 0 and yields the role "owner".
  EXPECT_EQ(ann2.invites(),
            std::vector<std::string>{"invite " + shared + " ann@example.com - 1 " + enabled[1] + " Family"});
  const auto rejoined = words(ann2.ask("sv-join " + shared + " 0"));
  ASSERT_EQ(rejoined.size(), 3u) << rejoined[0];
  EXPECT_EQ(rejoined[2], "owner");
  EXPECT_EQ(ann2.ask("sv-titles " + rejoined[1]), "titles Router");
}

TEST(SharedVaultProcesses, ThreeDataFoldersOnOneSharedFolder) {
  safecore::test::TempDir root;
  share_among_three(root.path(), "sv-connect-folder " + (root.path() / "shared").string());
}

TEST_F(SharedStorageServers, ThreeDriverProcessesOnRcloneWebDav) {
  if (!fs::exists("/usr/bin/rclone")) GTEST_SKIP() << "rclone is not installed (scripts/setup installs it)";
  // The connect command is a single line with blanks between its fields, so this server gets a
  // password without a blank.
  const std::string pin = start_rclone(dir.path() / "dav", false, "horse-battery");
  share_among_three(dir.path() / "people", "sv-connect-webdav " + origin() + " ann horse-battery " + pin);
}

// Every file below `folder`, relative to it.
std::set<std::string> files_under(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code error;
  // The error_code forms do not throw. A missing folder gives an empty set, and an error on the
  // way ends the walk with what was found so far.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file()) out.insert(it->path().lexically_relative(folder).string());
  return out;
}
std::string key_check_of(const fs::path& vault) {
  const std::string marker = read_text(vault / "shared_vault.json");
  if (marker.empty()) return "<no marker>: " + vault.string();
  const auto at = marker.find("\"key_check\"");
  return at == std::string::npos ? std::string("<none>") : marker.substr(at, marker.find(',', at) - at);
}

// The vault folder holding the person's sharing identity.
fs::path identity_vault(const fs::path& data) {
  for (const auto& entry : fs::directory_iterator(data))
    if (path_exists(entry.path() / "identity.secret.enc")) return entry.path();
  // Without an identity the result is a path that does not exist, so a later step on it fails
  // visibly.
  return data / "<no identity>";
}

// Ann owns "Family" with Bob and Carl in it, each a driver process with its
// own data folder; Ann removes Carl. `store` is the folder the store's files
// land in (the shared folder itself, or the one the WebDAV server serves).
void remove_one_of_three(const fs::path& root, const std::string& connect, const fs::path& store) {
  safecore::test::ScopedEnv data("ORBALEN_DATA_DIR", "");
  safecore::test::ScopedEnv runtime("XDG_RUNTIME_DIR", "");
  Person ann(root, "ann"), bob(root, "bob"), carl(root, "carl");
  // Each person has a local vault id of their own for the one shared vault, so items and syncs go
  // through this map while member commands use `shared`.
  std::map<Person*, std::string> vault;
  for (auto [person, id] : {std::pair{&ann, "ann"}, {&bob, "bob"}, {&carl, "carl"}}) {
    ASSERT_TRUE(person->ready.starts_with("ready ")) << person->ready;
    ASSERT_TRUE(person->ask(connect).starts_with("connected ")) << connect;
    ASSERT_TRUE(person->ask(fmt::format("sv-enable {}@example.com", id)).starts_with("enabled "));
  }
  const auto created = words(ann.ask("sv-create Family"));
  ASSERT_EQ(created.size(), 3u) << created[0];
  const std::string& shared = created[1];
  vault[&ann] = created[2];
  EXPECT_EQ(ann.ask("sv-item " + vault[&ann] + " Router"), "item");
  EXPECT_EQ(ann.ask("sv-sync " + vault[&ann]), "synced");
  for (auto [person, id] : {std::pair{&bob, "bob@example.com"}, {&carl, "carl@example.com"}}) {
    const auto fetched = words(ann.ask(std::string("sv-fetch ") + id));
    ASSERT_EQ(fetched.size(), 5u) << fetched[0];
    EXPECT_EQ(ann.ask(fmt::format("sv-add {} {} {} {} member", shared, id, fetched[3], fetched[4])), "added member");
    // Exactly one invitation is waiting, so a person is invited only to this vault and only once.
    EXPECT_EQ(person->invites().size(), 1u);
    const auto joined = words(person->ask("sv-join " + shared + " 1"));
    ASSERT_EQ(joined.size(), 3u) << joined[0];
    vault[person] = joined[1];
  }
  // Bob pushes after Ann's last sync; Ann's own edit is not synced yet.
  EXPECT_EQ(bob.ask("sv-item " + vault[&bob] + " Printer"), "item");
  EXPECT_EQ(bob.ask("sv-sync " + vault[&bob]), "synced");
  EXPECT_EQ(ann.ask("sv-item " + vault[&ann] + " Laptop"), "item");

  ASSERT_EQ(ann.ask("sv-remove " + shared + " carl@example.com"), "removed");
  // files_under gives an empty set for a wrong folder, and the loop below would then check
  // nothing. Requiring this file first rules that out.
  ASSERT_TRUE(files_under(store / shared).contains("members.json.sig"));
  for (const auto& path : files_under(store / shared))
    EXPECT_TRUE(path == "members.json" || path == "members.json.sig" || path.find("items") != std::string::npos ||
                path.find("manifest") != std::string::npos || path.find("vault") != std::string::npos ||
                path.find("device") != std::string::npos || path.find("ai_access") != std::string::npos)
        << path;
  // Carl's invitation file may be gone or merely no longer name the vault; both read as "not
  // found". Bob's must exist and still name it.
  EXPECT_EQ(read_text(store / "invites" / "carl@example.com.json").find(shared), std::string::npos);
  EXPECT_NE(read_text(store / "invites" / "bob@example.com.json").find(shared), std::string::npos);

  // Bob rebuilds once around the new key, keeping both of his edits.
  EXPECT_EQ(bob.ask("sv-item " + vault[&bob] + " Scanner"), "item");
  EXPECT_EQ(bob.ask("sv-sync " + vault[&bob]), "synced");
  EXPECT_EQ(key_check_of(root / "bob" / "orbalen" / vault[&bob]), key_check_of(root / "ann" / "orbalen" / vault[&ann]));
  EXPECT_TRUE(key_check_of(root / "bob" / "orbalen" / vault[&bob]).starts_with("\"key_check\""));
  // Laptop reaches Bob although Ann has not run sv-sync since adding it, so the removal itself
  // carried her pending edit along. Printer was synced before the key changed and Scanner was not;
  // both survive.
  EXPECT_EQ(bob.ask("sv-titles " + vault[&bob]), "titles Laptop,Printer,Router,Scanner");
  // The next sync needs no identity key: no second rebuild.
  const fs::path secret = identity_vault(root / "bob" / "orbalen") / "identity.secret.enc";
  // With the secret moved away, a sync that had to unwrap the vault key again would fail. It is
  // put back straight after.
  fs::rename(secret, root / "bob.secret");
  EXPECT_EQ(bob.ask("sv-sync " + vault[&bob]), "synced");
  fs::rename(root / "bob.secret", secret);
  EXPECT_EQ(ann.ask("sv-sync " + vault[&ann]), "synced");
  EXPECT_EQ(ann.ask("sv-titles " + vault[&ann]), "titles Laptop,Printer,Router,Scanner");

  // Carl's next sync drops his copy and says why.
  const fs::path carl_identity = identity_vault(root / "carl" / "orbalen");
  // The reply is "state", the name of the identity's vault folder and a number. The number is kept
  // to compare with the one after the drop.
  const auto before = words(carl.ask("sv-state"));
  ASSERT_EQ(before.size(), 3u) << before[0];
  const std::string carl_sync = carl.ask("sv-sync " + vault[&carl]);
  EXPECT_TRUE(carl_sync.starts_with("error ") && carl_sync.find("shared_vault_removed") != std::string::npos)
      << carl_sync;
  // Both traces must go: the local copy of the vault and the entry kept for it under the identity.
  EXPECT_FALSE(path_exists(root / "carl" / "orbalen" / vault[&carl]));
  EXPECT_FALSE(path_exists(carl_identity / "shared_vaults" / shared));
  // The identity itself stays and the number falls by exactly one, so the drop touched no other
  // vault.
  EXPECT_EQ(carl.ask("sv-state"),
            fmt::format("state {} {}", carl_identity.filename().string(), std::stoi(before[2]) - 1));
}

TEST(SharedVaultProcesses, RemovingAMemberOnOneSharedFolder) {
  safecore::test::TempDir root;
  // For a local folder the place connected to and the place inspected are the same.
  remove_one_of_three(root.path() / "people", "sv-connect-folder " + (root.path() / "shared").string(),
                      root.path() / "shared");
}

TEST_F(SharedStorageServers, RemovingAMemberOfThreeDriverProcessesOnRcloneWebDav) {
  if (!fs::exists("/usr/bin/rclone")) GTEST_SKIP() << "rclone is not installed (scripts/setup installs it)";
  const std::string pin = start_rclone(dir.path() / "dav", false, "horse-battery");
  // The WebDAV root maps to "served", so the files the drivers put on the server are inspected
  // there on disk.
  remove_one_of_three(dir.path() / "people", "sv-connect-webdav " + origin() + " ann horse-battery " + pin,
                      dir.path() / "dav" / "served");
}

}  // namespace shared_vault_storage_test
