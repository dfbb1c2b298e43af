#include "vault_ui/vault/item_edit_form.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app_core/services/favicon_service.hpp"
#include "design_system/animation.hpp"
#include "design_system/icons/icon_view.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/date_picker.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/vault/attachments/attachments_section.hpp"
#include "vault_ui/vault/custom_fields_editor.hpp"
#include "vault_ui/vault/detail/item_page_parts.hpp"
#include "vault_ui/vault/item_edit_form_rules.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/item_kind_convert.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/item_kind_table.hpp"
#include "vault_ui/vault/project_editor.hpp"
#include "vault_ui/vault/reminder_cells.hpp"
#include "vault_ui/vault/tag_editor.hpp"

namespace vault_ui::vault {

namespace ds = design_system;
namespace models = app_core::models;
using models::ItemKind;

namespace {

constexpr settings::Bi header_cancel_text{"Cancel", "取消"};
constexpr settings::Bi create_text{"Create", "创建"};
constexpr settings::Bi save_changes_text{"Save changes", "保存更改"};
constexpr settings::Bi switcher_tooltip_text{"Change type", "更换类型"};
constexpr settings::Bi website_text{"Website", "网址"};
constexpr settings::Bi website_missing_text{"No website detected — add one so autofill can work",
                                            "没识别到网址 — 补上后登录时才能自动填充"};
constexpr settings::Bi totp_label_text{"One-Time Password", "一次性密码"};
constexpr settings::Bi totp_placeholder_text{"Setup key or QR code", "粘贴密钥或扫描二维码"};
constexpr settings::Bi totp_hint_text{
    "Enter the setup key or scan a QR code — codes are generated automatically after saving",
    "输入密钥或扫描二维码,保存后自动生成动态验证码"};
constexpr settings::Bi scan_qr_text{"Scan QR code", "扫描二维码"};
constexpr settings::Bi password_placeholder_text{"Type, or use the gear", "输入,或点齿轮生成"};
constexpr settings::Bi show_password_text{"Show password", "显示密码"};
constexpr settings::Bi hide_password_text{"Hide password", "隐藏密码"};
constexpr settings::Bi generate_text{"Generate password", "生成密码"};
constexpr settings::Bi notes_text{"Notes", "备注"};
constexpr settings::Bi notes_placeholder_text{"Notes — any Markdown or plain text",
                                              "此处为备注开头 — 任意 Markdown / 多行说明"};
constexpr settings::Bi tags_text{"Tags", "标签"};
constexpr settings::Bi reminder_text{"Reminder", "提醒"};
constexpr settings::Bi trash_text{"Move to Trash", "移到回收站"};
constexpr settings::Bi add_field_text{"Add field", "添加字段"};
constexpr settings::Bi add_field_caption_text{"Add the fields you need — text, secret, or date.",
                                              "为这个条目添加你需要的字段 — 文本、密码、日期都可以。"};
// Only the expiry cell asks for an expiry date; the others for a date.
constexpr settings::Bi choose_expiry_text{"Choose a date", "选择到期日期"};
constexpr settings::Bi choose_date_text{"Choose a date", "选择日期"};
constexpr settings::Bi extra_show_text{"Show", "显示"};
constexpr settings::Bi extra_hide_text{"Hide", "隐藏"};
constexpr settings::Bi web_placeholder{"https://example.com", "https://example.com"};

QString form_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString form_pick(const ItemEditPage& page, settings::Bi text) { return form_text(settings::pick(page.table(), text)); }

// The 1-wide line under the header.
class EditorHeaderBar final : public QWidget {
 public:
  explicit EditorHeaderBar(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), ds::to_qcolor(ds::zelvi(this).divider));
  }
};

// The kind switcher: clickable only when the kind may change.
class EditorKindSwitcher final : public QWidget {
 public:
  EditorKindSwitcher(std::function<void()> on_tap, QWidget* parent) : QWidget(parent), on_tap_(std::move(on_tap)) {
    if (on_tap_) setCursor(Qt::PointingHandCursor);
  }
  bool clickable() const noexcept { return static_cast<bool>(on_tap_); }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    if (on_tap_) on_tap_();
  }

 private:
  std::function<void()> on_tap_;
};

// At most `max` wide, centred in whatever width it is given.
class EditorCentredColumn final : public QWidget {
 public:
  EditorCentredColumn(QWidget* content, int max, QWidget* parent) : QWidget(parent), content_(content), max_(max) {
    content_->setParent(this);
    // The content sits in no layout of ours, so its growth (a field added,
    // a project loaded) would never reach the scroll area: pass it on.
    content_->installEventFilter(this);
  }
  QSize sizeHint() const override { return {max_, content_->heightForWidth(std::min(width(), max_))}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int inner = std::min(width, max_);
    const int height = content_->heightForWidth(inner);
    return height >= 0 ? height : content_->sizeHint().height();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
      updateGeometry();
      place();
    }
    return QWidget::eventFilter(watched, event);
  }
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  void place() {
    const int inner = std::min(width(), max_);
    content_->setGeometry((width() - inner) / 2, 0, inner, std::max(height(), heightForWidth(width())));
  }

  QWidget* content_;
  int max_;
};

QLabel* form_note_label(const QString& text, ds::Argb color, const ds::Scale& scale, QWidget* parent) {
  auto style = ds::ZelviText::row_subtitle(ds::zelvi(parent));
  style.color = color;
  return ds::plain_label(text, style, scale, parent);
}

QWidget* form_gap(int height, const ds::Scale& scale, QWidget* parent) {
  auto* spacer = new QWidget(parent);
  spacer->setFixedHeight(scale.px(height));
  return spacer;
}

QString form_secret_text(const base::SecretString& value) {
  return QString::fromUtf8(value.view().data(), static_cast<qsizetype>(value.view().size()));
}

// A line of text without line breaks.
QString form_one_line(const QString&, const QString& next) {
  QString text = next;
  text.remove(QLatin1Char('\r'));
  text.remove(QLatin1Char('\n'));
  text.remove(QChar(0x2028));
  text.remove(QChar(0x2029));
  return text;
}

std::optional<QDateTime> form_picker_start(models::local_calendar::Date date) {
  return QDateTime(QDate(date.year, static_cast<int>(date.month), static_cast<int>(date.day)), QTime(0, 0));
}

std::optional<int> form_parse_int(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

}  // namespace

ItemEditFormView::ItemEditFormView(ItemEditPage& page, QWidget* parent) : QWidget(parent), page_(page) {
  setObjectName("item_edit_form");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = build_header();
  column->addWidget(header_);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("item_edit_scroll");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* viewport_host = new QWidget;
  viewport_host->setAutoFillBackground(false);
  auto* padded = new QVBoxLayout(viewport_host);
  const auto& scale = page_.parts().scale;
  padded->setContentsMargins(scale.margins(20, 20, 20, 40));
  padded->setSpacing(0);
  column_host_ = build_form();
  padded->addWidget(new EditorCentredColumn(column_host_, scale.px(720), viewport_host));
  padded->addStretch(1);
  scroll_->setWidget(viewport_host);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  refresh_strength();
  refresh_errors();
  refresh_website_hint();
  refresh_project_access();
}

QWidget* ItemEditFormView::build_header() {
  const auto& scale = page_.parts().scale;
  auto* bar = new EditorHeaderBar(this);
  bar->setObjectName("item_edit_header");
  bar->setFixedHeight(scale.px(50));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(scale.margins(18, 0, 18, 1));
  row->setSpacing(0);
  kind_switcher_ = build_kind_switcher(true);
  row->addWidget(kind_switcher_, 0, Qt::AlignVCenter);
  row->addStretch(1);
  auto* cancel = new ds::ZelviButton({.label = form_pick(page_, header_cancel_text),
                                      .on_pressed = [this] { page_.maybe_pop(); },
                                      .variant = ds::ZelviButtonVariant::ghost,
                                      .size = ds::ZelviButtonSize::sm,
                                      .icon = std::nullopt,
                                      .trailing_icon = std::nullopt},
                                     scale, bar);
  cancel->setObjectName("item_edit_cancel");
  row->addWidget(cancel, 0, Qt::AlignVCenter);
  row->addSpacing(scale.px(8));
  auto* save = new ds::ZelviButton({.label = form_pick(page_, page_.model().is_new() ? create_text : save_changes_text),
                                    .on_pressed = [this] { page_.save_and_close(); },
                                    .variant = ds::ZelviButtonVariant::primary,
                                    .size = ds::ZelviButtonSize::sm,
                                    .icon = ds::ZelviIcons::check,
                                    .trailing_icon = std::nullopt},
                                   scale, bar);
  save->setObjectName("item_edit_save");
  row->addWidget(save, 0, Qt::AlignVCenter);
  return bar;
}

QWidget* ItemEditFormView::build_kind_switcher(bool icon) {
  const auto& scale = page_.parts().scale;
  const auto kind = page_.model().kind();
  const bool changeable = can_change_item_kind(page_.model().original());
  std::function<void()> on_tap;
  auto* switcher = new EditorKindSwitcher(
      changeable ? std::function<void()>([this] { page_.change_kind(kind_switcher_); }) : std::function<void()>(),
      this);
  switcher->setObjectName("item_edit_kind_switcher");
  auto* row = new QHBoxLayout(switcher);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const auto& colors = ds::zelvi(this);
  if (icon) {
    row->addWidget(new ds::IconView(item_kind_icon(kind), 14, colors.text_secondary, scale, switcher));
    row->addSpacing(scale.px(8));
  }
  auto* label = ds::plain_label(form_text(l10n::item_kind_label(page_.table(), kind)),
                                ds::ZelviText::row_subtitle(colors), scale, switcher, false);
  label->setObjectName("item_edit_kind_label");
  row->addWidget(label);
  if (changeable) {
    row->addSpacing(scale.px(4));
    auto* chevron = new ds::IconView(ds::ZelviIcons::chevron_down, 12, colors.text_tertiary, scale, switcher);
    chevron->setObjectName("item_edit_kind_chevron");
    row->addWidget(chevron);
    switcher->setToolTip(form_pick(page_, switcher_tooltip_text));
    switcher->setAccessibleName(form_pick(page_, switcher_tooltip_text));
  }
  return switcher;
}

QWidget* ItemEditFormView::build_form() {
  const auto& scale = page_.parts().scale;
  const auto kind = page_.model().kind();
  auto* host = new QWidget;
  host->setObjectName("item_edit_form_column");
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(head_cell());
  column->addWidget(form_gap(20, scale, host));
  const bool notes = page_.model().shows_notes();
  if (notes && notes_come_first(kind)) {
    column->addWidget(notes_section());
    column->addWidget(form_gap(24, scale, host));
  }
  if (page_.project_controller()) {
    ProjectScreenServices services{page_.parts().scope,    &page_.table(),          page_.parts().toasts,
                                   page_.parts().launcher, page_.parts().clipboard, scale};
    project_editor_ = new ProjectEditor(services, page_.project_controller(), page_.initial_stage(), host);
    project_editor_->setObjectName("item_edit_project");
    column->addWidget(project_editor_);
    column->addWidget(form_gap(24, scale, host));
  }
  fields_slot_ = new QVBoxLayout;
  fields_slot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(fields_slot_);
  rebuild_fields();
  if (notes && !notes_come_first(kind)) {
    column->addWidget(form_gap(24, scale, host));
    column->addWidget(notes_section());
  }
  column->addWidget(form_gap(24, scale, host));
  column->addWidget(tags_section());
  column->addWidget(form_gap(24, scale, host));
  column->addWidget(reminder_block());
  if (!page_.model().is_new()) {
    column->addWidget(form_gap(24, scale, host));
    const utils::ActionView view{QPointer<QObject>(&page_), &page_.table(), page_.parts().toasts, page_.parts().scope};
    auto* attachments = new attachments::AttachmentsSection(
        view, std::make_shared<const models::VaultItem>(page_.model().original()), {}, scale, host);
    attachments->setObjectName("item_edit_attachments");
    column->addWidget(attachments);
    column->addWidget(form_gap(32, scale, host));
    auto* trash = new ds::ZelviButton({.label = form_pick(page_, trash_text),
                                       .on_pressed = [this] { page_.confirm_trash(); },
                                       .variant = ds::ZelviButtonVariant::ghost,
                                       .size = ds::ZelviButtonSize::sm,
                                       .icon = ds::ZelviIcons::trash,
                                       .trailing_icon = std::nullopt},
                                      scale, host);
    trash->setObjectName("item_edit_trash");
    column->addWidget(trash, 0, Qt::AlignHCenter);
    column->addWidget(form_gap(16, scale, host));
  }
  return host;
}

QWidget* ItemEditFormView::head_cell() {
  const auto& scale = page_.parts().scale;
  const auto& colors = ds::zelvi(this);
  head_icon_slot_ = new QWidget;
  head_icon_slot_->setFixedSize(scale.size(48, 48));
  auto* slot_layout = new QHBoxLayout(head_icon_slot_);
  slot_layout->setContentsMargins(0, 0, 0, 0);
  rebuild_head_icon();

  ds::ZelviInputOptions title;
  title.controller = &page_.title_ctrl();
  title.placeholder = form_text(title_placeholder(page_.table(), page_.model().kind()));
  title.large = true;
  title.bare = true;
  title.capitalization = ds::TextCapitalization::words;
  title.input_action = ds::InputAction::next;
  title.input_formatters = {form_one_line};
  title.error = page_.model().errors().title.has_value();
  title.on_changed = [this](const QString& text) {
    page_.model().clear_title_error();
    refresh_errors();
    if (page_.model().kind() == ItemKind::Login) rebuild_head_icon();
    page_.maybe_expand_pasted_blob(text, page_.title_ctrl());
  };
  title_input_ = new ds::ZelviInput(std::move(title), scale);
  title_input_->setObjectName("item_edit_title");
  title_subtitle_ = form_note_label(form_text(l10n::item_kind_label(page_.table(), page_.model().kind())),
                                    colors.text_secondary, scale, nullptr);
  title_subtitle_->setObjectName("item_edit_title_subtitle");
  auto* cell = new detail::ItemPageHeader(head_icon_slot_, title_input_, title_subtitle_, scale);
  cell->setObjectName("item_edit_head");
  return cell;
}

void ItemEditFormView::rebuild_head_icon() {
  if (head_icon_) {
    head_icon_->hide();
    head_icon_->deleteLater();
  }
  const auto& scale = page_.parts().scale;
  const auto& item = page_.model().original();
  if (page_.model().kind() == ItemKind::Login) {
    // The icon follows the stored site; the letter follows the typed title.
    const std::string key = !item.urls.empty() ? item.urls.front() : item.host.value_or(std::string());
    const QByteArray bytes = page_.favicon_bytes(key);
    std::optional<QString> host;
    if (item.host) host = QString::fromStdString(*item.host);
    head_icon_ = new ds::BrandFavicon(host, page_.title_ctrl().text(), bytes, 48, 12, scale, head_icon_slot_);
  } else {
    head_icon_ =
        new ds::CategoryIcon(form_text(item_kind_category_key(page_.model().kind())), 48, 12, scale, head_icon_slot_);
  }
  head_icon_->setObjectName("item_edit_head_icon");
  head_icon_slot_->layout()->addWidget(head_icon_);
  head_icon_->show();
}

void ItemEditFormView::rebuild_fields() {
  if (fields_) {
    fields_->hide();
    fields_->deleteLater();
  }
  extra_errors_.clear();
  strength_box_ = nullptr;
  meter_ = nullptr;
  strength_hint_ = nullptr;
  website_hint_ = nullptr;
  totp_note_ = nullptr;
  fields_ = fields_group();
  fields_slot_->addWidget(fields_);
  if (title_subtitle_) {
    refresh_strength();
    refresh_errors();
    refresh_website_hint();
  }
}

QWidget* ItemEditFormView::fields_group() {
  const auto& scale = page_.parts().scale;
  const auto& table = page_.table();
  const auto kind = page_.model().kind();
  auto* host = new QWidget;
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  std::vector<QWidget*> cells;
  if (const auto placeholder = username_placeholder(table, kind)) {
    ds::ZelviInputOptions options;
    options.controller = &page_.username_ctrl();
    options.placeholder = form_text(*placeholder);
    options.keyboard_type = ds::InputKind::email;
    options.autofill_hints = {"username"};
    options.input_action = ds::InputAction::next;
    options.bare = true;
    options.on_changed = [this](const QString& text) { page_.maybe_expand_pasted_blob(text, page_.username_ctrl()); };
    auto* input = new ds::ZelviInput(std::move(options), scale);
    input->setObjectName("item_edit_username");
    cells.push_back(new ds::ZelviFieldCell({.label = form_text(item_username_label(table, kind)),
                                            .child = input,
                                            .trailing = nullptr,
                                            .help = std::nullopt,
                                            .error = std::nullopt},
                                           scale));
  }
  if (item_shows_password(kind)) cells.push_back(password_cell());
  extra_cells(cells);
  if (item_shows_website_and_totp(kind)) {
    auto* box = new QWidget;
    auto* box_column = new QVBoxLayout(box);
    box_column->setContentsMargins(0, 0, 0, 0);
    box_column->setSpacing(scale.px(4));
    ds::ZelviInputOptions options;
    options.controller = &page_.website_ctrl();
    options.placeholder = form_text(settings::pick(table, web_placeholder));
    options.keyboard_type = ds::InputKind::url;
    options.autofill_hints = {"url"};
    options.input_action = ds::InputAction::next;
    options.bare = true;
    options.on_changed = [this](const QString& text) {
      if (!text.trimmed().isEmpty() && page_.url_missing()) page_.set_url_missing(false);
    };
    auto* input = new ds::ZelviInput(std::move(options), scale, box);
    input->setObjectName("item_edit_website");
    box_column->addWidget(input);
    website_hint_ = form_note_label(form_pick(page_, website_missing_text), ds::zelvi(this).warning, scale, box);
    website_hint_->setObjectName("item_edit_website_hint");
    box_column->addWidget(website_hint_);
    cells.push_back(new ds::ZelviFieldCell({.label = form_pick(page_, website_text),
                                            .child = box,
                                            .trailing = nullptr,
                                            .help = std::nullopt,
                                            .error = std::nullopt},
                                           scale));

    auto* totp_box = new QWidget;
    auto* totp_column = new QVBoxLayout(totp_box);
    totp_column->setContentsMargins(0, 0, 0, 0);
    totp_column->setSpacing(scale.px(4));
    ds::ZelviInputOptions totp;
    totp.controller = &page_.totp_ctrl();
    totp.placeholder = form_pick(page_, totp_placeholder_text);
    totp.monospace = true;
    totp.bare = true;
    totp.on_changed = [this](const QString&) {
      if (page_.model().errors().totp) {
        page_.model().clear_totp_error();
        refresh_errors();
      }
    };
    if (const auto& services = page_.parts().services; services.scan_totp) {
      auto* scan = new ds::ZelviIconButton({.icon = ds::ZelviIcons::qr,
                                            .on_pressed = {},
                                            .tooltip = form_pick(page_, scan_qr_text),
                                            .size = ds::ZelviFieldMetrics::action_size},
                                           scale);
      scan->setObjectName("item_edit_totp_scan");
      QPointer<QWidget> anchor(scan);
      QPointer<ItemEditPage> guard(&page_);
      scan->set_options({.icon = ds::ZelviIcons::qr,
                         .on_pressed =
                             [guard, anchor, scan_totp = services.scan_totp] {
                               if (!guard) return;
                               scan_totp(anchor ? anchor.data() : guard.data(), [guard](base::SecretString uri) {
                                 if (guard)
                                   guard->totp_ctrl().set_text(
                                       QString::fromUtf8(uri.data(), static_cast<qsizetype>(uri.size())));
                               });
                             },
                         .tooltip = form_pick(page_, scan_qr_text),
                         .size = ds::ZelviFieldMetrics::action_size});
      totp.trailing = scan;
    }
    auto* totp_input = new ds::ZelviInput(std::move(totp), scale, totp_box);
    totp_input->setObjectName("item_edit_totp");
    totp_column->addWidget(totp_input);
    totp_note_ = form_note_label(form_pick(page_, totp_hint_text), ds::zelvi(this).text_tertiary, scale, totp_box);
    totp_note_->setObjectName("item_edit_totp_note");
    totp_column->addWidget(totp_note_);
    cells.push_back(new ds::ZelviFieldCell({.label = form_pick(page_, totp_label_text),
                                            .child = totp_box,
                                            .trailing = nullptr,
                                            .help = std::nullopt,
                                            .error = std::nullopt},
                                           scale));
  }
  custom_fields_ = new CustomFieldsEditor(
      page_.model(),
      {.table = &table, .scope = page_.parts().scope, .scale = scale, .services = &page_.parts().services}, [this] {
        if (add_field_caption_)
          add_field_caption_->setVisible(page_.model().kind() == ItemKind::CustomItem &&
                                         page_.model().form().custom_fields.empty());
      });
  cells.push_back(custom_fields_);
  cells.push_back(add_field_row());
  auto* group = new ds::ZelviFieldGroup(cells, scale, host);
  group->setObjectName("item_edit_fields");
  column->addWidget(group);
  return host;
}

QWidget* ItemEditFormView::password_cell() {
  const auto& scale = page_.parts().scale;
  const auto kind = page_.model().kind();
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(6));
  auto* trailing = new QWidget;
  auto* actions = new QHBoxLayout(trailing);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(scale.px(2));
  if (const auto& open = page_.parts().services.open_password_generator) {
    auto* gear = new ds::ZelviIconButton(
        {.icon = ds::ZelviIcons::settings, .on_pressed = {}, .tooltip = {}, .size = 28}, scale, trailing);
    gear->setObjectName("item_edit_generator");
    QPointer<QWidget> anchor(gear);
    QPointer<ItemEditPage> guard(&page_);
    gear->set_options(
        {.icon = ds::ZelviIcons::settings,
         .on_pressed =
             [guard, anchor, open] {
               if (!guard) return;
               const QByteArray current = guard->password_ctrl().text().toUtf8();
               open(anchor ? anchor.data() : guard.data(),
                    base::SecretString(std::string_view(current.constData(), static_cast<std::size_t>(current.size()))),
                    [guard](base::SecretString value) {
                      if (guard) guard->password_ctrl().set_text(form_secret_text(value));
                    });
             },
         .tooltip = form_pick(page_, generate_text),
         .size = 28});
    actions->addWidget(gear);
  }
  const bool shown = page_.show_password();
  auto* eye = new ds::ZelviIconButton({.icon = shown ? ds::ZelviIcons::eye_off : ds::ZelviIcons::eye,
                                       .on_pressed = [this] { page_.toggle_show_password(); },
                                       .tooltip = form_pick(page_, shown ? hide_password_text : show_password_text),
                                       .size = 28},
                                      scale, trailing);
  eye->setObjectName("item_edit_password_eye");
  actions->addWidget(eye);
  ds::ZelviInputOptions options;
  options.controller = &page_.password_ctrl();
  options.placeholder = form_pick(page_, password_placeholder_text);
  options.monospace = true;
  options.obscure = !shown;
  options.bare = true;
  options.trailing = trailing;
  auto* input = new ds::ZelviInput(std::move(options), scale, box);
  input->setObjectName("item_edit_password");
  column->addWidget(input);
  strength_box_ = new QWidget(box);
  strength_box_->setObjectName("item_edit_strength");
  auto* strength_column = new QVBoxLayout(strength_box_);
  strength_column->setContentsMargins(0, 0, 0, 0);
  strength_column->setSpacing(scale.px(4));
  meter_ = new ds::PasswordStrengthMeter(page_.strength(), scale, strength_box_);
  strength_column->addWidget(meter_);
  strength_hint_ = form_note_label({}, ds::zelvi(this).text_tertiary, scale, strength_box_);
  strength_hint_->setObjectName("item_edit_strength_hint");
  strength_column->addWidget(strength_hint_);
  column->addWidget(strength_box_);
  return new ds::ZelviFieldCell({.label = form_text(item_password_label(page_.table(), kind)),
                                 .child = box,
                                 .trailing = nullptr,
                                 .help = std::nullopt,
                                 .error = std::nullopt},
                                scale);
}

void ItemEditFormView::extra_cells(std::vector<QWidget*>& cells) {
  expiry_cell_ = nullptr;
  for (const auto& spec : item_field_specs(page_.model().kind())) {
    QWidget* cell = nullptr;
    switch (spec.input) {
      case ItemFieldInput::date: cell = date_cell(spec); break;
      case ItemFieldInput::month_year: cell = month_year_cell(spec); break;
      case ItemFieldInput::text:
      case ItemFieldInput::multiline: cell = text_cell(spec); break;
    }
    cell->setObjectName(form_text("item_edit_extra_" + std::string(spec.key)));
    cells.push_back(cell);
  }
}

QWidget* ItemEditFormView::date_cell(const ItemFieldSpec& spec) {
  const auto& scale = page_.parts().scale;
  const std::string key(spec.key);
  auto* ctrl = page_.extra_ctrl(key);
  const auto text = ctrl ? ctrl->text().trimmed() : QString();
  std::optional<QString> shown;
  const auto parsed = parse_iso_date(text.toStdString());
  if (!text.isEmpty()) shown = parsed ? form_text(l10n::format_local_date(page_.table(), *parsed)) : text;
  const bool expiry = key == "expires_at";
  QPointer<ItemEditFormView> self(this);
  const auto title = form_text(spec.label_in(page_.table()));
  auto* field = new ds::ZelviPickerField(
      {.value = shown,
       .placeholder = form_pick(page_, expiry ? choose_expiry_text : choose_date_text),
       .on_tap =
           [self, key, title, parsed, expiry] {
             if (!self) return;
             if (auto* focused = QApplication::focusWidget()) focused->clearFocus();
             auto& page = self->page_;
             mobile::show_zelvi_date_picker(*self, parsed ? form_picker_start(*parsed) : std::nullopt, title,
                                            {.allow_past = true,
                                             .scope = page.parts().scope,
                                             .scale = page.parts().scale,
                                             .table = &page.table(),
                                             .today = std::nullopt})
                 .then(self.data(), [self, key, expiry](std::expected<std::optional<QDateTime>, std::monostate> got) {
                   if (!self || !got || !*got) return;
                   const auto date = (*got)->date();
                   if (auto* picked_ctrl = self->page_.extra_ctrl(key))
                     picked_ctrl->set_text(QString::asprintf("%d-%02d-%02d", date.year(), date.month(), date.day()));
                   if (expiry) self->page_.reminder_draft().sync_reminder_with_expiry();
                   self->rebuild_fields();
                   self->refresh_reminder();
                 });
           },
       .icon = ds::ZelviIcons::clock,
       .on_clear = shown ? std::function<void()>([self, key] {
         if (!self) return;
         if (auto* cleared = self->page_.extra_ctrl(key)) cleared->clear();
         QMetaObject::invokeMethod(
             self.data(),
             [self] {
               if (self) self->rebuild_fields();
             },
             Qt::QueuedConnection);
       })
                         : std::function<void()>()},
      scale);
  field->setObjectName("item_edit_date_picker");
  std::optional<QString> help;
  if (const auto hint = spec.hint_in(page_.table())) help = form_text(*hint);
  auto* cell = new ds::ZelviFieldCell(
      {.label = title, .child = field, .trailing = nullptr, .help = help, .error = std::nullopt}, scale);
  if (expiry) expiry_cell_ = cell;
  return cell;
}

QWidget* ItemEditFormView::month_year_cell(const ItemFieldSpec& spec) {
  const auto& scale = page_.parts().scale;
  auto* month_ctrl = page_.extra_ctrl("expiry_month");
  auto* year_ctrl = page_.extra_ctrl("expiry_year");
  const auto month_text = month_ctrl ? month_ctrl->text().trimmed() : QString();
  const auto year_text = year_ctrl ? year_ctrl->text().trimmed() : QString();
  const auto month = form_parse_int(month_text);
  const auto year = form_parse_int(year_text);
  const bool valid = month && year && *month >= 1 && *month <= 12;
  std::optional<QString> shown;
  if (!month_text.isEmpty() || !year_text.isEmpty()) {
    shown = valid ? QString::asprintf("%02d/%02d", *month, ((*year % 100) + 100) % 100) : month_text + "/" + year_text;
  }
  std::optional<QDateTime> start;
  if (valid) start = QDateTime(QDate(*year, *month, 1), QTime(0, 0));
  QPointer<ItemEditFormView> self(this);
  const auto title = form_text(spec.label_in(page_.table()));
  auto* field = new ds::ZelviPickerField(
      {.value = shown,
       .placeholder = form_text(spec.placeholder_in(page_.table())),
       .on_tap =
           [self, title, start] {
             if (!self) return;
             if (auto* focused = QApplication::focusWidget()) focused->clearFocus();
             auto& page = self->page_;
             mobile::show_zelvi_date_picker(*self, start, title,
                                            {.allow_past = true,
                                             .month_year = true,
                                             .scope = page.parts().scope,
                                             .scale = page.parts().scale,
                                             .table = &page.table(),
                                             .today = std::nullopt})
                 .then(self.data(), [self](std::expected<std::optional<QDateTime>, std::monostate> got) {
                   if (!self || !got || !*got) return;
                   const auto date = (*got)->date();
                   if (auto* ctrl = self->page_.extra_ctrl("expiry_month"))
                     ctrl->set_text(QString::number(date.month()));
                   if (auto* ctrl = self->page_.extra_ctrl("expiry_year"))
                     ctrl->set_text(QString::asprintf("%04d", date.year()));
                   self->page_.reminder_draft().sync_reminder_with_expiry();
                   self->rebuild_fields();
                   self->refresh_reminder();
                 });
           },
       .icon = ds::ZelviIcons::clock,
       .on_clear = shown ? std::function<void()>([self] {
         if (!self) return;
         if (auto* ctrl = self->page_.extra_ctrl("expiry_month")) ctrl->clear();
         if (auto* ctrl = self->page_.extra_ctrl("expiry_year")) ctrl->clear();
         QMetaObject::invokeMethod(
             self.data(),
             [self] {
               if (self) self->rebuild_fields();
             },
             Qt::QueuedConnection);
       })
                         : std::function<void()>()},
      scale);
  field->setObjectName("item_edit_month_year_picker");
  std::optional<QString> help;
  if (const auto hint = spec.hint_in(page_.table())) help = form_text(*hint);
  auto* cell = new ds::ZelviFieldCell(
      {.label = title, .child = field, .trailing = nullptr, .help = help, .error = std::nullopt}, scale);
  expiry_cell_ = cell;
  return cell;
}

QWidget* ItemEditFormView::text_cell(const ItemFieldSpec& spec) {
  const auto& scale = page_.parts().scale;
  const std::string key(spec.key);
  const bool multiline = spec.input == ItemFieldInput::multiline;
  const bool hidden = spec.secret && !page_.extra_revealed(key);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(4));
  ds::ZelviInputOptions options;
  options.controller = page_.extra_ctrl(key);
  options.placeholder = form_text(spec.placeholder_in(page_.table()));
  options.monospace = spec.monospace;
  options.obscure = hidden && !multiline;
  options.bare = true;
  options.on_changed = [this, key](const QString&) {
    if (page_.model().errors().extra(key)) {
      page_.model().clear_extra_error(key);
      refresh_errors();
    }
  };
  if (multiline) {
    options.keyboard_type = ds::InputKind::multiline;
    options.min_lines = 3;
    options.max_lines = 10;
  }
  if (spec.secret) {
    auto* eye = new ds::ZelviIconButton({.icon = hidden ? ds::ZelviIcons::eye : ds::ZelviIcons::eye_off,
                                         .on_pressed =
                                             [this, key] {
                                               page_.toggle_extra_revealed(key);
                                               QMetaObject::invokeMethod(
                                                   this, [this] { rebuild_fields(); }, Qt::QueuedConnection);
                                             },
                                         .tooltip = form_pick(page_, hidden ? extra_show_text : extra_hide_text),
                                         .size = 28},
                                        scale);
    eye->setObjectName("item_edit_extra_eye");
    options.trailing = eye;
  }
  auto* input = new ds::ZelviInput(std::move(options), scale, box);
  input->setObjectName("item_edit_extra_input");
  column->addWidget(input);
  auto* error = form_note_label({}, ds::zelvi(this).danger, scale, box);
  error->setObjectName("item_edit_extra_error");
  error->hide();
  column->addWidget(error);
  extra_errors_[key] = error;
  std::optional<QString> help;
  if (const auto hint = spec.hint_in(page_.table())) help = form_text(*hint);
  return new ds::ZelviFieldCell({.label = form_text(spec.label_in(page_.table())),
                                 .child = box,
                                 .trailing = nullptr,
                                 .help = help,
                                 .error = std::nullopt},
                                scale);
}

QWidget* ItemEditFormView::add_field_row() {
  const auto& scale = page_.parts().scale;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(scale.margins(8, 4, 8, 6));
  column->setSpacing(scale.px(2));
  auto* button = new ds::ZelviButton({.label = form_pick(page_, add_field_text),
                                      .on_pressed =
                                          [this] {
                                            page_.model().add_custom_field();
                                            custom_fields_->rebuild();
                                            add_field_caption_->setVisible(false);
                                          },
                                      .variant = ds::ZelviButtonVariant::ghost,
                                      .size = ds::ZelviButtonSize::sm,
                                      .icon = ds::ZelviIcons::plus,
                                      .trailing_icon = std::nullopt,
                                      .expand = true},
                                     scale, box);
  button->setObjectName("item_edit_add_field");
  column->addWidget(button);
  add_field_caption_ =
      form_note_label(form_pick(page_, add_field_caption_text), ds::zelvi(this).text_tertiary, scale, box);
  add_field_caption_->setObjectName("item_edit_add_field_caption");
  add_field_caption_->setVisible(page_.model().kind() == ItemKind::CustomItem &&
                                 page_.model().form().custom_fields.empty());
  column->addWidget(add_field_caption_);
  return box;
}

QWidget* ItemEditFormView::notes_section() {
  const auto& scale = page_.parts().scale;
  const bool note = page_.model().kind() == ItemKind::SecureNote;
  auto* section = new QWidget;
  section->setObjectName("item_edit_notes_section");
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new ds::ZelviFieldSectionHeader(form_pick(page_, notes_text), nullptr, scale, section));
  auto* holder = new QWidget;
  auto* padding = new QVBoxLayout(holder);
  padding->setContentsMargins(scale.margins(16, 11, 16, 11));
  ds::ZelviInputOptions options;
  options.controller = &page_.notes_ctrl();
  options.placeholder = form_pick(page_, notes_placeholder_text);
  options.keyboard_type = ds::InputKind::multiline;
  options.capitalization = ds::TextCapitalization::sentences;
  options.autocorrect = true;
  options.bare = true;
  options.min_lines = note ? 10 : 3;
  options.max_lines = note ? 40 : 16;
  auto* input = new ds::ZelviInput(std::move(options), scale, holder);
  input->setObjectName("item_edit_notes");
  padding->addWidget(input);
  column->addWidget(new ds::ZelviFieldGroup({holder}, scale, section));
  return section;
}

QWidget* ItemEditFormView::tags_section() {
  const auto& scale = page_.parts().scale;
  auto* section = new QWidget;
  section->setObjectName("item_edit_tags_section");
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new ds::ZelviFieldSectionHeader(form_pick(page_, tags_text), nullptr, scale, section));
  auto* holder = new QWidget;
  auto* padding = new QVBoxLayout(holder);
  padding->setContentsMargins(scale.margins(16, 11, 16, 11));
  tags_ = new TagEditor(page_.model(), page_.table(), {}, scale, holder);
  padding->addWidget(tags_);
  column->addWidget(new ds::ZelviFieldGroup({holder}, scale, section));
  return section;
}

QWidget* ItemEditFormView::reminder_block() {
  const auto& scale = page_.parts().scale;
  reminder_section_ = new QWidget;
  reminder_section_->setObjectName("item_edit_reminder_section");
  auto* column = new QVBoxLayout(reminder_section_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(
      new ds::ZelviFieldSectionHeader(form_pick(page_, reminder_text), nullptr, scale, reminder_section_));
  reminder_cells_ = new ReminderCells(
      page_.reminder_draft(),
      {.scope = page_.parts().scope, .table = &page_.table(), .clock = &page_.parts().timers->clock(), .scale = scale},
      reminder_section_);
  column->addWidget(reminder_cells_);
  return reminder_section_;
}

void ItemEditFormView::refresh_reminder() {
  if (reminder_cells_) reminder_cells_->rebuild();
}

void ItemEditFormView::refresh_strength() {
  if (!strength_box_) return;
  const bool empty = page_.password_ctrl().text().isEmpty();
  strength_box_->setVisible(!empty);
  meter_->set_score(page_.strength());
  strength_hint_->setText(form_text(l10n::strength_hint(page_.table(), page_.strength())));
}

void ItemEditFormView::refresh_errors() {
  const auto& errors = page_.model().errors();
  const auto& colors = ds::zelvi(this);
  if (title_subtitle_) {
    const bool failed = errors.title.has_value();
    title_subtitle_->setText(failed ? form_text(*errors.title)
                                    : form_text(l10n::item_kind_label(page_.table(), page_.model().kind())));
    title_subtitle_->setStyleSheet(
        QString("color: %1").arg(ds::to_qcolor(failed ? colors.danger : colors.text_secondary).name(QColor::HexArgb)));
  }
  if (totp_note_) {
    totp_note_->setText(errors.totp ? form_text(*errors.totp) : form_pick(page_, totp_hint_text));
    totp_note_->setStyleSheet(
        QString("color: %1")
            .arg(ds::to_qcolor(errors.totp ? colors.danger : colors.text_tertiary).name(QColor::HexArgb)));
  }
  for (const auto& [key, label] : extra_errors_) {
    const auto* error = errors.extra(key);
    label->setVisible(error != nullptr);
    if (error) label->setText(form_text(*error));
  }
}

void ItemEditFormView::refresh_website_hint() {
  if (website_hint_) website_hint_->setVisible(page_.url_missing());
}

void ItemEditFormView::refresh_project_access() {
  if (project_editor_) project_editor_->set_read_only(!page_.model().is_new() && !page_.model().detail_loaded());
}

void ItemEditFormView::refresh_lists() {
  if (custom_fields_) custom_fields_->rebuild();
  if (tags_) tags_->rebuild();
  if (add_field_caption_)
    add_field_caption_->setVisible(page_.model().kind() == ItemKind::CustomItem &&
                                   page_.model().form().custom_fields.empty());
  rebuild_head_icon();
  refresh_project_access();
  refresh_reminder();
}

ItemEditFormView::~ItemEditFormView() = default;

void ItemEditFormView::scroll_to(QWidget* target) {
  if (!target || !scroll_->widget()) return;
  const int top = target->mapTo(scroll_->widget(), QPoint(0, 0)).y();
  const int viewport = scroll_->viewport()->height();
  QScrollBar* bar = scroll_->verticalScrollBar();
  const int from = bar->value();
  const int to = std::clamp(top - static_cast<int>(viewport * 0.2), bar->minimum(), bar->maximum());
  if (!page_.parts().timers) {
    bar->setValue(to);
    return;
  }
  scroll_motion_ = std::make_unique<ds::Animation>(
      *page_.parts().timers, std::chrono::milliseconds(scroll_duration_ms), ds::Curve::EaseInOut,
      [bar, from, to](double t) { bar->setValue(from + static_cast<int>(std::lround((to - from) * t))); });
  scroll_motion_->start();
}

}  // namespace vault_ui::vault
