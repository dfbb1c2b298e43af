#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

#include "platform/desktop/concealed_clipboard.hpp"
#include "platform/desktop/tests/desktop_test_support.hpp"

namespace concealed_clipboard_test {

TEST(ConcealedClipboard, TheTextCarriesTheSecretHintOnTheClipboardOnly) {
  const std::unique_ptr<QMimeData> data(platform::desktop::concealed_mime_data("s3cret-value"));
  EXPECT_EQ(data->text(), "s3cret-value");
  EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");

  desktop_test_support::ensure_gui_application();
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("before", QClipboard::Selection);
  ASSERT_TRUE(platform::desktop::set_concealed_text("s3cret-value"));
  const QMimeData* placed = clipboard->mimeData(QClipboard::Clipboard);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->text(), "s3cret-value");
  EXPECT_EQ(placed->data("x-kde-passwordManagerHint"), "secret");
  if (clipboard->supportsSelection()) {
    EXPECT_EQ(clipboard->text(QClipboard::Selection), "before");
  }
}

}  // namespace concealed_clipboard_test
