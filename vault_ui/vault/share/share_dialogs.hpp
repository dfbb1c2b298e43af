// The two sharing dialogs: one turns an item into a time-limited share and
// its separate key; the other opens such a share with its key, shows what
// it holds and imports it. Each is a modal layer over the window (so an
// offscreen grab shows it) around its controller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "design_system/scale.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/share/share_controllers.hpp"

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace design_system {
class ZelviButton;
class ZelviIconButton;
class ZelviInput;
}  // namespace design_system

namespace vault_ui::vault::share {

inline constexpr int share_dialog_max_width = 480;
// Below this window width the share's two buttons stack.
inline constexpr int share_buttons_side_by_side_width = 480;

struct ShareDialogContext {
  QWidget* host = nullptr;  // the window the dialog covers
  // The page below: its texts, toasts and app state.
  utils::ActionView page;
  design_system::Scale scale{};
};

// One validity choice: tinted with an accent border while chosen.
class ShareTtlChip final : public QAbstractButton {
 public:
  ShareTtlChip(const QString& label, const design_system::Scale& scale, QWidget* parent = nullptr);
  void set_chosen(bool chosen);
  bool chosen() const noexcept { return chosen_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design_system::Scale scale_;
  bool chosen_ = false;
};

class ShareItemDialog final : public QWidget {
 public:
  ShareItemDialog(settings::DialogFrame& frame, const ShareDialogContext& context, std::string item_id,
                  std::string title);

  // Opens the dialog over the context's window.
  static ShareItemDialog* show(const ShareDialogContext& context, std::string item_id, std::string title);

  settings::DialogFrame& frame() const noexcept { return frame_; }
  ShareCreateController& controller() noexcept { return *controller_; }
  const std::vector<ShareTtlChip*>& chips() const noexcept { return chips_; }
  design_system::ZelviButton* create_button() const noexcept { return create_; }
  design_system::ZelviButton* close_button() const noexcept { return close_; }
  QWidget* created_part() const noexcept { return created_; }
  QBoxLayout* share_buttons() const noexcept { return share_buttons_; }
  QLabel* error_line() const noexcept { return error_; }
  // The card is sized from the size hint: the wrapped labels' minimum
  // heights exceed their height-for-width, which would clip the last row.
  bool hasHeightForWidth() const override { return false; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  QWidget* build_created_part();
  void refresh();

  settings::DialogFrame& frame_;
  ShareDialogContext context_;
  std::unique_ptr<ShareCreateController> controller_;
  std::vector<ShareTtlChip*> chips_;
  design_system::ZelviButton* create_ = nullptr;
  design_system::ZelviButton* close_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* created_ = nullptr;
  design_system::ZelviInput* envelope_field_ = nullptr;
  design_system::ZelviInput* key_field_ = nullptr;
  QBoxLayout* share_buttons_ = nullptr;
};

class ShareOpenDialog final : public QWidget {
 public:
  ShareOpenDialog(settings::DialogFrame& frame, const ShareDialogContext& context);

  static ShareOpenDialog* show(const ShareDialogContext& context);

  settings::DialogFrame& frame() const noexcept { return frame_; }
  ShareOpenController& controller() noexcept { return *controller_; }
  design_system::ZelviButton* file_button() const noexcept { return file_button_; }
  design_system::ZelviInput* key_field() const noexcept { return key_; }
  design_system::ZelviButton* decrypt_button() const noexcept { return decrypt_; }
  design_system::ZelviButton* import_button() const noexcept { return import_; }
  design_system::ZelviButton* copy_password_button() const noexcept { return copy_password_; }
  design_system::ZelviIconButton* reveal_button() const noexcept { return reveal_; }
  QWidget* preview_part() const noexcept { return preview_; }
  QLabel* error_line() const noexcept { return controller_->preview() ? preview_error_ : error_; }
  // The labels of the preview's value rows, in order.
  std::vector<QString> preview_labels() const;

  void decrypt();
  void import_to_vault();
  bool hasHeightForWidth() const override { return false; }

 private:
  void build();
  void refresh();
  void rebuild_preview();

  settings::DialogFrame& frame_;
  ShareDialogContext context_;
  std::unique_ptr<ShareOpenController> controller_;
  QWidget* collecting_ = nullptr;
  design_system::ZelviButton* file_button_ = nullptr;
  design_system::ZelviInput* key_ = nullptr;
  QLabel* error_ = nullptr;
  design_system::ZelviButton* decrypt_ = nullptr;
  QWidget* preview_ = nullptr;
  QVBoxLayout* preview_slot_ = nullptr;
  QLabel* preview_error_ = nullptr;
  design_system::ZelviButton* copy_password_ = nullptr;
  design_system::ZelviButton* import_ = nullptr;
  design_system::ZelviIconButton* reveal_ = nullptr;
  std::vector<QString> preview_labels_;
};

}  // namespace vault_ui::vault::share
