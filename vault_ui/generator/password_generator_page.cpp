/*
 * Shows the generator panel as a page of its own and lists the values copied from it. A copy, from
 * the panel or from a history row, goes through PasswordGeneratorPage::copy, which adds the value
 * to history_ after the copy has succeeded and then rebuilds the rows. The rows are made from
 * history_ alone, so whoever changes that list has to call rebuild_history, as the lock listener
 * does too. The constructor builds the body first and then places it under a large title or under
 * a header bar in a scroll area.
 */
#include "vault_ui/generator/password_generator_page.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "design_system/fonts.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/frames/large_title_page.hpp"

namespace vault_ui::generator {

namespace ds = design_system;
namespace core = app_core::services;

namespace {

// A string_view need not end in a zero, so the size is passed along.
QString page_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The desktop header: the password icon and the title over a bottom border.
class GeneratorBar final : public QWidget {
 public:
  GeneratorBar(QString title, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), title_(std::move(title)), scale_(scale) {
    setObjectName(QStringLiteral("generator_bar"));
    setFixedHeight(scale_.px(generator_page_bar_height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), ds::to_qcolor(colors.divider));
    const double icon = scale_.exact(16);
    const QRectF icon_box(scale_.exact(20), (height() - icon) / 2, icon, icon);
    ds::paint_icon(painter, ds::ZelviIcons::password, icon_box, ds::to_qcolor(colors.text_secondary));
    const auto style = ds::ZelviText::nav_title(colors);
    painter.setFont(style.font(scale_));
    painter.setPen(ds::to_qcolor(style.color));
    // At scale 1 the title starts at 20 + 16 + 8 = 44. Its box stops one pixel short of the
    // bottom, which leaves the border line free.
    painter.drawText(QRectF(icon_box.right() + scale_.exact(8), 0, width(), height() - 1),
                     Qt::AlignVCenter | Qt::AlignLeft, title_);
  }

 private:
  QString title_;
  ds::Scale scale_;
};

// The panel's rounded, clipped card (the panel paints its own surface).
class PanelCard final : public QWidget {
 public:
  PanelCard(QWidget* panel, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    panel->setParent(this);
    column->addWidget(panel);
  }
};

// One history row: the value in class colours, wrapped, and a copy button.
class HistoryValue final : public QWidget {
 public:
  HistoryValue(QString text, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), text_(std::move(text)), scale_(scale) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QFontMetricsF metrics(font_for());
    // A password has no spaces to wrap at, so lines may break anywhere. The height of 10000 is
    // just room to measure in, and max(1, width) keeps the box valid before the row has a width.
    const QRectF box = metrics.boundingRect(QRectF(0, 0, std::max(1, width), 10000), Qt::TextWrapAnywhere, text_);
    // Rounded up, since dropping the fraction could cut off the bottom of the last line.
    return static_cast<int>(std::ceil(box.height()));
  }
  QSize sizeHint() const override { return {scale_.px(300), heightForWidth(scale_.px(300))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ds::paint_colored_password(painter, text_, QRectF(rect()), font_for(), ds::zelvi(this));
  }

 private:
  // Measuring and painting both take their font from here; with two different fonts the wrapped
  // lines would no longer match the height that heightForWidth reports.
  QFont font_for() const {
    QFont font = ds::mono_font();
    font.setPixelSize(scale_.px(13));
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, scale_.exact(0.3));
    return font;
  }

  QString text_;
  ds::Scale scale_;
};

}  // namespace

PasswordGeneratorPage::PasswordGeneratorPage(PasswordGeneratorPageParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("password_generator_page"));
  const auto& s = parts_.services.scale;
  const QString title = page_text(parts_.services.table->gen_title());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Built before the listener below is registered, because the listener calls rebuild_history,
  // which needs history_rows_.
  QWidget* body = build_body();
  if (auto* scope = parts_.services.scope) {
    QPointer<PasswordGeneratorPage> self(this);
    lock_watch_ = scope->listen(core::is_unlocked_provider, [self](bool, bool unlocked) {
      if (!self || unlocked || self->history_.empty()) return;
      // The list and the rows both have to go: each row's copy button holds its own copy of the
      // value.
      self->history_.clear();
      self->rebuild_history();
    });
  }
  // The narrow page returns before a bar is made, so header_bar() gives null there.
  if (parts_.narrow) {
    column->addWidget(new frames::MobileLargeTitlePage(title, body, QMarginsF(16, 0, 16, 24), s, this));
    return;
  }
  bar_ = new GeneratorBar(title, s, this);
  column->addWidget(bar_);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("generator_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  auto* holder = new QWidget(scroll);
  holder->setAutoFillBackground(false);
  auto* centred = new QHBoxLayout(holder);
  centred->setContentsMargins(s.px(24), s.px(24), s.px(24), s.px(24));
  centred->addStretch(1);
  body->setMaximumWidth(s.px(generator_page_column_width));
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The body's stretch of 100 against 1 on each side lets it grow first, up to its maximum of 560;
  // what remains is split evenly and centres it. At scale 1 a holder 1008 wide leaves 960 inside
  // the margins: 560 for the body and 200 on each side.
  centred->addWidget(body, 100, Qt::AlignTop);
  centred->addStretch(1);
  scroll->setWidget(holder);
  column->addWidget(scroll, 1);
}

QWidget* PasswordGeneratorPage::build_body() {
  const auto& s = parts_.services.scale;
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QPointer<PasswordGeneratorPage> self(this);
  // Passing on_copy is what makes the panel add its Copy button. The panel hands the shown value
  // to copy(), which does the clipboard work and the history.
  panel_ = new PasswordGeneratorPanel(parts_.services,
                                      {.compact = false,
                                       .touch = parts_.narrow,
                                       .on_copy =
                                           [self](const base::SecretString& value) {
                                             if (self) self->copy(value);
                                           }},
                                      body);
  column->addWidget(new PanelCard(panel_, body));
  column->addSpacing(s.px(24));
  auto* section = new QLabel(page_text(parts_.services.table->gen_recently_copied()), body);
  section->setTextFormat(Qt::PlainText);
  section->setObjectName(QStringLiteral("generator_history_title"));
  // Just the role's font is used; the label keeps the colour of its palette.
  QFont font = ds::ZelviText::section(ds::zelvi_light_colors()).font(s);
  section->setFont(font);
  column->addWidget(section);
  column->addSpacing(s.px(8));
  history_box_ = new QWidget(body);
  history_rows_ = new QVBoxLayout(history_box_);
  history_rows_->setContentsMargins(0, 0, 0, 0);
  history_rows_->setSpacing(s.px(6));
  column->addWidget(history_box_);
  column->addStretch(1);
  // Fills the box for the first time with the empty-history hint, so history_box_ and
  // history_rows_ have to exist by now.
  rebuild_history();
  return body;
}

void PasswordGeneratorPage::copy(const base::SecretString& value) {
  // The panel's Copy button can be pressed before the first value has arrived; there is nothing to
  // copy then.
  if (value.empty()) return;
  const utils::ActionView view{QPointer<QObject>(this), parts_.services.table, parts_.toasts, parts_.services.scope};
  QPointer<PasswordGeneratorPage> self(this);
  // The value is captured by copy because the caller's may be gone when the task ends: the panel
  // replaces its shown value, and a rebuild discards the row button that owns the entry. The
  // callback is given no context object, so it tests self before touching the page.
  utils::copy_sensitive_checked(view, std::string(parts_.services.table->gen_copy_label()), value)
      .then(nullptr, [self, value](core::Task<bool>::Result copied) {
        // Only a finished copy joins the history, and only while the page lives.
        if (!self || !copied || !*copied) return;
        remember_copied(self->history_, value);
        self->rebuild_history();
      });
}

void PasswordGeneratorPage::rebuild_history() {
  const auto& s = parts_.services.scale;
  ds::clear_layout(*history_rows_);
  // The hint was one of the widgets just cleared; without this reset history_hint() would go on
  // returning it when rows follow.
  hint_ = nullptr;
  if (history_.empty()) {
    auto* hint = new QLabel(page_text(parts_.services.table->gen_history_empty()), history_box_);
    hint->setTextFormat(Qt::PlainText);
    hint->setObjectName(QStringLiteral("generator_history_hint"));
    hint->setWordWrap(true);
    hint_ = hint;
    history_rows_->addWidget(hint);
    return;
  }
  for (const auto& entry : history_) {
    auto* row = new QWidget(history_box_);
    row->setObjectName(QStringLiteral("generator_history_row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(s.px(12), s.px(8), s.px(8), s.px(8));
    line->setSpacing(s.px(8));
    const auto text = entry.view();
    line->addWidget(new HistoryValue(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), s, row), 1);
    QPointer<PasswordGeneratorPage> self(this);
    // The button keeps its own copy of the entry, since positions in history_ shift with each
    // copy. Pressing it on the third row moves that value to the first.
    auto* button = new ds::ZelviIconButton({.icon = ds::ZelviIcons::copy,
                                            .on_pressed =
                                                [self, entry] {
                                                  if (self) self->copy(entry);
                                                },
                                            .tooltip = page_text(parts_.services.table->gen_copy_password())},
                                           s, row);
    button->setObjectName(QStringLiteral("generator_history_copy"));
    line->addWidget(button, 0, Qt::AlignTop);
    history_rows_->addWidget(row);
  }
}

std::vector<QWidget*> PasswordGeneratorPage::history_copy_buttons() const {
  std::vector<QWidget*> buttons;
  // Walks the layout instead of the child widgets, which gives the buttons in list order. The hint
  // has no such button, so an empty history gives an empty list.
  for (int i = 0; i < history_rows_->count(); ++i)
    if (QWidget* row = history_rows_->itemAt(i)->widget())
      if (auto* button = row->findChild<QWidget*>(QStringLiteral("generator_history_copy"))) buttons.push_back(button);
  return buttons;
}

}  // namespace vault_ui::generator
