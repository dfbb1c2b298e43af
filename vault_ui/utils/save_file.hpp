// Saving a file the user places: the system save dialog runs while
// auto-lock is held, so the vault cannot lock under it, and the bytes go
// to the chosen path atomically and readable by the user alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"

namespace vault_ui::utils {

enum class SaveResultKind { Cancelled, Saved };

struct SaveResult {
  SaveResultKind kind = SaveResultKind::Cancelled;
  std::optional<std::filesystem::path> path;
  friend bool operator==(const SaveResult&, const SaveResult&) = default;
};

struct FileTypeGroup {
  std::string label;                    // "Orbalen Share"
  std::vector<std::string> extensions;  // without the dot: "obshare"
};

// Asks where to save; none when the user cancelled.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  virtual app_core::services::Task<std::optional<std::filesystem::path>> choose(
      const std::string& suggested_name, const std::vector<FileTypeGroup>& groups) = 0;
};

// QFileDialog, opened once the event loop turns (so the hold is already up).
class QtSaveDialog final : public SaveDialog {
 public:
  explicit QtSaveDialog(QWidget* parent = nullptr) : parent_(parent) {}
  app_core::services::Task<std::optional<std::filesystem::path>> choose(
      const std::string& suggested_name, const std::vector<FileTypeGroup>& groups) override;

 private:
  QPointer<QWidget> parent_;
};

// The save dialog screens ask; tests put their own in.
extern const app_core::state::ServiceProvider<SaveDialog> save_dialog_provider;

// Where the system's file dialogs open: the user's home folder (never the
// folder the program happened to start in), with `name` in it when given.
QString file_dialog_start(const QString& name = QString());

// The dialog's filter line for the groups ("Orbalen Share (*.obshare)").
QString save_dialog_filter(const std::vector<FileTypeGroup>& groups);

// `auto_lock` may be null (nothing to hold). A write error fails the task.
app_core::services::Task<SaveResult> save_bytes(SaveDialog& dialog, app_core::services::AutoLockService* auto_lock,
                                                std::span<const std::uint8_t> bytes, const std::string& suggested_name,
                                                const std::vector<FileTypeGroup>& groups = {});
app_core::services::Task<SaveResult> save_text(SaveDialog& dialog, app_core::services::AutoLockService* auto_lock,
                                               std::string_view text, const std::string& suggested_name,
                                               const std::vector<FileTypeGroup>& groups = {});

}  // namespace vault_ui::utils
