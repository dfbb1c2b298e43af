// Under a real X server (Xvfb): a revealed secret dragged over with the
// mouse never reaches the PRIMARY selection, as xclip reads it.
#include <gtest/gtest.h>

#include <string>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/secure_field.hpp"

// fontconfig and the D-Bus connection of the xcb platform keep their
// buffers for the life of the process; the leak checker does not count them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace design_system {
namespace primary_selection_test {

// xclip asks the selection's owner, which may be this process: the event
// loop keeps running while it waits, so that the owner can answer.
std::string read_primary() {
  QProcess xclip;
  xclip.start("xclip", {"-o", "-selection", "primary"});
  if (!xclip.waitForStarted(5000)) return "<no xclip>";
  QDeadlineTimer deadline(10000);
  while (xclip.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    xclip.waitForFinished(10);
  }
  return xclip.readAllStandardOutput().toStdString();
}

void settle() {
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
}

TEST(SecureFieldX11, ARevealedSecretDraggedOverLeavesThePrimarySelectionEmpty) {
  // The harness can see a selection: a control text reaches xclip.
  QGuiApplication::clipboard()->setText("control-text", QClipboard::Selection);
  settle();
  ASSERT_EQ(read_primary(), "control-text");
  QGuiApplication::clipboard()->clear(QClipboard::Selection);
  settle();
  ASSERT_EQ(read_primary(), "");

  QWidget window;
  install_theme(window, ZelviTheme::light());
  auto* layout = new QVBoxLayout(&window);
  SecureFieldOptions options;
  options.label = "Password";
  options.value = std::string_view("x11-test-value-42");
  options.secret = true;
  options.monospace = true;
  options.on_copy = [](const base::SecretString&) {};
  auto* field = new SecureField(std::move(options), Scale(), &window);
  layout->addWidget(field);
  window.resize(420, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  field->toggle_reveal();
  ASSERT_FALSE(field->concealed());
  const int y = field->height() / 2 + 8;
  QTest::mousePress(field, Qt::LeftButton, {}, QPoint(16, y));
  for (int x = 16; x < field->width() - 20; x += 12) QTest::mouseMove(field, QPoint(x, y));
  QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(field->width() - 20, y));
  QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(40, y));
  settle();
  EXPECT_EQ(read_primary(), "");
}

}  // namespace primary_selection_test
}  // namespace design_system

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
