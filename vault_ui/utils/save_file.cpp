#include "vault_ui/utils/save_file.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>

#include "base/atomic_file.hpp"
#include "base/secret.hpp"

namespace vault_ui::utils {

namespace {

namespace save_svc = app_core::services;
using ChosenPath = std::optional<std::filesystem::path>;

}  // namespace

QString save_dialog_filter(const std::vector<FileTypeGroup>& groups) {
  QStringList lines;
  for (const auto& group : groups) {
    QStringList patterns;
    for (const auto& extension : group.extensions) patterns << QStringLiteral("*.") + QString::fromStdString(extension);
    lines << QString::fromStdString(group.label) + QStringLiteral(" (") + patterns.join(' ') + QStringLiteral(")");
  }
  return lines.join(QStringLiteral(";;"));
}

QString file_dialog_start(const QString& name) {
  const QDir home(QDir::homePath());
  // Only the name of a suggestion: a folder in it could point anywhere.
  return name.isEmpty() ? home.absolutePath() : home.filePath(QFileInfo(name).fileName());
}

save_svc::Task<ChosenPath> QtSaveDialog::choose(const std::string& suggested_name,
                                                const std::vector<FileTypeGroup>& groups) {
  app_core::async::Promise<ChosenPath, save_svc::ServiceError> promise;
  QTimer::singleShot(0, [parent = parent_, name = QString::fromStdString(suggested_name),
                         filter = save_dialog_filter(groups), promise]() mutable {
    const QString chosen = QFileDialog::getSaveFileName(parent.data(), QString(), file_dialog_start(name), filter);
    promise.complete(chosen.isEmpty() ? ChosenPath() : ChosenPath(std::filesystem::path(chosen.toStdString())));
  });
  return promise.future();
}

save_svc::Task<SaveResult> save_bytes(SaveDialog& dialog, save_svc::AutoLockService* auto_lock,
                                      std::span<const std::uint8_t> bytes, const std::string& suggested_name,
                                      const std::vector<FileTypeGroup>& groups) {
  auto chosen = dialog.choose(suggested_name, groups);
  if (auto_lock != nullptr) chosen = auto_lock->hold_while(std::move(chosen));
  // A file may hold a secret (the emergency kit's key): the copy wipes itself.
  base::SecretBytes content(bytes.begin(), bytes.end());
  return chosen.then(nullptr,
                     [content = std::move(content)](
                         save_svc::Task<ChosenPath>::Result path) -> std::expected<SaveResult, save_svc::ServiceError> {
                       if (!path) return std::unexpected(path.error());
                       if (!*path) return SaveResult{};
                       if (auto written = base::write_file_atomic(
                               **path, std::span<const std::uint8_t>(content.data(), content.size()));
                           !written)
                         return std::unexpected(save_svc::ServiceError{written.error().what});
                       return SaveResult{SaveResultKind::Saved, **path};
                     });
}

save_svc::Task<SaveResult> save_text(SaveDialog& dialog, save_svc::AutoLockService* auto_lock, std::string_view text,
                                     const std::string& suggested_name, const std::vector<FileTypeGroup>& groups) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  return save_bytes(dialog, auto_lock, std::span<const std::uint8_t>(data, text.size()), suggested_name, groups);
}

}  // namespace vault_ui::utils

namespace vault_ui::utils {

const app_core::state::ServiceProvider<SaveDialog> save_dialog_provider("saveDialogProvider",
                                                                        [](app_core::state::Watch&) {
                                                                          return std::make_shared<QtSaveDialog>();
                                                                        });

}  // namespace vault_ui::utils
