// The bytes each UI call hands to the dispatcher, constants included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "generated/apps/orbalen/bridge/generated/arguments.hpp"
#include "generated/apps/orbalen/bridge/records/sync.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"
#include "safecore/tests/bridgegen/written.hpp"

namespace arguments_test {

namespace args = apps::orbalen::bridge::generated::arguments;
namespace bridge = apps::orbalen::bridge;
using base::SecretString;
using bridgegen_test::Bytes;
using bridgegen_test::written;
using safecore::bridge::Writer;

// Builds the wire form of a text: a four-byte little-endian length, then the bytes, so "pw"
// becomes 2 0 0 0 'p' 'w'. Only the lowest length byte is filled in, which limits it to 255 bytes.
Bytes text(std::string_view value) {
  Bytes bytes{static_cast<std::uint8_t>(value.size()), 0, 0, 0};
  bytes.insert(bytes.end(), value.begin(), value.end());
  return bytes;
}

// Takes the left side by value and appends to that copy, so a chain of pieces reads in wire order
// and leaves its operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Arguments, VaultItemCountSendsTheVaultIdAlone) {
  EXPECT_EQ(written([](Writer& w) { args::vault_item_count(w, "default"); }),
            (Bytes{7, 0, 0, 0, 'd', 'e', 'f', 'a', 'u', 'l', 't'}));
}

TEST(Arguments, AListOfTextsAndAPresentPort) {
  const Bytes ids = written([](Writer& w) { args::resolve_ai_open_request(w, 9, "allow_unlock", {"a", "bc"}, false); });
  // The list starts with its count, 2, and each text then has its own length: 1 for "a", 2 for
  // "bc". In the full message below, the number 9 takes eight bytes and the flag at the end one.
  const Bytes list = {2, 0, 0, 0, 1, 0, 0, 0, 'a', 2, 0, 0, 0, 'b', 'c'};
  EXPECT_EQ(ids, (Bytes{9, 0, 0, 0, 0, 0, 0, 0} + text("allow_unlock") + list + Bytes{0}));

  const Bytes with_port = written([](Writer& w) {
    args::bootstrap_vault_from_sync(w, "lan", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    std::string("10.0.0.2"), std::uint16_t{8443}, std::nullopt, std::nullopt,
                                    std::nullopt, bridge::SyncSecrets{}, SecretString("m"), std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt);
  });
  // Round brackets matter: Bytes(4, 0) is four zero bytes, one per absent value, while Bytes{4, 0}
  // would be the two bytes 4 and 0. The port is a presence byte of 1, then 8443, which is 0x20FB,
  // with its low byte first.
  const Bytes prefix = text("lan") + Bytes(4, 0) + Bytes{1} + text("10.0.0.2") + Bytes{0x01, 0xFB, 0x20};
  // Keeps the range below inside the buffer. Only the part up to the port is compared here.
  ASSERT_GE(with_port.size(), prefix.size());
  EXPECT_EQ(Bytes(with_port.begin(), with_port.begin() + static_cast<std::ptrdiff_t>(prefix.size())), prefix);
}

TEST(Arguments, ListingsSendTheFilterThatKeepsEverything) {
  // Neither listing takes a filter from the caller, so the generated code supplies these bytes,
  // and both calls must send the same five.
  EXPECT_EQ(written([](Writer& w) { args::list_items(w); }), (Bytes{0, 1, 1, 0, 0}));
  EXPECT_EQ(written([](Writer& w) { args::list_items_all(w); }), (Bytes{0, 1, 1, 0, 0}));
}

TEST(Arguments, ConstantsTheUiAlwaysSends) {
  struct Case {
    const char* call;
    Bytes sent;
    Bytes expected;
  };
  // `sent` is encoded while the table is built. Numbers go out as four bytes, low byte first: 3000
  // is 0x0BB8, sent as B8 0B 0 0, and 350 is 0x015E, sent as 5E 01 0 0. An optional value starts
  // with 1 if present and is a single 0 if absent, which is how "the active vault" is expressed.
  const Case cases[] = {
      {"unlock: the password, the active vault", written([](Writer& w) { args::unlock(w, SecretString("pw")); }),
       text("pw") + Bytes{0}},
      {"create_vault: the active vault", written([](Writer& w) { args::create_vault(w, SecretString("pw")); }),
       text("pw") + Bytes{0}},
      {"purge_expired_trash: 30 days", written([](Writer& w) { args::purge_expired_trash(w); }), Bytes{30, 0, 0, 0}},
      {"lan_discover: 3000 ms", written([](Writer& w) { args::lan_discover(w); }), Bytes{0xB8, 0x0B, 0, 0}},
      {"ai_access_list: every entry", written([](Writer& w) { args::ai_access_list(w); }), Bytes{0, 0, 0, 0}},
      {"request_active_tab_origin: 350 ms",
       written([](Writer& w) { args::request_active_tab_origin(w, std::string("chrome")); }),
       Bytes{1} + text("chrome") + Bytes{0x5E, 0x01, 0, 0}},
      {"create_named_vault: id, name, empty password",
       written([](Writer& w) { args::create_named_vault(w, "v_1", "Work"); }), text("v_1") + text("Work") + text("")},
      {"ping: startup", written([](Writer& w) { args::ping(w); }), text("startup")},
      {"sync_now: the active vault", written([](Writer& w) { args::sync_now(w); }), Bytes{0}},
      {"generate_totp: now", written([](Writer& w) { args::generate_totp(w, SecretString("S")); }),
       text("S") + Bytes{0}},
      {"enable_sharing: no device hint",
       written([](Writer& w) { args::enable_sharing(w, "u@x", SecretString("pw"), std::nullopt); }),
       text("u@x") + text("pw") + Bytes{0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.sent, c.expected) << c.call;
}

TEST(Arguments, ConnectSharedStorageLeavesTheFiveS3SettingsAbsent) {
  const Bytes sent = written([](Writer& w) {
    args::connect_shared_storage(w, "local_folder", std::string("/srv/share"), std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt);
  });
  // The caller passes four absent values, which give the first four zeros. The other five are
  // added by the generated call for settings it does not offer as parameters.
  EXPECT_EQ(sent, text("local_folder") + Bytes{1} + text("/srv/share") + Bytes(4, 0) + Bytes(5, 0));
}

TEST(Arguments, TheMemberFingerprintConfirmationIsTheUsersAnswer) {
  // Both answers are tried, since a constant in the generated code would pass with one of them.
  for (const bool confirmed : {false, true}) {
    const Bytes sent = written([&](Writer& w) {
      args::add_shared_member(w, SecretString("pw"), "vault", "user", "x", "e", "member", confirmed);
    });
    // Calling back() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), confirmed ? 1 : 0);
  }
}

TEST(Arguments, AnItemEditCarriesTheItemsOwnFlagsAndMatchModes) {
  bridge::ItemInput input;
  input.title = "Bank";
  // Two of the four flags are set and two are left alone. They go out as 1 0 1 0, so a swapped
  // order or a constant would show.
  input.security.require_reauth = true;
  input.security.disable_autofill = true;
  bridge::ItemBodyDto_Login login;
  login.urls.push_back({"https://bank.example", bridge::UrlMatchModeDto::never});
  input.body = login;

  const Bytes sent = written([&](Writer& w) { args::update_item(w, "id", 4, input, std::nullopt); });
  // Enumerations and variant tags take four bytes, flags and absent values one. That makes the
  // login line six bytes: four for the tag and one each for the missing user name and password.
  // The comparison covers the whole message, so a field added to the record changes these bytes
  // too.
  const Bytes expected = text("id") + Bytes{4, 0, 0, 0}                    // item id, expected version
                         + text("Bank") + Bytes{0, 0} + Bytes{0, 0, 0, 0}  // title, subtitle, favourite, tags
                         + Bytes{1, 0, 1, 0}                               // the item's own security flags
                         + Bytes{0, 0, 0, 0, 0, 0}                         // login tag, no user name or password
                         + Bytes{1, 0, 0, 0} + text("https://bank.example") + Bytes{3, 0, 0, 0}  // mode "never"
                         + Bytes{0, 0}        // no one-time code, no notes
                         + Bytes{0, 0, 0, 0}  // no custom fields
                         + Bytes{0};          // vault id absent
  EXPECT_EQ(sent, expected);
}

TEST(Arguments, BootstrapSendsEverySecretButTheLanToken) {
  bridge::SyncSecrets secrets;
  secrets.webdav_password = SecretString("w");
  secrets.s3_secret_key = SecretString("k");
  // Set on purpose, so that the exact comparison below fails if the token is ever sent.
  secrets.lan_token = SecretString("must not travel");
  const Bytes sent = written([&](Writer& w) {
    args::bootstrap_vault_from_sync(w, "webdav", std::nullopt, std::string("https://dav"), std::string("me"),
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                    secrets, SecretString("master"), std::nullopt, std::string("b"), std::nullopt,
                                    std::nullopt, std::nullopt);
  });
  // The token's place still holds a zero byte, so what follows does not shift. Between the master
  // password and the bucket the caller passes one absent value, yet two zeros are expected: the
  // second is the target, which the generated call fills in itself.
  const Bytes expected = text("webdav") + Bytes{0} + Bytes{1} + text("https://dav") + Bytes{1} + text("me") +
                         Bytes(6, 0)                            // cert, LAN host, port, cert, code, token
                         + Bytes{1} + text("w") + Bytes(4, 0)   // secrets: WebDAV password, four absent,
                         + Bytes{1} + text("k") + Bytes{0}      // the S3 key, never the LAN token
                         + text("master") + Bytes{0, 0}         // vault name absent, target absent
                         + Bytes{1} + text("b") + Bytes(3, 0);  // S3 bucket; region, access key, endpoint
  EXPECT_EQ(sent, expected);
}

}  // namespace arguments_test
