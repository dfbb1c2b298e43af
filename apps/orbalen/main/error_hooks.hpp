// The two global error hooks of the UI: Qt's critical and fatal messages
// are recorded as framework errors (after the handler that was installed
// before), and exceptions escaping an event handler, like failures that
// nothing waited for, are uncaught errors: logged, recorded, and the
// program goes on.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QApplication>

#include "apps/orbalen/main/app_providers.hpp"

namespace apps::orbalen {

// Where both hooks record; none records nothing (they still log).
void set_error_recorder(std::shared_ptr<CrashReportService> recorder);

// Chains a handler to the message handler installed now.
void install_message_handler();

// Logs "[Orbalen] uncaught: " with the error and its stack, and records it.
void report_uncaught(std::string_view error, std::string_view stack = {});

// Failures of tasks that nothing waited for become uncaught errors.
void install_unobserved_failure_hook();

// The application whose event delivery catches what a handler throws.
class GuardedApplication final : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

// Both hooks at once, recording into `recorder`.
void install_error_hooks(std::shared_ptr<CrashReportService> recorder);

}  // namespace apps::orbalen
