// The review of several pasted accounts as a modal layer over the window:
// one card per draft (tick, header, badge; expanded, the fields), Save and
// Cancel. Every rule lives in SmartPasteReviewModel; this presents it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QWidget>

#include "app_core/services/smart_paste.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/vault/smart_paste_review.hpp"

class QLabel;
class QVBoxLayout;

namespace design_system {
class ZelviButton;
class ZelviCheckbox;
class ZelviInput;
}  // namespace design_system

namespace vault_ui::vault {

inline constexpr int smart_paste_review_max_width = 520;

// The card of one draft. Text edits go straight into the draft and only
// refresh this card; structural changes ask the dialog to rebuild.
class SmartPasteDraftCard final : public QWidget {
 public:
  struct Actions {
    std::function<void()> toggle_ticked;
    std::function<void()> toggle_expanded;
    std::function<void()> toggle_reveal;
    std::function<void()> remove;
    std::function<void()> merge_up;  // empty on the first card
  };
  SmartPasteDraftCard(SmartPasteDraft& draft, const settings::DialogContext& context, Actions actions, QWidget* parent);

  QWidget* header() const noexcept { return header_; }
  design_system::ZelviCheckbox* checkbox() const noexcept { return checkbox_; }
  QLabel* first_line() const noexcept { return first_; }
  QLabel* second_line() const noexcept { return second_; }
  QLabel* badge_label() const noexcept { return badge_text_; }
  QLabel* website_hint() const noexcept { return website_hint_; }
  design_system::ZelviInput* input(const char* name) const;
  design_system::ZelviButton* merge_button() const noexcept { return merge_; }
  design_system::ZelviButton* remove_button() const noexcept { return remove_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_body(QVBoxLayout& column);
  void refresh_lines();

  SmartPasteDraft& draft_;
  settings::DialogContext context_;
  Actions actions_;
  QWidget* header_ = nullptr;
  design_system::ZelviCheckbox* checkbox_ = nullptr;
  QLabel* first_ = nullptr;
  QLabel* second_ = nullptr;
  QLabel* badge_text_ = nullptr;
  QLabel* website_hint_ = nullptr;
  design_system::ZelviButton* merge_ = nullptr;
  design_system::ZelviButton* remove_ = nullptr;
};

class SmartPasteReviewDialog final : public QWidget {
 public:
  // `done` is told once: the number saved, or none.
  SmartPasteReviewDialog(settings::DialogFrame& frame, const settings::DialogContext& context,
                         const std::vector<app_core::services::SmartPastePrefill>& groups,
                         std::function<void(std::optional<int>)> done);
  ~SmartPasteReviewDialog() override;

  SmartPasteReviewModel& model() noexcept { return *model_; }
  settings::DialogFrame& frame() const noexcept { return frame_; }
  const std::vector<SmartPasteDraftCard*>& cards() const noexcept { return cards_; }
  QLabel* title_label() const noexcept { return title_; }
  design_system::ZelviButton* save_button() const noexcept { return save_; }
  design_system::ZelviButton* cancel_button() const noexcept { return cancel_; }

  void save();
  void cancel();
  void remove(std::size_t index);
  void merge_up(std::size_t index);
  bool hasHeightForWidth() const override { return false; }

 private:
  void rebuild();
  void refresh_actions();
  void close_with(std::optional<int> result);

  settings::DialogFrame& frame_;
  settings::DialogContext context_;
  std::function<void(std::optional<int>)> done_;
  std::unique_ptr<SmartPasteReviewModel> model_;
  QLabel* title_ = nullptr;
  QWidget* cards_box_ = nullptr;
  QVBoxLayout* cards_column_ = nullptr;
  std::vector<SmartPasteDraftCard*> cards_;
  design_system::ZelviButton* save_ = nullptr;
  design_system::ZelviButton* cancel_ = nullptr;
  bool answered_ = false;
};

// Opens the review over the context's window and completes with the number
// of items saved (also after a partial save that was then left), or none.
// No groups: none at once, without a dialog. The context's scope gives the
// vault service (its live list is read once, here) and takes the first new
// item as the selected one.
app_core::services::Task<std::optional<int>> review_and_save_smart_paste_groups(
    const settings::DialogContext& context, std::vector<app_core::services::SmartPastePrefill> groups);

}  // namespace vault_ui::vault
