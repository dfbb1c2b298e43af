// Puts the text of standard input on the CLIPBOARD selection (marked as a
// secret for clipboard managers, never on PRIMARY) and keeps owning it:
// an X selection lives only as long as its owner. Writes "ok" or "error:
// <why>" as one line to standard output, then holds the value until the
// given number of seconds has passed (0: until another client takes the
// clipboard). Cleared at the end only while still ours, so a value the
// user copied since is left alone.
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/fd_write.hpp"
#include "base/secret.hpp"
#include "platform/desktop/concealed_clipboard.hpp"

namespace {

void say(std::string_view line) {
  const std::string text = std::string(line) + "\n";
  // The line is the caller's only word from us; with stdout gone nothing can carry it.
  (void)base::write_all_to_fd(STDOUT_FILENO, text);
}

bool read_value(base::SecretString& value) {
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    value.append(std::string_view(chunk, static_cast<std::size_t>(n)));
  }
  base::secure_wipe(chunk, sizeof chunk);
  return true;
}

std::uint64_t parse_delay(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return 0;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::uint64_t delay = parse_delay(argv[1]);
  base::SecretString value;
  if (!read_value(value) || value.empty()) {
    say("error: no value to copy");
    return 0;
  }
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    say("error: no X display (DISPLAY is not set)");
    return 0;
  }
  // Out of the terminal's session: closing it or Ctrl-C there leaves the
  // clipboard as promised.
  ::setsid();
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  int qt_argc = 1;
  QGuiApplication app(qt_argc, argv);
  QClipboard* clipboard = QGuiApplication::clipboard();
  QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
  clipboard->setMimeData(platform::desktop::concealed_mime_data(text), QClipboard::Clipboard);
  text.fill(QChar(0));
  if (!clipboard->ownsClipboard()) {
    say("error: the X server did not give us the clipboard");
    return 0;
  }
  say("ok");
  ::close(STDOUT_FILENO);

  QObject::connect(clipboard, &QClipboard::dataChanged, &app, [&] {
    if (!clipboard->ownsClipboard()) app.quit();
  });
  std::uint64_t left = delay;
  QTimer tick;
  if (delay > 0) {
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
      if (--left > 0) return;
      if (clipboard->ownsClipboard()) clipboard->clear(QClipboard::Clipboard);
      app.quit();
    });
    tick.start(1000);
  }
  app.exec();
  return 0;
}
