// What an item's detail pane shows for a developer project: the
// repository, the environments as chips, and for the selected one its base
// URL, its variables as the core resolves them, the accounts linked to it
// and two lines to copy (a command line and a sentence for an AI tool).
// It only reads; the stage last viewed is published for the editor.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/animation.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"
#include "vault_ui/vault/project_detail_rules.hpp"

class QVBoxLayout;

namespace vault_ui::vault {

// What the project screens use of their window: the store (vault service,
// clipboard protection, the viewed-stage cell), the texts, the toasts, the
// launcher for base URLs and the plain clipboard.
struct ProjectScreenServices {
  app_core::state::Scope* scope = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  utils::UrlLauncher* launcher = nullptr;
  PlainClipboard* clipboard = nullptr;
  design_system::Scale scale{};
};

// A tap-to-copy line of text under a small label.
class QuietCopyRow final : public QWidget {
 public:
  QuietCopyRow(const QString& label, const QString& text, bool monospace, std::function<void(const QString&)> on_copy,
               const design_system::Scale& scale, QWidget* parent = nullptr);
  const QString& text() const noexcept { return text_; }
  void tap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString text_;
  std::function<void(const QString&)> on_copy_;
  design_system::Scale scale_;
  bool hovered_ = false;
};

class ProjectDetailSection final : public QWidget {
 public:
  ProjectDetailSection(ProjectScreenServices services, app_core::models::VaultItemPtr item, QWidget* parent = nullptr);
  ~ProjectDetailSection() override;

  // A new record of the item (after an edit or a sync).
  void set_item(app_core::models::VaultItemPtr item);
  const ProjectStageSelection& selection() const noexcept { return selection_; }

  // The actions, as the controls run them.
  void select_stage(const std::string& stage);
  void toggle_values();
  void copy_dotenv();
  void open_base_url();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct LinkedFetch {
    bool done = false;
    app_core::models::VaultItemPtr item;
  };

  utils::ActionView action_view();
  void resolve(std::optional<ProjectStageSelection::Request> request);
  void after_selection();
  void rebuild();
  void build_top(QVBoxLayout& column);
  void build_stage(QVBoxLayout& column);
  QWidget* base_url_card(const std::string& base_url);
  QWidget* variables_header();
  QWidget* variables_card();
  QWidget* linked_item_card(const app_core::models::ResolvedLink& link);
  QWidget* usage_card(const std::string& stage);
  const app_core::models::ProjectEnvironment* selected_environment() const;
  void copy_plain(const QString& text, bool toast);

  ProjectScreenServices services_;
  app_core::models::VaultItemPtr item_;
  ProjectStageSelection selection_;
  std::map<std::string, LinkedFetch> linked_;
  bool narrow_ = false;
  std::string shown_key_;
  QWidget* top_ = nullptr;
  QWidget* stage_ = nullptr;
  QPointer<QWidget> top_body_;
  QPointer<QWidget> stage_body_;
  std::unique_ptr<design_system::SnapshotTransition> fade_;
};

}  // namespace vault_ui::vault
