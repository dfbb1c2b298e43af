// The credential store against a real Secret Service (gnome-keyring on a
// private session bus, see scripts/testing/with-keyring), with secret-tool
// as the outside check of what it stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/credential_store/secret_store.hpp"
#include "platform/process_run.hpp"

namespace secret_service_keyring_test {

namespace store = platform::credential_store;

platform::process::RunResult secret_tool(std::vector<std::string> args,
                                         std::optional<base::SecretString> input = std::nullopt) {
  auto ran = platform::process::run_to_end({.program = "secret-tool", .args = std::move(args), .input = input});
  if (!ran) ADD_FAILURE() << "secret-tool did not run: " << ran.error().message;
  return ran.value_or(platform::process::RunResult{-1, {}, {}});
}

// The entry names secret-tool finds under the application attribute.
std::vector<std::string> listed_entries() {
  const auto found = secret_tool({"search", "--all", "application", "orbalen"});
  const std::string text = found.out + found.err;
  std::vector<std::string> entries;
  const std::string marker = "attribute.entry = ";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    const auto start = at + marker.size();
    entries.push_back(text.substr(start, text.find('\n', start) - start));
  }
  return entries;
}

std::string looked_up(const std::string& entry) {
  return secret_tool(
             {"lookup", "xdg:schema", "cn.tamsell.orbalen.Credential", "application", "orbalen", "entry", entry})
      .out;
}

std::unique_ptr<store::SecretStore> connected() {
  auto service = store::connect_secret_service();
  if (!service) ADD_FAILURE() << service.error().message;
  return service ? std::move(*service) : std::make_unique<store::MemorySecretStore>();
}

TEST(SecretServiceKeyring, WhatIsWrittenSecretToolFindsAndALaterConnectionReads) {
  const std::string entry = "orbalen.relay_auth_key._tmp_orbalen_a";
  {
    auto service = connected();
    ASSERT_TRUE(service->write(entry, base::SecretString("first-key")));
    ASSERT_TRUE(service->write(entry, base::SecretString("auth-key 奥柏伦")));
  }
  EXPECT_EQ(listed_entries(), std::vector<std::string>{entry});  // replaced, not added
  EXPECT_EQ(looked_up(entry), "auth-key 奥柏伦");
  const auto item = secret_tool({"search", "application", "orbalen", "entry", entry});
  EXPECT_NE((item.out + item.err).find("label = Orbalen " + entry), std::string::npos) << item.out << item.err;
  // What a restart of the program sees: a new connection.
  auto later = connected();
  EXPECT_EQ(later->read(entry).value(), base::SecretString("auth-key 奥柏伦"));

  ASSERT_TRUE(later->remove(entry));
  EXPECT_TRUE(listed_entries().empty());
  EXPECT_EQ(later->read(entry).value(), std::nullopt);
  EXPECT_TRUE(later->remove(entry));  // nothing left: still fine
}

TEST(SecretServiceKeyring, AnEntryStoredBySecretToolIsReadByName) {
  const std::string entry = "orbalen.account_token";
  const std::string long_value(4096, 'k');
  const auto stored = secret_tool(
      {"store", "--label=x", "xdg:schema", "cn.tamsell.orbalen.Credential", "application", "orbalen", "entry", entry},
      base::SecretString(long_value));
  ASSERT_EQ(stored.exit_code, 0) << stored.err;
  auto service = connected();
  EXPECT_TRUE(service->read(entry).value() == base::SecretString(long_value));
  // Another program's item with the same attributes but not our schema stays unseen.
  ASSERT_EQ(secret_tool({"store", "--label=y", "application", "orbalen", "entry", "orbalen.relay_device_key"},
                        base::SecretString("other"))
                .exit_code,
            0);
  EXPECT_EQ(service->read("orbalen.relay_device_key").value(), std::nullopt);
  ASSERT_TRUE(service->remove("orbalen.relay_device_key"));
  EXPECT_EQ(secret_tool({"lookup", "application", "orbalen", "entry", "orbalen.relay_device_key"}).out, "other");
  secret_tool({"clear", "application", "orbalen", "entry", "orbalen.relay_device_key"});
  ASSERT_TRUE(service->remove(entry));
  EXPECT_EQ(looked_up(entry), "");
}

TEST(SecretServiceKeyring, AValueWithANulIsRefusedAndTheSessionStoreIsTheService) {
  auto session = store::open_session_store();
  EXPECT_EQ(dynamic_cast<store::MemorySecretStore*>(session.get()), nullptr);
  const auto refused = session->write("orbalen.relay_device_key", base::SecretString(std::string_view("a\0b", 3)));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "credential store write failed: the value holds a NUL character");
  ASSERT_TRUE(session->write("orbalen.relay_device_key", base::SecretString("device-secret")));
  EXPECT_EQ(looked_up("orbalen.relay_device_key"), "device-secret");
  ASSERT_TRUE(session->remove("orbalen.relay_device_key"));
}

}  // namespace secret_service_keyring_test
