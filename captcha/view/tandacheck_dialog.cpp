/*
 * Shows the puzzle view in a panel over a host widget and hands its outcome to the caller as a
 * future. The close button, a dismissal, a delayed pass and the layer's destruction all end in
 * Session::finish, where the first to arrive decides the result. The callbacks hold the session
 * weakly, while the layer's destroyed connection holds it strongly and so keeps it alive as long
 * as the layer. solve_with_tandacheck wraps this for callers that have a locale and want only the
 * token.
 */
#include "captcha/view/tandacheck_dialog.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace captcha {

namespace dialog {

constexpr int content_width = 320;

class Panel final : public QWidget {
 public:
  Panel(QWidget* parent, QColor background) : QWidget(parent), background_(background) {
    setObjectName("tandacheck-dialog");
  }

 protected:
  // Paints the rounded background itself. The corners outside the curve stay unpainted, so the
  // barrier shows through them.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(rect(), 10, 10);
  }

 private:
  QColor background_;
};

class DialogLayer final : public design_system::Overlay {
 public:
  DialogLayer(QWidget& host, QColor barrier) : Overlay(host, barrier) {}

  // The panel's layout requests are watched from here on. Until this is called, place() has
  // nothing to position and returns.
  void hold(Panel* held) {
    panel_ = held;
    panel_->installEventFilter(this);
  }
  // Centred, kept 20 from the sides and 24 from the top and bottom.
  void place() {
    if (panel_ == nullptr) return;
    const QSize wanted = panel_->sizeHint();
    // In a layer 480 wide the limit is 440, so a panel of 352 keeps its width and starts at x =
    // 64. The inner max keeps the size from going negative in a layer narrower than 40.
    const int width = std::min(wanted.width(), std::max(0, this->width() - 40));
    const int height = std::min(wanted.height(), std::max(0, this->height() - 48));
    panel_->setGeometry((this->width() - width) / 2, std::max(24, (this->height() - height) / 2), width, height);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    Overlay::resizeEvent(event);
    place();
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The panel's size hint changes when the puzzle picture appears or goes, and the resulting
    // LayoutRequest centres it again. The event is still passed on.
    if (watched == panel_ && event->type() == QEvent::LayoutRequest) place();
    return Overlay::eventFilter(watched, event);
  }

 private:
  Panel* panel_ = nullptr;
};

// State shared by the callbacks of one open dialog. The promise is completed once, guarded by
// finished, and the QPointer turns null if the layer is deleted first.
struct Session {
  app_core::async::Promise<std::optional<TandacheckResult>, std::monostate> promise;
  QPointer<DialogLayer> layer;
  std::unique_ptr<app_core::time::Timer> close_timer;
  bool finished = false;

  void finish(std::optional<TandacheckResult> result) {
    if (finished) return;
    // Set before the layer is closed, because closing can lead back here through the dismiss or
    // destroyed callbacks. Those calls then return at once and cannot complete the promise again.
    finished = true;
    // Closing by hand during the delay after a pass drops the pending timer, and the caller gets
    // nothing instead of the pass.
    if (close_timer) close_timer->cancel();
    if (layer) layer->close();
    promise.complete(std::move(result));
  }
};

}  // namespace dialog

TandacheckFuture show_tandacheck(QWidget& context, TandacheckDialogOptions options,
                                 app_core::time::TimerScheduler& timers) {
  auto session = std::make_shared<dialog::Session>();
  session->close_timer = std::make_unique<app_core::time::Timer>(timers);
  const auto strings = TandacheckStrings::resolve(options.language, QLocale::system().name().toStdString());
  const auto theme = options.theme;
  auto* layer = new dialog::DialogLayer(context, QColor(0, 0, 0, 102));
  session->layer = layer;
  auto* panel = new dialog::Panel(layer, theme.is_light() ? QColor(Qt::white) : QColor::fromRgba(0xFF15181D));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(16, 14, 16, 16);
  column->setSpacing(8);
  auto* title_row = new QHBoxLayout();
  title_row->setSpacing(8);
  auto* title = new QLabel(panel);
  title->setObjectName("tandacheck-title");
  title->setTextFormat(Qt::PlainText);
  QFont font = title->font();
  font.setPixelSize(14);
  font.setWeight(QFont::Medium);
  title->setFont(font);
  // The 36 leaves room for the 28-wide close button and the spacing of 8, so a long title is
  // shortened to 284.
  title->setText(QFontMetrics(font).elidedText(QString::fromStdString(strings.text("title")), Qt::ElideRight,
                                               dialog::content_width - 36));
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, theme.text);
  title->setPalette(palette);
  title_row->addWidget(title, 1);
  std::weak_ptr<dialog::Session> weak = session;
  design_system::ZelviIconButtonOptions close_options;
  close_options.icon = design_system::ZelviIcons::close;
  close_options.tooltip = QString::fromStdString(strings.text("close"));
  close_options.size = 28;
  close_options.on_pressed = [weak] {
    if (auto live = weak.lock()) live->finish(std::nullopt);
  };
  auto* close = new design_system::ZelviIconButton(std::move(close_options), design_system::Scale(), panel);
  close->setObjectName("tandacheck-close");
  title_row->addWidget(close, 0, Qt::AlignVCenter);
  column->addLayout(title_row);
  TandacheckViewOptions view_options;
  view_options.language = options.language;
  view_options.theme = theme;
  view_options.settings = std::move(options.settings);
  view_options.service = std::move(options.service);
  view_options.on_result = [weak](const TandacheckResult& result) {
    auto live = weak.lock();
    if (!live) return;
    // The success state stays in sight before the dialog goes.
    live->close_timer->start_once(pass_close_delay, [weak, result] {
      if (auto still = weak.lock()) still->finish(result);
    });
  };
  auto* view = new TandacheckView(std::move(view_options), timers, panel);
  view->setObjectName("tandacheck-view");
  view->setFixedWidth(dialog::content_width);
  column->addWidget(view);
  // The view's 320 plus the left and right margins of 16 each.
  panel->setFixedWidth(dialog::content_width + 32);
  layer->hold(panel);
  layer->on_dismiss([weak] {
    if (auto live = weak.lock()) live->finish(std::nullopt);
  });
  // The dialog going away by any other route (its window closing) counts as closed.
  QObject::connect(layer, &QObject::destroyed, [session] {
    // Cleared first so that finish does not call close on a layer already being destroyed. After a
    // normal close, finish finds the session finished and does nothing.
    session->layer.clear();
    session->finish(std::nullopt);
  });
  layer->open();
  // Comes after open so that the panel is centred even if opening brings no resize event.
  layer->place();
  return session->promise.future();
}

PassTokenFuture solve_with_tandacheck(QWidget& context, app_core::services::AppLocale locale,
                                      TandacheckSettings settings, app_core::time::TimerScheduler& timers,
                                      TandacheckPuzzle::ServiceFactory service) {
  TandacheckDialogOptions options;
  // Any locale other than Zh gets English.
  options.language = locale == app_core::services::AppLocale::Zh ? "zh-CN" : "en";
  options.theme = design_system::brightness_of(&context) == design_system::Brightness::dark ? TandacheckTheme::dark()
                                                                                            : TandacheckTheme::light();
  options.settings = std::move(settings);
  options.service = std::move(service);
  return show_tandacheck(context, std::move(options), timers)
      .then(nullptr, [](TandacheckFuture::Result result) -> std::optional<std::string> {
        // Both a failed future and a dialog closed without a pass become nullopt, so the caller
        // cannot tell them apart.
        if (!result || !*result) return std::nullopt;
        return (*result)->validate;
      });
}

}  // namespace captcha
