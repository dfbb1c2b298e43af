// Joining an existing vault: readiness and the join's arguments per
// method, the WebDAV test and its messages, the Dropbox sign-in, pairing,
// the vault picker when the remote holds several vaults, and leaving the
// page while something runs; then the page's looks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <QApplication>
#include <QLabel>

#include "design_system/testing/screenshot.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/auth/bootstrap_controller.hpp"
#include "vault_ui/auth/bootstrap_page.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"
#include "vault_ui/tests/support/core_causes.hpp"

namespace bootstrap_test {

namespace core = app_core::services;
namespace auth = vault_ui::auth;
using auth::JoinMethod;
using auth::WebDavField;
using vault_ui::auth_pages_support::Harness;
using PickResult = app_core::async::Future<std::optional<std::string>, std::monostate>;

// Runs BootstrapController and BootstrapPage against fake auth and sync services. The controller
// cases build a Join, which puts the controller between a Harness holding those services and a
// view that records what it is asked to do. The page cases put the real page into the harness's
// window, click and type there, and reach the same kind of controller through it. In both, an
// answer is preset or given later, settle() lets the waiting steps run on, and then the state and
// the recorded calls are checked.
class FakeView final : public auth::JoinView {
 public:
  int refreshes = 0;
  std::vector<std::string> toasts;
  std::vector<std::vector<std::string>> pickers;
  // Holds one promise for each opened picker, at the same index as its ids in pickers. Completing
  // it plays the person's choice; until then the join waits.
  std::vector<app_core::async::Promise<std::optional<std::string>, std::monostate>> picks;
  // Left pending until a case answers it; later calls are answered by number, so 1 is the second
  // call.
  vault_ui::auth_pages_support::Held<std::optional<std::string>, core::ServiceError> folders;
  std::vector<std::string> urls;
  int homes = 0;

  void refresh() override { ++refreshes; }
  void toast(const std::string& message) override { toasts.push_back(message); }
  PickResult pick_vault(const std::vector<std::string>& ids) override {
    pickers.push_back(ids);
    // The promise is stored before its future is handed out, so a case can complete it after the
    // controller has begun to wait.
    picks.emplace_back();
    return picks.back().future();
  }
  core::Task<std::optional<std::string>> pick_folder() override { return folders.call(); }
  void open_url(const std::string& url) override { urls.push_back(url); }
  void go_home() override { ++homes; }
};

// The controller is built from h and view, so it is declared after them and destroyed before them.
// A case may also reset it early to play a person leaving the page.
struct Join {
  explicit Join(bool icloud = false, core::AppLocale locale = core::AppLocale::En) : h(locale) {
    controller = std::make_unique<auth::BootstrapController>(*h.scope, *h.table, view, icloud);
  }
  void settle() { Harness::settle(); }
  // Makes the chosen method ready the way a person would.
  void make_ready(JoinMethod method) {
    // Lan has no form to fill in: the pairing result picks the method by itself, so
    // choose_method() is not called.
    if (method == JoinMethod::Lan) {
      controller->take_nearby(core::LanPaired{"192.168.1.20", 47110, "CERTB64", base::SecretString("tok"), "Desk"});
      return;
    }
    controller->choose_method(method);
    if (method == JoinMethod::LocalFolder) controller->set_folder_path("/sync/orbalen");
    if (method == JoinMethod::WebDav) {
      controller->webdav_edited(WebDavField::Url, "https://dav.example.com/orbalen/");
      controller->webdav_edited(WebDavField::Username, "me");
      controller->webdav_edited(WebDavField::Password, "app pass");
      // With the answer preset, connect_webdav() and one settle() carry the test through to its
      // end; without it the method would stay unready.
      h.sync->webdav_tests.ready = std::expected<void, core::ServiceError>();
      controller->connect_webdav();
      settle();
    }
    if (method == JoinMethod::S3) {
      // The spaces must be gone when the join is made. Endpoint and region are left untyped, so
      // the join has to fill in or leave out both.
      controller->s3_edited(auth::S3Field::Bucket, " vault ");
      controller->s3_edited(auth::S3Field::AccessKey, "AKID");
      controller->s3_edited(auth::S3Field::SecretKey, "s3 secret");
    }
    if (method == JoinMethod::Dropbox) {
      // The sign-in has two halves, and both are preset: the start gives the address to open, the
      // wait gives the tokens.
      h.sync->oauth_starts.ready = std::string("https://www.dropbox.com/oauth2/authorize?x=1");
      h.sync->oauth_waits.ready = core::DropboxTokens{base::SecretString("access"), base::SecretString("refresh")};
      controller->connect_dropbox();
      settle();
    }
  }

  Harness h;
  FakeView view;
  std::unique_ptr<auth::BootstrapController> controller;
};

// Each method gets its own Join, so no field of one can show up in the arguments of another. The
// has_value() checks work in both directions: for S3 the bucket is set, while the folder path, the
// WebDAV address, the Dropbox token and the LAN host have to be empty.
TEST(JoinController, ReadinessAndTheJoinsArgumentsPerMethod) {
  for (const auto method :
       {JoinMethod::LocalFolder, JoinMethod::WebDav, JoinMethod::Dropbox, JoinMethod::Lan, JoinMethod::S3}) {
    Join j;
    const auto id = std::string(auth::join_method_id(method));
    // Lan is left out because make_ready() picks it and makes it ready in one step, with no state
    // in between to check.
    if (method != JoinMethod::Lan) {
      j.controller->choose_method(method);
      EXPECT_FALSE(j.controller->provider_ready()) << id;
    }
    j.make_ready(method);
    ASSERT_TRUE(j.controller->provider_ready()) << id;
    EXPECT_FALSE(j.controller->can_submit()) << id;  // no master password yet
    // The spaces have to arrive unchanged in the join, since a trimmed master password would be a
    // different password.
    j.controller->set_master_password(" pw ");
    ASSERT_TRUE(j.controller->can_submit());
    j.controller->submit();
    EXPECT_TRUE(j.controller->submitting());
    // A running join blocks both a second submit and a change of method, although the fields are
    // still complete.
    EXPECT_FALSE(j.controller->can_submit());
    EXPECT_FALSE(j.controller->can_change_method());
    ASSERT_EQ(j.h.auth->join_calls.size(), 1u) << id;
    const auto& call = j.h.auth->join_calls[0];
    EXPECT_EQ(call.provider, id);
    EXPECT_EQ(call.master_password.view(), " pw ");
    EXPECT_EQ(call.folder_path.has_value(), method == JoinMethod::LocalFolder) << id;
    EXPECT_EQ(call.webdav_url.has_value(), method == JoinMethod::WebDav) << id;
    EXPECT_EQ(call.webdav_password.has_value(), method == JoinMethod::WebDav) << id;
    EXPECT_FALSE(call.webdav_cert_sha256.has_value()) << id;  // an empty pin is none
    EXPECT_EQ(call.dropbox_token.has_value(), method == JoinMethod::Dropbox) << id;
    EXPECT_EQ(call.lan_host.has_value(), method == JoinMethod::Lan) << id;
    EXPECT_EQ(call.lan_token.has_value(), method == JoinMethod::Lan) << id;
    EXPECT_FALSE(call.target_vault_id.has_value());
    if (method == JoinMethod::Dropbox) {
      EXPECT_EQ(call.dropbox_token->view(), "access");
      EXPECT_EQ(call.dropbox_refresh_token->view(), "refresh");
    }
    if (method == JoinMethod::Lan) {
      EXPECT_EQ(call.lan_port, 47110);
    }
    EXPECT_EQ(call.s3_bucket.has_value(), method == JoinMethod::S3) << id;
    EXPECT_EQ(call.s3_secret_key.has_value(), method == JoinMethod::S3) << id;
    if (method == JoinMethod::S3) {
      EXPECT_EQ(call.s3_bucket, "vault");
      EXPECT_EQ(call.s3_region, "us-east-1");  // none typed
      EXPECT_EQ(call.s3_access_key, "AKID");
      EXPECT_EQ(call.s3_endpoint, std::nullopt);  // Amazon S3 itself
      EXPECT_EQ(call.s3_secret_key->view(), "s3 secret");
    }
  }
  // iCloud never becomes ready here.
  Join icloud(true);
  // A password alone is not enough; can_submit() also needs a ready method.
  icloud.controller->set_master_password("pw");
  EXPECT_FALSE(icloud.controller->provider_ready());
  EXPECT_FALSE(icloud.controller->can_submit());
}

// Choosing another tab and going back to the chooser both empty the master password, but what was
// typed for a folder or a WebDAV server is kept. Only the paired host and its token are dropped,
// so Lan would have to be paired again.
TEST(JoinController, ChoosingATabEmptiesThePasswordAndSwitchingForgetsOnlyTheLanData) {
  Join j;
  j.make_ready(JoinMethod::LocalFolder);
  j.controller->set_master_password("typed");
  j.controller->choose_method(JoinMethod::WebDav);
  EXPECT_TRUE(j.controller->master_password().empty());
  j.controller->webdav_edited(WebDavField::Url, "https://dav.example.com/");
  j.controller->change_method();
  j.make_ready(JoinMethod::Lan);
  j.controller->set_master_password("typed");
  j.controller->change_method();
  EXPECT_FALSE(j.controller->method().has_value());
  EXPECT_TRUE(j.controller->master_password().empty());
  EXPECT_FALSE(j.controller->lan_host().has_value());
  EXPECT_FALSE(j.controller->lan_has_token());
  EXPECT_EQ(j.controller->folder_path(), "/sync/orbalen");
  EXPECT_EQ(j.controller->webdav_url(), "https://dav.example.com/");
  // Nothing is typed again here: the folder path from the start of the case was kept, so the
  // method is ready at once.
  j.controller->choose_method(JoinMethod::LocalFolder);
  EXPECT_TRUE(j.controller->provider_ready());
}

// Address, user name, fingerprint and folder path lose their outer spaces, while the WebDAV
// password is passed on untouched, since its spaces may belong to it.
TEST(JoinController, FieldsAreTrimmedButThePasswordIsKeptAsTyped) {
  Join j;
  j.controller->choose_method(JoinMethod::WebDav);
  j.controller->webdav_edited(WebDavField::Url, "  https://dav.example.com/orbalen/ ");
  j.controller->webdav_edited(WebDavField::Username, " me ");
  j.controller->webdav_edited(WebDavField::Password, " secret with spaces ");
  j.controller->webdav_edited(WebDavField::Fingerprint, " AB:CD ");
  // No answer is preset, so the test stays pending; the arguments are recorded as soon as the call
  // is made.
  j.controller->connect_webdav();
  ASSERT_EQ(j.h.sync->webdav_calls.size(), 1u);
  const auto& call = j.h.sync->webdav_calls[0];
  EXPECT_EQ(call.url, "https://dav.example.com/orbalen/");
  EXPECT_EQ(call.username, "me");
  EXPECT_EQ(call.password, " secret with spaces ");
  EXPECT_EQ(call.pin, "AB:CD");
  j.controller->choose_method(JoinMethod::LocalFolder);
  // Trimming leaves nothing of this path, and an empty path does not make the method ready.
  j.controller->set_folder_path("   ");
  EXPECT_FALSE(j.controller->provider_ready());
  j.controller->set_folder_path("  /mnt/sync  ");
  EXPECT_EQ(j.controller->folder_path(), "/mnt/sync");
}

// A passed test holds only for the fields it ran with, so changing the user name takes the
// readiness away until the test has passed again.
TEST(JoinController, AWebDavEditUndoesTheTestAndAFingerprintKeepsAdvancedOpen) {
  Join j;
  j.make_ready(JoinMethod::WebDav);
  ASSERT_TRUE(j.controller->webdav_connected());
  j.controller->webdav_edited(WebDavField::Username, "other");
  EXPECT_FALSE(j.controller->webdav_connected());
  EXPECT_FALSE(j.controller->provider_ready());
  // The success preset by make_ready() is still in place, so this second test passes too.
  j.controller->connect_webdav();
  j.settle();
  EXPECT_TRUE(j.controller->provider_ready());

  // The section shows when it was opened by hand or when a fingerprint is typed. The steps go
  // through both: opened by hand, fingerprint typed, closed by hand but still shown, and hidden
  // once the fingerprint is emptied.
  EXPECT_FALSE(j.controller->advanced_shown());
  j.controller->toggle_advanced();
  EXPECT_TRUE(j.controller->advanced_shown());
  j.controller->webdav_edited(WebDavField::Fingerprint, "AB:CD");
  j.controller->toggle_advanced();  // closed by hand, but a fingerprint is there
  EXPECT_TRUE(j.controller->advanced_shown());
  j.controller->webdav_edited(WebDavField::Fingerprint, "");
  EXPECT_FALSE(j.controller->advanced_shown());
}

TEST(JoinController, TheWebDavMessagesAndTheCleartextRefusal) {
  struct Case {
    std::string url;
    std::optional<core::ServiceError> failure;  // none: the test passes
    std::string error;                          // "": no error; "*": a friendly text
    bool called;
  };
  const auto& t = vault_ui::l10n::localizations_for(core::AppLocale::En);
  // The first two rows carry "reworded" as their message, so the text shown has to follow from the
  // kind and the cause of the error and not from its wording.
  for (const auto& c :
       {Case{"https://dav.example.com/", core::ServiceError{"reworded", core::ErrorKind::InvalidCredentials},
             std::string(t.join_webdav_bad_credentials()), true},
        Case{"https://dav.example.com/",
             core::ServiceError{"reworded", core::ErrorKind::Unavailable, core::ErrorCause::WebDavFolderMissing,
                                "webdav_folder_missing: x"},
             std::string(t.join_webdav_folder_missing()), true},
        Case{"https://dav.example.com/", core::ServiceError{"connection refused", core::ErrorKind::Unavailable}, "*",
             true},
        Case{"http://dav.example.com/", std::nullopt, "Use an https:// address", false},
        Case{"HTTP://192.168.1.5/dav/", std::nullopt, "Use an https:// address", false},
        Case{"http://127.0.0.1:8080/dav/", std::nullopt, "", true},
        Case{"http://[::1]:8080/dav/", std::nullopt, "", true}}) {
    Join j;
    j.controller->choose_method(JoinMethod::WebDav);
    j.controller->webdav_edited(WebDavField::Url, c.url);
    j.controller->webdav_edited(WebDavField::Username, "me");
    j.controller->webdav_edited(WebDavField::Password, "pw");
    if (c.failure) {
      j.h.sync->webdav_tests.ready = std::unexpected(*c.failure);
    } else {
      // In the rows refused for cleartext this success must stay unused. A call made by mistake
      // would show up in webdav_calls and leave the method connected.
      j.h.sync->webdav_tests.ready = std::expected<void, core::ServiceError>();
    }
    j.controller->connect_webdav();
    j.settle();
    EXPECT_EQ(j.h.sync->webdav_calls.size(), c.called ? 1u : 0u) << c.url;
    EXPECT_FALSE(j.controller->webdav_testing());
    if (c.error.empty()) {
      EXPECT_FALSE(j.controller->error().has_value()) << c.url;
      EXPECT_TRUE(j.controller->webdav_connected()) << c.url;
    } else if (c.error == "*") {
      ASSERT_TRUE(j.controller->error().has_value());
      // A refused connection may not be blamed on the user name or password; the exact wording is
      // left open.
      EXPECT_NE(*j.controller->error(), t.join_webdav_bad_credentials());
      EXPECT_FALSE(j.controller->webdav_connected());
    } else {
      EXPECT_EQ(j.controller->error(), c.error) << c.url;
      EXPECT_FALSE(j.controller->webdav_connected());
    }
  }
  Join zh(false, core::AppLocale::Zh);
  zh.controller->choose_method(JoinMethod::WebDav);
  zh.controller->webdav_edited(WebDavField::Url, "http://dav.example.com/");
  zh.controller->webdav_edited(WebDavField::Username, "me");
  zh.controller->webdav_edited(WebDavField::Password, "pw");
  // No settle() follows, because the refusal is made before anything is waited for.
  zh.controller->connect_webdav();
  EXPECT_EQ(zh.controller->error(), "请使用 https:// 地址");
}

// Each block has its own Join, because toasts, opened addresses and call counts add up within one.
// Between them they cover a passing sign-in, a failing start and waits that fail in different
// ways.
TEST(JoinController, DropboxSignIn) {
  {  // success, then re-authorising replaces the tokens
    Join j;
    j.make_ready(JoinMethod::Dropbox);
    EXPECT_EQ(j.view.urls, std::vector<std::string>{"https://www.dropbox.com/oauth2/authorize?x=1"});
    EXPECT_EQ(j.view.toasts, std::vector<std::string>{"Dropbox authorization complete"});
    EXPECT_TRUE(j.controller->dropbox_connected());
    EXPECT_FALSE(j.controller->dropbox_authorizing());
    // The second sign-in brings no refresh token. The join must then send none, rather than pair
    // the new access token with the "refresh" kept from the first round.
    j.h.sync->oauth_waits.ready = core::DropboxTokens{base::SecretString("access2"), std::nullopt};
    j.controller->connect_dropbox();
    j.settle();
    j.controller->set_master_password("pw");
    j.controller->submit();
    EXPECT_EQ(j.h.auth->join_calls.at(0).dropbox_token->view(), "access2");
    EXPECT_FALSE(j.h.auth->join_calls.at(0).dropbox_refresh_token.has_value());
  }
  {  // called off: a toast only; the failed wait is cancelled in the core
    Join j;
    j.controller->choose_method(JoinMethod::Dropbox);
    j.h.sync->oauth_starts.ready = std::string("https://www.dropbox.com/a");
    // The error is built by typed_from_display(), while the next block makes a bare ServiceError.
    // That difference decides between a quiet toast and an error line.
    j.h.sync->oauth_waits.ready = std::unexpected(core_causes::typed_from_display(
        "internal error: dropbox oauth wait: backend unavailable: oauth: oauth_declined: access_denied"));
    j.h.sync->oauth_cancels.ready = std::expected<void, core::ServiceError>();
    j.controller->connect_dropbox();
    j.settle();
    EXPECT_EQ(j.view.toasts, std::vector<std::string>{"Authorization cancelled"});
    EXPECT_FALSE(j.controller->error().has_value());
    EXPECT_EQ(j.h.sync->oauth_cancels.calls, 1);
    EXPECT_FALSE(j.controller->dropbox_authorizing());
  }
  {  // the word alone, without the cause, is a failure like any other
    Join j;
    j.controller->choose_method(JoinMethod::Dropbox);
    j.h.sync->oauth_starts.ready = std::string("https://www.dropbox.com/a");
    j.h.sync->oauth_waits.ready = std::unexpected(core::ServiceError{"cancelled"});
    j.h.sync->oauth_cancels.ready = std::expected<void, core::ServiceError>();
    j.controller->connect_dropbox();
    j.settle();
    EXPECT_TRUE(j.view.toasts.empty());
    EXPECT_TRUE(j.controller->error().has_value());
  }
  {  // another failure of the wait: cancelled first, then the error line
    Join j;
    j.controller->choose_method(JoinMethod::Dropbox);
    j.h.sync->oauth_starts.ready = std::string("https://www.dropbox.com/a");
    j.h.sync->oauth_waits.ready = std::unexpected(core::ServiceError{"FfiError.Unavailable(timed out)"});
    // The cancel has no preset answer, so it stays pending and the state between the failed wait
    // and the finished cancel can be checked.
    j.controller->connect_dropbox();
    j.settle();
    EXPECT_TRUE(j.controller->dropbox_authorizing());  // until the cancel is done
    EXPECT_FALSE(j.controller->can_change_method());
    j.h.sync->oauth_cancels.answer({});
    j.settle();
    EXPECT_EQ(j.h.sync->oauth_cancels.calls, 1);
    EXPECT_TRUE(j.controller->error().has_value());
    EXPECT_TRUE(j.view.toasts.empty());
    EXPECT_FALSE(j.controller->dropbox_connected());
  }
  {  // the start fails: nothing to cancel
    Join j;
    j.controller->choose_method(JoinMethod::Dropbox);
    j.h.sync->oauth_starts.ready = std::unexpected(core::ServiceError{"FfiError.InvalidInput(no app key)"});
    j.controller->connect_dropbox();
    j.settle();
    EXPECT_EQ(j.h.sync->oauth_cancels.calls, 0);
    EXPECT_TRUE(j.controller->error().has_value());
    // A failed start gives no address, so the browser may not be opened.
    EXPECT_TRUE(j.view.urls.empty());
  }
}

// A scan starts the pairing at once: toast, method, host and the Connecting status are all there
// without a settle(). A scan that brought nothing leaves the chooser as it was.
TEST(JoinController, ScannedCodesPairAndAFailedPairingLeavesTheBarFailed) {
  Join j;
  j.controller->take_scanned(std::nullopt);
  EXPECT_FALSE(j.controller->method().has_value());
  j.controller->take_scanned(auth::LanPairingPayload{"10.0.0.7", 47110, base::SecretString("123456"), "CERT"});
  EXPECT_EQ(j.view.toasts, std::vector<std::string>{"Connection details read from the QR code"});
  EXPECT_EQ(j.controller->method(), JoinMethod::Lan);
  EXPECT_EQ(j.h.sync->pair_hosts, std::vector<std::string>{"10.0.0.7"});
  EXPECT_EQ(j.controller->lan_status(), auth::LanStatus::Connecting);
  // A running pairing locks the method, just as a running join or sign-in does.
  EXPECT_FALSE(j.controller->can_change_method());
  j.h.sync->pairs.answer(std::unexpected(core::ServiceError{"FfiError.InvalidCredentials"}));
  j.settle();
  EXPECT_EQ(j.controller->lan_status(), auth::LanStatus::Failed);
  EXPECT_TRUE(j.controller->error().has_value());
  // The method stays on Lan after the failure, but without a token it is not ready.
  EXPECT_FALSE(j.controller->provider_ready());

  Join ok;
  ok.controller->take_scanned(auth::LanPairingPayload{"10.0.0.7", 47110, base::SecretString("123456"), "CERT"});
  // The pairing trades the secret from the scan for a token, and the method is ready only once
  // that token has come.
  ok.h.sync->pairs.answer(base::SecretString("token"));
  ok.settle();
  EXPECT_EQ(ok.controller->lan_status(), auth::LanStatus::Paired);
  EXPECT_TRUE(ok.controller->provider_ready());
  // The scanned payload has no field for a name, unlike the LanPaired result of a nearby pairing,
  // so there is none to show.
  EXPECT_FALSE(ok.controller->lan_device_name().has_value());
}

// The ids are read from just behind the marker up to the first character that cannot belong to the
// list. In "aa,bbCC,dd" the capital C ends the reading, so the result is aa and bb, and dd is
// never reached. Commas alone still count as a marker and give an empty list, while a marker with
// nothing usable behind it gives no value.
TEST(JoinController, ParsingTheMultipleVaultsMarker) {
  using Ids = std::vector<std::string>;
  struct Case {
    std::string text;
    std::optional<Ids> ids;
  };
  // In the last row a space follows the first marker, so nothing can be read there; the search has
  // to go on to the second marker, which gives bb.
  for (const auto& c : {
           Case{"FfiError.InvalidInput(MULTIPLE_VAULTS:v_0a1b,v_2c3d)", std::nullopt},  // "v" ends it at once
           Case{"MULTIPLE_VAULTS:0a1b-22,3c4d", Ids{"0a1b-22", "3c4d"}},
           Case{"x MULTIPLE_VAULTS:aa,bb cc", Ids{"aa", "bb"}},
           Case{"MULTIPLE_VAULTS:aa,bbCC,dd", Ids{"aa", "bb"}},
           Case{"MULTIPLE_VAULTS:,,,", Ids{}},
           Case{"MULTIPLE_VAULTS:", std::nullopt},
           Case{"multiple_vaults:aa", std::nullopt},
           Case{"no marker", std::nullopt},
           Case{"MULTIPLE_VAULTS: aa MULTIPLE_VAULTS:bb", Ids{"bb"}},
       }) {
    EXPECT_EQ(auth::parse_multiple_vaults(c.text), c.ids) << c.text;
  }
}

// The marker arrives in the text of an error of kind Internal, so the list of vaults is found by
// that text and not by the kind.
TEST(JoinController, SeveralVaultsOpenThePickerOnceAndCancellingSaysSo) {
  const std::string marker = "FfiError.InvalidInput(MULTIPLE_VAULTS:0a1b2c,3d4e5f)";
  {  // pick one: the join runs again with it; a second marker opens no picker
    Join j;
    j.make_ready(JoinMethod::LocalFolder);
    j.controller->set_master_password("pw");
    j.controller->submit();
    j.h.auth->refuse_join_with(core::AuthErrorKind::Internal, marker);
    j.settle();
    ASSERT_EQ(j.view.pickers, (std::vector<std::vector<std::string>>{{"0a1b2c", "3d4e5f"}}));
    // Choosing a vault is part of the join, so the form stays locked while the picker is open.
    EXPECT_TRUE(j.controller->submitting());
    j.view.picks[0].complete(std::optional<std::string>("3d4e5f"));
    j.settle();
    ASSERT_EQ(j.h.auth->join_calls.size(), 2u);
    EXPECT_EQ(j.h.auth->join_calls[1].target_vault_id, "3d4e5f");
    // The 1 addresses the second join call. A vault has been named by now, so opening the picker
    // again could go on for ever; the second marker ends the join as an ordinary error instead.
    j.h.auth->refuse_join_with(core::AuthErrorKind::Internal, marker, 1);
    j.settle();
    EXPECT_EQ(j.view.pickers.size(), 1u);
    const auto& t = vault_ui::l10n::localizations_for(core::AppLocale::En);
    // The expected line is built from the same kind, place and text as the controller's, so the
    // case does not depend on the wording.
    EXPECT_EQ(j.controller->error(),
              vault_ui::l10n::auth_error_message(t, core::AuthErrorKind::Internal, "bootstrap", marker));
    EXPECT_FALSE(j.controller->submitting());
  }
  {  // cancel
    Join j;
    j.make_ready(JoinMethod::LocalFolder);
    j.controller->set_master_password("pw");
    j.controller->submit();
    j.h.auth->refuse_join_with(core::AuthErrorKind::Internal, "MULTIPLE_VAULTS:,,");
    j.settle();
    // One picker with an empty list is expected: the commas hold no ids, yet the marker was there,
    // so the person is still asked.
    ASSERT_EQ(j.view.pickers, (std::vector<std::vector<std::string>>{{}}));
    // A completed choice without a value means that the picker was closed; the join ends without a
    // second call.
    j.view.picks[0].complete(std::optional<std::string>());
    j.settle();
    EXPECT_EQ(j.controller->error(), "Selection canceled");
    EXPECT_FALSE(j.controller->submitting());
    EXPECT_EQ(j.controller->master_password(), "pw");
  }
}

// A refusal leaves every field as typed, so the password can be corrected and sent again without
// testing the server anew.
TEST(JoinController, AWrongPasswordKeepsEverythingAndOtherFailuresSayConnectionFailed) {
  Join j;
  j.make_ready(JoinMethod::WebDav);
  j.controller->set_master_password("wrong");
  j.controller->submit();
  j.h.auth->refuse_join_with(core::AuthErrorKind::InvalidCredentials, "FfiError.InvalidCredentials");
  j.settle();
  EXPECT_EQ(j.controller->error(), "That master password is incorrect. Please try again.");
  EXPECT_EQ(j.controller->master_password(), "wrong");
  EXPECT_TRUE(j.controller->provider_ready());
  EXPECT_TRUE(j.controller->can_submit());
  j.controller->submit();
  // Checked before the second answer is given: the old error line has to go when the new try
  // starts, not when it ends.
  EXPECT_FALSE(j.controller->error().has_value());
  // This failure comes without an auth error kind, so only the general text is left to show.
  j.h.auth->fail_join_plainly("bridge gone", 1);
  j.settle();
  EXPECT_EQ(j.controller->error(), "Connection failed. Please try again.");
}

// The order matters to listeners: whoever reacts to the unlock can count on the vault and the
// account being set already.
TEST(JoinController, ASuccessfulJoinWritesTheStatesAndTourThenGoesHome) {
  Join j;
  std::vector<std::string> order;
  auto a = j.h.scope->listen(core::has_vault_provider, [&](bool, bool) { order.emplace_back("vault"); });
  auto b = j.h.scope->listen(core::has_account_provider, [&](bool, bool) { order.emplace_back("account"); });
  auto c = j.h.scope->listen(core::is_unlocked_provider, [&](bool, bool) { order.emplace_back("unlocked"); });
  j.make_ready(JoinMethod::LocalFolder);
  j.controller->set_master_password("pw");
  j.controller->submit();
  j.h.auth->joins.answer({});
  j.settle();
  EXPECT_EQ(order, (std::vector<std::string>{"vault", "account", "unlocked"}));
  // Going on waits for the preference store.
  EXPECT_TRUE(QTest::qWaitFor([&] { return j.view.homes == 1; }, 5000));
  EXPECT_TRUE(j.h.preferences->tour_home_seen());
}

// The computer locking during the join: the vault is here, behind the lock
// page, and a join cut short says nothing until the vault is unlocked.
TEST(JoinController, AJoinALockOvertookLeavesTheVaultBehindTheLockPage) {
  Join j;
  j.make_ready(JoinMethod::LocalFolder);
  j.controller->set_master_password("pw");
  j.controller->submit();
  (void)j.h.auth->lock();
  // Three items are still missing, which would give a toast after an ordinary join. The lock came
  // first, so the toast is held back and is_unlocked stays false, although the join itself
  // succeeded.
  j.h.auth->joins.answer(core::JoinOutcome{3, false});
  j.settle();
  EXPECT_TRUE(j.h.scope->read(core::has_vault_provider));
  EXPECT_TRUE(j.h.scope->read(core::has_account_provider));
  EXPECT_FALSE(j.h.scope->read(core::is_unlocked_provider));
  EXPECT_TRUE(QTest::qWaitFor([&] { return j.view.homes == 1; }, 5000));
  EXPECT_TRUE(j.view.toasts.empty());
  EXPECT_FALSE(j.controller->submitting());
}

// Taking the controller away does not stop the join in the core. The shared states still have to
// be written when it ends, or a vault would exist that the rest of the app does not know of. What
// belongs to the page, going home and toasts, is left out.
TEST(JoinController, AJoinThatEndsAfterThePageLeftStillOpensTheVault) {
  Join j;
  j.make_ready(JoinMethod::LocalFolder);
  j.controller->set_master_password("pw");
  j.controller->submit();
  j.controller.reset();  // the person went back
  j.h.auth->joins.answer({});
  j.settle();
  EXPECT_TRUE(j.h.scope->read(core::has_vault_provider));
  EXPECT_TRUE(j.h.scope->read(core::has_account_provider));
  EXPECT_TRUE(j.h.scope->read(core::is_unlocked_provider));
  EXPECT_TRUE(QTest::qWaitFor([&] { return j.h.preferences->tour_home_seen(); }, 5000));
  EXPECT_EQ(j.view.homes, 0);
  EXPECT_TRUE(j.view.toasts.empty());
}

// A WebDAV test and a join are both pending when the controller goes. Neither late answer may
// reach the view, not even the vault marker that would otherwise open a picker.
TEST(JoinController, LeavingWhileSomethingRunsChangesNothingAfterwards) {
  Join j;
  j.controller->choose_method(JoinMethod::WebDav);
  j.controller->webdav_edited(WebDavField::Url, "https://dav.example.com/");
  j.controller->webdav_edited(WebDavField::Username, "me");
  j.controller->webdav_edited(WebDavField::Password, "pw");
  j.controller->connect_webdav();
  j.make_ready(JoinMethod::LocalFolder);
  j.controller->set_master_password("pw");
  j.controller->submit();
  // Taken right before the controller goes, because the steps above refresh the view themselves;
  // only a refresh after this point would be wrong.
  const int refreshes = j.view.refreshes;
  j.controller.reset();
  j.h.sync->webdav_tests.answer(std::unexpected(core::ServiceError{"invalidCredentials"}));
  j.h.auth->refuse_join_with(core::AuthErrorKind::Internal, "MULTIPLE_VAULTS:aa,bb");
  j.settle();
  EXPECT_EQ(j.view.refreshes, refreshes);
  EXPECT_TRUE(j.view.pickers.empty());
  EXPECT_TRUE(j.view.toasts.empty());
  EXPECT_EQ(j.view.homes, 0);
}

// The preset picks the method without a click and shows at once that it cannot be used. Changing
// the method still leads back to the chooser, so the person is not stuck there.
TEST(JoinController, ThePresetICloudIsUnavailableAtOnce) {
  Join j(true);
  EXPECT_EQ(j.controller->method(), JoinMethod::Icloud);
  EXPECT_TRUE(j.controller->icloud_unavailable());
  EXPECT_FALSE(j.controller->provider_ready());
  j.controller->change_method();
  EXPECT_FALSE(j.controller->method().has_value());
}

// Three calls are answered by number: called off, picked and failed. Calling off leaves the path
// empty, and the failure shows an error but keeps the folder picked before.
TEST(JoinController, TheFolderPicker) {
  Join j;
  j.controller->choose_method(JoinMethod::LocalFolder);
  j.controller->pick_folder();
  j.view.folders.answer(std::optional<std::string>());
  j.settle();
  EXPECT_TRUE(j.controller->folder_path().empty());
  j.controller->pick_folder();
  j.view.folders.answer(std::optional<std::string>("/home/me/Sync"), 1);
  j.settle();
  EXPECT_EQ(j.controller->folder_path(), "/home/me/Sync");
  j.controller->pick_folder();
  j.view.folders.answer(std::unexpected(core::ServiceError{"portal gone"}), 2);
  j.settle();
  EXPECT_TRUE(j.controller->error().has_value());
  EXPECT_EQ(j.controller->folder_path(), "/home/me/Sync");
}

// --- the page

struct Page {
  explicit Page(Harness& h, std::optional<std::string> extra = std::nullopt,
                platform::desktop::ChannelHub* hub = nullptr)
      : harness(h) {
    auto context = h.context(std::move(extra));
    context.hub = hub;
    // The window is the page's parent and deletes it, so this struct does not own the page, and
    // the harness has to outlive it.
    page = new auth::BootstrapPage(context, h.window.get());
    page->resize(560, 760);
    // Qt reports a widget as visible only when its parents are shown too, so without this the
    // visibility checks of the cases would fail.
    h.window->show();
    page->show();
    Harness::settle();
  }
  Harness& harness;
  auth::BootstrapPage* page = nullptr;
};

// Follows one visit from the chooser to a complete WebDAV form and back. Each part appears only
// when it can be used: the password and the button wait for a passed test, and the button stays
// disabled until a password is typed.
TEST(JoinPage, WhatShowsPerState) {
  Harness h;
  Page p(h);
  EXPECT_TRUE(p.page->chooser()->isVisible());
  EXPECT_FALSE(p.page->method_bar()->isVisible());
  EXPECT_FALSE(p.page->password_input()->isVisible());
  EXPECT_FALSE(p.page->submit_button()->isVisible());
  p.page->tab(JoinMethod::WebDav)->click();
  Harness::settle();
  EXPECT_FALSE(p.page->chooser()->isVisible());
  EXPECT_TRUE(p.page->method_bar()->isVisible());
  EXPECT_TRUE(p.page->webdav_fields()->isVisible());
  EXPECT_FALSE(p.page->advanced_section()->isVisible());
  // The fields are still empty, so there is nothing to test yet.
  EXPECT_TRUE(p.page->webdav_connect()->options().disabled);
  vault_ui::auth_pages_support::type_into(p.page->webdav_input(WebDavField::Url), "https://dav.example.com/orbalen/");
  vault_ui::auth_pages_support::type_into(p.page->webdav_input(WebDavField::Username), "me");
  vault_ui::auth_pages_support::type_into(p.page->webdav_input(WebDavField::Password), "pw");
  EXPECT_FALSE(p.page->webdav_connect()->options().disabled);
  // Preset before the click, so the settle() after it is enough to finish the test.
  h.sync->webdav_tests.ready = std::expected<void, core::ServiceError>();
  p.page->webdav_connect()->click();
  Harness::settle();
  EXPECT_TRUE(p.page->webdav_connected_row()->isVisible());
  EXPECT_FALSE(p.page->webdav_connect()->isVisible());
  EXPECT_TRUE(p.page->password_input()->isVisible());
  EXPECT_TRUE(p.page->submit_button()->isVisible());
  EXPECT_TRUE(p.page->submit_button()->options().disabled);
  vault_ui::auth_pages_support::type_into(p.page->password_input(), "master");
  EXPECT_FALSE(p.page->submit_button()->options().disabled);
  // An edit hides the password and the button until the next test.
  vault_ui::auth_pages_support::type_into(p.page->webdav_input(WebDavField::Username), "me2");
  EXPECT_FALSE(p.page->password_input()->isVisible());
  EXPECT_FALSE(p.page->submit_button()->isVisible());
  // Back to the chooser: the typed password is gone.
  p.page->switch_button()->click();
  Harness::settle();
  EXPECT_TRUE(p.page->chooser()->isVisible());
  EXPECT_TRUE(p.page->password_input()->text().isEmpty());
}

// As on the sync page, Dropbox is offered only where its sign-in can finish.
TEST(JoinPage, TheDropboxTabOnlyWhereTheBuildOrTheEnvironmentHasAnAppKey) {
  const char* const before = std::getenv("DROPBOX_APP_KEY");
  // Copied before the first setenv(), which may change the text that getenv() points to.
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  // The variable is set before the page is built, so each round needs a new harness and a new
  // page.
  for (const bool key : {false, true}) {
    ::setenv("DROPBOX_APP_KEY", key ? "appkey15chars00" : "", 1);
    Harness h;
    Page p(h);
    EXPECT_EQ(p.page->tab(JoinMethod::Dropbox) != nullptr, key);
    EXPECT_EQ(p.page->findChild<design_system::ZelviButton*>("join_tab_dropbox") != nullptr, key);
    // The other tabs may not depend on the key, so they are looked for in both rounds.
    ASSERT_NE(p.page->tab(JoinMethod::WebDav), nullptr);
    ASSERT_NE(p.page->tab(JoinMethod::S3), nullptr);
    p.page->tab(JoinMethod::S3)->click();
    Harness::settle();
    EXPECT_TRUE(p.page->method_bar()->isVisible()) << key;
  }
  // The environment belongs to the whole process, so the value from before, or its absence, is put
  // back for the cases that follow.
  if (kept)
    ::setenv("DROPBOX_APP_KEY", kept->c_str(), 1);
  else
    ::unsetenv("DROPBOX_APP_KEY");
}

TEST(JoinPage, APickedFolderShowsInTheField) {
  Harness h;
  Page p(h);
  // Takes the place of the system's folder dialog, so the click below gets its answer at once.
  p.page->set_folder_source(
      [] { return core::Task<std::optional<std::string>>::ready(std::optional<std::string>("/home/me/Sync")); });
  p.page->tab(JoinMethod::LocalFolder)->click();
  Harness::settle();
  QTest::mouseClick(p.page->findChild<design_system::ZelviButton*>("join_browse"), Qt::LeftButton);
  Harness::settle();
  EXPECT_EQ(p.page->folder_input()->text(), "/home/me/Sync");
  EXPECT_TRUE(p.page->password_input()->isVisible());
  // The field keeps the text as typed while the controller holds the trimmed path. Writing the
  // trimmed path back would take away a space the moment it was typed.
  vault_ui::auth_pages_support::type_into(p.page->folder_input(), "  /mnt/x ");
  EXPECT_EQ(p.page->folder_input()->text(), "  /mnt/x ");
  EXPECT_EQ(p.page->controller().folder_path(), "/mnt/x");
}

TEST(JoinPage, ThePresetICloudBarAndTheLanBar) {
  Harness h;
  Page p(h, std::string("icloud"));
  EXPECT_TRUE(p.page->icloud_box()->isVisible());
  auto* text = p.page->icloud_box()->findChild<QLabel*>("join_icloud_text");
  EXPECT_EQ(text->text().toStdString(),
            "iCloud unavailable — sign in to iCloud and enable iCloud Drive in System Settings, or use another method");
  EXPECT_FALSE(p.page->password_input()->isVisible());
  EXPECT_FALSE(p.page->submit_button()->isVisible());
  p.page->switch_button()->click();
  Harness::settle();
  EXPECT_TRUE(p.page->chooser()->isVisible());

  // Gives a finished pairing without any search on the network, so one click leads straight to the
  // paired state.
  p.page->set_nearby_source([] {
    return app_core::async::Future<std::optional<core::LanPaired>, std::monostate>::ready(
        std::optional<core::LanPaired>(core::LanPaired{"10.0.0.2", 47110, "C", base::SecretString("t"), "Work PC"}));
  });
  p.page->nearby_button()->click();
  Harness::settle();
  EXPECT_TRUE(p.page->lan_bar()->isVisible());
  // The LAN bar stands in for the method bar, so the two may not show together.
  EXPECT_FALSE(p.page->method_bar()->isVisible());
  EXPECT_EQ(p.page->lan_text()->text().toStdString(), "Connected to “Work PC”");
  EXPECT_GE(p.page->lan_bar()->height(), 44);
  EXPECT_TRUE(p.page->password_input()->isVisible());
}

// The rows follow the order of the ids in the marker, so the second row stands for "2c3d".
// Clicking it has to start a second join with that id as its target.
TEST(JoinPage, TheVaultPickerSheet) {
  Harness h;
  Page p(h);
  auto& c = p.page->controller();
  c.choose_method(JoinMethod::LocalFolder);
  c.set_folder_path("/sync");
  c.set_master_password("pw");
  c.submit();
  h.auth->refuse_join_with(core::AuthErrorKind::Internal, "MULTIPLE_VAULTS:0a1b,2c3d");
  Harness::settle();
  auto sheets = vault_ui::mobile::open_sheet_routes(*h.window);
  ASSERT_EQ(sheets.size(), 1u);
  auto rows = sheets[0]->findChildren<QWidget*>("join_vault_row");
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "join_vault_picker").has_value());
  QTest::mouseClick(rows[1], Qt::LeftButton);
  Harness::settle();
  ASSERT_EQ(h.auth->join_calls.size(), 2u);
  EXPECT_EQ(h.auth->join_calls[1].target_vault_id, "2c3d");
}

// The page switches the window's mode through the hub: to "vault" when the join starts and to
// "auth" when the page goes while it runs. Without the second call the window would stay in vault
// mode around the sign-in pages. The join's late answer may neither toast nor navigate.
TEST(JoinPage, LeavingMidJoinReturnsTheWindowToAuth) {
  Harness h;
  platform::desktop::ChannelHub hub;
  std::vector<std::string> modes;
  hub.set_handler(platform::desktop::ChannelEnd::host, QStringLiteral("cn.tamsell.orbalen.window"),
                  [&](const QString& method, const QVariant& arguments) -> platform::desktop::ChannelReply {
                    if (method == QStringLiteral("setMode"))
                      modes.push_back(arguments.toMap()[QStringLiteral("mode")].toString().toStdString());
                    // Other methods get the same empty reply and are not recorded, so modes holds
                    // nothing but the mode changes.
                    return QVariant();
                  });
  Page p(h, std::nullopt, &hub);
  auto& c = p.page->controller();
  c.choose_method(JoinMethod::LocalFolder);
  c.set_folder_path("/sync");
  c.set_master_password("pw");
  c.submit();
  p.page->hide();
  // Deleting a child by hand also takes it off its parent, so the window will not delete the page
  // a second time.
  delete p.page;
  Harness::settle();
  EXPECT_EQ(modes, (std::vector<std::string>{"vault", "auth"}));
  h.auth->refuse_join_with(core::AuthErrorKind::InvalidCredentials, "bad");
  Harness::settle();
  EXPECT_TRUE(h.toast_text().isEmpty());
  EXPECT_TRUE(h.navigator->events.empty());
}

TEST(JoinPage, AfterAJoinTheLocationIsHome) {
  Harness h;
  Page p(h);
  auto& c = p.page->controller();
  c.choose_method(JoinMethod::LocalFolder);
  c.set_folder_path("/sync");
  c.set_master_password("pw");
  c.submit();
  // Visible right after submit(), without a settle(): the button gives way to the progress before
  // the core has answered.
  EXPECT_TRUE(p.page->progress()->isVisible());
  EXPECT_FALSE(p.page->submit_button()->isVisible());
  h.auth->joins.answer({});
  // Waits for the event instead of settling once, since the preferences are written before the
  // page goes on.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !h.navigator->events.empty(); }, 5000));
  EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /"});
  EXPECT_EQ(h.navigator->top_location(), "/");
}

// While the join runs, the sync's progress bar stands where the button was,
// counting what the core reports; a failed join takes it away again.
TEST(JoinPage, TheJoinShowsTheSyncsProgressBarInPlaceOfTheButton) {
  Harness h;
  Page p(h);
  auto& c = p.page->controller();
  c.choose_method(JoinMethod::LocalFolder);
  c.set_folder_path("/sync");
  c.set_master_password("pw");
  Harness::settle();
  // Before a join there is no bar at all, not just a hidden one, and so nothing that would ask the
  // core for progress.
  EXPECT_EQ(p.page->progress_bar(), nullptr);
  EXPECT_EQ(h.sync->progress_polls, 0) << "nothing polls before a join";
  c.submit();
  Harness::settle();
  auto* bar = p.page->progress_bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_FALSE(p.page->submit_button()->isVisible());
  // No total has been reported yet, so the bar has nothing to count and shows that it is
  // connecting.
  EXPECT_EQ(bar->model().text(*h.table), "Connecting…");
  // The next poll picks these numbers up: 5 of 20 items are done, and 5 / 20 gives 25%.
  h.sync->progress_now = {5, 20};
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->model().counting(); }, 5000));
  EXPECT_EQ(bar->model().text(*h.table), "5 of 20 items synced");
  EXPECT_EQ(bar->model().percent(), std::optional<std::string>("25%"));
  ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "join_progress").has_value());
  h.auth->refuse_join_with(core::AuthErrorKind::InvalidCredentials, "bad");
  Harness::settle();
  // The page has dropped its bar, so the pointer kept in bar may not be used from here on.
  EXPECT_EQ(p.page->progress_bar(), nullptr);
  EXPECT_FALSE(p.page->progress()->isVisible());
  EXPECT_TRUE(p.page->submit_button()->isVisible());
}

// The S3 fields as typed on the page reach the join, and only with the
// bucket, the access key and the secret key does the password show.
TEST(JoinPage, AnS3JoinReachesTheCoreWithItsFields) {
  using vault_ui::auth_pages_support::type_into;
  Harness h;
  Page p(h);
  p.page->tab(JoinMethod::S3)->click();
  Harness::settle();
  EXPECT_TRUE(p.page->s3_fields()->isVisible());
  EXPECT_FALSE(p.page->webdav_fields()->isVisible());
  type_into(p.page->s3_input(auth::S3Field::Endpoint), "http://127.0.0.1:9000");
  type_into(p.page->s3_input(auth::S3Field::Bucket), "team-vault");
  type_into(p.page->s3_input(auth::S3Field::Region), "eu-west-1");
  type_into(p.page->s3_input(auth::S3Field::AccessKey), "AKIDEXAMPLE");
  // Four of the five fields are filled, but the secret key is still missing, so the method is not
  // ready and the password stays hidden.
  EXPECT_FALSE(p.page->password_input()->isVisible());
  type_into(p.page->s3_input(auth::S3Field::SecretKey), "wJalr secret");
  Harness::settle();
  ASSERT_TRUE(p.page->password_input()->isVisible());
  type_into(p.page->password_input(), "master");
  p.page->submit_button()->click();
  Harness::settle();
  ASSERT_EQ(h.auth->join_calls.size(), 1u);
  const auto& call = h.auth->join_calls[0];
  EXPECT_EQ(call.provider, "s3");
  // A typed endpoint and region are passed on as they are; they take the place of the missing
  // endpoint and the "us-east-1" that a join gets when both are left empty.
  EXPECT_EQ(call.s3_endpoint, "http://127.0.0.1:9000");
  EXPECT_EQ(call.s3_bucket, "team-vault");
  EXPECT_EQ(call.s3_region, "eu-west-1");
  EXPECT_EQ(call.s3_access_key, "AKIDEXAMPLE");
  ASSERT_TRUE(call.s3_secret_key);
  EXPECT_EQ(call.s3_secret_key->view(), "wJalr secret");
  EXPECT_EQ(call.master_password.view(), "master");
  // A join carries the fields of one method only; the other methods' arguments have to stay empty.
  EXPECT_FALSE(call.webdav_url || call.folder_path || call.dropbox_token);
}

// A join cut short signs in, says on screen what is still missing and
// starts the sync round that fetches it.
TEST(JoinPage, ACutJoinSaysWhatIsMissingAndSyncsAgain) {
  // The rows cover the texts in turn. With 7 items left the number is named; with 0 left but the
  // join incomplete there is no number to give, so the text speaks of some files. When the third
  // field is set, the location could not be reached, and that message replaces the count of 5. A
  // complete join shows nothing.
  for (const auto& [outcome, text] :
       {std::pair{core::JoinOutcome{7, false},
                  QStringLiteral("Signed in, but 7 items are still to download. They will arrive with the next sync.")},
        std::pair{
            core::JoinOutcome{0, false},
            QStringLiteral("Signed in, but some files are still to download. They will arrive with the next sync.")},
        std::pair{core::JoinOutcome{5, false, true},
                  QStringLiteral("Can't reach the sync location right now — check your network and that the folder "
                                 "or server is still there. Your local data is unaffected.")},
        std::pair{core::JoinOutcome{0, true}, QString()}}) {
    // Each row starts with a new harness, so the navigation events and the sync calls count from
    // zero.
    Harness h;
    Page p(h);
    auto& c = p.page->controller();
    c.choose_method(JoinMethod::LocalFolder);
    c.set_folder_path("/sync");
    c.set_master_password("pw");
    c.submit();
    h.auth->joins.answer(outcome);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.navigator->events.empty(); }, 5000));
    EXPECT_EQ(h.toast_text(), text);
    // Only a join that was cut short needs another round; a complete one may not start one.
    EXPECT_EQ(h.sync->syncs.calls, outcome.complete ? 0 : 1);
  }
}

// Goes through the chooser, the WebDAV form with its advanced section open and the LAN bar, once
// per brightness. The suffix keeps the pictures of the two rounds apart.
TEST(JoinPage, LayoutAndScreenshots) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    const std::string suffix = brightness == design_system::Brightness::light ? "_light" : "_dark";
    Harness h(core::AppLocale::En, brightness);
    h.window->resize(620, 820);
    Page p(h);
    p.page->resize(620, 820);
    Harness::settle();
    // The page is 620 wide, so the column has to stop at its own limit of 460 instead of filling
    // the width.
    EXPECT_LE(p.page->column()->width(), 460);
    ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "join_chooser" + suffix).has_value());
    p.page->tab(JoinMethod::WebDav)->click();
    Harness::settle();
    p.page->toggle_advanced();
    Harness::settle();
    ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "join_webdav" + suffix).has_value());
    p.page->controller().change_method();
    // The pairing gets no answer in this case, so the bar is pictured while it is still
    // connecting.
    p.page->controller().take_scanned(auth::LanPairingPayload{"10.0.0.7", 47110, base::SecretString("1"), "C"});
    Harness::settle();
    EXPECT_GE(p.page->lan_bar()->height(), 44);
    ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, "join_lan" + suffix).has_value());
  }
}

}  // namespace bootstrap_test
