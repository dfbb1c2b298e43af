// The puzzle in a modal dialog over a window (`showTandacheck`), and the
// system's entry point that opens it in the app's language and theme and
// gives the pass token (`solveWithTandacheck`).
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "app_core/async/future.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/time/timers.hpp"
#include "captcha/view/tandacheck_view.hpp"

class QWidget;

namespace captcha {

using TandacheckFuture = app_core::async::Future<std::optional<TandacheckResult>, std::monostate>;
using PassTokenFuture = app_core::async::Future<std::optional<std::string>, std::monostate>;

inline constexpr std::chrono::milliseconds pass_close_delay{700};

struct TandacheckDialogOptions {
  std::string language = "auto";
  TandacheckTheme theme = TandacheckTheme::light();
  TandacheckSettings settings;
  TandacheckPuzzle::ServiceFactory service;  // none: a TandacheckClient on `settings`
};

// Completes with the pass 700 ms after it, or with none when the user
// closes the dialog (its button, Escape, or a press outside it).
TandacheckFuture show_tandacheck(QWidget& context, TandacheckDialogOptions options,
                                 app_core::time::TimerScheduler& timers);

// "zh-CN" for the Chinese UI, else "en"; the dark set on a dark window.
PassTokenFuture solve_with_tandacheck(QWidget& context, app_core::services::AppLocale locale,
                                      TandacheckSettings settings, app_core::time::TimerScheduler& timers,
                                      TandacheckPuzzle::ServiceFactory service = {});

}  // namespace captcha
