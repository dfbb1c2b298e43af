// The one generator control: the generated value with its strength, the
// mode switch and the settings of every mode (stacked, only the current
// one shown, so the panel keeps one height). Each change asks the
// generator service at once; the model's request counter lets only the
// newest answer through.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/secret.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/generator/generator_settings.hpp"

class QStackedLayout;

namespace design_system {
class PasswordStrengthMeter;
class ZelviCheckbox;
class ZelviInput;
class ZelviSegmented;
class ZelviSlider;
class ZelviToggle;
}  // namespace design_system

namespace app_core::services {
class PasswordGeneratorService;
}  // namespace app_core::services

namespace vault_ui::generator {

struct GeneratorServices {
  app_core::state::Scope* scope = nullptr;  // binds the generator service, taken when made
  app_core::time::TimerScheduler* timers = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  design_system::Scale scale{};
};

using ValueCallback = std::function<void(const base::SecretString&)>;

struct PasswordGeneratorPanelOptions {
  std::vector<GeneratorMode> modes{GeneratorMode::random, GeneratorMode::passphrase, GeneratorMode::pin};
  GeneratorMode initial_mode = GeneratorMode::random;
  std::optional<base::SecretString> initial_value{};
  bool compact = false;
  // The touch layout: the strength hint as text, larger chips.
  bool touch = false;
  ValueCallback on_changed{};  // every newly generated value
  ValueCallback on_copy{};     // given: a Copy button beside Regenerate
};

class GeneratorOutput;
class OptionPill;
class SeparatorChips;

class PasswordGeneratorPanel : public QWidget {
  Q_OBJECT

 public:
  PasswordGeneratorPanel(GeneratorServices services, PasswordGeneratorPanelOptions options, QWidget* parent = nullptr);
  ~PasswordGeneratorPanel() override;

  const GeneratorModel& model() const noexcept { return model_; }
  // What the output row shows ("—" for nothing yet).
  QString shown_text() const;
  // The output's lines as painted at its width.
  QStringList shown_lines() const;
  void regenerate();

  // The controls, for the tests and the host pages.
  design_system::ZelviSegmented* mode_switch() const noexcept { return mode_switch_; }
  design_system::ZelviSlider* length_slider(GeneratorMode mode) const noexcept;
  design_system::ZelviCheckbox* class_box(CharClass which) const noexcept;
  design_system::ZelviToggle* avoid_ambiguous_toggle() const noexcept { return ambiguous_; }
  design_system::ZelviToggle* custom_charset_toggle() const noexcept { return custom_; }
  design_system::ZelviInput* charset_input() const noexcept { return charset_; }
  SeparatorChips* separator_chips() const noexcept { return chips_; }
  design_system::ZelviCheckbox* capitalize_box() const noexcept { return capitalize_; }
  design_system::ZelviCheckbox* include_number_box() const noexcept { return number_; }
  QWidget* mode_page(GeneratorMode mode) const noexcept;

  // Drives a control as a tap or drag would.
  void set_mode(GeneratorMode mode);
  void slide(GeneratorMode mode, double value);
  void toggle_class(CharClass which);
  void toggle_avoid_ambiguous();
  void toggle_custom_charset();
  void edit_charset(const QString& text);
  void choose_separator(const std::string& separator);
  void toggle_capitalize();
  void toggle_include_number();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* build_output();
  QWidget* build_random();
  QWidget* build_passphrase();
  QWidget* build_pin();
  QWidget* length_row(GeneratorMode mode, double min, double max, int divisions, int value);
  QWidget* toggle_row(const QString& label, design_system::ZelviToggle*& toggle, std::function<void()> on_flip);
  void after_change(bool regenerate_now);
  void refresh();
  void evaluate_initial();
  QString length_label(GeneratorMode mode) const;

  GeneratorServices services_;
  std::shared_ptr<app_core::services::PasswordGeneratorService> generator_;
  PasswordGeneratorPanelOptions options_;
  GeneratorModel model_;
  app_core::time::Timer start_timer_;
  bool started_ = false;

  GeneratorOutput* output_ = nullptr;
  design_system::PasswordStrengthMeter* meter_ = nullptr;
  QWidget* hint_ = nullptr;
  design_system::ZelviSegmented* mode_switch_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  std::vector<std::pair<GeneratorMode, QWidget*>> pages_;
  std::vector<std::pair<GeneratorMode, design_system::ZelviSlider*>> sliders_;
  std::vector<std::pair<GeneratorMode, QWidget*>> length_labels_;
  std::vector<std::pair<CharClass, design_system::ZelviCheckbox*>> classes_;
  design_system::ZelviToggle* ambiguous_ = nullptr;
  design_system::ZelviToggle* custom_ = nullptr;
  QWidget* charset_area_ = nullptr;
  design_system::ZelviInput* charset_ = nullptr;
  SeparatorChips* chips_ = nullptr;
  design_system::ZelviCheckbox* capitalize_ = nullptr;
  design_system::ZelviCheckbox* number_ = nullptr;
  // The touch layout's pills in place of the checkboxes, with what each shows.
  std::vector<std::pair<std::function<bool()>, OptionPill*>> pills_;
};

// The five separator chips in a line; the chosen one in the accent colour.
class SeparatorChips : public QWidget {
 public:
  SeparatorChips(std::vector<SeparatorChip> chips, std::string value,
                 std::function<void(const std::string&)> on_selected, bool touch, const design_system::Scale& scale,
                 QWidget* parent = nullptr);
  void set_value(std::string value);
  const std::string& value() const noexcept { return value_; }
  QRect chip_rect(std::size_t index) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QSize chip_size(std::size_t index) const;

  std::vector<SeparatorChip> chips_;
  std::string value_;
  std::function<void(const std::string&)> on_selected_;
  bool touch_;
  design_system::Scale scale_;
};

}  // namespace vault_ui::generator
