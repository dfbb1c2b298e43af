/*
 * Runs ai_chat_scan over a home directory the tests write themselves, with shell histories, Claude
 * Code logs and a Dockerfile that hold passwords also stored in the vault. The counts per client
 * are checked first. The AuditState given to the scan is then handed to security_scan, which turns
 * the remembered matches into findings until the session locks. Other tests cover a vault of 300
 * items, a locked vault, a missing home and an empty one.
 */
#include "safecore/api/watchtower/ai_chat_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "safecore/api/watchtower/scan.hpp"
#include "safecore/session/lock.hpp"
#include "safecore/tests/item_fixture.hpp"
#include "vault_core/manager/vault_manager.hpp"

namespace safecore::api::watchtower {
namespace ai_chat_scan_test {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A fixed score for every password, so the reports do not hang on a real strength estimate.
std::uint8_t strong(const base::SecretString& /*password*/) { return 4; }

vault_core::ItemPayload login_payload(std::string title, std::string password) {
  vault_core::LoginBody body;
  body.password = base::SecretString(password);
  vault_core::ItemPayload payload;
  payload.title = title;
  payload.body = std::move(body);
  return payload;
}

class AiChatScan : public test::ItemVaults {
 protected:
  void SetUp() override { open_vault("default"); }

  // A failed create is recorded but does not stop the test; the id then comes back empty.
  std::string add(vault_core::ItemPayload payload) {
    auto& h = handle();
    auto record = h.manager.edits().create_item(h.keys, std::move(payload));
    EXPECT_TRUE(record);
    return record ? record->id.to_string() : std::string();
  }

  // A failed scan is recorded and answered with an empty result, so the caller's own checks still
  // run without reading a missing value.
  AiChatScanDto run(AuditState& audit) {
    auto result = ai_chat_scan(state, audit, home());
    EXPECT_TRUE(result) << (result ? "" : result.error().describe());
    return result ? std::move(*result) : AiChatScanDto{};
  }

  fs::path home() const { return dir.path() / "home"; }
};

TEST_F(AiChatScan, SummariesPerClientAndTheExposureUntilLock) {
  const std::string mail = add(login_payload("Mail", "leaked-password-1"));
  add(login_payload("Bank", "leaked-password-2"));
  add(login_payload("Quiet", "never-written-anywhere"));
  write(home() / ".bash_history", "export PW=leaked-password-1\n");
  // The first log holds both passwords and the second repeats Bank's, which gives Claude Code 2
  // files and 2 secrets: a password found twice counts once.
  write(home() / ".claude/projects/a/1.jsonl", "{\"text\":\"leaked-password-1 and leaked-password-2\"}\n");
  write(home() / ".claude/projects/b/2.jsonl", "leaked-password-2\n");
  write(home() / ".claude/history.jsonl", "nothing here\n");
  write(home() / ".zsh_history", "ls\n");
  write(home() / "work/app/Dockerfile", "FROM a\nARG NPM_TOKEN\nENV API_KEY=sk-live-123\n");
  // Names work/app as a project, which leads the scan to the Dockerfile in that folder.
  write(home() / ".claude.json", "{\"projects\": {\"" + (home() / "work/app").string() + "\": {}}}");

  AuditState& audit = audit_state();
  const AiChatScanDto dto = run(audit);
  // zsh is found because its history exists, yet it has no match and so is missing from
  // dto.clients.
  EXPECT_EQ(dto.clients_found, (std::vector<std::string>{"Claude Code", "zsh", "bash"}));
  ASSERT_EQ(dto.clients.size(), 2u);
  EXPECT_EQ(dto.clients[0].name, "Claude Code");
  EXPECT_EQ(dto.clients[0].file_count, 2u);
  EXPECT_EQ(dto.clients[0].secret_count, 2u);
  EXPECT_EQ(dto.clients[1].name, "bash");
  EXPECT_EQ(dto.clients[1].latest_path, (home() / ".bash_history").string());
  EXPECT_EQ(dto.matched_secrets, 2u);
  // Two logs, history.jsonl and the two shell histories make 5; the Dockerfile is counted apart.
  EXPECT_EQ(dto.files_read, 5u);
  EXPECT_EQ(dto.dockerfiles_read, 1u);
  ASSERT_EQ(dto.dockerfile_hits.size(), 2u);
  EXPECT_EQ(dto.dockerfile_hits[0].name, "NPM_TOKEN");
  EXPECT_EQ(dto.dockerfile_hits[0].kind, "build_arg");
  EXPECT_EQ(dto.dockerfile_hits[1].kind, "hardcoded");
  EXPECT_EQ(audit.progress_done.load(), audit.progress_total.load());
  EXPECT_GT(audit.progress_total.load(), 0u);

  // Must get the same audit object as the chat scan, since the matches are kept there.
  auto report = security_scan(state, audit, ScanRequest{std::nullopt, false, 0}, &strong);
  ASSERT_TRUE(report);
  std::vector<std::string> exposed;
  for (const auto& f : report->findings)
    if (f.kind == "exposed_in_ai_chat") exposed.push_back(f.message + " " + f.detail.value_or(""));
  // Sorted so that the order of the findings does not matter.
  std::ranges::sort(exposed);
  EXPECT_EQ(exposed, (std::vector<std::string>{"「Bank」出现在本机 AI 工具或终端的记录里 Claude Code",
                                               "「Mail」出现在本机 AI 工具或终端的记录里 Claude Code · bash"}));

  ASSERT_TRUE(session::lock_all(state));
  // Unlocked again: the vault's session back from its folder and keys.
  auto reopened = session::vault_folder_handle(folder("default"));
  ASSERT_TRUE(reopened);
  // The session takes over a clone of the keys; the fixture keeps its own.
  ASSERT_TRUE(state.insert_session("default", session::Session{std::move(*reopened), handle().keys.clone()}));
  report = security_scan(state, audit, ScanRequest{std::nullopt, false, 0}, &strong);
  ASSERT_TRUE(report);
  for (const auto& f : report->findings) EXPECT_NE(f.kind, "exposed_in_ai_chat");
}

// A vault larger than one part of the read (the sessions lock is let go
// between parts): the secrets of the first part and of the last are matched.
TEST_F(AiChatScan, TheSecretsOfEveryPartOfALargeVaultAreMatched) {
  // The text on both sides of the number keeps one password from being part of another:
  // secret-1-end does not occur in secret-11-end.
  for (int i = 0; i < 300; ++i) add(login_payload("L" + std::to_string(i), "secret-" + std::to_string(i) + "-end"));
  write(home() / ".bash_history", "echo secret-0-end\necho secret-299-end\n");
  const AiChatScanDto dto = run(audit_state());
  EXPECT_EQ(dto.matched_secrets, 2u);
}

TEST_F(AiChatScan, LockedVaultLeavesProgressAndSlotAlone) {
  AuditState audit;
  // Values a scan would not leave by chance, so a reset before the lock check would show.
  audit.progress_done = 7;
  audit.progress_total = 9;
  lock_vault("default");
  const auto result = ai_chat_scan(state, audit, home());
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<FfiError::NotUnlocked>(result.error().ffi_error()->value()));
  EXPECT_EQ(audit.progress_done.load(), 7u);
  EXPECT_EQ(audit.progress_total.load(), 9u);
}

TEST_F(AiChatScan, NoHomeAndNoSources) {
  AuditState audit;
  const auto no_home = ai_chat_scan(state, audit, std::nullopt);
  ASSERT_FALSE(no_home);
  EXPECT_EQ(no_home.error().describe(), FfiError(FfiError::Internal{"ai chat scan: no home directory"}).display());

  add(login_payload("Mail", "leaked-password-1"));
  fs::create_directories(home());
  const AiChatScanDto dto = run(audit);
  EXPECT_TRUE(dto.clients_found.empty());
  EXPECT_TRUE(dto.clients.empty());
  EXPECT_EQ(dto.files_read, 0u);
  // The list has its 29 entries even for an empty home, so it names places to look, not files that
  // exist.
  EXPECT_EQ(history_sources(home()).size(), 29u);
  EXPECT_EQ(history_sources(home())[27].client, "PowerShell");
}

}  // namespace ai_chat_scan_test
}  // namespace safecore::api::watchtower
