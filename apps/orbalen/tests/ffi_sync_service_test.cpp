// The sync, security report and AI chat scan services over the scripted
// bridge fake: each record mapped field by field, the arguments sent in
// wire order, times of 0 or less as none, pairing by code taking host and
// port from the peer, decisions in the map's order, and `Unavailable`
// passed on unchanged (or retried once when a recovery step says yes).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "apps/orbalen/services/ffi_sync_service.hpp"
#include "apps/orbalen/services/ffi_watchtower_service.hpp"
#include "apps/orbalen/tests/app_test_support.hpp"
#include "apps/orbalen/tests/settled_task.hpp"
#include "generated/apps/orbalen/bridge/fake_zelvi_bridge_api.hpp"
#include "generated/apps/orbalen/bridge/records/rekey.hpp"
#include "generated/apps/orbalen/bridge/records/sync.hpp"
#include "generated/apps/orbalen/bridge/records/sync_adopt.hpp"
#include "generated/apps/orbalen/bridge/records/watchtower.hpp"

namespace apps::orbalen::services {
namespace ffi_sync_service_test {

using namespace std::chrono_literals;
namespace core = app_core::services;
using base::SecretString;
using bridge::CallError;

using apps::orbalen::testing::settled;

// Builds the time in the local zone. Comparing two QDateTime values compares the moment and not
// the zone, so the zone needs a check of its own where it matters.
QDateTime local(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

// The values are given by position and differ from each other where they share a type: the six
// counts run from 1 to 6, so two swapped fields show up as two swapped numbers. The run lasts 2500
// ms and the clock offset is negative, to show that the sign survives.
const bridge::SyncLogDto two_conflicts{
    1700000000000,
    1700000002500,
    1,
    2,
    3,
    4,
    5,
    6,
    {"upload a: refused"},
    {{"item-a", "login", 1700000000100, 1700000000200, 3, 4}, {"item-b", "note", 1600000000000, 1600000000001, 7, 8}},
    true,
    true,
    -42,
    {bridge::SyncWarningKindDto::not_uploaded}};

// The services are built on api_, so it has to be declared first and destroyed last. sync_ gets no
// recovery step here; the retry test builds its own service with one.
class SyncServices : public ::testing::Test {
 protected:
  void SetUp() override { bridge::testing::ensure_application(); }
  bridge::FakeZelviBridgeApi api_;
  FfiSyncService sync_{api_};
  FfiWatchtowerService watchtower_{api_};
  FfiAiChatScanService ai_chat_{api_};
};

// Reads one full record and one empty one. Different strings in neighbouring fields make a mix-up
// visible, since several of them share a type.
TEST_F(SyncServices, TheStatusRecordMapsFieldByField) {
  api_.script.get_sync_status.returns(bridge::SyncStatusDto{true,
                                                            "lan",
                                                            "/srv/vault",
                                                            "https://dav.example/v",
                                                            "ann",
                                                            "newest",
                                                            "device-1",
                                                            "AB:CD",
                                                            1700000000000,
                                                            1690000000000,
                                                            "backend unavailable",
                                                            {"w1", "w2"},
                                                            3,
                                                            bridge::SyncProblemDto::store_manifest_unreadable,
                                                            180,
                                                            {bridge::SyncWarningKindDto::remote_folder_missing},
                                                            std::nullopt,
                                                            std::nullopt});
  const auto status = settled(sync_.status());
  // Ends the test with the error's text if the call failed, because the following lines
  // dereference the result.
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_TRUE(status->enabled);
  EXPECT_EQ(status->provider, "lan");
  EXPECT_EQ(status->folder_path, "/srv/vault");
  EXPECT_EQ(status->webdav_url, "https://dav.example/v");
  EXPECT_EQ(status->webdav_username, "ann");
  EXPECT_EQ(status->conflict_policy, "newest");
  EXPECT_EQ(status->lan_peer_fingerprint, "AB:CD");  // the device id is not carried
  EXPECT_EQ(status->last_attempt_at, local(1700000000000));
  EXPECT_EQ(status->last_success_at, local(1690000000000));
  EXPECT_EQ(status->last_error, "backend unavailable");
  // A warning beyond the kinds (a record from before they were kept) has none.
  EXPECT_EQ(status->warnings, (std::vector<core::SyncWarning>{{core::SyncWarningKind::RemoteFolderMissing, "w1"},
                                                              {core::SyncWarningKind::Other, "w2"}}));
  // The count of open conflicts is taken as given; the status carries no list of conflicts to
  // compare it with.
  EXPECT_EQ(status->pending_conflicts, 3);
  // The kind comes from its own field, next to the text in last_error, so the screens do not have
  // to read the sentence.
  EXPECT_EQ(status->last_error_kind, core::SyncProblem::StoreManifestUnreadable);
  EXPECT_EQ(status->clock_offset_minutes, 180);
  // The equality checks above would also pass for the same moment in UTC. This one makes sure the
  // screens get local time.
  EXPECT_EQ(status->last_attempt_at->timeSpec(), Qt::LocalTime);

  // Everything optional is absent here. The device id "d" is set all the same, which shows again
  // that it is not carried over.
  api_.script.get_sync_status.returns(bridge::SyncStatusDto{false,
                                                            std::nullopt,
                                                            std::nullopt,
                                                            std::nullopt,
                                                            std::nullopt,
                                                            std::nullopt,
                                                            "d",
                                                            std::nullopt,
                                                            std::nullopt,
                                                            std::nullopt,
                                                            std::nullopt,
                                                            {},
                                                            0,
                                                            std::nullopt,
                                                            std::nullopt,
                                                            {},
                                                            std::nullopt,
                                                            std::nullopt});
  // Compares with a default status as a whole, so a field that turns "absent" into an empty text
  // or a zero time is caught without a line of its own.
  EXPECT_EQ(*settled(sync_.status()), core::SyncStatus{});
}

// Every kind the core gives its last error and its warnings reaches the
// status by its own value.
TEST_F(SyncServices, TheStatusKindsCrossTheBridgeEachAsItself) {
  // Pairs each kind with its counterpart. A kind added to the bridge is not covered until it has a
  // line here.
  const std::pair<bridge::SyncProblemDto, core::SyncProblem> problems[] = {
      {bridge::SyncProblemDto::store_manifest_unreadable, core::SyncProblem::StoreManifestUnreadable},
      {bridge::SyncProblemDto::clock_skewed, core::SyncProblem::ClockSkewed},
      {bridge::SyncProblemDto::foreign_vault, core::SyncProblem::ForeignVault},
      {bridge::SyncProblemDto::vault_rekeyed, core::SyncProblem::VaultRekeyed},
      {bridge::SyncProblemDto::backend_unavailable, core::SyncProblem::BackendUnavailable}};
  const std::pair<bridge::SyncWarningKindDto, core::SyncWarningKind> warnings[] = {
      {bridge::SyncWarningKindDto::other, core::SyncWarningKind::Other},
      {bridge::SyncWarningKindDto::not_uploaded, core::SyncWarningKind::NotUploaded},
      {bridge::SyncWarningKindDto::not_downloaded, core::SyncWarningKind::NotDownloaded},
      {bridge::SyncWarningKindDto::deferred, core::SyncWarningKind::Deferred},
      {bridge::SyncWarningKindDto::remote_folder_missing, core::SyncWarningKind::RemoteFolderMissing}};
  for (const auto& [dto, kind] : problems) {
    bridge::SyncStatusDto record;
    record.enabled = true;
    // The text stays the same for all kinds, so a mapping that guessed the kind from the words
    // would fail on all but one of them.
    record.last_error = "the same words every time";
    record.last_error_kind = dto;
    // The answer is scripted anew in each round, so the round reads its own record and not the one
    // before.
    api_.script.get_sync_status.returns(record);
    const auto status = settled(sync_.status());
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(status->last_error_kind, kind);
  }
  for (const auto& [dto, kind] : warnings) {
    bridge::SyncStatusDto record;
    record.last_warnings = {"the same words every time"};
    // Kinds and texts travel as two lists matched by position: the first kind belongs to the first
    // text.
    record.last_warning_kinds = {dto};
    api_.script.get_sync_status.returns(record);
    const auto status = settled(sync_.status());
    ASSERT_TRUE(status) << status.error().message;
    // Compares the whole list, so a warning that was added or lost fails as well as a wrong kind.
    EXPECT_EQ(status->warnings, (std::vector<core::SyncWarning>{{kind, "the same words every time"}}));
  }
}

// Checks the mapping of a run on the shared record, in which both flags are set and two conflicts
// are open.
TEST_F(SyncServices, ARunResultKeepsItsCountsConflictsAndFlagsInOrder) {
  api_.script.sync_now.returns(two_conflicts);
  const auto run = settled(sync_.sync_now());
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->started_at, local(1700000000000));
  EXPECT_EQ(run->finished_at, local(1700000002500));
  // 1700000002500 - 1700000000000 = 2500, worked out from the two mapped times and not sent by the
  // core.
  EXPECT_EQ(run->elapsed_ms(), 2500);
  // Collected into one list so that a swap, such as uploaded with downloaded, shows both wrong
  // numbers in one message.
  EXPECT_EQ((std::vector<std::int64_t>{run->uploaded, run->downloaded, run->local_trashed, run->remote_trashed,
                                       run->conflicts_resolved, run->pending_conflicts}),
            (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(run->warnings, (std::vector<core::SyncWarning>{{core::SyncWarningKind::NotUploaded, "upload a: refused"}}));
  // Each conflict has its two times in a fixed order, and so are its last two numbers: 3 before 4,
  // and 7 before 8. Swapping the two sides would mislabel which version is which.
  EXPECT_EQ(run->conflicts, (std::vector<core::PendingConflict>{
                                {"item-a", local(1700000000100), local(1700000000200), 3, 4},
                                {"item-b", local(1600000000000), local(1600000000001), 7, 8},
                            }));
  EXPECT_TRUE(run->no_changes);
  EXPECT_TRUE(run->master_password_changed_elsewhere);
  EXPECT_EQ(run->clock_offset_minutes, -42);
}

TEST_F(SyncServices, DecisionsGoInTheMapsOrder) {
  api_.script.sync_now_with_decisions.returns(two_conflicts);
  // Written as b, a, c and expected as a, b, c: the map sorts by item id, so the order in which
  // the user decided is not sent.
  const core::SyncDecisions decisions{{"item-b", "remote"}, {"item-a", "local"}, {"item-c", "local"}};
  ASSERT_TRUE(settled(sync_.sync_now_with_decisions(decisions)));
  const std::vector<std::pair<std::string, std::string>> sent{
      {"item-a", "local"}, {"item-b", "remote"}, {"item-c", "local"}};
  // Compares the complete list of pairs, so a decision that was dropped or paired with the wrong
  // item fails too.
  EXPECT_EQ(std::get<0>(api_.script.sync_now_with_decisions.calls().at(0)), sent);
}

// The service is built without a recovery step, so the first failure is final: one call goes out
// and its error text comes back as it was.
TEST_F(SyncServices, UnavailableIsPassedOnUnchangedWithoutARetry) {
  api_.script.sync_now.fails(CallError::ffi(bridge::FfiError_Unavailable{"webdav: connection refused"}));
  api_.script.sync_now_with_decisions.fails(CallError::ffi(bridge::FfiError_Unavailable{"gone"}));
  EXPECT_EQ(settled(sync_.sync_now()).error().message, "FfiError.unavailable(field0: webdav: connection refused)");
  EXPECT_EQ(api_.script.sync_now.calls().size(), 1u);
  // The call with decisions has to follow the same rule as the plain one, so it is checked
  // separately.
  EXPECT_EQ(settled(sync_.sync_now_with_decisions({{"a", "local"}})).error().message,
            "FfiError.unavailable(field0: gone)");
  EXPECT_EQ(api_.script.sync_now_with_decisions.calls().size(), 1u);

  // An error without a field gives empty brackets, which shows that the text is built from the
  // error's own contents.
  api_.script.sync_now.fails(CallError::ffi(bridge::FfiError_SyncConflict{}));
  EXPECT_EQ(settled(sync_.sync_now()).error().message, "FfiError.syncConflict()");
}

// Counts the questions and the calls separately: the step is asked once per failed request, and
// the retry itself is not followed by another question.
TEST_F(SyncServices, ARecoveryStepThatSaysYesRetriesTheSameCallOnce) {
  int asked = 0;
  // The step stands for a repair that may take a while, so it answers with a task. `asked` is
  // captured by reference and must outlive the service.
  FfiSyncService recovering(api_, [&asked] {
    ++asked;
    return core::Task<bool>::ready(true);
  });
  // The fake fails on both attempts. The request must then stop and give the error, since asking
  // again after a failed retry could go on without end.
  api_.script.sync_now_with_decisions.fails(CallError::ffi(bridge::FfiError_Unavailable{"gone"}));
  EXPECT_EQ(settled(recovering.sync_now_with_decisions({{"a", "remote"}})).error().message,
            "FfiError.unavailable(field0: gone)");
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(api_.script.sync_now_with_decisions.calls().size(), 2u);
  // The retry has to repeat the user's decisions. Without them it would be a different sync run.
  EXPECT_EQ(api_.script.sync_now_with_decisions.calls()[0], api_.script.sync_now_with_decisions.calls()[1]);

  int attempts = 0;
  // The first attempt fails and the second succeeds: `attempts++` compares the old value, so 0
  // fails and 1 is answered with the record.
  api_.script.sync_now.answer([&attempts]() {
    if (attempts++ == 0)
      return bridge::Future<bridge::SyncLogDto>::failed(CallError::ffi(bridge::FfiError_Unavailable{"x"}));
    return bridge::Future<bridge::SyncLogDto>::ready(two_conflicts);
  });
  const auto second = settled(recovering.sync_now());
  ASSERT_TRUE(second) << second.error().message;
  // The caller sees the second attempt's result and no trace of the first failure.
  EXPECT_EQ(second->uploaded, 1);
  EXPECT_EQ(attempts, 2);

  // A disk error is not something the recovery step can mend, so it goes straight to the caller.
  api_.script.sync_now.fails(CallError::ffi(bridge::FfiError_Io{"disk"}));
  EXPECT_EQ(settled(recovering.sync_now()).error().message, "FfiError.io(field0: disk)");
  EXPECT_EQ(asked, 2);  // only Unavailable asks
}

// Copies small records whose fields share types, so the numbers and texts are chosen to differ.
TEST_F(SyncServices, ProgressAndTheLanServerAreCopied) {
  api_.script.sync_progress.returns(bridge::SyncProgressDto{3, 10});
  EXPECT_EQ(*settled(sync_.progress()), (core::SyncProgress{3, 10}));

  // Status and start answer with the same record, which lets one loop check both mappings.
  const bridge::LanServerInfoDto server{true, 48123, SecretString("482913"), "MIIBcert", "192.168.1.20"};
  api_.script.lan_sync_server_status.returns(server);
  api_.script.start_lan_sync_server.returns(server);
  // Both calls run before the loop body does, and the loop works on copies of their results.
  for (auto info : {settled(sync_.lan_server_status()), settled(sync_.start_lan_server("/srv/share"))}) {
    ASSERT_TRUE(info) << info.error().message;
    EXPECT_TRUE(info->running);
    EXPECT_EQ(info->port, 48123);
    EXPECT_EQ(info->code.view(), "482913");
    EXPECT_EQ(info->cert_der_b64, "MIIBcert");
    EXPECT_EQ(info->host, "192.168.1.20");
  }
  // The folder to share is the one argument of the start call and has to reach the core unchanged.
  EXPECT_EQ(std::get<0>(api_.script.start_lan_sync_server.calls().at(0)), "/srv/share");
}

// Goes through pairing in the order a user would: find peers, pair with a code, then store the
// pairing as the sync target.
TEST_F(SyncServices, PeersPairedDevicesAndPairingByCode) {
  api_.script.lan_discover.returns(
      std::vector<bridge::LanPeerDto>{{"desk", "10.0.0.2", 7000, "F1"}, {"laptop", "10.0.0.3", 7001, "F2"}});
  EXPECT_EQ(*settled(sync_.lan_discover()),
            (std::vector<core::LanPeer>{{"desk", "10.0.0.2", 7000, "F1"}, {"laptop", "10.0.0.3", 7001, "F2"}}));

  // The six times cover the edge at zero: 0 and -5 become none, while 1, one millisecond after the
  // epoch, is kept as a real time. An empty device name is passed on as it is.
  api_.script.lan_paired_devices.returns(std::vector<bridge::LanDeviceDto>{
      {"d1", "phone", 1700000000000, 0}, {"d2", "", -5, 1}, {"d3", "tablet", 1, 1700000000001}});
  EXPECT_EQ(*settled(sync_.lan_paired_devices()),
            (std::vector<core::LanPairedDevice>{{"d1", "phone", local(1700000000000), std::nullopt},
                                                {"d2", "", std::nullopt, local(1)},
                                                {"d3", "tablet", local(1), local(1700000000001)}}));

  // The core answers with no more than the token and the certificate. Host, port and name in the
  // result must come from the peer that was chosen.
  api_.script.lan_pair_by_code.returns(bridge::LanPairedDto{SecretString("tok-1"), "MIIpeer"});
  const core::LanPeer peer{"desk", "10.0.0.2", 7000, "F1"};
  const auto paired = settled(sync_.lan_pair_by_code(peer, SecretString("123456")));
  ASSERT_TRUE(paired) << paired.error().message;
  EXPECT_EQ(paired->host, "10.0.0.2");
  EXPECT_EQ(paired->port, 7000);
  EXPECT_EQ(paired->cert_der_b64, "MIIpeer");
  EXPECT_EQ(paired->token.view(), "tok-1");
  EXPECT_EQ(paired->name, "desk");
  // The fingerprint goes out with the code, in third place, so the core can tell the chosen device
  // from another one at the same address.
  const auto& sent = api_.script.lan_pair_by_code.calls().at(0);
  EXPECT_EQ(std::get<0>(sent), "10.0.0.2");
  EXPECT_EQ(std::get<1>(sent), 7000);
  EXPECT_EQ(std::get<2>(sent), "F1");
  EXPECT_EQ(std::get<3>(sent).view(), "123456");

  api_.script.lan_pair.returns(SecretString("tok-2"));
  // The service takes the code before the certificate, but the bridge wants the certificate before
  // the code. The checks below read them in the bridge's order: "MIIqr" in place 2 and the code in
  // place 3.
  EXPECT_EQ(settled(sync_.lan_pair("10.0.0.9", 7002, SecretString("654321"), "MIIqr"))->view(), "tok-2");
  const auto& qr = api_.script.lan_pair.calls().at(0);
  EXPECT_EQ(std::get<0>(qr), "10.0.0.9");
  EXPECT_EQ(std::get<1>(qr), 7002);
  EXPECT_EQ(std::get<2>(qr), "MIIqr");
  EXPECT_EQ(std::get<3>(qr).view(), "654321");

  api_.script.configure_lan_sync_paired.returns();
  // Takes the pairing result from above as it came, so this also checks that its host, port,
  // certificate and token fit together as a sync target.
  ASSERT_TRUE(settled(sync_.configure_lan_sync_paired(*paired, "newest")));
  const auto& configured = api_.script.configure_lan_sync_paired.calls().at(0);
  EXPECT_EQ(std::get<0>(configured), "10.0.0.2");
  EXPECT_EQ(std::get<1>(configured), 7000);
  EXPECT_EQ(std::get<2>(configured), "MIIpeer");
  EXPECT_EQ(std::get<3>(configured).view(), "tok-1");
  EXPECT_EQ(std::get<4>(configured), "newest");
}

// Both ways of joining a vault end in the same result type, so the parts that only one of them has
// need care.
TEST_F(SyncServices, AdoptAndRejoinGiveTheirCountsAndPushError) {
  // Of these four values the result keeps the count 12 and the push error. The 3 and the backup
  // folder are not carried over.
  api_.script.adopt_remote_vault_and_merge.returns(bridge::AdoptResult{12, 3, "/backup", "upload failed"});
  api_.script.rejoin_rekeyed_vault.returns(bridge::RejoinResult{5, "/backup2"});
  EXPECT_EQ(*settled(sync_.adopt_remote_vault_and_merge(SecretString("other-pw"))),
            (core::AdoptVaultResult{12, "upload failed"}));
  EXPECT_EQ(std::get<0>(api_.script.adopt_remote_vault_and_merge.calls().at(0)).view(), "other-pw");
  // A rejoin has no push error to report, so the result must hold none and not an empty text.
  EXPECT_EQ(*settled(sync_.rejoin_rekeyed_vault(SecretString("new-pw"))), (core::AdoptVaultResult{5, std::nullopt}));
  // A wrong password has to arrive as that error, so it is not mistaken for a failed sync.
  api_.script.adopt_remote_vault_and_merge.fails(CallError::ffi(bridge::FfiError_InvalidCredentials{}));
  EXPECT_EQ(settled(sync_.adopt_remote_vault_and_merge(SecretString("x"))).error().message,
            "FfiError.invalidCredentials()");
}

// Several of these arguments are plain texts, so a swapped pair would still compile. The checks by
// position are what would notice it.
TEST_F(SyncServices, ConfigurationCallsSendTheirValuesInWireOrder) {
  api_.script.configure_webdav_sync.returns();
  api_.script.configure_local_sync.returns();
  api_.script.test_webdav_connection.returns();
  api_.script.configure_dropbox.returns();
  api_.script.dropbox_oauth_submit_code.returns(bridge::DropboxTokensDto{SecretString("at"), std::nullopt});
  ASSERT_TRUE(settled(
      sync_.configure_web_dav("https://dav", "ann", SecretString("pw"), std::string("AB"), std::string("newest"))));
  const auto& dav = api_.script.configure_webdav_sync.calls().at(0);
  EXPECT_EQ(std::get<0>(dav), "https://dav");
  EXPECT_EQ(std::get<1>(dav), "ann");
  // The password is optional on the wire, hence the arrow before view().
  EXPECT_EQ(std::get<2>(dav)->view(), "pw");
  EXPECT_EQ(std::get<3>(dav), "AB");
  EXPECT_EQ(std::get<4>(dav), "newest");
  // A missing conflict policy is sent as none. Filling in a default here would hide from the core
  // that nothing was chosen.
  ASSERT_TRUE(settled(sync_.configure_local_folder("/srv/v", std::nullopt)));
  EXPECT_EQ(api_.script.configure_local_sync.calls().at(0),
            (std::tuple<std::string, std::optional<std::string>>{"/srv/v", std::nullopt}));
  ASSERT_TRUE(settled(sync_.test_web_dav_connection("https://dav", "ann", SecretString("pw"), std::nullopt)));
  ASSERT_TRUE(
      settled(sync_.configure_dropbox(SecretString("at"), SecretString("rt"), std::string("/Apps/O"), std::nullopt)));
  // The folder comes third, after the two tokens.
  EXPECT_EQ(std::get<2>(api_.script.configure_dropbox.calls().at(0)), "/Apps/O");
  // The code and the state go out together. The state is the second value and must reach the core
  // unchanged, since it ties the answer to the sign-in that was started.
  const auto tokens = settled(sync_.dropbox_oauth_submit_code(SecretString("code"), "state-1"));
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->access_token.view(), "at");
  // The refresh token is absent in the record and must stay absent, not turn into an empty secret.
  EXPECT_FALSE(tokens->refresh_token);
  EXPECT_EQ(std::get<1>(api_.script.dropbox_oauth_submit_code.calls().at(0)), "state-1");
}

// The record mixes known kinds with unknown ones and repeats a kind, so one scan covers the
// fallbacks as well as the plain mapping.
TEST_F(SyncServices, TheReportMapsCountsFindingsAndFallbacks) {
  api_.script.watchtower_scan.returns(bridge::WatchtowerReportDto{
      1700000000000,
      72,
      9,
      {{"weak_password", 2}, {"mystery", 4}, {"reused_password", 1}, {"other_new", 7}, {"weak_password", 3}},
      {{"i1", "pwned_password", "critical", "seen 3 times", "3", "Bank", 3, false},
       // Expired by the record's flag, whatever the sentence says.
       {"i2", "expiring_soon", "warning", "护照", std::nullopt, "Passport", std::nullopt, true},
       {"i4", "expiring_soon", "warning", "护照已过期", std::nullopt, "Visa", 4, false},
       {"i3", "future_kind", "severe", "m", std::nullopt, "", std::nullopt, false}},
      true});
  const auto report = settled(watchtower_.scan(true));
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_EQ(report->scanned_at, local(1700000000000));
  EXPECT_EQ(report->score, 72);
  // The 9 is passed on as the core gave it. It matches neither the four findings nor the sum of
  // the counts, so a value worked out on this side would fail.
  EXPECT_EQ(report->issue_count, 9);
  EXPECT_TRUE(report->breach_check_incomplete);
  // Five entries become three. A repeated kind keeps its last number, so weak_password is 3 and
  // not 2 + 3; "mystery" and "other_new" both fall under Unknown, where 7 replaces 4.
  EXPECT_EQ(report->counts, (std::map<core::WatchtowerFindingKind, std::int64_t>{
                                {core::WatchtowerFindingKind::WeakPassword, 3},
                                {core::WatchtowerFindingKind::ReusedPassword, 1},
                                {core::WatchtowerFindingKind::Unknown, 7},
                            }));
  ASSERT_EQ(report->findings.size(), 4u);
  EXPECT_EQ(report->findings[0],
            (core::WatchtowerFinding{"i1", core::WatchtowerFindingKind::PwnedPassword,
                                     core::WatchtowerSeverity::Critical, "seen 3 times", "3", "Bank", 3, false}));
  EXPECT_TRUE(report->findings[1].is_expired());
  EXPECT_EQ(report->findings[1].severity, core::WatchtowerSeverity::Warning);
  // Index 2 is item i4, as findings keep the record's order. Its sentence speaks of an expired
  // document while its flag says otherwise, and the flag decides.
  EXPECT_FALSE(report->findings[2].is_expired());
  EXPECT_EQ(report->findings[2].count, 4);
  // A kind this side does not know is kept as Unknown and not dropped, and an unknown severity
  // such as "severe" falls back to Info.
  EXPECT_EQ(report->findings[3].kind, core::WatchtowerFindingKind::Unknown);
  EXPECT_EQ(report->findings[3].severity, core::WatchtowerSeverity::Info);

  const auto& sent = api_.script.watchtower_scan.calls().at(0);
  EXPECT_EQ(std::get<0>(sent), true);
  // The caller passes just the flag. The service adds the local offset itself, so the core can
  // judge dates by the user's own calendar day.
  EXPECT_EQ(std::get<1>(sent), local_utc_offset_minutes(std::chrono::system_clock::now()));

  api_.script.watchtower_scan.fails(CallError::ffi(bridge::FfiError_NotUnlocked{}));
  EXPECT_EQ(settled(watchtower_.scan(false)).error().message, "FfiError.notUnlocked()");
  // Calls add up over the test, so index 1 is the second scan. Its flag was sent even though the
  // call failed.
  EXPECT_EQ(std::get<0>(api_.script.watchtower_scan.calls().at(1)), false);
}

// Changes the TZ variable of the whole process, so it has to put back what it found before another
// test reads local time.
TEST(SyncServiceZones, TheOffsetIsTheLocalZonesInWholeMinutes) {
  const char* saved = std::getenv("TZ");
  // Copied before the first setenv, because the text that getenv points to may change with it.
  // Later `saved` is compared with null and no longer read.
  const std::string previous = saved != nullptr ? saved : "";
  struct Case {
    const char* zone;
    std::int32_t minutes;
  };
  const auto winter = std::chrono::system_clock::from_time_t(1704067200);  // 2024-01-01 UTC
  const auto summer = std::chrono::system_clock::from_time_t(1719792000);  // 2024-07-01 UTC
  // Half-hour zones show that minutes are kept: +5:30 gives 5 * 60 + 30 = 330, and -3:30 gives
  // -210. Berlin is taken in summer, when it is 120; an offset that ignored the moment would give
  // the winter's 60.
  for (const auto& [zone, at, minutes] :
       {std::tuple{"Asia/Kolkata", winter, 330}, std::tuple{"UTC", winter, 0},
        std::tuple{"America/St_Johns", winter, -210}, std::tuple{"Europe/Berlin", summer, 120}}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    // The C library keeps the zone it read before, so a new TZ value needs this call to take
    // effect.
    tzset();
    // An expectation and not an assertion: a failure here lets the loop go on to the code that
    // restores TZ.
    EXPECT_EQ(local_utc_offset_minutes(at), minutes);
  }
  // Unset and empty are different settings for TZ, so a variable that was missing is removed again
  // and not set to an empty text.
  if (saved != nullptr) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// The record holds more than the screens show. The start time, the 1200, the 90000 and the 2 have
// no counterpart among the checks below.
TEST_F(SyncServices, TheAiChatScanKeepsWhatTheScreensRead) {
  api_.script.watchtower_scan_ai_chats.returns(
      bridge::AiChatScanDto{1700000000000,
                            1200,
                            42,
                            90000,
                            {"Claude Code", "zsh"},
                            {{"Claude Code", 3, 9, "/home/a/.claude/x.jsonl"}, {"zsh", 1, 1, ""}},
                            4,
                            2,
                            {{"/src/Dockerfile", 12, "API_KEY", "build_arg"},
                             {"/src/Dockerfile", 14, "TOKEN", "env_from_arg"},
                             {"/b/Dockerfile", 3, "PASSWORD", "literal"}}});
  const auto scan = settled(ai_chat_.scan());
  // Two things can be missing: the call may fail, or it may succeed without a result. Both must be
  // ruled out before the double dereference below.
  ASSERT_TRUE(scan && scan->has_value());
  const auto& result = **scan;
  EXPECT_EQ(result.files_read, 42);
  EXPECT_EQ(result.clients_found, (std::vector<std::string>{"Claude Code", "zsh"}));
  // Of a client's two numbers the first is kept: 3 and not 9. An empty path stays an empty text.
  EXPECT_EQ(result.client_hits,
            (std::vector<core::AiChatClientHits>{{"Claude Code", 3, "/home/a/.claude/x.jsonl"}, {"zsh", 1, ""}}));
  EXPECT_EQ(result.secrets_found, 4);
  // The third kind changes its name on the way: "literal" on the wire is Hardcoded here. Two hits
  // in the same file stay separate entries, in the order of the record.
  EXPECT_EQ(result.dockerfile_hits,
            (std::vector<core::DockerfileHit>{{"/src/Dockerfile", 12, "API_KEY", core::DockerfileHitKind::BuildArg},
                                              {"/src/Dockerfile", 14, "TOKEN", core::DockerfileHitKind::EnvFromArg},
                                              {"/b/Dockerfile", 3, "PASSWORD", core::DockerfileHitKind::Hardcoded}}));

  api_.script.watchtower_ai_chat_progress.returns(bridge::AiChatProgressDto{7, 40});
  // 7 and 40 differ so that a swap of done and total would be seen.
  EXPECT_EQ(*settled(ai_chat_.progress()), (core::AiChatScanProgress{7, 40}));
}

}  // namespace ffi_sync_service_test
}  // namespace apps::orbalen::services
