// The one modal question of the application: a title, paragraphs, an
// optional card of details and two or three buttons. It answers true
// (confirm), false (secondary) or nothing (cancel, Escape, a click outside,
// or the caller's dismiss_when completing). It has no default button:
// Enter presses the focused button only, no button has the focus at first
// unless the caller asks for it (focus_confirm), and every caller text is
// shown as plain text.
#pragma once

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "app_core/async/future.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"

class QWidget;

namespace design_system {

enum class HintToneSeed { info, warning, danger };

struct ConfirmDetails {
  QString headline;
  std::vector<std::pair<QString, QString>> rows;
};

using ConfirmAnswer = std::optional<bool>;
using ConfirmFuture = app_core::async::Future<ConfirmAnswer, std::monostate>;
using DismissSignal = app_core::async::Future<void, std::monostate>;

struct ConfirmOptions {
  QString confirm_label;
  QString message;
  QString title;
  std::optional<QString> cancel_label;  // default: the UI language's "Cancel"
  bool danger_confirm = false;
  std::optional<ConfirmDetails> details;
  std::optional<DismissSignal> dismiss_when;
  ZelviIcons icon = ZelviIcons::alert;
  bool secondary_danger = false;
  std::optional<QString> secondary_label;
  HintToneSeed tone = HintToneSeed::warning;
  // The confirm button has the focus from the start (drawn with its ring),
  // so Return and keypad Enter press it. Those keys count only once the
  // dialog has been up for `keys_armed_after`: one typed on in another
  // window as the dialog came up answers nothing.
  bool focus_confirm = false;
};

inline constexpr std::chrono::milliseconds keys_armed_after{500};

// The message's paragraphs: split at every blank line ("\n\n"), empty
// pieces dropped (a piece of spaces stays).
QStringList confirm_paragraphs(const QString& message);
// The confirm dialog's "Cancel" row in the UI language.
QString default_cancel_label();

struct ConfirmDialog {
  // Opens the dialog over `context`'s window.
  static ConfirmFuture show(QWidget& context, ConfirmOptions options, const Scale& scale = Scale());
};

}  // namespace design_system
