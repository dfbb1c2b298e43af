// The stand-alone generator ("/generator" and the narrow home's generator
// tab): the panel with a Copy button, and the values copied from it this
// time ("Recently copied"), kept in memory for the page's life only and
// dropped when the vault locks.
#pragma once

#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "base/secret.hpp"
#include "vault_ui/generator/password_generator_panel.hpp"
#include "vault_ui/utils/item_actions.hpp"

class QVBoxLayout;

namespace vault_ui::generator {

inline constexpr double generator_page_bar_height = 50;
inline constexpr double generator_page_column_width = 560;

struct PasswordGeneratorPageParts {
  GeneratorServices services{};
  utils::ToastPresenter* toasts = nullptr;
  // The narrow layout's page (a large title) instead of the header bar.
  bool narrow = false;
};

class PasswordGeneratorPage : public QWidget {
  Q_OBJECT

 public:
  explicit PasswordGeneratorPage(PasswordGeneratorPageParts parts, QWidget* parent = nullptr);

  PasswordGeneratorPanel* panel() const noexcept { return panel_; }
  const std::vector<base::SecretString>& history() const noexcept { return history_; }
  // Copies through the clipboard protection with its toast; the value joins
  // the history once the copy has finished.
  void copy(const base::SecretString& value);
  // The history rows' copy buttons, in list order.
  std::vector<QWidget*> history_copy_buttons() const;
  QWidget* header_bar() const noexcept { return bar_; }
  QWidget* history_hint() const noexcept { return hint_; }

 private:
  QWidget* build_body();
  void rebuild_history();

  PasswordGeneratorPageParts parts_;
  PasswordGeneratorPanel* panel_ = nullptr;
  QWidget* bar_ = nullptr;
  QWidget* history_box_ = nullptr;
  QVBoxLayout* history_rows_ = nullptr;
  QWidget* hint_ = nullptr;
  std::vector<base::SecretString> history_;
  app_core::state::Subscription lock_watch_;
};

}  // namespace vault_ui::generator
