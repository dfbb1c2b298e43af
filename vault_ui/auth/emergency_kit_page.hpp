// The emergency kit page at "/welcome/kit": the view of
// EmergencyKitController, a preview of what the kit holds and the way on.
#pragma once

#include <memory>

#include <QWidget>

#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/auth/auth_pages.hpp"
#include "vault_ui/auth/emergency_kit_controller.hpp"

// Forward declarations are enough, as this header uses both only through pointers and references.
class QLabel;
class QVBoxLayout;

namespace vault_ui::auth {

// Unscaled design units; the page applies the context's scale when it lays itself out.
inline constexpr int kit_column_width = 560;
inline constexpr int kit_label_width = 108;
inline constexpr double kit_card_radius = 12;
inline constexpr int kit_card_inset = 24;

// KitView is a private base, so only the page can pass itself on as a view, and outside code can't
// call refresh or the toasts through it.
class EmergencyKitPage final : public QWidget, private KitView {
 public:
  explicit EmergencyKitPage(const AuthPageContext& context, QWidget* parent = nullptr);
  ~EmergencyKitPage() override;

  // Valid from construction until the page is destroyed.
  EmergencyKitController& controller() noexcept { return *controller_; }
  // This and the following getters lend out widgets that the Qt parent tree owns.
  design_system::ZelviButton* download_button() const noexcept { return download_; }
  design_system::ZelviButton* finish_button() const noexcept { return finish_; }
  QWidget* card() const noexcept { return card_; }
  QWidget* column() const noexcept { return column_; }
  QLabel* key_value() const noexcept { return key_; }
  QLabel* fingerprint_value() const noexcept { return fingerprint_; }
  QLabel* date_value() const noexcept { return date_; }
  QWidget* key_retry() const noexcept { return retry_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refresh() override;
  design_system::ConfirmFuture confirm_replace() override;
  void toast_success(const std::string& message) override;
  void toast_error(const std::string& message) override;

  void build();
  QLabel* add_row(QVBoxLayout& rows, const QString& label, const QString& value, bool emphasis, bool placeholder,
                  QWidget** trailing = nullptr);

  // A copy of the context, but the scope, timers and table it points to must outlive the page.
  AuthPageContext context_;
  std::unique_ptr<EmergencyKitController> controller_;
  QWidget* column_ = nullptr;
  QWidget* card_ = nullptr;
  // Null until build() has run, which refresh uses as its sign that the widgets exist.
  QLabel* key_ = nullptr;
  QLabel* fingerprint_ = nullptr;
  QLabel* date_ = nullptr;
  design_system::ZelviTextLink* retry_ = nullptr;
  design_system::ZelviButton* download_ = nullptr;
  design_system::ZelviButton* finish_ = nullptr;
};

}  // namespace vault_ui::auth
