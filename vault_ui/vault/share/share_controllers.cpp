#include "vault_ui/vault/share/share_controllers.hpp"

#include <QFile>
#include <QFileDialog>
#include <QTimer>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/state/collaborator.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace vault_ui::vault::share {

namespace svc = app_core::services;
using ChosenPath = std::optional<std::filesystem::path>;

namespace {

std::shared_ptr<svc::ItemShareService> share_service(const utils::ActionView& view) {
  return app_core::state::collaborator(*view.scope, svc::item_share_service_provider);
}

template <class T>
svc::Task<T> held(const utils::ActionView& view, svc::Task<T> task) {
  if (auto lock = view.scope->read(svc::auto_lock_service_provider)) return (*lock)->hold_while(std::move(task));
  return task;
}

std::string share_error(const utils::ActionView& view, const svc::ServiceError& error, std::string_view context) {
  return utils::friendly_error(utils::failure_of(error), {.context = context, .table = view.table});
}

std::vector<utils::FileTypeGroup> share_file_types() {
  return {{std::string(share_file_type_label), {std::string(share_extension)}}};
}

}  // namespace

svc::Task<ChosenPath> QtShareFilePicker::choose() {
  app_core::async::Promise<ChosenPath, svc::ServiceError> promise;
  QTimer::singleShot(0, [promise]() mutable {
    const QString chosen = QFileDialog::getOpenFileName(nullptr, QString(), utils::file_dialog_start(),
                                                        utils::save_dialog_filter(share_file_types()));
    promise.complete(chosen.isEmpty() ? ChosenPath() : ChosenPath(std::filesystem::path(chosen.toStdString())));
  });
  return promise.future();
}

std::expected<base::SecretString, std::string> read_share_file(const app_core::l10n::AppLocalizations& table,
                                                               const std::filesystem::path& path) {
  QFile file(QString::fromStdString(path.string()));
  const auto unreadable = [&] {
    return utils::friendly_error(utils::failure_of(base::IoError::other("cannot read " + path.filename().string())),
                                 {.context = "share-open", .table = &table});
  };
  if (!file.open(QIODevice::ReadOnly)) return std::unexpected(unreadable());
  if (file.size() > max_share_file_bytes) return std::unexpected(std::string(table.share_open_malformed()));
  const QByteArray bytes = file.read(max_share_file_bytes + 1);
  if (bytes.size() > max_share_file_bytes) return std::unexpected(std::string(table.share_open_malformed()));
  if (file.error() != QFileDevice::NoError) return std::unexpected(unreadable());
  return base::SecretString(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

ShareCreateController::ShareCreateController(utils::ActionView view, const base::Clock& clock, std::string item_id,
                                             std::string title, std::function<void()> changed)
    : view_(std::move(view)),
      shares_(share_service(view_)),
      clock_(clock),
      item_id_(std::move(item_id)),
      title_(std::move(title)),
      changed_(std::move(changed)) {}

void ShareCreateController::changed() {
  if (changed_) changed_();
}

void ShareCreateController::choose_ttl(ShareTtl ttl) {
  if (busy_) return;
  ttl_ = ttl;
  changed();
}

svc::Task<void> ShareCreateController::generate() {
  if (busy_) return svc::done_task();
  busy_ = true;
  error_.reset();
  changed();
  return shares_->create_envelope(item_id_, ttl_seconds(ttl_))
      .then(&guard_, [this](svc::Task<svc::ShareEnvelopeOutcome>::Result outcome) {
        if (!view_.mounted()) return;
        if (outcome) {
          envelope_ = std::move(outcome->envelope);
          key_ = std::move(outcome->share_key);
        } else {
          error_ = share_error(view_, outcome.error(), "share");
        }
        busy_ = false;
        changed();
      });
}

svc::Task<void> ShareCreateController::copy_envelope() {
  if (!envelope_) return svc::done_task();
  return utils::copy_sensitive_with_toast(view_, std::string(view_.table->share_copy_label_envelope()),
                                          base::SecretString(*envelope_));
}

svc::Task<void> ShareCreateController::copy_key() {
  if (!key_) return svc::done_task();
  return utils::copy_sensitive_with_toast(view_, std::string(view_.table->share_copy_label_key()), *key_);
}

std::string ShareCreateController::suggested_file_name() const { return share_file_name(title_, clock_.unix_ms()); }

svc::Task<void> ShareCreateController::save_envelope_file() {
  auto dialog = view_.scope->read(utils::save_dialog_provider);
  if (!envelope_ || !dialog) return svc::done_task();
  svc::AutoLockService* lock = nullptr;
  if (auto service = view_.scope->read(svc::auto_lock_service_provider)) lock = service->get();
  return utils::save_text(**dialog, lock, *envelope_, suggested_file_name(), share_file_types())
      .then(&guard_, [this](svc::Task<utils::SaveResult>::Result saved) {
        if (!view_.mounted()) return;
        if (!saved) {
          error_ = share_error(view_, saved.error(), "share-save");
          changed();
          return;
        }
        if (saved->kind != utils::SaveResultKind::Saved || !saved->path) return;
        error_.reset();
        changed();
        view_.toasts->show(view_.table->share_saved_to(saved->path->string()));
      });
}

ShareOpenController::ShareOpenController(utils::ActionView view, std::function<void()> changed)
    : view_(std::move(view)), shares_(share_service(view_)), changed_(std::move(changed)) {}

void ShareOpenController::changed() {
  if (changed_) changed_();
}

void ShareOpenController::fail(std::string message) {
  error_ = std::move(message);
  changed();
}

std::string ShareOpenController::file_button_text() const {
  return path_ ? path_basename(*path_) : std::string(view_.table->share_open_choose());
}

std::optional<std::string> ShareOpenController::shown_password() const {
  if (!preview_ || !preview_->login || !preview_->login->password) return std::nullopt;
  const auto& password = *preview_->login->password;
  return revealed_ ? std::string(password.view()) : masked_share_password(password);
}

bool ShareOpenController::can_copy_password() const {
  return preview_ && preview_->login && preview_->login->password.has_value();
}

svc::Task<void> ShareOpenController::pick_file() {
  auto picker = view_.scope->read(share_file_picker_provider);
  if (!picker || busy_) return svc::done_task();
  return held(view_, (*picker)->choose()).then(&guard_, [this](svc::Task<ChosenPath>::Result chosen) {
    if (!chosen || !*chosen || !view_.mounted()) return;
    auto content = read_share_file(*view_.table, **chosen);
    if (!content) {
      fail(std::move(content.error()));
      return;
    }
    set_file((*chosen)->string(), std::move(*content));
  });
}

void ShareOpenController::set_file(std::string path, base::SecretString content) {
  path_ = std::move(path);
  content_ = std::move(content);
  preview_.reset();
  revealed_ = false;
  error_.reset();
  changed();
}

svc::Task<void> ShareOpenController::decrypt(std::string_view key_text) {
  if (!content_ || content_->empty()) {
    fail(std::string(view_.table->share_open_need_file()));
    return svc::done_task();
  }
  const base::SecretString key(app_core::models::trim_text(key_text));
  if (key.empty()) {
    fail(std::string(view_.table->share_open_need_key()));
    return svc::done_task();
  }
  if (busy_) return svc::done_task();
  busy_ = true;
  error_.reset();
  changed();
  return shares_->open_envelope(std::string(content_->view()), key)
      .then(&guard_, [this](svc::Task<base::SecretString>::Result opened) {
        if (!view_.mounted()) return;
        busy_ = false;
        if (!opened) {
          fail(share_error(view_, opened.error(), "share-open"));
          return;
        }
        auto preview = read_share_preview(*view_.table, *opened);
        if (!preview) {
          fail(utils::friendly_error(preview.error(), {.context = "share-open", .table = view_.table}));
          return;
        }
        preview_ = std::move(*preview);
        revealed_ = false;
        changed();
      });
}

svc::Task<bool> ShareOpenController::import_to_vault(std::string_view key_text) {
  const base::SecretString key(app_core::models::trim_text(key_text));
  if (!content_ || key.empty() || busy_) return svc::Task<bool>::ready(false);
  busy_ = true;
  error_.reset();
  changed();
  return shares_->import_to_vault(std::string(content_->view()), key)
      .then(&guard_, [this](svc::Task<std::string>::Result imported) {
        if (!view_.mounted()) return false;
        busy_ = false;
        if (!imported) {
          fail(share_error(view_, imported.error(), "share-import"));
          return false;
        }
        changed();
        view_.toasts->show(std::string(view_.table->share_open_imported()));
        return true;
      });
}

svc::Task<void> ShareOpenController::copy_password() {
  if (!can_copy_password() || preview_->login->password->empty()) return svc::done_task();
  return utils::copy_sensitive_with_toast(view_, std::string(view_.table->share_open_password()),
                                          *preview_->login->password);
}

void ShareOpenController::toggle_password_revealed() {
  revealed_ = !revealed_;
  changed();
}

}  // namespace vault_ui::vault::share

namespace vault_ui::vault::share {

const app_core::state::ServiceProvider<ShareFilePicker> share_file_picker_provider(
    "shareFilePickerProvider", [](app_core::state::Watch&) { return std::make_shared<QtShareFilePicker>(); });

}  // namespace vault_ui::vault::share
