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

// One row's keys with its English and Chinese description.
struct SheetLine {
  const char* keys;
  const char* english;
  const char* chinese;
};

constexpr SheetLine main_window_lines[] = {
    {"Ctrl+F", "Search items", "搜索条目"},
    {"Esc", "Clear search / cancel editing", "清空搜索 / 取消编辑"},
    {"Ctrl+N", "New login", "新建登录"},
    {"Ctrl+E", "Edit the selected item", "编辑选中条目"},
    {"Ctrl+S", "Save changes", "保存修改"},
    {"Ctrl+C", "Copy username", "复制用户名"},
    {"Ctrl+Shift+C", "Copy password", "复制密码"},
    {"Ctrl+Alt+C", "Copy one-time code", "复制验证码"},
    {"Ctrl+Shift+F", "Open website and fill", "打开网站并填充"},
    {"Ctrl+R", "Show or hide passwords", "显示 / 隐藏密码"},
    {"↑ ↓", "Select item", "选择条目"},
    {"← →", "Move between list and details", "在列表和详情之间切换"},
    {"Delete", "Archive selected item", "归档选中条目"},
    {"Ctrl+Delete", "Move selected item to Trash", "把选中条目移到回收站"},
    {"Ctrl+1 – Ctrl+9", "Switch to vault 1–9", "切换到第 1–9 个保险库"},
    {"Alt+←  Alt+→", "Back / forward (items you viewed)", "后退 / 前进(看过的条目)"},
    {"Ctrl+Shift+D", "Hide or show sidebar", "收起 / 展开侧栏"},
    {"Ctrl++  Ctrl+-  Ctrl+0", "Zoom in / zoom out / actual size", "放大 / 缩小 / 实际大小"},
    {"Ctrl+,", "Open Settings", "打开设置"},
    {"Ctrl+Shift+/", "Show keyboard shortcuts", "查看键盘快捷键"},
    {"Ctrl+W", "Close window (Orbalen keeps running)", "关闭窗口(奥柏伦在后台继续运行)"},
};

constexpr SheetLine quick_panel_lines[] = {
    {"↑ ↓", "Select item", "选择条目"},
    {"↵", "Fill into page / copy password", "填入网页 / 复制密码"},
    {"Shift+Enter", "Fill into the current browser page", "填到浏览器当前网页"},
    {"Alt+Enter", "Open website and fill", "打开网站并填充"},
    {"→", "Show actions for this item", "查看这个条目的操作"},
    {"Ctrl+C  Ctrl+Shift+C  Ctrl+Alt+C", "Copy username / password / code", "复制用户名 / 密码 / 验证码"},
    {"Ctrl+Shift+O", "Open in main window", "在主窗口打开"},
    {"Ctrl+1 – Ctrl+9", "All vaults / vault 1–8", "全部保险库 / 第 1–8 个保险库"},
    {"/", "Commands (copy URL, favorite, share…)", "命令(复制网址、收藏、分享等)"},
    {"Esc", "Clear search; press again to close", "清空搜索,再按一次收起"},
    {"Ctrl+W", "Close the quick panel", "收起快捷面板"},
};

constexpr SheetLine browser_lines[] = {
    {"Ctrl+\\", "Fill the current page (one login fills directly; several open the quick panel)",
     "填充当前网页(只有一个账号直接填,多个弹快捷面板选)"},
    {"Ctrl+Shift+X", "Open Orbalen (same as clicking the toolbar icon)", "打开奥柏伦(同点浏览器工具栏上的图标)"},
    {"Ctrl+Shift+9", "Generate a strong password and copy it", "生成强密码并复制"},
};

QString sheet_text(core::AppLocale locale, const char* english, const char* chinese) {
  return QString::fromUtf8(locale == core::AppLocale::Zh ? chinese : english);
}

template <std::size_t N>
ShortcutGroup sheet_group(core::AppLocale locale, const char* english, const char* chinese,
                          const SheetLine (&lines)[N]) {
  ShortcutGroup group{sheet_text(locale, english, chinese), {}};
  for (const SheetLine& line : lines)
    group.rows.push_back({QString::fromUtf8(line.keys), sheet_text(locale, line.english, line.chinese)});
  return group;
}

QLabel* sheet_label(const QString& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(style.font(scale));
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
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    ds::fill_rounded(painter, rect(), scale_.exact(theme_.radius), theme_.background);
    ds::outline_rounded(painter, rect(), scale_.exact(theme_.radius), theme_.outline);
  }
  void mousePressEvent(QMouseEvent*) override {}  // a press on the panel is not outside

 private:
  ds::DialogTheme theme_;
  ds::Scale scale_;
};

// Centres the panel and lets the content scroll in the window's height.
class SheetOverlay : public ds::Overlay {
 public:
  SheetOverlay(QWidget& host, QColor barrier) : ds::Overlay(host, barrier) {}
  QPointer<QWidget> panel;
  int inset = 0;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    ds::Overlay::resizeEvent(event);
    if (!panel) return;
    const int height = std::min(panel->sizeHint().height(), std::max(0, this->height() - 2 * inset));
    panel->resize(panel->width(), height);
    panel->move((width() - panel->width()) / 2, std::max(0, (this->height() - height) / 2));
  }
};

}  // namespace

std::vector<ShortcutGroup> shortcut_groups(core::AppLocale locale, const QString& quick_panel_keys) {
  ShortcutGroup anywhere{sheet_text(locale, "Anywhere", "全局"), {}};
  anywhere.rows.push_back(
      {quick_panel_keys, sheet_text(locale, "Open or close the quick panel", "打开 / 收起快捷面板")});
  anywhere.rows.push_back({QStringLiteral("Ctrl+Shift+L"),
                           sheet_text(locale, "Lock Orbalen (works in any app)", "锁定奥柏伦(在任何应用里都能按)")});
  return {anywhere, sheet_group(locale, "Main window", "主窗口", main_window_lines),
          sheet_group(locale, "Quick panel", "快捷面板", quick_panel_lines),
          sheet_group(locale, "Browser", "浏览器", browser_lines)};
}

QString quick_panel_keys(app_core::state::Scope& scope) {
  if (auto registered = scope.read(core::registered_hotkey_label_provider)) return QString::fromStdString(*registered);
  const auto& table = l10n::localizations_for(scope.read(core::locale_provider));
  return QString::fromStdString(l10n::hotkey_choice_glyph(table, scope.read(core::hotkey_choice_provider)));
}

QString shortcut_sheet_title(core::AppLocale locale) { return sheet_text(locale, "Keyboard shortcuts", "键盘快捷键"); }

ShortcutSheetContent::ShortcutSheetContent(const std::vector<ShortcutGroup>& groups, const ds::Scale& scale,
                                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("shortcut_sheet_content"));
  setMaximumWidth(scale.px(sheet_max_width));
  const ds::ZelviColorScheme& colors = ds::zelvi(parent != nullptr ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (std::size_t g = 0; g < groups.size(); ++g) {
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
      keys->setFixedWidth(scale.px(sheet_key_column));
      keys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      QLabel* description = sheet_label(row.description, ds::ZelviText::row_subtitle(colors), scale, line);
      description->setObjectName(QStringLiteral("shortcut_description"));
      description->setWordWrap(true);
      cells->addWidget(keys, 0, Qt::AlignTop);
      cells->addWidget(description, 1);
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
  app_core::async::Promise<void, core::ServiceError> closed;
  QPointer<SheetOverlay> guard(overlay);
  auto close = [closed, guard]() mutable {
    closed.complete({});
    if (guard) guard->close();
  };
  overlay->on_dismiss(close);

  auto* panel = new SheetPanel(overlay, theme.dialog, scale);
  panel->setObjectName(QStringLiteral("shortcut_sheet_panel"));
  overlay->panel = panel;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(scale.margins(24, 24, 24, 24));
  column->setSpacing(0);
  QLabel* title = sheet_label(shortcut_sheet_title(locale), ds::ZelviText::card_title(theme.colors), scale, panel);
  title->setObjectName(QStringLiteral("shortcut_sheet_title"));
  column->addWidget(title);
  column->addSpacing(scale.px(16));
  auto* content = new ShortcutSheetContent(shortcut_groups(locale, quick_panel_keys(scope)), scale, panel);
  auto* scroll = new QScrollArea(panel);
  scroll->setObjectName(QStringLiteral("shortcut_sheet_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  column->addSpacing(scale.px(20));
  ds::ZelviButtonOptions done;
  done.label = sheet_text(locale, "Done", "完成");
  done.on_pressed = close;
  done.variant = ds::ZelviButtonVariant::primary;
  done.size = ds::ZelviButtonSize::md;
  auto* button = new ds::ZelviButton(std::move(done), scale, panel);
  button->setObjectName(QStringLiteral("shortcut_sheet_done"));
  column->addWidget(button, 0, Qt::AlignRight);
  panel->setFixedWidth(scale.px(sheet_max_width) + scale.px(48));
  // The panel wants the content's full height; the overlay cuts it to the window.
  scroll->setMinimumHeight(std::min(content->sizeHint().height(), scale.px(480)));
  overlay->open();
  return closed.future();
}

}  // namespace vault_ui::shell
