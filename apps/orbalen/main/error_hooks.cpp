#include "apps/orbalen/main/error_hooks.hpp"

#include <exception>
#include <mutex>

#include "app_core/async/future.hpp"
#include "base/log.hpp"

namespace apps::orbalen {

namespace {

// Qt's message handler is a plain function, so what it needs lives here.
struct ErrorHookState {
  std::mutex mutex;
  std::shared_ptr<CrashReportService> recorder;
  QtMessageHandler previous = nullptr;
};

ErrorHookState& error_hook_state() {
  static ErrorHookState state;
  return state;
}

void record_error(const std::string& error, std::string_view stack, const char* source) {
  std::shared_ptr<CrashReportService> recorder;
  {
    std::lock_guard lock(error_hook_state().mutex);
    recorder = error_hook_state().recorder;
  }
  if (recorder) recorder->record(error, std::string(stack), source);
}

void chained_message_handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  QtMessageHandler previous = nullptr;
  {
    std::lock_guard lock(error_hook_state().mutex);
    previous = error_hook_state().previous;
  }
  if (type == QtCriticalMsg || type == QtFatalMsg) record_error(message.toStdString(), {}, framework_error_source);
  if (previous != nullptr) previous(type, context, message);
}

}  // namespace

void set_error_recorder(std::shared_ptr<CrashReportService> recorder) {
  std::lock_guard lock(error_hook_state().mutex);
  error_hook_state().recorder = std::move(recorder);
}

void install_message_handler() {
  QtMessageHandler previous = qInstallMessageHandler(chained_message_handler);
  // Installing twice must not chain the handler to itself.
  if (previous == chained_message_handler) return;
  std::lock_guard lock(error_hook_state().mutex);
  error_hook_state().previous = previous;
}

void report_uncaught(std::string_view error, std::string_view stack) {
  base::log_line("[Orbalen] uncaught: " + std::string(error) + "\n" + std::string(stack));
  record_error(std::string(error), stack, uncaught_error_source);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    report_uncaught(error.what());
  } catch (...) {
    report_uncaught("an exception of unknown type");
  }
  return false;
}

void install_unobserved_failure_hook() {
  app_core::async::unobserved_failure_handler.store([](const std::string& error) { report_uncaught(error); });
}

void install_error_hooks(std::shared_ptr<CrashReportService> recorder) {
  set_error_recorder(std::move(recorder));
  install_message_handler();
  install_unobserved_failure_hook();
}

}  // namespace apps::orbalen
