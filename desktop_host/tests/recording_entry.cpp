// The desktop program with an engine that records its channel traffic, for
// the tests that start it as a process (never installed). It prints one
// line per event on standard output:
//   ready                        the window is built
//   first_frame                  its first paint
//   reply <channel> <method> <json>
//   ui <channel> <method> <json> a call the host made towards the UI
// and takes commands on standard input, one a line:
//   call <channel> <method> <json arguments>
//   panel-call <channel> <method> <json arguments>   (to the panel's hub)
//   quit
// ORBALEN_TEST_HOTKEY_RETRY_MS sets the hotkey retry period, ORBALEN_TEST_GPU_PROBE_MS the GPU
// watchdog's probe period and ORBALEN_TEST_ENGINE_FILL the engine's colour; a GPU relaunch prints
// "gpu_relaunch <program> <arguments>" in place of starting anything. The user's check is the file-backed test
// authenticator on "$XDG_RUNTIME_DIR/orbalen-test-authenticator". The panel's engine records the same way ("ui
// cn.tamsell.orbalen.qa_panel shown {...}") and prints "panel_ready" when it is made.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include "desktop_host/host.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "platform/desktop/file_authenticator.hpp"

namespace recording_entry {

namespace desktop = platform::desktop;

void print_line(const QString& line) { std::cout << line.toStdString() << std::endl; }

// Bytes (an icon) as "base64:" and their Base64, so the line stays text.
QVariant printable(const QVariant& value) {
  if (value.typeId() == QMetaType::QByteArray) return QStringLiteral("base64:") + value.toByteArray().toBase64();
  if (value.typeId() != QMetaType::QVariantMap) return value;
  QVariantMap map = value.toMap();
  for (auto it = map.begin(); it != map.end(); ++it) *it = printable(*it);
  return map;
}

QString json_of(const QVariant& value) {
  const QJsonValue json = QJsonValue::fromVariant(printable(value));
  if (json.isObject()) return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
  if (json.isArray()) return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
  // A lone value: wrapped in an array and unwrapped as text.
  QString text = QString::fromUtf8(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact));
  return text.mid(1, text.size() - 2);
}

QString reply_text(const desktop::ChannelReply& reply) {
  if (const auto* value = std::get_if<QVariant>(&reply)) return json_of(*value);
  if (const auto* error = std::get_if<desktop::ChannelError>(&reply)) {
    return QStringLiteral("error ") + error->code + QStringLiteral(" / ") + error->message;
  }
  return QStringLiteral("not_implemented");
}

void record_ui_channel(desktop::ChannelHub& hub, const QString& channel) {
  hub.set_handler(desktop::ChannelEnd::ui, channel,
                  [channel](const QString& method, const QVariant& arguments) -> desktop::ChannelReply {
                    print_line(QStringLiteral("ui ") + channel + ' ' + method + ' ' + json_of(arguments));
                    return QVariant();
                  });
}

void call_and_print(desktop::ChannelHub& hub, const QString& channel, const QString& method, const QVariant& args) {
  hub.call(desktop::ChannelEnd::host, channel, method, args, [channel, method](const desktop::ChannelReply& reply) {
    print_line(QStringLiteral("reply ") + channel + ' ' + method + ' ' + reply_text(reply));
  });
}

// The panel engine's hub once it exists.
QPointer<desktop::ChannelHub> panel_hub;

void run_command(desktop::ChannelHub& hub, const QString& line) {
  const QStringList parts = line.split(' ');
  if (parts.value(0) == QStringLiteral("quit")) {
    QCoreApplication::quit();
    return;
  }
  const bool to_panel = parts.value(0) == QStringLiteral("panel-call");
  if (parts.size() < 3 || (parts[0] != QStringLiteral("call") && !to_panel)) return;
  if (to_panel && panel_hub.isNull()) return;
  const QString json = parts.mid(3).join(' ');
  QVariant arguments;
  if (!json.isEmpty()) {
    arguments = QJsonDocument::fromJson(QStringLiteral("[%1]").arg(json).toUtf8()).array().at(0).toVariant();
  }
  call_and_print(to_panel ? *panel_hub : hub, parts[1], parts[2], arguments);
}

void read_commands(desktop::ChannelHub& hub, QObject* owner) {
  auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner);
  auto* pending = new std::string;
  QObject::connect(notifier, &QObject::destroyed, [pending] { delete pending; });
  QObject::connect(notifier, &QSocketNotifier::activated, [&hub, notifier, pending] {
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
      notifier->setEnabled(false);
      return;
    }
    pending->append(buffer, std::size_t(count));
    for (auto end = pending->find('\n'); end != std::string::npos; end = pending->find('\n')) {
      run_command(hub, QString::fromStdString(pending->substr(0, end)));
      pending->erase(0, end + 1);
    }
  });
}

class FirstPaintReporter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !reported_) {
      reported_ = true;
      QTimer::singleShot(0, [] { print_line(QStringLiteral("first_frame")); });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool reported_ = false;
};

QWidget* recording_engine(desktop::ChannelHub& hub, const std::vector<std::string>& arguments, QMainWindow& window) {
  record_ui_channel(hub, QStringLiteral("orbalen/deeplink"));
  record_ui_channel(hub, QStringLiteral("cn.tamsell.orbalen.system_idle"));
  record_ui_channel(hub, QStringLiteral("orbalen/hotkey"));
  record_ui_channel(hub, QStringLiteral("cn.tamsell.orbalen.hotkey.config"));
  call_and_print(hub, QStringLiteral("orbalen/deeplink"), QStringLiteral("flutterReady"), {});
  read_commands(hub, &window);
  auto* label = new QLabel(QStringLiteral("recording engine: %1 arguments").arg(arguments.size()), &window);
  label->setAlignment(Qt::AlignCenter);
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  // ORBALEN_TEST_ENGINE_FILL: "black" stands for a window whose frames the
  // lost graphics device left black, "grey" for a healthy plain one.
  const QString fill = qEnvironmentVariable("ORBALEN_TEST_ENGINE_FILL");
  QColor background(0x20, 0x40, 0x80);
  if (fill == QStringLiteral("black")) background = Qt::black;
  if (fill == QStringLiteral("grey")) background = QColor(0x80, 0x80, 0x80);
  palette.setColor(QPalette::Window, background);
  palette.setColor(QPalette::WindowText, fill.isEmpty() ? QColor(Qt::white) : background);
  label->setPalette(palette);
  label->installEventFilter(new FirstPaintReporter(label));
  print_line(QStringLiteral("ready"));
  return label;
}

QWidget* recording_panel_engine(desktop::ChannelHub& hub, QWidget& panel) {
  panel_hub = &hub;
  record_ui_channel(hub, QStringLiteral("cn.tamsell.orbalen.qa_panel"));
  call_and_print(hub, QStringLiteral("cn.tamsell.orbalen.qa_panel"), QStringLiteral("ready"), {});
  auto* label = new QLabel(QStringLiteral("recording panel"), &panel);
  label->setAlignment(Qt::AlignCenter);
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, QColor(0x80, 0x30, 0x20));
  palette.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(palette);
  print_line(QStringLiteral("panel_ready"));
  return label;
}

}  // namespace recording_entry

int main(int argc, char** argv) {
  desktop_host::Engines engines{&recording_entry::recording_engine, &recording_entry::recording_panel_engine};
  // The tests wait one retry period, not 30 seconds.
  if (const int retry_ms = qEnvironmentVariableIntValue("ORBALEN_TEST_HOTKEY_RETRY_MS"); retry_ms > 0) {
    engines.hotkey_retry = std::chrono::milliseconds(retry_ms);
  }
  if (const int probe_ms = qEnvironmentVariableIntValue("ORBALEN_TEST_GPU_PROBE_MS"); probe_ms > 0) {
    engines.gpu_probe_interval = std::chrono::milliseconds(probe_ms);
  }
  // A relaunch is recorded, not made; the process then ends as it would.
  engines.gpu_launch = [](const std::string& program, const std::vector<std::string>& arguments) {
    std::string line = "gpu_relaunch " + program;
    for (const auto& argument : arguments) line += " " + argument;
    recording_entry::print_line(QString::fromStdString(line));
    return true;
  };
  engines.authenticator = [] {
    return recording_entry::desktop::testing::make_file_authenticator(
        std::filesystem::path(qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString()) / "orbalen-test-authenticator");
  };
  return desktop_host::run_host(argc, argv, engines);
}
