/*
 * Shows the poster dialog and turns the user's choice of style and text into a saved PNG.
 * PosterChooser holds the choice, and the controls change it through SharePosterDialog, whose
 * refresh() then pushes the state out to the preview, swatches, shuffle control and save button.
 * Preview and file are painted from the same scene data, so they show the same poster. Saving sets
 * a busy flag first and clears it when the save ends, provided the dialog still exists. The task
 * given to the opener completes when the frame closes, not when an image is saved.
 */
#include "vault_ui/settings/poster_dialog.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

// One style's swatch: a dot in its colour and its label; highlighted when current.
class StyleSwatch final : public QWidget {
 public:
  // The current flag is fixed for the widget's lifetime. A change of style is shown by building
  // new swatches in refresh(), not by updating this one.
  StyleSwatch(PosterStyle style, QString label, bool current, std::function<void()> tap, const ds::Scale& scale,
              QWidget* parent)
      : QWidget(parent),
        style_(style),
        label_(std::move(label)),
        current_(current),
        tap_(std::move(tap)),
        scale_(scale) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
    // Must match the font set in paintEvent, including the heavier weight of the current style,
    // because the widget's width is measured with it here.
    const QFont font = ds::TextStyle{12, current ? 600 : 400, std::nullopt, 1.2, 0}.font(scale);
    const int text = QFontMetrics(font).horizontalAdvance(label_);
    // The width is 10 before the dot, 12 for the dot, 6 between dot and label and 10 after, plus
    // the text. A label 30 wide at scale 1 needs 68 and so gets the minimum of 82, while one 60
    // wide gets 98.
    setFixedSize(std::max(scale.px(82), scale.px(10 + 12 + 6 + 10) + text), scale.px(30));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.7 is half of the 1.4 pen used for the current style, so at scale 1 the whole
    // stroke lies inside the widget instead of being cut at its edge.
    const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
    painter.setPen(QPen(ds::to_qcolor(current_ ? colors.brand : colors.border), current_ ? scale_.exact(1.4) : 1.0));
    painter.setBrush(ds::to_qcolor(current_ ? ds::with_opacity(colors.brand, 0.1) : colors.surface));
    painter.drawRoundedRect(box, scale_.exact(8), scale_.exact(8));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(poster_swatch(style_)));
    const double dot = scale_.exact(12);
    painter.drawEllipse(QRectF(scale_.exact(10), (height() - dot) / 2, dot, dot));
    painter.setPen(ds::to_qcolor(current_ ? colors.brand : colors.text_primary));
    painter.setFont(ds::TextStyle{12, current_ ? 600 : 400, std::nullopt, 1.2, 0}.font(scale_));
    // The label starts at 28, which is the 10, 12 and 6 from the size calculation. The rectangle
    // ends 4 before the right edge.
    painter.drawText(QRectF(scale_.exact(28), 0, width() - scale_.exact(32), height()), Qt::AlignVCenter, label_);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release, and only if the pointer is still inside, so a press can be cancelled by
    // dragging away. The tap must stay the last thing done here, because it can lead to refresh(),
    // which clears the grid that holds this swatch.
    if (rect().contains(event->position().toPoint()) && tap_) tap_();
  }

 private:
  PosterStyle style_;
  QString label_;
  bool current_;
  std::function<void()> tap_;
  ds::Scale scale_;
};

// The "Shuffle" control: the refresh icon and the label, muted and inert while saving.
class ShuffleControl final : public QWidget {
 public:
  ShuffleControl(QString label, std::function<void()> tap, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), label_(std::move(label)), tap_(std::move(tap)), scale_(scale) {
    setObjectName(QStringLiteral("poster_shuffle"));
    setCursor(Qt::PointingHandCursor);
    const QFont font = ds::TextStyle{12, 500, std::nullopt, 1.2, 0}.font(scale);
    // Room for the 14 icon, the 6 gap and the label, with 4 to spare. The font has to stay the
    // same as in paintEvent for the measurement to hold.
    setFixedSize(scale.px(14 + 6) + QFontMetrics(font).horizontalAdvance(label_) + scale.px(4), scale.px(24));
  }
  // Changes both the look and the behaviour: the colour is picked at the next paint, and
  // mouseReleaseEvent ignores taps from this moment on.
  void set_muted(bool muted) {
    muted_ = muted;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = ds::to_qcolor(muted_ ? colors.text_tertiary : colors.brand);
    const double icon = scale_.exact(14);
    ds::paint_icon(painter, ds::ZelviIcons::refresh, QRectF(0, (height() - icon) / 2, icon, icon), ink);
    painter.setPen(ink);
    painter.setFont(ds::TextStyle{12, 500, std::nullopt, 1.2, 0}.font(scale_));
    painter.drawText(QRectF(icon + scale_.exact(6), 0, width(), height()), Qt::AlignVCenter, label_);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!muted_ && rect().contains(event->position().toPoint()) && tap_) tap_();
  }

 private:
  QString label_;
  std::function<void()> tap_;
  ds::Scale scale_;
  bool muted_ = false;
};

}  // namespace

// A caller can pass a fixed draw to make the first texts predictable. Otherwise the generator,
// seeded once here, supplies them.
PosterChooser::PosterChooser(std::function<long(long)> draw)
    : draw_(std::move(draw)), generator_(std::random_device{}()) {
  // The distribution includes both ends, so a count of 3 gives 0, 1 or 2. The lambda captures this
  // chooser's address, so a chooser that uses it must stay where it was built: a copy would go on
  // drawing from the first one's generator.
  if (!draw_) draw_ = [this](long count) { return std::uniform_int_distribution<long>(0, count - 1)(generator_); };
}

// The result tells the caller whether a redraw is worthwhile. The texts already drawn for other
// styles are kept.
bool PosterChooser::select_style(PosterStyle style) {
  if (style == style_) return false;
  style_ = style;
  return true;
}

// The first request draws and stores a number, and later ones return it unchanged. A style
// therefore keeps its text when the user leaves it and comes back, and repeated refreshes don't
// change the poster.
long PosterChooser::variant_of(PosterStyle style) {
  auto& slot = variants_[poster_style_index(style)];
  if (!slot) slot = draw_(static_cast<long>(poster_variant_count));
  return *slot;
}

void PosterChooser::next_copy() {
  if (busy_) return;
  const long count = static_cast<long>(poster_variant_count);
  // Steps forward and wraps, so 2 becomes 0, and all three texts come up before one repeats. Going
  // through variant_of means a style that has no number yet gets one before the step.
  variants_[poster_style_index(style_)] = (variant_of(style_) + 1) % count;
}

PosterPreview::PosterPreview(PosterScene scene, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), scene_(scene), scale_(scale) {
  setObjectName(QStringLiteral("poster_preview"));
  setFixedSize(scale.size(poster_preview_width, poster_preview_height));
}

// The scene refers to the message table by pointer, so that table must live as long as the preview
// may repaint.
void PosterPreview::set_scene(PosterScene scene) {
  scene_ = scene;
  update();
}

void PosterPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), scale_.exact(10), scale_.exact(10));
  painter.setClipPath(clip);
  // Maps poster units onto the widget, about 236 / 375 = 0.63 in each direction. The two factors
  // are worked out separately because the widget's size is in whole pixels.
  painter.scale(width() / poster_width, height() / poster_height);
  paint_poster(painter, scene_);
}

// The chooser is built from parts_.draw, not from the parameter, which has been moved from by
// then. This relies on parts_ being declared before chooser_.
SharePosterDialog::SharePosterDialog(DialogFrame& frame, const DialogContext& context, PosterParts parts)
    : QWidget(frame.content().parentWidget()),
      frame_(frame),
      context_(context),
      parts_(std::move(parts)),
      chooser_(parts_.draw) {
  setObjectName(QStringLiteral("poster_dialog"));
  const auto& texts = *context.texts;
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(context.host);
  // Callbacks hold this guard instead of a bare pointer. It turns null when the dialog is
  // destroyed, so a late press does nothing.
  QPointer<SharePosterDialog> guard(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(scale.px(24));
  auto* pages = new QWidget(this);
  // The box leaves 20 on each side of the 236 wide preview and 14 above and below it.
  pages->setFixedSize(scale.size(276, poster_preview_height + 28));
  auto* pages_layout = new QVBoxLayout(pages);
  pages_layout->setContentsMargins(0, 0, 0, 0);
  preview_ = new PosterPreview({chooser_.style(), chooser_.variant_of(chooser_.style()), &texts}, scale, pages);
  pages_layout->addWidget(preview_, 0, Qt::AlignCenter);
  row->addWidget(pages);

  auto* side = new QWidget(this);
  side->setFixedWidth(scale.px(320));
  auto* column = new QVBoxLayout(side);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(10));
  column->addWidget(auth::styled_label(QString::fromStdString(std::string(texts.poster_dialog_title())),
                                       ds::TextStyle{17, 600, std::nullopt, 1.3, colors.text_primary}, scale));
  column->addWidget(auth::styled_label(QString::fromStdString(std::string(texts.poster_dialog_privacy_note())),
                                       ds::TextStyle{12, 400, std::nullopt, 1.5, colors.text_secondary}, scale));
  column->addWidget(auth::styled_label(QString::fromStdString(std::string(texts.poster_dialog_style())),
                                       ds::TextStyle{11, 600, std::nullopt, 1.3, colors.text_tertiary}, scale));
  swatches_ = new QWidget(side);
  new QGridLayout(swatches_);
  column->addWidget(swatches_);
  column->addStretch(1);
  auto* shuffle = new ShuffleControl(
      QString::fromStdString(std::string(texts.poster_dialog_shuffle())),
      [guard] {
        if (guard) guard->shuffle();
      },
      scale, side);
  shuffle_ = shuffle;
  column->addWidget(shuffle, 0, Qt::AlignHCenter);
  ds::ZelviButtonOptions save;
  save.label = QString::fromStdString(std::string(texts.poster_dialog_save()));
  save.on_pressed = [guard] {
    if (guard) guard->save();
  };
  save.expand = true;
  save_ = new ds::ZelviButton(std::move(save), scale, side);
  save_->setObjectName(QStringLiteral("poster_save"));
  column->addWidget(save_);
  ds::ZelviButtonOptions close;
  close.label = QString::fromStdString(std::string(texts.poster_dialog_close()));
  close.variant = ds::ZelviButtonVariant::ghost;
  close.expand = true;
  close.on_pressed = [guard] {
    if (guard) guard->frame_.finish();
  };
  auto* close_button = new ds::ZelviButton(std::move(close), scale, side);
  close_button->setObjectName(QStringLiteral("poster_close"));
  column->addWidget(close_button);
  row->addWidget(side);
  frame.content().addWidget(this);
  // Has to come last, since refresh() uses the preview, swatch holder, shuffle control and save
  // button without checking for null.
  refresh();
}

SharePosterDialog::~SharePosterDialog() { *alive_ = false; }

void SharePosterDialog::select_style(PosterStyle style) {
  if (!chooser_.select_style(style)) return;
  refresh();
}

void SharePosterDialog::shuffle() {
  if (chooser_.busy()) return;
  chooser_.next_copy();
  refresh();
}

// Brings the whole view in line with the chooser, so it must follow each change of style, text or
// busy flag.
void SharePosterDialog::refresh() {
  const auto& texts = *context_.texts;
  preview_->set_scene({chooser_.style(), chooser_.variant_of(chooser_.style()), &texts});
  auto* grid = static_cast<QGridLayout*>(swatches_->layout());
  ds::clear_layout(*grid);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(context_.scale.px(8));
  QPointer<SharePosterDialog> guard(this);
  int index = 0;
  for (auto style : poster_styles()) {
    auto* swatch = new StyleSwatch(
        style, QString::fromStdString(poster_style_label(texts, style)), style == chooser_.style(),
        [guard, style] {
          if (guard) guard->select_style(style);
        },
        context_.scale, swatches_);
    swatch->setObjectName(QStringLiteral("poster_swatch_%1").arg(index));
    // Fills rows of three: index 4 lands in row 1, column 1, and the eight styles make rows of 3,
    // 3 and 2.
    grid->addWidget(swatch, index / 3, index % 3);
    ++index;
  }
  static_cast<ShuffleControl*>(shuffle_)->set_muted(chooser_.busy());
  // Edits a copy of the current options so that the label and the press handler survive the change
  // of the loading state.
  auto options = save_->options();
  options.loading = chooser_.busy();
  save_->set_options(options);
}

// A second call during a save, or one without a save dialog, returns a finished task and changes
// nothing.
core::Task<void> SharePosterDialog::save() {
  if (chooser_.busy() || !parts_.save_dialog) return core::done_task();
  const auto& texts = *context_.texts;
  chooser_.set_busy(true);
  refresh();
  // The dialog holds the one owning pointer, so this weak one expires with it and tells the
  // continuation whether the dialog is still there.
  std::weak_ptr<bool> alive = alive_;
  auto finish = [this, alive] {
    if (alive.expired()) return;
    chooser_.set_busy(false);
    refresh();
  };
  // The image is encoded before the save dialog opens, so picking another style while saving
  // doesn't affect the file.
  const auto png = poster_png({chooser_.style(), chooser_.variant_of(chooser_.style()), &texts});
  if (!png) {
    finish();
    return core::done_task();
  }
  // Copied into locals so that the continuation needn't reach through the dialog to find them.
  auto* toasts = context_.toasts;
  const auto* table = context_.texts;
  return utils::save_bytes(*parts_.save_dialog, parts_.auto_lock, *png, std::string(texts.poster_dialog_file_name()))
      .then(nullptr, [alive, toasts, table, finish](core::Task<utils::SaveResult>::Result saved) {
        // A failure shows an error. A save with a path is reported as saved and one without as
        // shared, and other outcomes show no toast.
        if (!alive.expired() && toasts != nullptr) {
          if (!saved)
            toasts->show_error(utils::friendly_error(utils::failure_of(saved.error()), {"poster", table}));
          else if (saved->kind == utils::SaveResultKind::Saved)
            toasts->show(saved->path ? std::string(table->poster_dialog_saved())
                                     : std::string(table->poster_dialog_shared()));
        }
        finish();
      });
}

core::Task<void> show_share_poster_dialog(const DialogContext& context, PosterParts parts) {
  auto promise = std::make_shared<app_core::async::Promise<void, core::ServiceError>>();
  // The width adds up to 668: the preview column of 276, the side column of 320 and three gaps of
  // 24.
  auto* frame = new DialogFrame(*context.host, 24 + 276 + 24 + 320 + 24, context.scale, context.scope);
  frame->setObjectName(QStringLiteral("poster_frame"));
  // Registered before the frame opens, so an early close still completes the task. The callback
  // shares ownership of the promise, which outlives this function.
  frame->on_closed([promise] { promise->complete({}); });
  // The dialog attaches itself to the frame's content in its constructor, so the widget tree owns
  // it and no pointer is kept here.
  new SharePosterDialog(*frame, context, std::move(parts));
  frame->open();
  return promise->future();
}

}  // namespace vault_ui::settings
