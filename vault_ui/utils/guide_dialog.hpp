// The small modal that suggests a setting: an illustration band, a title,
// a short explanation, a confirm and a dismiss button and an optional foot
// link; with its two illustrations, a mock of the system's notification
// settings and a successful fingerprint sign-in.
#pragma once

#include <functional>
#include <optional>

#include <QRectF>

#include <QString>
#include <QWidget>

#include "app_core/services/vault_service.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/utils/notification_nudge.hpp"

namespace vault_ui::utils {

inline constexpr int guide_band_height = 148;
inline constexpr int guide_min_width = 280;
inline constexpr int guide_max_width = 340;

// Pictures the settings page where notifications are switched on. A
// picture only: no input, hidden from accessibility.
class NotifySettingsMock : public QWidget {
 public:
  NotifySettingsMock(QString back_label, QString app_name, QString switch_label,
                     const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  // The header's two texts where they are drawn: the back label after the
  // chevron, the application's name centred, or moved right of a back
  // label that would reach it; either is cut only when both cannot fit.
  struct Header {
    QRectF back_label;
    QString back_label_shown;
    QRectF app_name;
    QString app_name_shown;
  };
  Header header();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString back_label_, app_name_, switch_label_;
  design_system::Scale scale_;
};

// A tile with the icon and, over its lower right corner, a check badge (a
// sibling in the holder, since it reaches past the tile).
class BiometricMock : public QWidget {
  // Its own meta-object, so findChild<BiometricMock*> finds only these.
  Q_OBJECT

 public:
  BiometricMock(design_system::ZelviIcons icon, const design_system::Scale& scale = design_system::Scale(),
                QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::ZelviIcons icon_;
  design_system::Scale scale_;
};

struct GuideDialogOptions {
  QString title;
  QString body;
  QString confirm_label;
  QString dismiss_label;
  std::function<QWidget*(QWidget* band)> illustration;  // builds the picture inside the band
  std::optional<QString> foot_link_label;
  std::function<void()> on_foot_link;
};

// Shows the dialog over `context`'s window: true on confirm, false on
// dismiss or the foot link, none for Escape or a press outside.
app_core::services::Task<std::optional<bool>> show_guide_dialog(
    QWidget& context, GuideDialogOptions options, const design_system::Scale& scale = design_system::Scale());

// The illustration builders of the two mocks.
std::function<QWidget*(QWidget*)> notify_settings_illustration(QString back_label, QString app_name,
                                                               QString switch_label, const design_system::Scale& scale);
std::function<QWidget*(QWidget*)> biometric_illustration(design_system::ZelviIcons icon,
                                                         const design_system::Scale& scale);

// The guide dialogs of a window, for the nudge.
class WidgetGuidePresenter final : public GuideDialogPresenter {
 public:
  explicit WidgetGuidePresenter(QWidget& context, design_system::Scale scale = design_system::Scale())
      : context_(&context), scale_(scale) {}
  app_core::services::Task<std::optional<bool>> show_guide(const GuideDialogSpec& spec) override;

 private:
  QPointer<QWidget> context_;
  design_system::Scale scale_;
};

}  // namespace vault_ui::utils
