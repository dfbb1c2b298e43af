#include "apps/orbalen/services/extension_setup_service.hpp"

#include <memory>

#include <QProcess>
#include <QStringList>

#include "app_core/services/mcp_setup_service.hpp"

namespace apps::orbalen::services {
namespace extension_setup_detail {

std::string trimmed(const QByteArray& bytes) { return QString::fromUtf8(bytes).trimmed().toStdString(); }

// The trimmed outputs, empty ones left out, one per line.
std::string failure_detail(const QByteArray& out, const QByteArray& err) {
  std::string detail;
  for (const std::string& part : {trimmed(out), trimmed(err)}) {
    if (part.empty()) continue;
    if (!detail.empty()) detail += "\n";
    detail += part;
  }
  return detail;
}

}  // namespace extension_setup_detail

ExtensionSetupService::ExtensionSetupService(Locate locate) : locate_(std::move(locate)) {
  if (!locate_) {
    locate_ = [] { return app_core::services::McpSetupService::locate_cli(); };
  }
}

app_core::services::Task<ExtensionSetupResult> ExtensionSetupService::install_manifests() {
  using app_core::services::ExtensionSetupStatus;
  using Result = app_core::services::Task<ExtensionSetupResult>;
  const auto program = locate_();
  if (!program) return Result::ready(ExtensionSetupResult{ExtensionSetupStatus::CliNotFound, std::nullopt});
  auto promise = std::make_shared<app_core::async::Promise<ExtensionSetupResult, app_core::services::ServiceError>>();
  auto* process = new QProcess();
  process->setProgram(QString::fromStdString(program->string()));
  process->setArguments({QStringLiteral("install-native-host")});
  QObject::connect(process, &QProcess::finished, process, [process, promise](int code, QProcess::ExitStatus status) {
    const QByteArray out = process->readAllStandardOutput();
    const QByteArray err = process->readAllStandardError();
    if (status == QProcess::NormalExit && code == 0) {
      promise->complete(ExtensionSetupResult{ExtensionSetupStatus::Ok, std::nullopt});
    } else {
      promise->complete(
          ExtensionSetupResult{ExtensionSetupStatus::Failed, extension_setup_detail::failure_detail(out, err)});
    }
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, promise](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    promise->complete(ExtensionSetupResult{ExtensionSetupStatus::Failed, process->errorString().toStdString()});
    process->deleteLater();
  });
  process->start(QIODevice::ReadOnly);
  process->closeWriteChannel();
  return promise->future();
}

}  // namespace apps::orbalen::services
