// Every authentication error kind on every screen in both languages, with
// and without a detail text, against the table of messages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "vault_ui/l10n/labels.hpp"

namespace auth_error_table_test {

using app_core::services::AuthErrorKind;

// Both languages of one message, kept together so that a table entry gives the two side by side.
struct Texts {
  std::string en, zh;
};

// The expected text: kind, then the screen where it matters, then the detail.
Texts expected(AuthErrorKind kind, const std::string& screen, const std::string& d) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // new kind. Such a kind would fall through to the empty texts at the end and fail the comparison
  // with a non-empty message.
  switch (kind) {
    // Only the create screen differs here; the others share the plain wrong-password text.
    case AuthErrorKind::InvalidCredentials:
      if (screen == "create")
        return {
            "This device already has an account, so a new vault must use that account's master password. If you "
            "have forgotten it, reset it with your recovery key on the unlock screen.",
            "本机已有账户，新保险库须使用原账户的主密码。忘记了可在解锁页用恢复密钥重设。"};
      return {"That master password is incorrect. Please try again.", "主密码不正确，请重新输入。"};
    // unlock, bootstrap and changeMasterPassword have their own wording; create and settings end
    // at the general text.
    case AuthErrorKind::NotFound:
      if (screen == "unlock")
        return {"There is no vault on this device yet — create one first.", "本机还没有保险库，请先创建。"};
      if (screen == "bootstrap")
        return {
            "The other device has no vault to join yet — on that device, turn “Let a phone or another computer "
            "connect here” off and on again, then reconnect.",
            "对方设备上还没有可以接入的保险库 —— 在那台设备上把「让手机或另一台电脑连过来」关掉再打开，然后重新连。"};
      if (screen == "changeMasterPassword")
        return {"That vault does not exist, so the master password cannot be changed.",
                "保险库不存在，无法修改主密码。"};
      return {"That vault does not exist.", "保险库不存在。"};
    case AuthErrorKind::AlreadyExists:
      if (screen == "bootstrap")
        return {"This device already has a vault — there is nothing to connect.", "本设备已有保险库，无需再次接入。"};
      return {"This device already has a vault — use \"Unlock this device\" instead.",
              "本机已存在保险库，请改走「解锁本设备」。"};
    // With a detail the text ends in it, as in (bad tag), with full-width brackets in Chinese;
    // without one, the advice to restore a backup takes its place. The screen plays no part.
    case AuthErrorKind::Corrupted:
      if (!d.empty())
        return {"The vault file is damaged and cannot be unlocked. (" + d + ")",
                "保险库文件损坏，无法解锁。（" + d + "）"};
      return {"The vault file is damaged and cannot be unlocked. Restore it from a backup.",
              "保险库文件损坏，无法解锁。请从备份恢复。"};
    // From this case to the last one, only Internal looks at the detail and none looks at the
    // screen.
    case AuthErrorKind::UnsupportedSchema:
      return {
          "This vault was written by a newer version of Orbalen than the one on this device. Please update the app.",
          "保险库格式版本太新，本机 Orbalen 还不支持。请升级 app。"};
    case AuthErrorKind::SchemaTooOld:
      return {
          "This vault was written by a much older version of Orbalen than this device supports. Open it once with "
          "an earlier version to upgrade it, then install the latest.",
          "这份数据来自很早的 Orbalen 版本，本机已不支持直接打开。请先用较早的版本打开一次完成升级，再装最新版。"};
    case AuthErrorKind::Unavailable:
      return {
          "Can't reach the sync location right now — check your network and that the folder or server is still "
          "there. Your local data is unaffected.",
          "同步位置暂时连不上 —— 检查网络，以及同步用的文件夹或服务器是否还在。本机数据不受影响"};
    // The detail goes on a line of its own below the same first sentences.
    case AuthErrorKind::Internal:
      if (!d.empty())
        return {"Something went wrong. Please restart the app and try again.\nDetails: " + d,
                "出现未知错误，请重启 app 后重试。\n详情：" + d};
      return {"Something went wrong. Please restart the app and try again.", "出现未知错误，请重启 app 后重试。"};
    case AuthErrorKind::DataFolderInUse:
      return {"Orbalen is already open on this data folder, in another session",
              "Orbalen 已在另一个会话中打开了此数据文件夹"};
    case AuthErrorKind::DataFolderReadOnly:
      return {"The data folder is read-only, so this can't be saved. Make the folder writable, then try again.",
              "数据文件夹是只读的，无法保存。请让文件夹可写后再试。"};
  }
  return {};
}

TEST(AuthErrorTable, EveryKindScreenLanguageAndDetail) {
  const auto& en = vault_ui::l10n::localizations_for(app_core::services::AppLocale::En);
  const auto& zh = vault_ui::l10n::localizations_for(app_core::services::AppLocale::Zh);
  // Listed by hand, so a new enumerator is tested only once it is added here as well as to the
  // switch.
  const std::vector<AuthErrorKind> kinds{AuthErrorKind::InvalidCredentials, AuthErrorKind::NotFound,
                                         AuthErrorKind::AlreadyExists,      AuthErrorKind::Corrupted,
                                         AuthErrorKind::UnsupportedSchema,  AuthErrorKind::SchemaTooOld,
                                         AuthErrorKind::Unavailable,        AuthErrorKind::Internal,
                                         AuthErrorKind::DataFolderInUse,    AuthErrorKind::DataFolderReadOnly};
  // settings is not named in expected, so it shows that a screen without special wording gets the
  // general text.
  const std::vector<std::string> screens{"unlock", "create", "bootstrap", "changeMasterPassword", "settings"};
  for (auto kind : kinds) {
    for (const auto& screen : screens) {
      // Ten kinds, five screens and two details make 100 combinations, each compared in both
      // languages.
      for (const std::string detail : {"", "bad tag"}) {
        const auto want = expected(kind, screen, detail);
        // EXPECT lets the loops go on after a mismatch, so the kind's number, the screen and the
        // detail are printed to tell the failures apart.
        EXPECT_EQ(vault_ui::l10n::auth_error_message(en, kind, screen, detail), want.en)
            << static_cast<int>(kind) << " " << screen << " '" << detail << "'";
        EXPECT_EQ(vault_ui::l10n::auth_error_message(zh, kind, screen, detail), want.zh)
            << static_cast<int>(kind) << " " << screen << " '" << detail << "'";
      }
    }
  }
  // Scores far outside the scale still get a text: -3 gives the weakest one and 9 the strongest.
  EXPECT_EQ(vault_ui::l10n::strength_hint(en, -3), "Very weak — a dictionary attack cracks this in under a second");
  EXPECT_EQ(vault_ui::l10n::strength_hint(zh, 9), "极强 — 离线攻击在合理时间内不可破");
  // An id of eight characters is shown whole; a ninth makes it cut to the first eight with an
  // ellipsis added.
  EXPECT_EQ(vault_ui::l10n::vault_display_label(en, "", "abcdefgh"), "Personal vault · abcdefgh");
  EXPECT_EQ(vault_ui::l10n::vault_display_label(en, "", "abcdefghi"), "Personal vault · abcdefgh…");
}

}  // namespace auth_error_table_test
