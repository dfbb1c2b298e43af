// The read-only body of an item page: the field rows (with the live
// one-time code, its countdown ring and the password's strength badge) and
// the notes. The rows come from `item_field_rows`; every copy goes through
// the clipboard protection with the row's label and the item id.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QTextBrowser>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/account_tools.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/detail/field_rows.hpp"

namespace vault_ui::vault::detail {

struct ItemDetailServices {
  app_core::state::Scope* scope = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  utils::ToastPresenter* toasts = nullptr;
  utils::UrlLauncher* launcher = nullptr;
  app_core::time::TimerScheduler* timers = nullptr;
  design_system::Scale scale{};
  // "View history" on a row: the field's key, label and flags. When unset,
  // the fields view opens the field's history dialog itself.
  std::function<void(const FieldHistoryTarget&, const std::string& label)> on_history{};
};

inline constexpr int item_page_padding_left = 20;
inline constexpr int item_page_padding_top = 20;
inline constexpr int item_page_padding_right = 20;
inline constexpr int item_page_padding_bottom = 40;

design_system::SecureFieldStrings secure_field_strings(const app_core::l10n::AppLocalizations& table);

// The countdown tag: a 12 × 12 ring filled to remaining / period and the
// seconds left; one tick a second down to 0.
class TotpTimerBadge final : public QWidget {
 public:
  TotpTimerBadge(app_core::time::TimerScheduler& timers, std::int64_t seconds_left, std::int64_t period,
                 const design_system::Scale& scale, QWidget* parent = nullptr);
  std::int64_t remaining() const noexcept { return remaining_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void tick();

  app_core::time::Timer ticker_;
  std::int64_t remaining_;
  std::int64_t period_;
  design_system::Scale scale_;
};

class TotpField final : public QWidget {
 public:
  TotpField(ItemDetailServices services, base::SecretString secret, std::string item_id,
            std::optional<std::string> label, QWidget* parent = nullptr);
  void set_secret(base::SecretString secret) { secret_ = std::move(secret); }
  design_system::SecureField* field() const noexcept { return field_; }
  int refresh_count() const noexcept { return refreshes_; }
  bool failed() const noexcept { return error_.has_value(); }

 private:
  void refresh();
  void show_state();

  ItemDetailServices services_;
  base::SecretString secret_;
  std::string item_id_;
  std::string label_;
  std::optional<app_core::services::TotpResult> result_;
  std::optional<std::string> error_;
  int refreshes_ = 0;
  app_core::time::Timer next_;
  design_system::SecureField* field_ = nullptr;
};

// Takes the password-generator service (its strength estimate) when made.
class PasswordStrengthBadge final : public QWidget {
 public:
  PasswordStrengthBadge(ItemDetailServices services, base::SecretString password, QWidget* parent = nullptr);
  void set_password(base::SecretString password);
  std::optional<int> score() const noexcept { return score_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void evaluate();

  ItemDetailServices services_;
  std::shared_ptr<app_core::services::PasswordGeneratorService> generator_;
  base::SecretString password_;
  std::optional<int> score_;
};

class ItemFieldsView final : public QWidget {
 public:
  ItemFieldsView(ItemDetailServices services, app_core::models::VaultItemPtr item, QWidget* parent = nullptr);
  const std::vector<FieldRow>& rows() const noexcept { return rows_; }
  // The widget of the row with this identity, or null.
  QWidget* row_widget(const std::string& identity) const;

 private:
  using HistoryHandler = std::function<void(const FieldHistoryTarget&, const std::string& label)>;
  HistoryHandler history_opener();
  QWidget* build_row(const FieldRow& row);

  ItemDetailServices services_;
  app_core::models::VaultItemPtr item_;
  std::vector<FieldRow> rows_;
  std::vector<std::pair<std::string, QWidget*>> widgets_;
};

// A rich-text view that never loads anything: no images, no style sheets.
// The rendered notes, as tall as their text (the page scrolls, not the
// notes), on the card behind them.
class NotesBrowser final : public QTextBrowser {
 public:
  explicit NotesBrowser(QWidget* parent = nullptr);
  QVariant loadResource(int type, const QUrl& name) override;
  int refused_loads() const noexcept { return refused_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit_height();

  int refused_ = 0;
};

class ItemNotesView final : public QWidget {
 public:
  ItemNotesView(ItemDetailServices services, std::string item_id, std::string notes, QWidget* parent = nullptr);
  NotesBrowser* browser() const noexcept { return browser_; }
  void copy_notes();

 private:
  ItemDetailServices services_;
  std::string item_id_;
  std::string notes_;
  NotesBrowser* browser_ = nullptr;
};

}  // namespace vault_ui::vault::detail
