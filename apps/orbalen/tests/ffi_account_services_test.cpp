// The shared-vault, one-time code, generator, sharing and import services
// over the scripted bridge fake: the arguments each operation sends in wire
// order (constant and absent ones included), the fields each record keeps
// and drops, the member count saturating, and core failures passed on as
// their text form.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "apps/orbalen/services/ffi_account_tools.hpp"
#include "apps/orbalen/services/ffi_shared_vault_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/settled_task.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/records/crypto.hpp"
#include "generated/apps/orbalen/bridge/records/shared_vault.hpp"
#include "generated/apps/orbalen/bridge/records/totp.hpp"
#include "generated/apps/orbalen/bridge/records/vault.hpp"

namespace apps::orbalen::services {
namespace ffi_account_services_test {

using namespace std::chrono_literals;
namespace core = app_core::services;
using base::SecretString;
using bridge::CallError;

using apps::orbalen::testing::settled;

// The bridge record has seven texts and the model six: "laptop" is dropped. The values differ from
// one another, so a mapping shifted by one place would put "laptop" where "changed" belongs.
const bridge::IdentityInfo ann_identity{"ann@example.org", "x-key", "ed-key", "F1 F2", "Ann", "laptop", "changed"};
const core::SharedIdentity ann_model{"ann@example.org", "x-key", "ed-key", "F1 F2", "Ann", "changed"};

// The services are built from api_, so it is declared before them: members are constructed in this
// order and destroyed in reverse. GoogleTest makes a new fixture for each test, so call records
// start empty and `calls().at(0)` is the first call of that test.
class AccountServices : public ::testing::Test {
 protected:
  void SetUp() override { bridge::testing::ensure_application(); }
  bridge::FakeZelviBridgeApi api_;
  FfiSharedVaultService shared_{api_};
  FfiTotpService totp_{api_};
  FfiPasswordGeneratorService generator_{api_};
  FfiItemShareService share_{api_};
  FfiImportService import_{api_};
};

TEST_F(AccountServices, SharedVaultCallsSendTheirArgumentsInWireOrder) {
  api_.script.enable_sharing.returns(ann_identity);
  api_.script.fetch_remote_identity.returns(ann_identity);
  api_.script.rotate_self_identity.returns(ann_identity);
  // The 9 in fifth place has no counterpart in the model, which keeps the other five values.
  api_.script.accept_shared_invite.returns(bridge::SharedVaultSummary{"sv1", "Family", "member", 2, 9, std::nullopt});
  // Of these seven values the model keeps the address, the role and "F9"; both keys, the time and
  // the last address are dropped.
  api_.script.add_shared_member.returns(
      bridge::MemberInfo{"bob@example.org", "admin", "x-b", "ed-b", "F9", 1700000000000, "ann@example.org"});
  api_.script.connect_shared_storage.returns(bridge::SharedStorageInfo{"webdav", "dav.example/family"});
  api_.script.create_shared_vault.returns(bridge::SharedVaultSummary{"sv2", "Trip", "owner", 1, 1, "v_local"});

  // The service takes the optional name first and the address last, while the wire has them the
  // other way round, with the password in the middle both times.
  EXPECT_EQ(*settled(shared_.enable_sharing(std::nullopt, SecretString("mpw"), "ann@example.org")), ann_model);
  const auto& enabled = api_.script.enable_sharing.calls().at(0);
  EXPECT_EQ(std::get<0>(enabled), "ann@example.org");
  EXPECT_EQ(std::get<1>(enabled).view(), "mpw");
  EXPECT_EQ(std::get<2>(enabled), std::nullopt);  // no display name: absent in third place

  // The two texts change places: the service takes "sv1" first, the wire sends it second. The
  // scripted answer ignores the arguments, so the reply is Ann's identity although Bob's was asked
  // for.
  EXPECT_EQ(*settled(shared_.fetch_remote_identity("sv1", "bob@example.org")), ann_model);
  EXPECT_EQ(api_.script.fetch_remote_identity.calls().at(0),
            (std::tuple<std::string, std::optional<std::string>>{"bob@example.org", "sv1"}));

  EXPECT_EQ(*settled(shared_.rotate_self_identity(SecretString("mpw"))), ann_model);

  // The service's order (flag, password, name, id) is exactly reversed on the wire. Name and id
  // are both strings, so a swap would compile and only these checks would catch it.
  auto joined = settled(shared_.accept_shared_invite(true, SecretString("mpw"), "Family", "sv1"));
  EXPECT_EQ(*joined, (core::SharedVaultSummary{"sv1", "Family", "member", 2, std::nullopt}));
  const auto& accepted = api_.script.accept_shared_invite.calls().at(0);
  EXPECT_EQ(std::get<0>(accepted).view(), "mpw");
  EXPECT_EQ(std::get<1>(accepted), "sv1");
  EXPECT_EQ(std::get<2>(accepted), "Family");
  EXPECT_TRUE(std::get<3>(accepted));

  // "ed-b" is passed first and "x-b" last, but on the wire "x-b" comes fourth and "ed-b" fifth.
  // Swapping the two keys would compile, so both places are checked.
  auto member =
      settled(shared_.add_shared_member("ed-b", SecretString("mpw"), "bob@example.org", "admin", "sv1", "x-b"));
  EXPECT_EQ(*member, (core::SharedMember{"bob@example.org", "admin", "F9"}));
  const auto& added = api_.script.add_shared_member.calls().at(0);
  EXPECT_EQ(std::get<0>(added).view(), "mpw");
  EXPECT_EQ(std::get<1>(added), "sv1");
  EXPECT_EQ(std::get<2>(added), "bob@example.org");
  EXPECT_EQ(std::get<3>(added), "x-b");
  EXPECT_EQ(std::get<4>(added), "ed-b");
  EXPECT_EQ(std::get<5>(added), "admin");
  EXPECT_TRUE(std::get<6>(added));  // always confirmed: the dialog compared before

  // The second value is left out on purpose: it must arrive as absent in second place, without
  // shifting the values after it.
  core::SharedStorageConnection dav{"webdav", std::nullopt, "https://dav.example", "ann", SecretString("dav-pw"), "ab"};
  EXPECT_EQ(*settled(shared_.connect_shared_storage(dav)), (core::SharedStorage{"webdav", "dav.example/family"}));
  const auto& connected = api_.script.connect_shared_storage.calls().at(0);
  EXPECT_EQ(std::get<0>(connected), "webdav");
  EXPECT_EQ(std::get<1>(connected), std::nullopt);
  EXPECT_EQ(std::get<2>(connected), "https://dav.example");
  EXPECT_EQ(std::get<3>(connected), "ann");
  EXPECT_EQ(std::get<4>(connected), SecretString("dav-pw"));
  EXPECT_EQ(std::get<5>(connected), "ab");

  // The summary has two numbers, both 1 here; the listing test uses different ones to show which
  // is kept.
  EXPECT_EQ(*settled(shared_.create_shared_vault(SecretString("mpw"), "Trip")),
            (core::SharedVaultSummary{"sv2", "Trip", "owner", 1, "v_local"}));
  EXPECT_EQ(std::get<1>(api_.script.create_shared_vault.calls().at(0)), "Trip");
}

TEST_F(AccountServices, SharedVaultListsKeepTheCoreOrderAndTheirFields) {
  // The bridge counts members in an unsigned 64-bit number, the model in a signed one, so the
  // upper half of the range has no exact counterpart.
  constexpr auto huge = std::numeric_limits<std::uint64_t>::max();
  // The three counts surround the limit: 2^64-1 is far above it, 2^63-1 is the largest that fits
  // and 2^63 is the first that does not. A plain cast would turn the first into -1 and the third
  // into the lowest negative number.
  api_.script.list_my_shared_vaults.returns(
      std::vector<bridge::SharedVaultSummary>{{"sv1", "Family", "owner", huge, 3, "v_a"},
                                              {"sv2", "Work", "member", 9223372036854775807ull, 0, std::nullopt},
                                              {"sv3", "Club", "admin", 9223372036854775808ull, 0, std::nullopt}});
  // The first invite has an empty name and the second lacks its fifth value, so the test shows
  // that empty stays empty and absent stays absent.
  api_.script.list_shared_invites.returns(
      std::vector<bridge::SharedInvite>{{"sv4", "", "carol@example.org", "F4", "changed", false},
                                        {"sv5", "Home", "ann@example.org", "F5", std::nullopt, true}});
  api_.script.list_shared_members.returns(
      std::vector<bridge::MemberInfo>{{"ann@example.org", "owner", "xa", "ea", "FA", 1, "ann@example.org"},
                                      {"bob@example.org", "member", "xb", "eb", "FB", 2, "ann@example.org"}});
  // The call succeeds but holds no value, which is different from a failed call.
  api_.script.get_self_identity.returns(std::optional<bridge::IdentityInfo>{});
  api_.script.get_shared_storage.returns(std::optional<bridge::SharedStorageInfo>{});

  const auto vaults = *settled(shared_.list_my_shared_vaults());
  ASSERT_EQ(vaults.size(), 3u);
  EXPECT_EQ(vaults[0],
            (core::SharedVaultSummary{"sv1", "Family", "owner", std::numeric_limits<std::int64_t>::max(), "v_a"}));
  // This count equals the limit and passes unchanged, while the next one is lowered by one to the
  // same value.
  EXPECT_EQ(vaults[1].member_count, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(vaults[2].member_count, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(member_count_of(2), 2);
  EXPECT_EQ(*settled(shared_.list_shared_invites()),
            (std::vector<core::SharedInvite>{{"sv4", "", "carol@example.org", "F4", "changed", false},
                                             {"sv5", "Home", "ann@example.org", "F5", std::nullopt, true}}));
  EXPECT_EQ(*settled(shared_.list_shared_members("sv1")),
            (std::vector<core::SharedMember>{{"ann@example.org", "owner", "FA"}, {"bob@example.org", "member", "FB"}}));
  EXPECT_EQ(std::get<0>(api_.script.list_shared_members.calls().at(0)), "sv1");
  // The star unwraps the successful task; the nullopt compared with it is the answer itself.
  EXPECT_EQ(*settled(shared_.get_self_identity()), std::nullopt);
  EXPECT_EQ(*settled(shared_.get_shared_storage()), std::nullopt);

  // Scripting a slot again replaces its earlier answer, so the call that succeeded above now
  // fails. The message is the error's text form, with its value shown as field0.
  api_.script.list_shared_invites.fails(CallError::ffi(bridge::FfiError_Unavailable{"offline"}));
  EXPECT_EQ(settled(shared_.list_shared_invites()).error().message, "FfiError.unavailable(field0: offline)");
}

TEST_F(AccountServices, TheSmallServicesSendTheirOptionsAndKeepTheirFields) {
  // The model keeps the code, 17 and 30; the last number, 6, is dropped.
  api_.script.generate_totp.returns(bridge::TotpCode{SecretString("492039"), 17, 30, 6});
  api_.script.generate_password.returns(bridge::GeneratedPassword{SecretString("pw-made"), 101.5, 4});
  api_.script.generate_passphrase.returns(bridge::GeneratedPassword{SecretString("a-b-c"), 40.0, 2});
  // Only the leading 1 is used, as evaluate_score gives a bare number.
  api_.script.evaluate_password.returns(bridge::PasswordStrengthResult{1, 20.0, "short", {"longer"}});
  api_.script.create_share_envelope.returns(bridge::ShareEnvelopeDto{"blob", SecretString("share-key"), 99});
  api_.script.open_share_envelope.returns(SecretString("{\"title\":\"x\"}"));
  api_.script.import_share_envelope_to_vault.returns(std::string("item-9"));
  api_.script.import_kdbx_database.returns(bridge::ImportResultDto{7, 2, {"entry a", "entry b"}, std::nullopt});

  EXPECT_EQ(*settled(totp_.generate(SecretString("JBSWY3DP"))), (core::TotpResult{SecretString("492039"), 17, 30}));
  EXPECT_EQ(std::get<0>(api_.script.generate_totp.calls().at(0)).view(), "JBSWY3DP");

  // Empty options fix the defaults that go over the wire: length 20, four flags on, the fifth off
  // and no custom character set. Changing a default in the model breaks this check.
  auto made = *settled(generator_.generate({}));
  EXPECT_EQ(made.password.view(), "pw-made");
  EXPECT_EQ(made.score, 4);
  EXPECT_EQ(std::get<0>(api_.script.generate_password.calls().at(0)),
            (bridge::PasswordGeneratorOptions{20, true, true, true, true, false, std::nullopt}));
  (void)settled(generator_.generate({.length = 8, .symbols = false, .avoid_ambiguous = true, .custom_charset = "abc"}));
  // The fields not named in the call keep their defaults, so the first three flags stay true. The
  // symbols flag is fourth of the five and avoid_ambiguous is fifth, which gives false, then true.
  EXPECT_EQ(std::get<0>(api_.script.generate_password.calls().at(1)),
            (bridge::PasswordGeneratorOptions{8, true, true, true, false, true, "abc"}));

  auto phrase = *settled(generator_.generate_passphrase({.word_count = 5, .separator = ".", .include_number = true}));
  EXPECT_EQ(phrase.score, 2);
  // The false in third place was not set by the caller: it is a default, and it sits between the
  // separator and the number flag.
  EXPECT_EQ(std::get<0>(api_.script.generate_passphrase.calls().at(0)),
            (bridge::PassphraseOptions{5, ".", false, true}));
  EXPECT_EQ(*settled(generator_.evaluate_score(SecretString("abc"))), 1);

  auto envelope = *settled(share_.create_envelope("item-1", 604800));
  EXPECT_EQ(envelope.envelope, "blob");
  EXPECT_EQ(envelope.share_key.view(), "share-key");
  EXPECT_EQ(api_.script.create_share_envelope.calls().at(0),
            (std::tuple<std::string, std::uint64_t>{"item-1", 604800}));
  // The opened text comes back unchanged, as a secret that has to be read through `view()`.
  EXPECT_EQ(settled(share_.open_envelope("blob", SecretString("k")))->view(), "{\"title\":\"x\"}");
  EXPECT_EQ(*settled(share_.import_to_vault("blob", SecretString("k"))), "item-9");

  // The second and third arguments trade places: the service takes the optional value before the
  // password, the wire sends the password first.
  EXPECT_EQ(*settled(import_.import_kdbx({1, 2, 3}, std::nullopt, SecretString("db-pw"))),
            (core::ImportOutcome{7, 2, {"entry a", "entry b"}}));
  const auto& kdbx = api_.script.import_kdbx_database.calls().at(0);
  EXPECT_EQ(std::get<0>(kdbx), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::get<1>(kdbx).view(), "db-pw");
  EXPECT_EQ(std::get<2>(kdbx), std::nullopt);

  // The same slot answered above; now it fails, and the failure must arrive as text instead of an
  // opened envelope.
  api_.script.open_share_envelope.fails(CallError::ffi(bridge::FfiError_InvalidCredentials{}));
  EXPECT_EQ(settled(share_.open_envelope("blob", SecretString("wrong"))).error().message,
            "FfiError.invalidCredentials()");
}

TEST_F(AccountServices, EachImportGoesToItsOwnCoreCall) {
  // The four imports share one result, so the answers cannot tell them apart. What does is the
  // recorded input, which differs for each, and `at(0)`, which throws if a slot was never called.
  const bridge::ImportResultDto result{1, 0, {}, std::nullopt};
  api_.script.import_lastpass_csv.returns(result);
  api_.script.import_bitwarden_json.returns(result);
  api_.script.import_1pif_text.returns(result);
  api_.script.import_1pux_bundle.returns(result);
  EXPECT_TRUE(settled(import_.import_last_pass_csv(SecretString("url,username"))).has_value());
  EXPECT_TRUE(settled(import_.import_bitwarden_json(SecretString("{}"))).has_value());
  EXPECT_TRUE(settled(import_.import_1pif(SecretString("{}\n"))).has_value());
  // This import takes raw bytes, whereas the other three in this test take text.
  EXPECT_TRUE(settled(import_.import_1pux(base::SecretBytes{0x50, 0x4b})).has_value());
  EXPECT_EQ(std::get<0>(api_.script.import_lastpass_csv.calls().at(0)).view(), "url,username");
  EXPECT_EQ(std::get<0>(api_.script.import_bitwarden_json.calls().at(0)).view(), "{}");
  EXPECT_EQ(std::get<0>(api_.script.import_1pif_text.calls().at(0)).view(), "{}\n");
  EXPECT_EQ(std::get<0>(api_.script.import_1pux_bundle.calls().at(0)), (base::SecretBytes{0x50, 0x4b}));
}

}  // namespace ffi_account_services_test
}  // namespace apps::orbalen::services
