/*
 * Keeps the state of joining an existing vault through a sync provider and decides what each
 * action on the page does to it. Typed values, the WebDAV test, the Dropbox sign-in and LAN
 * pairing fill in provider details; once provider_ready accepts them and a master password is
 * there, submit packs them with join_arguments and calls the auth service. Answers arrive later in
 * callbacks that write the state and ask the view to refresh. A failed join either leaves an error
 * or, when its text lists several vault ids, opens the picker and submits again with the chosen
 * id.
 */
#include "vault_ui/auth/bootstrap_controller.hpp"

#include <algorithm>
#include <cctype>

#include <QPointer>

#include "app_core/net/https_client.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/sync_health.hpp"
#include "app_core/state/collaborator.hpp"
#include "base/log.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::auth {

namespace join_svc = app_core::services;

namespace {

std::string trimmed(std::string_view text) {
  // std::isspace is undefined for negative values, and a byte of a non-ASCII UTF-8 character is
  // negative where char is signed, hence the cast.
  auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The comma counts as an id character so that a whole list is one run: "ab-1,cd-2 found" yields
// "ab-1,cd-2". An upper-case letter ends the run.
bool is_vault_id_char(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ',' || c == '-';
}

}  // namespace

// The views point at string literals, so they end in a NUL; build_chooser passes data() on as a C
// string and relies on that.
std::string_view join_method_id(JoinMethod method) noexcept {
  switch (method) {
    case JoinMethod::Icloud: return "icloud";
    case JoinMethod::LocalFolder: return "local_folder";
    case JoinMethod::WebDav: return "webdav";
    case JoinMethod::Dropbox: return "dropbox";
    case JoinMethod::Lan: return "lan";
    case JoinMethod::S3: return "s3";
  }
  return "lan";
}

// "x MULTIPLE_VAULTS:ab,,cd" gives the run "ab,,cd" and then {"ab", "cd"}. No run gives nullopt,
// while a run of commas alone gives a list that is present but empty.
std::optional<std::vector<std::string>> parse_multiple_vaults(std::string_view text) {
  constexpr std::string_view marker = "MULTIPLE_VAULTS:";
  // The first marker that at least one id character follows, as the
  // pattern "MULTIPLE_VAULTS:([0-9a-f,\-]+)" finds it.
  std::size_t at = 0;
  std::string_view run;
  while ((at = text.find(marker, at)) != std::string_view::npos) {
    const auto start = at + marker.size();
    auto end = start;
    while (end < text.size() && is_vault_id_char(text[end])) ++end;
    if (end > start) {
      run = text.substr(start, end - start);
      break;
    }
    // A marker with no id behind it is skipped; searching on from its end moves forward by the
    // marker's length, so the loop ends.
    at = start;
  }
  if (run.empty()) return std::nullopt;
  std::vector<std::string> ids;
  std::size_t from = 0;
  // "<=" admits the position after a trailing comma: for "ab," from becomes 3, the size of the
  // run, substr gives an empty piece, and the loop breaks.
  while (from <= run.size()) {
    const auto comma = run.find(',', from);
    const auto piece = trimmed(run.substr(from, comma == std::string_view::npos ? run.size() - from : comma - from));
    if (!piece.empty()) ids.push_back(piece);
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return ids;
}

bool is_cancelled_sign_in(const join_svc::ServiceError& error) noexcept {
  return error.cause == join_svc::ErrorCause::Cancelled;
}

bool is_cleartext_remote_url(std::string_view url) {
  std::string lower(url.substr(0, 7));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "http://" && !app_core::net::is_allowed_url(std::string(url));
}

BootstrapController::BootstrapController(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& table,
                                         JoinView& view, bool start_with_icloud, QObject* parent)
    : QObject(parent),
      scope_(scope),
      auth_(app_core::state::collaborator(scope, join_svc::auth_service_provider)),
      sync_(app_core::state::collaborator(scope, join_svc::sync_service_provider)),
      table_(table),
      view_(view) {
  // No refresh is asked for here: the page makes this object before its widgets and refreshes
  // itself once they are built.
  if (start_with_icloud) method_ = JoinMethod::Icloud;
  probe_icloud();
}

BootstrapController::~BootstrapController() = default;

// This platform has no iCloud Drive: the check ends at once.
void BootstrapController::probe_icloud() { icloud_unavailable_ = true; }

void BootstrapController::set_error(std::optional<std::string> error) { error_ = std::move(error); }

bool BootstrapController::provider_ready() const noexcept {
  if (!method_) return false;
  switch (*method_) {
    case JoinMethod::Icloud: return false;
    case JoinMethod::LocalFolder: return !folder_path_.empty();
    case JoinMethod::WebDav: return webdav_connected_;
    case JoinMethod::Dropbox: return !dropbox_access_.empty();
    // A scanned code is not enough; the token comes from take_nearby or from a pair_lan that
    // succeeded.
    case JoinMethod::Lan: return lan_host_ && lan_port_ && lan_cert_ && lan_token_;
    // Endpoint and region may stay empty, since join_arguments omits the one and fills in a
    // default for the other.
    case JoinMethod::S3:
      return !s3_text(S3Field::Bucket).empty() && !s3_text(S3Field::AccessKey).empty() && !s3_secret_.empty();
  }
  return false;
}

bool BootstrapController::webdav_can_connect() const noexcept {
  return !webdav_url_.empty() && !webdav_username_.empty() && !webdav_password_.empty() && !webdav_testing_ &&
         !submitting_;
}

// The token is looked at before the running flag, so a held token shows as paired. Failed is also
// the answer when nothing was ever paired, which matters only while the LAN bar shows.
LanStatus BootstrapController::lan_status() const noexcept {
  if (lan_token_ && lan_host_ && lan_port_) return LanStatus::Paired;
  if (lan_pairing_ && lan_host_ && lan_port_) return LanStatus::Connecting;
  return LanStatus::Failed;
}

// Only the error and the master password are dropped; folder, WebDAV, Dropbox and S3 details stay
// for a return to that method.
void BootstrapController::choose_method(JoinMethod method) {
  method_ = method;
  set_error(std::nullopt);
  master_password_.clear();
  view_.refresh();
}

// lan_pairing_ is left alone: change_method, the caller, does nothing while pairing runs, so no
// late token can land in the cleared fields.
void BootstrapController::forget_lan() {
  lan_host_.reset();
  lan_port_.reset();
  lan_cert_.reset();
  lan_code_.reset();
  lan_token_.reset();
  lan_name_.reset();
}

void BootstrapController::change_method() {
  if (!can_change_method()) return;
  method_.reset();
  set_error(std::nullopt);
  master_password_.clear();
  forget_lan();
  view_.refresh();
}

void BootstrapController::set_folder_path(std::string_view typed) {
  folder_path_ = trimmed(typed);
  view_.refresh();
}

void BootstrapController::pick_folder() {
  view_.pick_folder().then(this, [this](join_svc::Task<std::optional<std::string>>::Result chosen) {
    // Three outcomes: a failure sets the error, a chosen path replaces the old one, and a
    // cancelled picker leaves the path as it was.
    if (!chosen) {
      set_error(utils::friendly_error(utils::failure_of(chosen.error()), {.context = "pick_folder", .table = &table_}));
    } else if (*chosen) {
      folder_path_ = **chosen;
    }
    view_.refresh();
  });
}

void BootstrapController::webdav_edited(WebDavField field, std::string_view value) {
  switch (field) {
    case WebDavField::Url: webdav_url_ = trimmed(value); break;
    case WebDavField::Username: webdav_username_ = trimmed(value); break;
    // Not trimmed, unlike the other fields, because blanks can be part of a password.
    case WebDavField::Password: webdav_password_ = value; break;
    case WebDavField::Fingerprint: webdav_fingerprint_ = trimmed(value); break;
  }
  // An edit undoes the tested mark, so provider_ready turns false and the connect button comes
  // back.
  webdav_connected_ = false;
  view_.refresh();
}

void BootstrapController::s3_edited(S3Field field, std::string_view value) {
  if (field == S3Field::SecretKey)
    s3_secret_ = value;
  else
    s3_[static_cast<int>(field)] = trimmed(value);
  view_.refresh();
}

void BootstrapController::connect_webdav() {
  if (!webdav_can_connect()) return;
  set_error(std::nullopt);
  // Checked before the service is called, so no credentials are sent to such an address.
  if (is_cleartext_remote_url(webdav_url_)) {
    set_error(std::string(table_.join_webdav_https_only()));
    view_.refresh();
    return;
  }
  webdav_testing_ = true;
  view_.refresh();
  // An empty fingerprint goes out as no pin at all, not as a pin with empty text.
  const std::optional<std::string> pin =
      webdav_fingerprint_.empty() ? std::nullopt : std::optional<std::string>(webdav_fingerprint_);
  sync_->test_web_dav_connection(webdav_url_, webdav_username_, webdav_password_, pin)
      .then(this, [this](join_svc::Task<void>::Result tested) {
        webdav_testing_ = false;
        if (tested) {
          webdav_connected_ = true;
        } else {
          const auto& error = tested.error();
          if (error.kind == join_svc::ErrorKind::InvalidCredentials) {
            set_error(std::string(table_.join_webdav_bad_credentials()));
          } else if (error.cause == join_svc::ErrorCause::WebDavFolderMissing) {
            set_error(std::string(table_.join_webdav_folder_missing()));
          } else {
            set_error(
                utils::friendly_error(utils::failure_of(tested.error()), {.context = "webdav", .table = &table_}));
          }
        }
        view_.refresh();
      });
}

void BootstrapController::connect_dropbox() {
  if (dropbox_authorizing_ || submitting_) return;
  // The callbacks below hold their own reference, so the service lives long enough to be asked for
  // the cancel even after this controller is destroyed.
  std::shared_ptr<join_svc::SyncService> sync = sync_;
  dropbox_authorizing_ = true;
  set_error(std::nullopt);
  view_.refresh();
  using Tokens = join_svc::Task<join_svc::DropboxTokens>;
  QPointer<BootstrapController> self(this);
  sync->dropbox_oauth_start().then(this, [this, sync, self](join_svc::Task<std::string>::Result address) {
    // No wait has begun at this point, so there is nothing to cancel and the failure is reported
    // directly.
    if (!address) return finish_dropbox(address.error(), std::nullopt);
    view_.open_url(*address);
    // The wait is cancelled in the core even when the page is gone.
    sync->dropbox_oauth_wait().then(nullptr, [sync, self](Tokens::Result tokens) {
      if (tokens) {
        if (self) self->finish_dropbox(std::nullopt, std::move(*tokens));
        return;
      }
      // The failure of the wait is kept for finish_dropbox; the result of the cancel itself is
      // ignored.
      auto failure = tokens.error();
      sync->dropbox_oauth_cancel().then(nullptr, [self, failure](join_svc::Task<void>::Result) {
        if (self) self->finish_dropbox(failure, std::nullopt);
      });
    });
  });
}

void BootstrapController::finish_dropbox(std::optional<join_svc::ServiceError> failure,
                                         std::optional<join_svc::DropboxTokens> tokens) {
  dropbox_authorizing_ = false;
  // Tokens from an earlier sign-in are replaced only on success, so after a failed or cancelled
  // repeat the provider still counts as ready.
  if (tokens) {
    dropbox_access_ = std::move(tokens->access_token);
    dropbox_refresh_ = std::move(tokens->refresh_token);
    view_.toast(std::string(table_.join_dropbox_done()));
  } else if (failure && is_cancelled_sign_in(*failure)) {
    view_.toast(std::string(table_.join_dropbox_cancelled()));
  } else if (failure) {
    set_error(utils::friendly_error(utils::failure_of(*failure), {.context = "oauth", .table = &table_}));
  }
  view_.refresh();
}

void BootstrapController::take_nearby(std::optional<join_svc::LanPaired> paired) {
  if (!paired) return;
  method_ = JoinMethod::Lan;
  set_error(std::nullopt);
  lan_host_ = paired->host;
  lan_port_ = paired->port;
  lan_cert_ = paired->cert_der_b64;
  // A nearby pairing brings its token along, so pair_lan is not needed, and a code left from an
  // earlier scan is dropped below.
  lan_token_ = std::move(paired->token);
  lan_name_ = paired->name;
  lan_code_.reset();
  view_.refresh();
}

void BootstrapController::take_scanned(std::optional<LanPairingPayload> payload) {
  if (!payload) return;
  method_ = JoinMethod::Lan;
  set_error(std::nullopt);
  lan_host_ = payload->host;
  lan_port_ = payload->port;
  lan_cert_ = payload->cert;
  lan_code_ = std::move(payload->code);
  lan_name_.reset();
  // With an old token left in place, lan_status would report Paired for the new host before
  // pairing has even started.
  lan_token_.reset();
  view_.toast(std::string(table_.join_qr_read()));
  pair_lan();
}

void BootstrapController::pair_lan() {
  if (!lan_host_ || !lan_port_ || !lan_cert_ || !lan_code_) return;
  lan_pairing_ = true;
  set_error(std::nullopt);
  view_.refresh();
  sync_->lan_pair(*lan_host_, *lan_port_, *lan_code_, *lan_cert_)
      .then(this, [this](join_svc::Task<base::SecretString>::Result token) {
        lan_pairing_ = false;
        if (token) {
          lan_token_ = std::move(*token);
        } else {
          set_error(utils::friendly_error(utils::failure_of(token.error()), {.context = "lan", .table = &table_}));
        }
        view_.refresh();
      });
}

void BootstrapController::set_master_password(std::string_view typed) {
  master_password_ = typed;
  view_.refresh();
}

// Needs a chosen method, which submit checks first. Only that method's details are copied, though
// others may still be filled in.
join_svc::SyncJoin BootstrapController::join_arguments(const std::optional<std::string>& target) const {
  join_svc::SyncJoin join;
  join.provider = std::string(join_method_id(*method_));
  join.master_password = master_password_;
  join.target_vault_id = target;
  switch (*method_) {
    case JoinMethod::LocalFolder: join.folder_path = folder_path_; break;
    case JoinMethod::WebDav:
      join.webdav_url = webdav_url_;
      join.webdav_username = webdav_username_;
      join.webdav_password = webdav_password_;
      if (!webdav_fingerprint_.empty()) join.webdav_cert_sha256 = webdav_fingerprint_;
      break;
    case JoinMethod::Dropbox:
      join.dropbox_token = dropbox_access_;
      join.dropbox_refresh_token = dropbox_refresh_;
      break;
    case JoinMethod::Lan:
      join.lan_host = lan_host_;
      if (lan_port_) join.lan_port = static_cast<std::uint16_t>(*lan_port_);
      join.lan_cert_der_b64 = lan_cert_;
      join.lan_pairing_code = lan_code_;
      join.lan_token = lan_token_;
      break;
    case JoinMethod::S3: {
      // Turns an empty field into nullopt. An empty region then becomes "us-east-1" through
      // value_or, while an empty endpoint stays absent.
      auto given = [this](S3Field field) {
        const std::string& text = s3_text(field);
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
      };
      join.s3_endpoint = given(S3Field::Endpoint);
      join.s3_bucket = given(S3Field::Bucket);
      join.s3_region = given(S3Field::Region).value_or(std::string(s3_default_region));
      join.s3_access_key = given(S3Field::AccessKey);
      join.s3_secret_key = s3_secret_;
      break;
    }
    case JoinMethod::Icloud: break;
  }
  return join;
}

void BootstrapController::submit(std::optional<std::string> target_vault_id) {
  if (!method_) return;
  std::shared_ptr<join_svc::AuthService> auth = auth_;
  submitting_ = true;
  set_error(std::nullopt);
  view_.refresh();
  QPointer<BootstrapController> self(this);
  // The callback uses the scope without a check, so the scope has to outlive the join; the
  // controller need not.
  auto& scope = scope_;
  // Tells join_failed that a vault was already picked, so that it does not open the picker a
  // second time.
  const bool had_target = target_vault_id.has_value();
  // Read before the join starts, so that a lock asked for while it runs can be told from earlier
  // ones.
  const std::uint64_t locks_before = auth->locks_asked();
  // No context object is given, because a successful join must reach the scope even when the page
  // has gone; self guards the parts that need the controller.
  auth->bootstrap_from_sync(join_arguments(target_vault_id))
      .then(nullptr, [self, &scope, weak_auth = std::weak_ptr<join_svc::AuthService>(auth), had_target,
                      locks_before](join_svc::AuthTask<join_svc::JoinOutcome>::Result joined) {
        if (joined) {
          const join_svc::JoinOutcome outcome = *joined;
          // A lock asked during the join locked the vault after it: the
          // vault is here, behind the lock page, where going home leads.
          const auto live_auth = weak_auth.lock();
          // The service is held weakly here; if it is gone, the vault counts as locked.
          const bool unlocked = live_auth && !live_auth->locked_since(locks_before);
          // The vault is here now, so the app's states follow
          // whether or not the page is still there; only going on waits.
          scope.set(join_svc::has_vault_provider, true);
          scope.set(join_svc::has_account_provider, true);
          scope.set(join_svc::is_unlocked_provider, unlocked);
          auto preferences = scope.read(join_svc::preferences_service_provider);
          auto go_on = [self, outcome, unlocked] {
            if (!self) return;
            self->submitting_ = false;
            if (!outcome.complete && unlocked) self->report_incomplete_join(outcome);
            self->view_.go_home();
          };
          // Going home waits for the preference to be stored, but a missing service or a failed
          // write does not stop it.
          if (!preferences) return go_on();
          (*preferences)->set_tour_home_seen(true).then(nullptr, [go_on](join_svc::Task<void>::Result stored) {
            if (!stored) base::log_line("[Orbalen] setTourHomeSeen failed: " + stored.error().message);
            go_on();
          });
          return;
        }
        if (self) self->join_failed(joined.error(), had_target);
      });
}

void BootstrapController::report_incomplete_join(const join_svc::JoinOutcome& outcome) {
  if (outcome.store_unreachable)
    view_.toast(std::string(table_.auth_error_unavailable()));
  else
    view_.toast(outcome.items_pending > 0 ? std::string(table_.join_incomplete(outcome.items_pending))
                                          : std::string(table_.join_incomplete_files()));
  // go_home follows and may end the page, so this callback captures nothing and only logs.
  sync_->sync_now().then(nullptr, [](join_svc::Task<join_svc::SyncRunResult>::Result ran) {
    if (!ran) base::log_line("[Orbalen] sync after a cut join failed: " + ran.error().message);
  });
}

void BootstrapController::join_failed(const join_svc::AuthFailure& failure, bool had_target) {
  std::optional<join_svc::AuthError> auth_error;
  if (const auto* state = std::get_if<join_svc::AuthError>(&auth_->state())) auth_error = *state;
  // The auth state's detail is preferred over the failure's message, both for finding vault ids
  // and for the error shown.
  const std::string text = auth_error ? auth_error->detail : failure.message;
  const auto ids = parse_multiple_vaults(text);
  // The picker opens only for a first attempt. If the join with a picked id fails too, it ends
  // here with an error, so the two steps cannot loop.
  if (!ids || had_target) {
    set_error(auth_error ? l10n::auth_error_message(table_, auth_error->kind, "bootstrap", auth_error->detail)
                         : std::string(table_.join_failed()));
    submitting_ = false;
    view_.refresh();
    return;
  }
  // submitting_ stays true while the picker is open, which keeps can_submit and can_change_method
  // false until an id is picked or the choice is given up.
  picker_open_ = true;
  view_.refresh();
  view_.pick_vault(*ids).then(
      this, [this](app_core::async::Future<std::optional<std::string>, std::monostate>::Result picked) {
        picker_open_ = false;
        // A picked id starts the join again with a target; a cancelled sheet and a failed future
        // both fall through to the error.
        if (picked && *picked) return submit(**picked);
        set_error(std::string(table_.join_selection_canceled()));
        submitting_ = false;
        view_.refresh();
      });
}

}  // namespace vault_ui::auth
