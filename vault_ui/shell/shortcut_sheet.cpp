/*
 * Builds the sheet that lists the keyboard shortcuts and shows it over a window. Constant tables
 * pair key text with localization getters; shortcut_groups resolves them for one locale,
 * ShortcutSheetContent lays the result out as labels, and show_keyboard_shortcuts puts that
 * content into a scroll area, a panel and an overlay. The overlay's dismissal and the Done button
 * share one close callback, which completes the task handed to the caller. Locale, hotkey label
 * and scale are taken once on opening, so an open sheet does not follow later changes.
 */
#include "vault_ui/shell/shortcut_sheet.hpp"

#include <memory>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace vault_ui::shell {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

using app_core::l10n::AppLocalizations;
using Text = std::string_view (AppLocalizations::*)() const noexcept;

// One row's keys with its description.
struct SheetLine {
  // Shown as written in every language; only the description is localized. Keeping a pointer to
  // the getter instead of its text lets the tables be constexpr and serve any locale.
  const char* keys;
  Text description;
};

// Rows appear in this order. The key strings are plain text with no link to the bindings
// themselves, so a binding changed elsewhere needs its row changed here by hand.
constexpr SheetLine main_window_lines[] = {
    {"Ctrl+F", &AppLocalizations::shortcut_sheet_main_search},
    {"Esc", &AppLocalizations::shortcut_sheet_main_clear_search},
    {"Ctrl+N", &AppLocalizations::shortcut_sheet_main_new_login},
    {"Ctrl+E", &AppLocalizations::shortcut_sheet_main_edit},
    {"Ctrl+S", &AppLocalizations::shortcut_sheet_main_save},
    {"Ctrl+C", &AppLocalizations::quick_copy_username},
    {"Ctrl+Shift+C", &AppLocalizations::quick_copy_password},
    {"Ctrl+Alt+C", &AppLocalizations::shortcut_sheet_main_copy_code},
    {"Ctrl+Shift+F", &AppLocalizations::shortcut_sheet_open_and_fill},
    {"Ctrl+R", &AppLocalizations::shortcut_sheet_main_toggle_passwords},
    {"↑ ↓", &AppLocalizations::shortcut_sheet_select_item},
    {"← →", &AppLocalizations::shortcut_sheet_main_move_focus},
    {"Delete", &AppLocalizations::shortcut_sheet_main_archive},
    {"Ctrl+Delete", &AppLocalizations::shortcut_sheet_main_trash},
    {"Ctrl+1 – Ctrl+9", &AppLocalizations::shortcut_sheet_main_switch_vault},
    {"Alt+←  Alt+→", &AppLocalizations::shortcut_sheet_main_history},
    {"Ctrl+Shift+D", &AppLocalizations::shortcut_sheet_main_sidebar},
    {"Ctrl++  Ctrl+-  Ctrl+0", &AppLocalizations::shortcut_sheet_main_zoom},
    {"Ctrl+,", &AppLocalizations::shortcut_sheet_main_settings},
    {"Ctrl+Shift+/", &AppLocalizations::shortcut_sheet_main_show_shortcuts},
    {"Ctrl+W", &AppLocalizations::shortcut_sheet_main_close_window},
};

// The select-item and open-and-fill descriptions are shared with the main window's table, so
// rewording either changes both groups, although open-and-fill has different keys in each.
constexpr SheetLine quick_panel_lines[] = {
    {"↑ ↓", &AppLocalizations::shortcut_sheet_select_item},
    {"↵", &AppLocalizations::shortcut_sheet_panel_fill_or_copy},
    {"Shift+Enter", &AppLocalizations::shortcut_sheet_panel_fill_current_page},
    {"Alt+Enter", &AppLocalizations::shortcut_sheet_open_and_fill},
    {"→", &AppLocalizations::shortcut_sheet_panel_actions},
    {"Ctrl+C  Ctrl+Shift+C  Ctrl+Alt+C", &AppLocalizations::shortcut_sheet_panel_copy_fields},
    {"Ctrl+Shift+O", &AppLocalizations::shortcut_sheet_panel_open_in_main},
    {"Ctrl+1 – Ctrl+9", &AppLocalizations::shortcut_sheet_panel_switch_vault},
    {"/", &AppLocalizations::shortcut_sheet_panel_commands},
    {"Esc", &AppLocalizations::shortcut_sheet_panel_clear_or_close},
    {"Ctrl+W", &AppLocalizations::shortcut_sheet_panel_close},
};

// The doubled backslash is a C++ escape; the sheet shows a single one.
constexpr SheetLine browser_lines[] = {
    {"Ctrl+\\", &AppLocalizations::shortcut_sheet_browser_fill_page},
    {"Ctrl+Shift+X", &AppLocalizations::shortcut_sheet_browser_open_orbalen},
    {"Ctrl+Shift+9", &AppLocalizations::shortcut_sheet_browser_generate_password},
};

// `text` points to a member function, so the same table entry yields the wording of whichever
// locale's table it is called on.
QString sheet_text(core::AppLocale locale, Text text) {
  const std::string_view shown = (l10n::localizations_for(locale).*text)();
  // A string_view need not end in a null character, so its length is passed along. fromUtf8 copies
  // the bytes, and the result does not depend on the view afterwards.
  return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

// Taking the array by reference lets N be deduced, so the loop covers a table of any length and a
// row can be added without touching a count.
template <std::size_t N>
ShortcutGroup sheet_group(core::AppLocale locale, Text heading, const SheetLine (&lines)[N]) {
  ShortcutGroup group{sheet_text(locale, heading), {}};
  for (const SheetLine& line : lines)
    group.rows.push_back({QString::fromUtf8(line.keys), sheet_text(locale, line.description)});
  return group;
}

QLabel* sheet_label(const QString& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without this QLabel guesses the format and would render text that looks like markup instead of
  // showing it literally.
  label->setTextFormat(Qt::PlainText);
  label->setFont(style.font(scale));
  // Works on a copy of the label's palette so that the text colour alone changes and the other
  // roles keep their values.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ds::to_qcolor(style.color));
  label->setPalette(palette);
  return label;
}

// The dialog's rounded panel.
class SheetPanel : public QWidget {
 public:
  SheetPanel(QWidget* parent, const ds::DialogTheme& theme, const ds::Scale& scale)
      : QWidget(parent), theme_(theme), scale_(scale) {}

 protected:
  // The outline goes on after the fill; in the other order the background would cover its inner
  // part.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    ds::fill_rounded(painter, rect(), scale_.exact(theme_.radius), theme_.background);
    ds::outline_rounded(painter, rect(), scale_.exact(theme_.radius), theme_.outline);
  }
  // Mouse events arrive already accepted, and QWidget's own handler would ignore this one and let
  // it travel up to the overlay. The empty body ends it here.
  void mousePressEvent(QMouseEvent*) override {}  // a press on the panel is not outside

 private:
  // Held by value, because the theme passed in is a local of show_keyboard_shortcuts, which
  // returns while the sheet is still open and being painted.
  ds::DialogTheme theme_;
  ds::Scale scale_;
};

// Centres the panel and lets the content scroll in the window's height.
class SheetOverlay : public ds::Overlay {
 public:
  SheetOverlay(QWidget& host, QColor barrier) : ds::Overlay(host, barrier) {}
  // Null until the panel is assigned, and null again once the panel is destroyed, so resizeEvent
  // can test it.
  QPointer<QWidget> panel;
  // Scaled pixels kept free above and below the panel when the window is too low for it.
  int inset = 0;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    ds::Overlay::resizeEvent(event);
    // A resize may arrive before the panel has been assigned.
    if (!panel) return;
    // The panel gets its wanted height or what the window leaves, whichever is less. With an inset
    // of 24 and a window 600 high, the limit is 552: a panel wanting 900 gets 552 and sits at y =
    // 24, one wanting 400 keeps it and sits at y = 100. The inner max stops a window lower than
    // both insets from giving a negative height.
    const int height = std::min(panel->sizeHint().height(), std::max(0, this->height() - 2 * inset));
    panel->resize(panel->width(), height);
    panel->move((width() - panel->width()) / 2, std::max(0, (this->height() - height) / 2));
  }
};

// Asks for the whole list's height but gives way to the window: the panel
// is cut to the window, and the list scrolls above the button rather than
// the button being drawn over it.
class SheetScroll final : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  // QScrollArea's own hint is capped at a modest size, which would make the panel scroll even in a
  // tall window. This one reports the content's full height plus the frame at top and bottom.
  QSize sizeHint() const override {
    const QSize content = widget() != nullptr ? widget()->sizeHint() : QSize();
    return {content.width(), content.height() + 2 * frameWidth()};
  }
  // A zero minimum lets the layout shrink the list as far as needed when the panel is cut.
  QSize minimumSizeHint() const override { return {0, 0}; }
};

}  // namespace

std::vector<ShortcutGroup> shortcut_groups(core::AppLocale locale, const QString& quick_panel_keys) {
  // This group is built by hand because its first key text is only known at run time, while the
  // other three come from constant tables.
  ShortcutGroup anywhere{sheet_text(locale, &AppLocalizations::shortcut_sheet_anywhere), {}};
  anywhere.rows.push_back({quick_panel_keys, sheet_text(locale, &AppLocalizations::shortcut_sheet_toggle_panel)});
  anywhere.rows.push_back({QStringLiteral("Ctrl+Shift+L"), sheet_text(locale, &AppLocalizations::shortcut_sheet_lock)});
  return {anywhere, sheet_group(locale, &AppLocalizations::shortcut_sheet_main_window, main_window_lines),
          sheet_group(locale, &AppLocalizations::shortcut_sheet_quick_panel, quick_panel_lines),
          sheet_group(locale, &AppLocalizations::shortcut_sheet_browser, browser_lines)};
}

QString quick_panel_keys(app_core::state::Scope& scope) {
  // A registered label wins over the preference, so the sheet names the hotkey in force even where
  // the two differ.
  if (auto registered = scope.read(core::registered_hotkey_label_provider)) return QString::fromStdString(*registered);
  const auto& table = l10n::localizations_for(scope.read(core::locale_provider));
  return QString::fromStdString(l10n::hotkey_choice_glyph(table, scope.read(core::hotkey_choice_provider)));
}

QString shortcut_sheet_title(core::AppLocale locale) {
  return sheet_text(locale, &AppLocalizations::settings_keyboard_shortcuts);
}

ShortcutSheetContent::ShortcutSheetContent(const std::vector<ShortcutGroup>& groups, const ds::Scale& scale,
                                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("shortcut_sheet_content"));
  // At scale 1 this is 420, just what the panel's width of 468 leaves between its two margins of
  // 24.
  setMaximumWidth(scale.px(sheet_max_width));
  const ds::ZelviColorScheme& colors = ds::zelvi(parent != nullptr ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // The gap stands between groups only, so the first heading starts at the very top.
    if (g > 0) column->addSpacing(scale.px(sheet_group_gap));
    QLabel* heading = sheet_label(groups[g].heading, ds::ZelviText::section(colors), scale, this);
    heading->setObjectName(QStringLiteral("shortcut_heading"));
    column->addWidget(heading);
    column->addSpacing(scale.px(sheet_heading_gap));
    for (const ShortcutRow& row : groups[g].rows) {
      auto* line = new QWidget(this);
      line->setObjectName(QStringLiteral("shortcut_row"));
      auto* cells = new QHBoxLayout(line);
      cells->setContentsMargins(0, scale.px(sheet_row_padding), 0, scale.px(sheet_row_padding));
      cells->setSpacing(scale.px(sheet_column_gap));
      QLabel* keys = sheet_label(row.keys, ds::ZelviText::row_title(colors), scale, line);
      keys->setObjectName(QStringLiteral("shortcut_keys"));
      // A fixed width lines the descriptions up across all rows and groups. At scale 1 it leaves
      // them at most 420 - 168 - 12 = 240.
      keys->setFixedWidth(scale.px(sheet_key_column));
      keys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      // A row of alternatives wider than its column ("Ctrl+C  Ctrl+Shift+C
      // Ctrl+Alt+C") goes on under itself at their spaces, never cut.
      keys->setWordWrap(true);
      QLabel* description = sheet_label(row.description, ds::ZelviText::row_subtitle(colors), scale, line);
      description->setObjectName(QStringLiteral("shortcut_description"));
      description->setWordWrap(true);
      // Top alignment keeps the first lines of keys and description level when just one of them
      // wraps.
      cells->addWidget(keys, 0, Qt::AlignTop);
      cells->addWidget(description, 1, Qt::AlignTop);
      column->addWidget(line);
    }
  }
}

core::Task<void> show_keyboard_shortcuts(QWidget& context, app_core::state::Scope& scope, const ds::Scale& scale) {
  const core::AppLocale locale = scope.read(core::locale_provider);
  const ds::ZelviTheme theme = ds::ZelviTheme::of(ds::brightness_of(&context));
  auto* overlay = new SheetOverlay(context, ds::to_qcolor(ds::with_opacity(theme.colors.ink, 0.4)));
  overlay->setObjectName(QStringLiteral("shortcut_sheet"));
  overlay->inset = scale.px(24);
  // The callback below captures a copy of this promise, and the future returned at the end is what
  // that copy completes.
  app_core::async::Promise<void, core::ServiceError> closed;
  QPointer<SheetOverlay> guard(overlay);
  // The guard is a QPointer because the callback is stored in other objects and may run after the
  // overlay is gone; the task still completes then, and only the closing is skipped.
  auto close = [closed, guard]() mutable {
    closed.complete({});
    if (guard) guard->close();
  };
  overlay->on_dismiss(close);

  auto* panel = new SheetPanel(overlay, theme.dialog, scale);
  panel->setObjectName(QStringLiteral("shortcut_sheet_panel"));
  // Must be set before the overlay opens, since its resizeEvent places nothing without it.
  overlay->panel = panel;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(scale.margins(24, 24, 24, 24));
  column->setSpacing(0);
  QLabel* title = sheet_label(shortcut_sheet_title(locale), ds::ZelviText::card_title(theme.colors), scale, panel);
  title->setObjectName(QStringLiteral("shortcut_sheet_title"));
  column->addWidget(title);
  column->addSpacing(scale.px(16));
  auto* content = new ShortcutSheetContent(shortcut_groups(locale, quick_panel_keys(scope)), scale, panel);
  auto* scroll = new SheetScroll(panel);
  scroll->setObjectName(QStringLiteral("shortcut_sheet_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content takes the viewport's width, so long descriptions wrap; with the horizontal bar
  // off, anything wider could not be reached.
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget, which turns the content's background filling on. With both fills off,
  // the panel's own background shows through the list.
  content->setAutoFillBackground(false);
  // The list is the one stretching part, so title and button keep their heights while it gives
  // way.
  column->addWidget(scroll, 1);
  column->addSpacing(scale.px(20));
  ds::ZelviButtonOptions done;
  done.label = sheet_text(locale, &AppLocalizations::shortcut_sheet_done);
  done.on_pressed = close;
  done.variant = ds::ZelviButtonVariant::primary;
  done.size = ds::ZelviButtonSize::md;
  auto* button = new ds::ZelviButton(std::move(done), scale, panel);
  button->setObjectName(QStringLiteral("shortcut_sheet_done"));
  column->addWidget(button, 0, Qt::AlignRight);
  // Adds the left and right margins of 24 to the content's maximum. The width is settled here
  // because the overlay's resizeEvent adjusts only the height.
  panel->setFixedWidth(scale.px(sheet_max_width) + scale.px(48));
  // Opened last, when the panel has its children and its width.
  overlay->open();
  // Returns at once with a pending task; it completes when the close callback runs.
  return closed.future();
}

}  // namespace vault_ui::shell
