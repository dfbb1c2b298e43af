// "sync.config.json": its exact bytes, how it reads, and which re-saves
// forget the local sync state of the old target.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "safecore/api/sync/sync_config.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/sync_api_support.hpp"

namespace sync_config_test {

namespace sync = safecore::api::sync;
using safecore::FfiError;
using sync::SyncConfig;

// Sets just the two fields that every accepted file must have. The optional fields stay unset and
// are written as null, so a config from here also serves as the expected value when a file without
// them is read back.
SyncConfig config_of(std::string provider) {
  SyncConfig config;
  config.provider = std::move(provider);
  config.conflict_policy = "lww";
  return config;
}

std::string file_with(std::string_view provider_lines) {
  return std::string("{\n  \"provider\": ") + std::string(provider_lines) + "\n}";
}

TEST(SyncConfigFile, EveryProviderWritesItsFieldsAndNullsInFileOrder) {
  SyncConfig webdav = config_of("webdav");
  webdav.webdav_url = "https://dav.example/vault/";
  webdav.webdav_username = "anna";
  webdav.webdav_cert_sha256 = "ab:cd";
  // The whole text is compared, so a changed key order, indent or separator fails here, as does a
  // newline after the closing brace. The fields of the other providers must appear as null and may
  // not be left out.
  EXPECT_EQ(sync::sync_config_text(webdav),
            "{\n"
            "  \"provider\": \"webdav\",\n"
            "  \"folder_path\": null,\n"
            "  \"conflict_policy\": \"lww\",\n"
            "  \"webdav_url\": \"https://dav.example/vault/\",\n"
            "  \"webdav_username\": \"anna\",\n"
            "  \"webdav_cert_sha256\": \"ab:cd\",\n"
            "  \"dropbox_app_folder\": null,\n"
            "  \"s3_bucket\": null,\n"
            "  \"s3_region\": null,\n"
            "  \"s3_access_key\": null,\n"
            "  \"s3_endpoint\": null,\n"
            "  \"lan_host\": null,\n"
            "  \"lan_port\": null,\n"
            "  \"lan_cert_der_b64\": null\n"
            "}");

  // Each provider's own fields; the rest of the file is as above, all null.
  struct Case {
    SyncConfig config;
    // Each entry is a full line with its comma and newline. lan_cert_der_b64 has no comma in its
    // case because it is the last key in the file.
    std::vector<std::string> lines;
  };
  SyncConfig folder = config_of("local_folder");
  folder.folder_path = "/home/anna/Synced/保险箱";
  SyncConfig icloud = config_of("icloud");
  icloud.folder_path = "/icloud";
  SyncConfig dropbox = config_of("dropbox");
  // Set but empty is not the same as unset: this must be written as "" and not as null.
  dropbox.dropbox_app_folder = "";
  SyncConfig s3 = config_of("s3");
  s3.s3_bucket = "b";
  s3.s3_region = "eu-west-1";
  s3.s3_access_key = "AKIA";
  s3.s3_endpoint = "https://minio.local:9000";
  SyncConfig lan = config_of("lan");
  lan.lan_host = "192.168.1.4";
  // The port is a JSON number, so its expected line has no quotes around 8443.
  lan.lan_port = 8443;
  lan.lan_cert_der_b64 = "AAEC";
  const Case cases[] = {
      {folder, {"  \"folder_path\": \"/home/anna/Synced/保险箱\",\n"}},
      {icloud, {"  \"folder_path\": \"/icloud\",\n"}},
      {dropbox, {"  \"dropbox_app_folder\": \"\",\n"}},
      {config_of("onedrive"), {"  \"provider\": \"onedrive\",\n"}},
      {s3,
       {"  \"s3_bucket\": \"b\",\n", "  \"s3_region\": \"eu-west-1\",\n", "  \"s3_access_key\": \"AKIA\",\n",
        "  \"s3_endpoint\": \"https://minio.local:9000\",\n"}},
      {lan, {"  \"lan_host\": \"192.168.1.4\",\n", "  \"lan_port\": 8443,\n", "  \"lan_cert_der_b64\": \"AAEC\"\n"}},
  };
  for (const Case& c : cases) {
    const std::string text = sync::sync_config_text(c.config);
    for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << c.config.provider << line;
    // One newline follows the opening brace and one follows each of the fourteen fields, 1 + 14 =
    // 15. A field that was dropped, or written only for some providers, would change the count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 15) << c.config.provider;
    EXPECT_FALSE(text.ends_with('\n'));
  }
}

TEST(SyncConfigFile, ReadingTheEdgeCases) {
  safecore::test::TempDir dir;
  const auto path = dir / "sync.config.json";
  struct Case {
    const char* name;
    std::string text;
    // True means the read must fail with Corrupted. False means the text must read as the plain
    // onedrive config, which is why every accepted text names that provider and the policy "lww".
    bool corrupted;
  };
  // Missing optional keys, unknown keys and trailing white space are tolerated. Wrong types, a
  // missing or null required field, a repeated key and other trailing text are not. Port 70000 is
  // a valid JSON number but lies above 65535, the highest port there is.
  const Case cases[] = {
      {"only provider and policy", "{\"conflict_policy\":\"lww\",\"provider\":\"onedrive\"}", false},
      {"an unknown key", "{\"provider\":\"onedrive\",\"conflict_policy\":\"lww\",\"colour\":{\"a\":[1]}}", false},
      {"null optional fields", "{\"provider\":\"onedrive\",\"conflict_policy\":\"lww\",\"lan_port\":null}", false},
      {"white space after", "{\"provider\":\"onedrive\",\"conflict_policy\":\"lww\"}\n\t ", false},
      {"lan_port 70000", "{\"provider\":\"lan\",\"conflict_policy\":\"lww\",\"lan_port\":70000}", true},
      {"lan_port as a string", "{\"provider\":\"lan\",\"conflict_policy\":\"lww\",\"lan_port\":\"8443\"}", true},
      {"a null policy", "{\"provider\":\"onedrive\",\"conflict_policy\":null}", true},
      {"an empty object", "{}", true},
      {"a duplicate key", "{\"provider\":\"a\",\"provider\":\"b\",\"conflict_policy\":\"lww\"}", true},
      {"text after the object", "{\"provider\":\"a\",\"conflict_policy\":\"lww\"} x", true},
      {"not an object", "[]", true},
  };
  // All cases reuse one path, so each text replaces what the case before it left there.
  for (const Case& c : cases) {
    safecore::test::write_text(path, c.text);
    auto read = sync::read_sync_config(path);
    if (c.corrupted) {
      ASSERT_FALSE(read) << c.name;
      EXPECT_TRUE(read.error().is<FfiError::Corrupted>()) << c.name << ": " << read.error().debug();
      continue;
    }
    // Two layers are checked: the outer result says whether the read worked, the inner optional
    // whether there was a file.
    ASSERT_TRUE(read && *read) << c.name;
    EXPECT_EQ(**read, config_of("onedrive")) << c.name;
    // Written back: all fourteen keys, the unknown one gone.
    ASSERT_TRUE(sync::write_sync_config(path, **read));
    EXPECT_EQ(safecore::test::read_text(path), sync::sync_config_text(config_of("onedrive")));
  }
  // A missing file is not an error. The read succeeds with an empty optional, which keeps "never
  // configured" apart from "damaged".
  std::filesystem::remove(path);
  auto none = sync::read_sync_config(path);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

class SyncConfigSave : public sync_api_support::SyncVaultTest {
 protected:
  // The contents do not matter, since the tests only ask whether the files still exist. The names
  // must match those in local_state_files(), or the counts below lose their meaning.
  void write_local_state() {
    for (const char* name : {"sync.manifest.local.json", "sync.keyset.version.json", "sync.health.json"})
      safecore::test::write_text(vault() / name, "{}");
  }
  // Gives 3 when nothing was forgotten and 0 when everything was. A number in between would mean a
  // partial deletion.
  int local_state_files() const {
    int count = 0;
    for (const char* name : {"sync.manifest.local.json", "sync.keyset.version.json", "sync.health.json"})
      count += sync_api_support::exists(vault() / name) ? 1 : 0;
    return count;
  }
};

TEST_F(SyncConfigSave, OnlyAChangeOfRemoteTargetForgetsTheLocalState) {
  SyncConfig base = config_of("webdav");
  base.webdav_url = "https://dav.example/";
  base.webdav_username = "anna";
  // A port is set although the provider is webdav. The "lan port" case then goes from 8443 to 8444
  // and shows that a target field counts even when another provider is active.
  base.lan_port = 8443;
  // Changes a copy of base, so each case differs from the stored config in one field and the
  // outcome can be put down to that field.
  const auto with = [&](auto change) {
    SyncConfig c = base;
    change(c);
    return c;
  };
  struct Case {
    const char* name;
    SyncConfig next;
    bool forgets;
  };
  // Credentials, the pinned fingerprint, the region and the conflict policy can change while the
  // remote data stays the same. Provider, folder, URL and port say where that data is, and going
  // from unset to set counts as a change too.
  const Case cases[] = {
      {"conflict policy", with([](SyncConfig& c) { c.conflict_policy = "manual"; }), false},
      {"username", with([](SyncConfig& c) { c.webdav_username = "bob"; }), false},
      {"fingerprint", with([](SyncConfig& c) { c.webdav_cert_sha256 = "ab"; }), false},
      {"region", with([](SyncConfig& c) { c.s3_region = "r"; }), false},
      {"access key", with([](SyncConfig& c) { c.s3_access_key = "k"; }), false},
      {"lan port", with([](SyncConfig& c) { c.lan_port = 8444; }), true},
      {"folder from none", with([](SyncConfig& c) { c.folder_path = "/x"; }), true},
      {"provider", with([](SyncConfig& c) { c.provider = "dropbox"; }), true},
      {"url", with([](SyncConfig& c) { c.webdav_url = "https://dav.example/other/"; }), true},
  };
  for (const Case& c : cases) {
    // Base is put back before the state files are made, so every case starts from the same old
    // target with all three files present.
    ASSERT_TRUE(sync::write_sync_config(vault() / "sync.config.json", base));
    write_local_state();
    safecore::test::write_text(vault() / "sync.secrets.enc", "sealed");
    ASSERT_TRUE(sync::save_sync_config(vault(), c.next)) << c.name;
    EXPECT_EQ(local_state_files(), c.forgets ? 0 : 3) << c.name;
    // The secrets file must survive even a change of target; only the three state files belong to
    // the old one.
    EXPECT_TRUE(sync_api_support::exists(vault() / "sync.secrets.enc")) << c.name;
    EXPECT_EQ(sync::read_sync_config(vault() / "sync.config.json").value(), c.next) << c.name;
  }
}

TEST_F(SyncConfigSave, AFirstSaveDeletesNothingAndAnUnreadableFileBlocksTheSave) {
  write_local_state();
  // No config exists yet, so there is no old target to differ from and the state files stay.
  ASSERT_TRUE(sync::save_sync_config(vault(), config_of("onedrive")));
  EXPECT_EQ(local_state_files(), 3);

  // This is valid JSON without the required fields, so reading it gives Corrupted. The save has to
  // know the old target to decide what to forget, so it must stop before it writes or deletes
  // anything.
  safecore::test::write_text(vault() / "sync.config.json", "{}");
  auto saved = sync::save_sync_config(vault(), config_of("dropbox"));
  ASSERT_FALSE(saved);
  EXPECT_TRUE(saved.error().is<FfiError::Corrupted>());
  EXPECT_EQ(safecore::test::read_text(vault() / "sync.config.json"), "{}");
  EXPECT_EQ(local_state_files(), 3);
}

TEST_F(SyncConfigSave, TheFileIsReplacedNotRewrittenInPlace) {
  // A reader holding the old file keeps reading the old bytes: the new file
  // is a new inode renamed over it, so a crash mid-write leaves the old one.
  ASSERT_TRUE(sync::write_sync_config(vault() / "sync.config.json", config_of("onedrive")));
  const auto before = std::filesystem::hard_link_count(vault() / "sync.config.json");
  // The second name keeps the old inode reachable after the save. Had the save written in place,
  // old-link would show the dropbox text as well.
  std::filesystem::create_hard_link(vault() / "sync.config.json", dir / "old-link");
  ASSERT_TRUE(sync::save_sync_config(vault(), config_of("dropbox")));
  EXPECT_EQ(before, 1u);
  EXPECT_EQ(safecore::test::read_text(dir / "old-link"), sync::sync_config_text(config_of("onedrive")));
  EXPECT_EQ(safecore::test::read_text(vault() / "sync.config.json"), sync::sync_config_text(config_of("dropbox")));
  // The temporary file must be gone after a successful save, so no name in the vault folder may
  // contain ".tmp.".
  for (const auto& entry : std::filesystem::directory_iterator(vault()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

}  // namespace sync_config_test
