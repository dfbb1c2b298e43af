// The sync configuration functions end to end on the core side: argument
// bytes as the UI writes them go through the real dispatcher over the
// generated wire table, on the process's own core state.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/bridge/dispatch.hpp"
#include "safecore/bridge/runtime.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/bridge_test_support.hpp"
#include "safecore/tests/bridgegen/account_wire_test.hpp"
#include "safecore/tests/bridgegen/wire_calls.hpp"
#include "safecore/tests/bridgegen/written.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace sync_functions_test {

namespace fs = std::filesystem;
using bridgegen_test::Bytes;
using bridgegen_test::hex;
using bridgegen_test::written;
using safecore::bridge::OnMalformed;
using safecore::bridge::Reader;
using safecore::bridge::Writer;
using safecore::bridge::test::ReplyCollector;
using Encode = std::function<void(Writer&)>;

// Each number selects a function in the generated wire table, so it has to stay in step with that
// table. A number that slipped would hand the argument bytes to another function's decoder.
constexpr std::int32_t bootstrap_vault_from_sync = 14;
constexpr std::int32_t configure_local_sync = 24;
constexpr std::int32_t current_provider = 34;
constexpr std::int32_t disable_sync = 39;
constexpr std::int32_t reset_remote_index_anchor = 155;
constexpr std::int32_t sync_now = 187;
constexpr std::int32_t sync_now_with_decisions = 188;
constexpr std::int32_t sync_progress = 189;
const Bytes unit_reply = {0};

class SyncFunctions : public bridgegen_test::AccountWireTest {
 protected:
  SyncFunctions() : AccountWireTest(9100) {}

  // Configures with no conflict policy and no vault id. The encoder owns its copy of the folder
  // text, and the order of the three writes is the order in which the function reads them.
  Bytes configure_local(std::string folder) {
    return call(configure_local_sync, [folder](Writer& w) {
      w.write_text(folder);
      w.write_presence(false);  // conflict_policy
      w.write_presence(false);  // vault_id, always absent from the UI
    });
  }
  // For functions whose one parameter is an optional vault id: the whole argument buffer is a
  // single absence byte.
  Bytes absent_vault_call(std::int32_t number) {
    return call(number, [](Writer& w) { w.write_presence(false); });
  }
};

// No vault is created here, so both calls run locked. The blank folder still gets the text error,
// which shows that the argument check comes first.
TEST_F(SyncFunctions, ABlankFolderRepliesInvalidInputBeforeTheUnlockCheck) {
  const Bytes expected = written([](Writer& w) {
    w.write_u8(1);
    w.write_i32(9);  // InvalidInput
    w.write_text("folder_path is empty");
    w.write_u8(0);  // no cause
  });
  EXPECT_EQ(configure_local(" "), expected);
  // Locked: the checks pass, then NotUnlocked.
  EXPECT_EQ(configure_local((dir_ / "sync").string()), (Bytes{1, 0, 0, 0, 0, 0}));
  // A refused call must not touch the disk: the folder may be created after the unlock check, not
  // before it.
  EXPECT_FALSE(fs::exists(dir_ / "sync"));
}

TEST_F(SyncFunctions, AConfiguredFolderIsTheProviderUntilSyncIsTurnedOff) {
  create_default_vault();
  // The first zero byte is success and the second is the absent optional.
  EXPECT_EQ(absent_vault_call(current_provider), (Bytes{0, 0}));  // none
  ASSERT_EQ(configure_local((dir_ / "sync").string()), unit_reply);
  // Nothing in the case made this folder beforehand, so configuring must have created it.
  EXPECT_TRUE(fs::is_directory(dir_ / "sync"));
  EXPECT_EQ(absent_vault_call(current_provider), written([](Writer& w) {
              w.write_u8(0);
              w.write_presence(true);
              w.write_text("local_folder");
            }));
  EXPECT_EQ(absent_vault_call(reset_remote_index_anchor), unit_reply);
  EXPECT_EQ(absent_vault_call(disable_sync), unit_reply);
  EXPECT_EQ(absent_vault_call(current_provider), (Bytes{0, 0}));
  // Turning sync off removes the configuration file, while the device_id file beside it stays.
  EXPECT_FALSE(fs::exists(data() / "default" / "sync.config.json"));
  EXPECT_TRUE(fs::exists(data() / "default" / "device_id"));
}

// The head of a SyncLogDto reply: ok, the two times, the upload and download counts.
struct LogHead {
  // Stays false for an error reply, and both counts then keep their zero defaults and say nothing
  // about a sync.
  bool ok = false;
  std::uint32_t uploaded = 0;
  std::uint32_t downloaded = 0;
};
// Reads the front of the reply and leaves the rest unread, so it makes no check that the buffer
// was used up.
LogHead log_head(const Bytes& reply) {
  Reader r(reply, OnMalformed::Error);
  LogHead head;
  head.ok = r.read_u8() == 0;
  // After a nonzero first byte the layout is that of an error, so reading times and counts from it
  // would give nonsense.
  if (!head.ok) return head;
  (void)r.read_i64();
  (void)r.read_i64();
  head.uploaded = r.read_u32();
  head.downloaded = r.read_u32();
  return head;
}

TEST_F(SyncFunctions, SyncNowAndItsDecisionsFormReplyASyncLog) {
  create_default_vault();
  // Nine bytes: one status byte and two four-byte zeros.
  EXPECT_EQ(call(sync_progress), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0}));  // ok, done 0, total 0
  ASSERT_EQ(configure_local((dir_ / "sync").string()), unit_reply);
  const auto first = log_head(absent_vault_call(sync_now));
  EXPECT_TRUE(first.ok);
  // Builds an encoder for an absent vault id followed by a counted list of id and choice pairs.
  // The pairs are captured by value, because the encoder runs after this lambda has returned.
  const auto decisions = [](std::vector<std::pair<std::string, std::string>> pairs) {
    return [pairs](Writer& w) {
      w.write_presence(false);
      w.write_count(pairs.size());
      for (const auto& [id, choice] : pairs) {
        w.write_text(id);
        w.write_text(choice);
      }
    };
  };
  const Bytes empty = call(sync_now_with_decisions, decisions({}));
  // One pair has an id that is no UUID, the other a well-formed id with an unknown choice. Both
  // are passed over and the sync still succeeds.
  const Bytes ignored =
      call(sync_now_with_decisions, decisions({{"zz", "local"}, {"0190a6b2-7c1d-7e3f-8a9b-0c1d2e3f4a5b", "x"}}));
  EXPECT_TRUE(log_head(empty).ok) << hex(empty);
  EXPECT_TRUE(log_head(ignored).ok) << hex(ignored);
  // The sizes are compared and not the bytes, since the two times in each log can differ between
  // the calls.
  EXPECT_EQ(empty.size(), ignored.size());
  EXPECT_EQ(call(sync_progress), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0}));  // ok, done 0, total 0
}

TEST_F(SyncFunctions, AJoinWithAnIncompleteLanPeerRepliesWithItsText) {
  // The provider is the local folder and its path is given, yet the half-filled LAN record is
  // still refused. The long runs of absent fields must keep their exact number, or the later texts
  // would be read as other fields.
  const Bytes reply = call(bootstrap_vault_from_sync, [this](Writer& w) {
    w.write_text("local_folder");
    w.write_presence(true);
    w.write_text((dir_ / "sync").string());
    for (int i = 0; i < 3; ++i) w.write_presence(false);  // WebDAV
    w.write_presence(true);
    w.write_text("192.168.1.5");  // a host without port, certificate, code or token
    for (int i = 0; i < 4; ++i) w.write_presence(false);
    for (int i = 0; i < 7; ++i) w.write_presence(false);  // the secrets record
    w.write_text("pw");
    w.write_presence(false);                              // vault_name
    w.write_presence(false);                              // target_vault_id
    for (int i = 0; i < 4; ++i) w.write_presence(false);  // S3
  });
  EXPECT_EQ(reply, written([](Writer& w) {
              w.write_u8(1);
              w.write_i32(9);  // InvalidInput
              w.write_text("lan config incomplete: need host + port + cert + pairing code or token");
              w.write_u8(0);  // no cause
            }));
}

}  // namespace sync_functions_test
