/*
 * Plays the UI end of the panel channel with a small themed widget. The factory function at the
 * end registers the widget's handler before it calls `ready` at the host end, so a `shown` sent in
 * answer finds a receiver. Calls from the host fill the detail text, and Escape sends `close` the
 * other way over the same hub.
 */
#include "desktop_host/tests/stand_in_panel.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "design_system/theme/zelvi_theme.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace desktop_host_testing {

namespace desktop = platform::desktop;

namespace {

const QString panel_channel = QStringLiteral("cn.tamsell.orbalen.qa_panel");

class StandInPanel : public QWidget {
 public:
  StandInPanel(desktop::ChannelHub& hub, QWidget* parent) : QWidget(parent), hub_(hub) {
    setObjectName(QStringLiteral("quick_access_root"));
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    title_ = new QLabel(QStringLiteral("Quick Access"), this);
    detail_ = new QLabel(this);
    // Every text here comes from outside (a link, another program's name).
    title_->setTextFormat(Qt::PlainText);
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addWidget(detail_, 1);
  }

  desktop::ChannelReply handle(const QString& method, const QVariant& arguments) {
    // Hiding is acknowledged without touching the text, which stays until the next `shown`
    // replaces it.
    if (method == QStringLiteral("hidden")) return QVariant();
    if (method != QStringLiteral("shown")) return desktop::NotImplemented{};
    const desktop::ChannelArguments args(arguments);
    QStringList lines;
    for (const auto& key :
         {QStringLiteral("frontmostApp"), QStringLiteral("fillOrigin"), QStringLiteral("wakeRequest")}) {
      // A key without text gives no line, so a payload with none of the three clears what an
      // earlier one left.
      if (auto text = args.text(key)) lines << key + QStringLiteral(": ") + *text;
    }
    detail_->setText(lines.join('\n'));
    // Escape reaches `keyPressEvent` only while this widget has the focus, so it is taken again on
    // each showing.
    setFocus();
    return QVariant();
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      // The widget does not hide itself; it asks the host, which owns the window's visibility.
      hub_.call(desktop::ChannelEnd::host, panel_channel, QStringLiteral("close"));
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  desktop::ChannelHub& hub_;
  QLabel* title_ = nullptr;
  QLabel* detail_ = nullptr;
};

}  // namespace

QWidget* stand_in_panel_main(desktop::ChannelHub& hub, QWidget& panel) {
  design_system::install_theme(panel, design_system::ZelviTheme::light());
  auto* root = new StandInPanel(hub, &panel);
  // The handler holds a plain pointer to a widget the panel owns, so it may be called only while
  // the panel lives.
  hub.set_handler(desktop::ChannelEnd::ui, panel_channel,
                  [root](const QString& method, const QVariant& arguments) { return root->handle(method, arguments); });
  hub.call(desktop::ChannelEnd::host, panel_channel, QStringLiteral("ready"));
  return root;
}

}  // namespace desktop_host_testing
