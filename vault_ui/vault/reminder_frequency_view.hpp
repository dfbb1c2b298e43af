// The frequency picker's widgets over FrequencyPickerModel: the modes'
// segmented control, the picker area (a days wheel, the weekday or
// day-of-month chip grid, or the span, month and day wheels), the summary
// box, and the dialog or narrow-layout sheet that holds them.
#pragma once

#include <functional>
#include <optional>
#include <variant>

#include <QWidget>

#include "app_core/async/future.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/vault/reminder_frequency_sheet.hpp"

namespace vault_ui::vault {

// Square chips in 7 columns; a tap toggles one (the model keeps a set from
// becoming empty).
class FrequencyChipGrid : public QWidget {
 public:
  FrequencyChipGrid(std::vector<QString> labels, std::vector<QString> spoken, std::function<bool(int)> selected,
                    std::function<void(int)> on_toggle, const design_system::Scale& scale, QWidget* parent = nullptr);
  int side() const;
  QRectF chip_box(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<QString> labels_;
  std::function<bool(int)> selected_;
  std::function<void(int)> on_toggle_;
  design_system::Scale scale_;
};

class FrequencyBody : public QWidget {
 public:
  FrequencyBody(const ReminderFrequency& start, const app_core::l10n::AppLocalizations& table, const base::Clock& clock,
                const design_system::Scale& scale, QWidget* parent = nullptr);

  const FrequencyPickerModel& model() const noexcept { return model_; }
  FrequencyPickerModel& model() noexcept { return model_; }
  QWidget& picker_area() const noexcept { return *area_; }
  QWidget& summary_box() const noexcept { return *summary_; }
  design_system::ZelviSegmented& modes() const noexcept { return *modes_; }
  // Rebuilds the parts after a change of the model.
  void refresh();

 private:
  void fill_area();

  FrequencyPickerModel model_;
  const app_core::l10n::AppLocalizations& table_;
  const base::Clock& clock_;
  design_system::Scale scale_;
  design_system::ZelviSegmented* modes_ = nullptr;
  QWidget* area_ = nullptr;
  QWidget* summary_ = nullptr;
  std::optional<FrequencyMode> filled_for_;
};

struct FrequencySheetOptions {
  app_core::state::Scope* scope = nullptr;
  design_system::Scale scale{};
  const app_core::l10n::AppLocalizations* table = nullptr;
  const base::Clock* clock = nullptr;
  std::optional<shell::LayoutMode> layout;  // none: the window's own
};

using FrequencyPicked = app_core::async::Future<std::optional<ReminderFrequency>, std::monostate>;

// The picker: a sheet in the narrow layout, a dialog otherwise; "OK"
// answers the body's value, anything else none.
FrequencyPicked show_reminder_frequency_sheet(QWidget& context, const ReminderFrequency& start,
                                              const FrequencySheetOptions& options);

}  // namespace vault_ui::vault
