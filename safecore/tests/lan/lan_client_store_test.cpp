// The LAN client store against the real LAN server on 127.0.0.1: every
// remote-store operation, the path encoding, a revoked device, a server
// with another certificate and the Wi-Fi code of failed requests.
#include <gtest/gtest.h>

#include <fstream>

#include "safecore/lan_sync/client/lan_client_store.hpp"
#include "safecore/lan_sync/wifi_handle.hpp"
#include "safecore/tests/lan/lan_client_support.hpp"
#include "safecore/tests/lan/lan_test_support.hpp"

namespace lan_client_store_test {

namespace client = safecore::lan_sync::client;
using lan_client_support::RunningServer;
using lan_test_support::read_text;
using lan_test_support::write_text;
using sync_core::SyncError;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(LanClientStore, EveryOperationAgainstTheServer) {
  RunningServer r;
  write_text(r.share / "v" / "one.bin", "hello");
  const auto store = r.store();
  EXPECT_EQ(store.base_url(), "https://127.0.0.1:" + std::to_string(r.port()));

  auto listed = store.list();
  ASSERT_TRUE(listed) << listed.error().display();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].path, "v/one.bin");
  EXPECT_EQ((*listed)[0].size, 5u);
  EXPECT_GT((*listed)[0].modified_at, 0);

  auto got = store.get("v/one.bin");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, bytes("hello"));
  auto missing = store.get("v/none.bin");
  ASSERT_FALSE(missing);
  ASSERT_TRUE(missing.error().is<SyncError::RemoteNotFound>());
  EXPECT_EQ(missing.error().get_if<SyncError::RemoteNotFound>()->text, "v/none.bin");

  ASSERT_TRUE(store.put("v/two.bin", bytes("second")));
  EXPECT_EQ(read_text(r.share / "v" / "two.bin"), "second");
  auto meta = store.head("v/two.bin");
  ASSERT_TRUE(meta) << meta.error().display();
  EXPECT_EQ(meta->size, 6u);
  EXPECT_FALSE(meta->etag);
  auto no_meta = store.head("v/a b.bin");
  ASSERT_FALSE(no_meta);
  // The requested path, not its encoded form.
  EXPECT_EQ(no_meta.error().get_if<SyncError::RemoteNotFound>()->text, "v/a b.bin");

  ASSERT_TRUE(store.delete_file("v/two.bin"));
  EXPECT_FALSE(std::filesystem::exists(r.share / "v" / "two.bin"));
  EXPECT_TRUE(store.delete_file("v/two.bin"));  // already gone

  EXPECT_EQ(store.max_concurrency(), 8u);
  EXPECT_TRUE(store.is_materialized("v/anything"));
  EXPECT_FALSE(store.reserved_operation());
  EXPECT_EQ(store.published_vault_id(), std::nullopt);  // 404 "not registered"
  r.lan->set_vault_id("0b8f7c");
  EXPECT_EQ(store.published_vault_id(), "0b8f7c");
}

TEST(LanClientStore, PathsAreEncodedByteByByte) {
  EXPECT_EQ(client::lan_url("https://h:1", "/v1/file", "vaults/a b~c.item"),
            "https://h:1/v1/file?path=vaults/a%20b%7Ec.item");
  EXPECT_EQ(client::lan_url("https://h:1", "/v1/file", "v/\xC3\xA9-._+"), "https://h:1/v1/file?path=v/%C3%A9-._%2B");
  EXPECT_EQ(client::lan_url("https://h:1", "/v1/list", std::nullopt), "https://h:1/v1/list");

  RunningServer r;
  const auto store = r.store();
  for (const std::string path : {"vaults/a b~c.item", "vaults/\xC3\xA9t\xC3\xA9.item", "vaults/x+y&z=1.item"}) {
    ASSERT_TRUE(store.put(path, bytes(path))) << path;
    EXPECT_EQ(read_text(r.share / path), path);
    auto back = store.get(path);
    ASSERT_TRUE(back) << path;
    EXPECT_EQ(*back, bytes(path));
  }
}

TEST(LanClientStore, ARevokedDeviceIsToldToPairAgain) {
  RunningServer r;
  const auto store = r.store();
  ASSERT_TRUE(store.list());
  auto devices = r.lan->paired_devices();
  ASSERT_TRUE(devices && devices->size() == 1u);
  ASSERT_TRUE(r.lan->revoke_device((*devices)[0].id).value_or(false));
  const auto expect_unpaired = [](const SyncError& error) {
    ASSERT_TRUE(error.is<SyncError::InvalidInput>()) << error.display();
    EXPECT_EQ(error.get_if<SyncError::InvalidInput>()->text,
              "lan_unpaired: this device was removed on the other computer — pair again");
  };
  expect_unpaired(store.list().error());
  expect_unpaired(store.get("v/x").error());
  expect_unpaired(store.put("v/x", bytes("x")).error());
  expect_unpaired(store.delete_file("v/x").error());
  expect_unpaired(store.head("v/x").error());
  EXPECT_EQ(store.published_vault_id(), std::nullopt);
}

TEST(LanClientStore, AnotherCertificateFailsTheHandshake) {
  RunningServer r;
  RunningServer other;
  client::LanClientStore store("127.0.0.1", r.port(), other.lan->cert_der(), base::SecretString(r.token));
  auto listed = store.list();
  ASSERT_FALSE(listed);
  EXPECT_TRUE(listed.error().is<SyncError::Unavailable>()) << listed.error().display();
}

TEST(LanClientStore, AFailedRequestCarriesTheWifiCodeOnlyWithoutWifi) {
  RunningServer r;
  client::LanClientStore store("127.0.0.1", lan_client_support::closed_port(), r.lan->cert_der(),
                               base::SecretString(r.token));
  const auto text = [&] {
    auto listed = store.list();
    EXPECT_FALSE(listed);
    return listed ? std::string() : listed.error().get_if<SyncError::Unavailable>()->text;
  };
  EXPECT_FALSE(text().ends_with("[lan_no_wifi]"));
  safecore::lan_sync::set_wifi_handle(0);
  EXPECT_TRUE(text().ends_with(" [lan_no_wifi]"));
  safecore::lan_sync::set_wifi_handle(42);
  EXPECT_FALSE(text().ends_with("[lan_no_wifi]"));
  safecore::lan_sync::testing::forget_wifi_handle();
}

TEST(LanClientStore, MalformedRepliesAreSerializationErrors) {
  const auto serialization = [](auto result) {
    return !result && result.error().template is<SyncError::Serialization>();
  };
  EXPECT_TRUE(serialization(client::parse_file_list(R"([{"path":"a","size":1}])")));
  EXPECT_TRUE(serialization(client::parse_file_list(R"({"path":"a"})")));
  EXPECT_TRUE(serialization(client::parse_file_list("not json")));
  EXPECT_TRUE(serialization(client::parse_file_meta(R"({"size":1})")));
  auto listed = client::parse_file_list(R"([{"path":"a","size":1,"modified_at":-5,"extra":true}])");
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)[0], (sync_core::RemoteFileEntry{"a", 1, -5}));
  auto meta = client::parse_file_meta(R"({"size":2,"modified_at":7,"etag":"e1"})");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->etag, "e1");
}

}  // namespace lan_client_store_test
