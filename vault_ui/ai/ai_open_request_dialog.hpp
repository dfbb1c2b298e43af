// The AI open-request dialog and the display parts the duplicate dialog and
// the remote approval sheet share: the client title, the candidate tile,
// the reason block, the show-password checkbox and the selectable frame.
// Every text that comes from a request is shown as plain text.
#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QFrame>
#include <QLabel>

#include "design_system/scale.hpp"
#include "vault_ui/ai/ai_request_flow.hpp"
#include "vault_ui/ai/ai_request_rules.hpp"

class QVBoxLayout;

namespace vault_ui::ai {

// The dialog title; an unidentified program's name in the warning colour.
QLabel* make_client_title(const ClientTitle& title, const design_system::Scale& scale, QWidget* parent);

class AiCandidateTile : public QFrame {
 public:
  AiCandidateTile(const AiOpenCandidateView& candidate, bool checked, const app_core::l10n::AppLocalizations& texts,
                  const design_system::Scale& scale, QWidget* parent = nullptr);
};

class AiReasonBlock : public QFrame {
 public:
  AiReasonBlock(const std::string& reason, const app_core::l10n::AppLocalizations& texts,
                const design_system::Scale& scale, QWidget* parent = nullptr);
};

class AiShowSecretCheckbox : public QFrame {
 public:
  AiShowSecretCheckbox(bool value, std::function<void(bool)> on_changed, const app_core::l10n::AppLocalizations& texts,
                       const design_system::Scale& scale, QWidget* parent = nullptr);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool value_;
  std::function<void(bool)> on_changed_;
};

// A frame that reacts to a tap anywhere inside it; a button with a selected state to accessibility.
class Pickable : public QFrame {
 public:
  Pickable(bool selected, std::function<void()> on_tap, QWidget* child, const design_system::Scale& scale,
           QWidget* parent = nullptr);
  bool selected() const noexcept { return selected_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool selected_;
  std::function<void()> on_tap_;
  design_system::Scale scale_;
};

// The modal base of both AI dialogs: no default button, and Escape or a
// click outside close it with no result only when it is dismissible.
class AiRequestDialogBase : public QDialog {
 public:
  AiRequestDialogBase(QWidget* parent, bool dismissible, const design_system::Scale& scale);
  void reject() override;

 protected:
  // The window's zoom, at which every size and font inside is built.
  const design_system::Scale& scale() const noexcept { return scale_; }
  bool eventFilter(QObject* watched, QEvent* event) override;
  QVBoxLayout* body() const noexcept { return body_; }
  QVBoxLayout* buttons() const noexcept { return buttons_; }

 private:
  bool dismissible_;
  design_system::Scale scale_;
  QVBoxLayout* body_;
  QVBoxLayout* buttons_;
};

class AiOpenRequestDialog : public AiRequestDialogBase {
 public:
  AiOpenRequestDialog(AiOpenRequestView view, const app_core::l10n::AppLocalizations& texts, bool dismissible,
                      const design_system::Scale& scale, QWidget* parent = nullptr);
  const std::optional<AiOpenDecision>& decision() const noexcept { return decision_; }
  void press(const AiOpenButton& button);

 private:
  void rebuild();
  void add_need(std::size_t index);
  void answer(AiOpenChoice choice);

  AiOpenRequestView view_;
  const app_core::l10n::AppLocalizations& texts_;
  AiOpenPicks picks_;
  bool show_secret_ = false;
  std::optional<AiOpenDecision> decision_;
  QWidget* content_ = nullptr;
};

DecisionFuture<AiOpenDecision> show_ai_open_request_dialog(QWidget& context, const AiOpenRequestView& view,
                                                           const app_core::l10n::AppLocalizations& texts,
                                                           const design_system::Scale& scale, bool dismissible = false);

// The coordinator's path: not dismissible; the decision is sent, a failed
// send shows one toast.
DecisionFuture<AiOpenDecision> handle_ai_open_request(
    QWidget& context, const AiOpenRequestView& view, const app_core::l10n::AppLocalizations& texts,
    const design_system::Scale& scale, std::function<app_core::services::Task<void>(const AiOpenDecision&)> send,
    std::function<void(const std::string&)> toast);

}  // namespace vault_ui::ai
