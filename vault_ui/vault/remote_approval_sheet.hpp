// The sheets on which the user answers a request relayed from the computer
// and reads how a remote grant ended. Every text that comes from the
// request is shown as plain text; closing a sheet sends nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "app_core/async/future.hpp"
#include "base/time.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/vault/remote_approval_flow.hpp"

class QVBoxLayout;

namespace vault_ui::vault {

struct RemoteSheetContext {
  app_core::state::Scope* scope = nullptr;
  const app_core::l10n::AppLocalizations* texts = nullptr;
  std::function<void(const std::string&, ToastKind)> toast;
  std::function<std::int64_t()> now_ms;
  std::function<std::int64_t()> grant_minutes;                                  // read at each build
  std::function<std::optional<RemoteTarget>(const std::string& id)> find_item;  // this device's items
  design_system::Scale scale{};                                                 // the window's zoom
};

// The engine's context: grant minutes from the preferences (10 while
// none are bound), items from the vault service, times from `clock`.
RemoteSheetContext remote_sheet_context(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts,
                                        std::function<void(const std::string&, ToastKind)> toast,
                                        const base::Clock& clock);

class RemoteApprovalSheetView : public QWidget {
 public:
  RemoteApprovalSheetView(RemoteApprovalRequest request, RemoteSheetContext context, std::function<void()> close,
                          QWidget* parent = nullptr);
  RemoteApprovalSheetModel& model() noexcept { return *model_; }
  void rebuild();

 private:
  std::optional<RemoteTarget> target() const;
  void add_label(const std::string& text, const char* name, bool secondary = false);

  RemoteSheetContext context_;
  std::function<void()> close_;
  std::unique_ptr<RemoteApprovalSheetModel> model_;
  app_core::state::Subscription pending_;
  QVBoxLayout* column_ = nullptr;
};

// Opens the sheet (or, for "ai_open" and "ai_dup", the AI dialogs) over
// `host`'s window; completes when the answer flow ends.
app_core::async::Future<void, std::monostate> show_remote_approval_sheet(QWidget& host,
                                                                         const RemoteApprovalRequest& request,
                                                                         RemoteSheetContext context);

class RemoteSummarySheetView : public QWidget {
 public:
  RemoteSummarySheetView(const RemoteApprovalSummary& summary, const app_core::l10n::AppLocalizations& texts,
                         std::function<void()> close, const design_system::Scale& scale = design_system::Scale(),
                         QWidget* parent = nullptr);
};

// For a grant folded into a later one ("merged") nothing is shown and the
// future is already complete.
app_core::async::Future<void, std::monostate> show_remote_summary_sheet(QWidget& host,
                                                                        const RemoteApprovalSummary& summary,
                                                                        const app_core::l10n::AppLocalizations& texts,
                                                                        const design_system::Scale& scale);

}  // namespace vault_ui::vault
