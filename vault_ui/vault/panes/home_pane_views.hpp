// The empty detail side of the vault home and what it may hold: the AI
// setup panel in the AI-access section, the get-started checklist on "All
// Items", else the product mark with a hint; and the thin AI setup strip
// above the item list.
#pragma once

#include <vector>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "vault_ui/vault/panes/pane_parts.hpp"
#include "vault_ui/vault/panes/pane_rules.hpp"

class QVBoxLayout;

namespace vault_ui::vault::panes {

class GetStartedCard final : public QWidget {
 public:
  explicit GetStartedCard(PaneParts parts, QWidget* parent = nullptr);
  const GetStartedPlan& plan() const noexcept { return plan_; }
  // The rows of the steps not done, in order.
  const std::vector<QWidget*>& step_rows() const noexcept { return rows_; }
  QWidget* close_button() const noexcept { return close_; }
  void dismiss();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  GetStartedFacts facts() const;

  PaneParts parts_;
  GetStartedPlan plan_;
  bool built_ = false;
  bool built_dismissed_ = false;
  QVBoxLayout* column_ = nullptr;
  std::vector<QWidget*> rows_;
  QWidget* close_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
};

class NoSelectionPane final : public QWidget {
 public:
  NoSelectionPane(PaneParts parts, bool card_allowed, QWidget* parent = nullptr);
  NoSelectionContent content() const noexcept { return content_; }
  GetStartedCard* get_started() const noexcept { return card_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  QWidget* build_ai_setup();
  QWidget* build_placeholder();

  PaneParts parts_;
  bool card_allowed_;
  NoSelectionContent content_ = NoSelectionContent::placeholder;
  bool built_ = false;
  QWidget* body_ = nullptr;
  GetStartedCard* card_ = nullptr;
  std::vector<app_core::state::Subscription> subscriptions_;
};

class AiSetupBanner final : public QWidget {
 public:
  explicit AiSetupBanner(PaneParts parts, QWidget* parent = nullptr);
  void copy_setup_prompt();
  void open_setup();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  PaneParts parts_;
  app_core::state::Subscription subscription_;
};

}  // namespace vault_ui::vault::panes
