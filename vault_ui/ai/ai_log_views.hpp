// The rows and places of the two AI logs: the access list and its rows,
// the remote-approval rows (expandable when something was read) and their
// section, the full log pages, and the two 480-wide log dialogs.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/remote_approval.hpp"
#include "app_core/state/providers.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/ai/ai_texts.hpp"
#include "vault_ui/settings/about_model.hpp"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vault_ui::router {
class Navigator;
}

namespace vault_ui::ai {

using app_core::models::VaultItemPtr;

// The remote-approval history as the relay service keeps it on this computer.
using RemoteHistory = std::vector<RemoteApprovalRecord>;
extern const app_core::state::AsyncProvider<RemoteHistory, app_core::services::ServiceError>
    remote_approval_history_provider;

struct LogViewContext {
  const app_core::l10n::AppLocalizations* texts = nullptr;
  design_system::Scale scale{};
  TimeMs now = 0;
  // Where the site icons come from; none: letter tiles.
  app_core::state::Scope* scope = nullptr;
  // Whether requests can reach the phone at all: a build without the
  // maker's service has no relay, and the remote approvals say so.
  bool relay_available = !settings::service_api_base_url().empty();
};

// The line shown where a list is empty.
QLabel* empty_line(const std::string& text, const LogViewContext& context, QWidget* parent);
// The item's leading tile: its site icon for a login, else its kind's tile.
QWidget* item_icon(const app_core::models::VaultItem& item, double size, const design_system::Scale& scale,
                   QWidget* parent, app_core::state::Scope* scope = nullptr);

class AiAccessList : public QWidget {
 public:
  AiAccessList(const std::vector<AiAccessEntry>& entries,
               const std::unordered_map<std::string, VaultItemPtr>& items_by_id, bool show_item, bool absolute_time,
               const LogViewContext& context, QWidget* parent = nullptr);
  int rows() const noexcept { return rows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::Scale scale_;
  int rows_ = 0;
};

class RemoteRow : public QWidget {
 public:
  RemoteRow(RemoteApprovalRecord record, const LogViewContext& context, QWidget* parent = nullptr);
  bool expanded() const noexcept { return expanded_; }
  RemoteTone tone() const noexcept { return tone_; }
  QString status_line() const;
  void toggle();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(class QMouseEvent* event) override;

 private:
  RemoteApprovalRecord record_;
  LogViewContext context_;
  RemoteTone tone_;
  bool expanded_ = false;
  QLabel* status_ = nullptr;
  QWidget* reads_ = nullptr;
  QWidget* chevron_ = nullptr;
  QHBoxLayout* status_row_ = nullptr;
};

// The caption and up to `limit` rows of `records`, or the empty line.
QWidget* remote_section(const std::vector<RemoteApprovalRecord>& records, std::size_t limit,
                        const LogViewContext& context, QWidget* parent);

// "/settings/ai-readable" children: the access log (of one item, or all)
// and the full remote-approval log.
QWidget* make_ai_access_log_page(app_core::state::Scope& scope, std::optional<VaultItemPtr> item,
                                 const design_system::Scale& scale);
QWidget* make_remote_log_page(app_core::state::Scope& scope, const design_system::Scale& scale);

// The 480-wide dialogs with one "Close" button; each completes when closed.
app_core::services::Task<void> show_ai_access_log_dialog(QWidget& context, app_core::state::Scope& scope,
                                                         const design_system::Scale& scale = design_system::Scale());
app_core::services::Task<void> show_remote_approval_log_dialog(
    QWidget& context, app_core::state::Scope& scope, const design_system::Scale& scale = design_system::Scale());

}  // namespace vault_ui::ai
