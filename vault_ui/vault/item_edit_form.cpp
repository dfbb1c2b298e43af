/*
 * Builds the item editor's widgets once in the constructor and afterwards updates them in place
 * through the refresh methods. Input flows out through callbacks to the page, and what the page
 * then holds in its model and controllers is read back by a refresh. The main field group is the
 * exception: rebuild_fields() replaces it whole, so pointers into it are reset there and tested
 * for null before use. Within build_form() the head cell has to come before the field group,
 * because the refreshes at the end of rebuild_fields() depend on the title's subtitle label.
 */
#include "vault_ui/vault/item_edit_form.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "design_system/animation.hpp"
#include "design_system/icons/icon_view.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/attachments/attachments_section.hpp"
#include "vault_ui/vault/custom_fields_editor.hpp"
#include "vault_ui/vault/detail/item_page_parts.hpp"
#include "vault_ui/vault/item_edit_form_parts.hpp"
#include "vault_ui/vault/item_edit_form_rules.hpp"
#include "vault_ui/vault/item_edit_page.hpp"
#include "vault_ui/vault/item_kind_convert.hpp"
#include "vault_ui/vault/item_kind_table.hpp"
#include "vault_ui/vault/project_editor.hpp"
#include "vault_ui/vault/reminder_cells.hpp"
#include "vault_ui/vault/tag_editor.hpp"
namespace vault_ui::vault {

namespace ds = design_system;
namespace models = app_core::models;
using models::ItemKind;

namespace {

// The 1-wide line under the header.
class EditorHeaderBar final : public QWidget {
 public:
  explicit EditorHeaderBar(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Painted on the last pixel row; the bottom margin set in build_header() keeps the buttons off
    // it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), ds::to_qcolor(ds::zelvi(this).divider));
  }
};

// The kind switcher: clickable only when the kind may change.
class EditorKindSwitcher final : public QWidget {
 public:
  // An empty `on_tap` makes the switcher inert: the cursor stays normal and a release does
  // nothing.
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
  // Takes `content` over as a child, so it is deleted with this column. `max` is in pixels already
  // scaled by the caller.
  EditorCentredColumn(QWidget* content, int max, QWidget* parent) : QWidget(parent), content_(content), max_(max) {
    content_->setParent(this);
    // The content sits in no layout of ours, so its growth (a field added,
    // a project loaded) would never reach the scroll area: pass it on.
    content_->installEventFilter(this);
  }
  QSize sizeHint() const override { return {max_, content_->heightForWidth(std::min(width(), max_))}; }
  bool hasHeightForWidth() const override { return true; }
  // Asks the content for its height at the width it will really get: at 1000 wide with a max of
  // 720, that is the height for 720. A negative answer means the content has no width-dependent
  // height, so its size hint is used instead.
  int heightForWidth(int width) const override {
    const int inner = std::min(width, max_);
    const int height = content_->heightForWidth(inner);
    return height >= 0 ? height : content_->sizeHint().height();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // updateGeometry() makes the surrounding layout ask for the new height, and place() resizes
    // the content without waiting for a resize of this widget, which may not come if the outer
    // size stays the same. The event is passed on, so the content's own layout still handles it.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
      updateGeometry();
      place();
    }
    return QWidget::eventFilter(watched, event);
  }
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  // Centres the content: 1000 wide with a max of 720 puts it at x = 140, while 500 wide gives x =
  // 0 and the full 500. The height is at least what the content needs, so it isn't squeezed while
  // this widget is still too short.
  void place() {
    const int inner = std::min(width(), max_);
    content_->setGeometry((width() - inner) / 2, 0, inner, std::max(height(), heightForWidth(width())));
  }

  QWidget* content_;
  int max_;
};

}  // namespace

// `page` is kept by reference and used by the button and input callbacks, so it must outlive their
// use.
ItemEditFormView::ItemEditFormView(ItemEditPage& page, QWidget* parent) : QWidget(parent), page_(page) {
  setObjectName("item_edit_form");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = build_header();
  column->addWidget(header_);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("item_edit_scroll");
  // The host follows the viewport's width, which is what lets the centred column narrow with the
  // window, as horizontal scrolling is off.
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
  // Takes the spare height when the form is shorter than the viewport, so the form stays at the
  // top.
  padded->addStretch(1);
  scroll_->setWidget(viewport_host);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_, 1);
  refresh_strength();
  refresh_errors();
  refresh_website_hint();
  // Has to come after build_form(), which creates the project editor; rebuild_fields() doesn't set
  // its read-only state.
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
  // Cancelling is left to the page's maybe_pop(); the form itself discards nothing.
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
  // The label is chosen when the header is built, from whether the item is new at that moment.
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

// Whether the kind may change is decided here from the original item, and it governs the tap
// handler, chevron, tooltip and accessible name together. The icon and label are also read once;
// no refresh method of this view updates them.
QWidget* ItemEditFormView::build_kind_switcher(bool icon) {
  const auto& scale = page_.parts().scale;
  const auto kind = page_.model().kind();
  const bool changeable = can_change_item_kind(page_.model().original());
  std::function<void()> on_tap;
  // The callback reads kind_switcher_ when it is pressed, not now: build_header() assigns that
  // member only after this function has returned.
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
  // Notes are placed once, either before the fields or after them depending on the kind; the two
  // conditions exclude each other.
  const bool notes = page_.model().shows_notes();
  if (notes && notes_come_first(kind)) {
    column->addWidget(notes_section());
    column->addWidget(form_gap(24, scale, host));
  }
  // The project section exists only if the page has a project controller; otherwise
  // project_editor_ stays null and refresh_project_access() does nothing.
  if (page_.project_controller()) {
    ProjectScreenServices services{page_.parts().scope,    &page_.table(),          page_.parts().toasts,
                                   page_.parts().launcher, page_.parts().clipboard, scale};
    project_editor_ = new ProjectEditor(services, page_.project_controller(), page_.initial_stage(), host);
    project_editor_->setObjectName("item_edit_project");
    column->addWidget(project_editor_);
    column->addWidget(form_gap(24, scale, host));
  }
  // A layout of its own holds the group's place in the column, so rebuild_fields() can swap the
  // group without moving the sections around it.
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
  // Attachments and the trash button need an item that already exists, so a new item's form ends
  // with the reminder.
  if (!page_.model().is_new()) {
    column->addWidget(form_gap(24, scale, host));
    // The page is held through a QPointer, which turns null if the page is destroyed while an
    // action still holds this view.
    const utils::ActionView view{QPointer<QObject>(&page_), &page_.table(), page_.parts().toasts, page_.parts().scope};
    // Receives its own copy of the original item as it is now; a later change to the model's
    // original doesn't reach that copy.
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
  // The slot and its layout must exist before rebuild_head_icon(), which parents the icon to the
  // slot and adds it to that layout. Its fixed size keeps the title from shifting when the icon is
  // swapped.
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
  // The error is cleared in the model before refresh_errors() reads it; the other way round, the
  // old message would stay under the title. The icon is rebuilt only for logins, since the other
  // kinds' icon doesn't depend on the title.
  title.on_changed = [this](const QString& text) {
    page_.model().clear_title_error();
    refresh_errors();
    if (page_.model().kind() == ItemKind::Login) rebuild_head_icon();
    page_.maybe_expand_pasted_blob(text, page_.title_ctrl());
  };
  title_input_ = new ds::ZelviInput(std::move(title), scale);
  title_input_->setObjectName("item_edit_title");
  // One label with two uses: it shows the kind's name, and refresh_errors() puts the title error
  // in its place.
  title_subtitle_ = form_note_label(form_text(l10n::item_kind_label(page_.table(), page_.model().kind())),
                                    colors.text_secondary, scale, nullptr);
  title_subtitle_->setObjectName("item_edit_title_subtitle");
  auto* cell = new detail::ItemPageHeader(head_icon_slot_, title_input_, title_subtitle_, scale);
  cell->setObjectName("item_edit_head");
  return cell;
}

// Swaps the icon for a new one. The old icon is hidden at once, so the two don't share the slot
// until the event loop carries out the deferred deletion.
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
    // The lookup key is the first stored url, else the host, else an empty string; further urls
    // play no part.
    const QByteArray bytes = page_.favicon_bytes(key);
    std::optional<QString> host;
    // Stays empty when the item has no stored host, even if the key above came from a url.
    if (item.host) host = QString::fromStdString(*item.host);
    head_icon_ = new ds::BrandFavicon(host, page_.title_ctrl().text(), bytes, 48, 12, scale, head_icon_slot_);
  } else {
    head_icon_ =
        new ds::CategoryIcon(form_text(item_kind_category_key(page_.model().kind())), 48, 12, scale, head_icon_slot_);
  }
  head_icon_->setObjectName("item_edit_head_icon");
  head_icon_slot_->layout()->addWidget(head_icon_);
  // A child created while its parent is already on screen isn't visible by itself, and this also
  // runs long after construction, on title edits.
  head_icon_->show();
}

// Deletion is deferred because a rebuild can start from a button inside the old group, whose press
// handler is still running.
void ItemEditFormView::rebuild_fields() {
  if (fields_) {
    fields_->hide();
    fields_->deleteLater();
  }
  // These pointers lead into the old group and would dangle once it is deleted. They are reset
  // before fields_group() runs, so a cell that the new kind of group lacks leaves null, which the
  // refreshes skip.
  extra_errors_.clear();
  strength_box_ = nullptr;
  meter_ = nullptr;
  strength_hint_ = nullptr;
  website_hint_ = nullptr;
  totp_note_ = nullptr;
  fields_ = fields_group();
  fields_slot_->addWidget(fields_);
  // The new widgets start without the page's current state, so strength, errors and website hint
  // are applied again.
  if (title_subtitle_) {
    refresh_strength();
    refresh_errors();
    refresh_website_hint();
  }
}

void ItemEditFormView::refresh_reminder() {
  if (reminder_cells_) reminder_cells_->rebuild();
}

// meter_ and strength_hint_ are used without a check of their own, so they must be set whenever
// strength_box_ is. With an empty password the box is hidden, though its score and hint are still
// updated.
void ItemEditFormView::refresh_strength() {
  if (!strength_box_) return;
  const bool empty = page_.password_ctrl().text().isEmpty();
  strength_box_->setVisible(!empty);
  meter_->set_score(page_.strength());
  strength_hint_->setText(form_text(l10n::strength_hint(page_.table(), page_.strength())));
}

// Shows the model's errors and decides none itself, so the model must be changed before the call.
void ItemEditFormView::refresh_errors() {
  const auto& errors = page_.model().errors();
  const auto& colors = ds::zelvi(this);
  if (title_subtitle_) {
    const bool failed = errors.title.has_value();
    title_subtitle_->setText(failed ? form_text(*errors.title)
                                    : form_text(l10n::item_kind_label(page_.table(), page_.model().kind())));
    // HexArgb keeps the colour's alpha, which the plain name() would drop.
    title_subtitle_->setStyleSheet(
        QString("color: %1").arg(ds::to_qcolor(failed ? colors.danger : colors.text_secondary).name(QColor::HexArgb)));
  }
  // Unlike the extra errors, this note isn't hidden without an error; it goes back to the hint
  // text and colour.
  if (totp_note_) {
    totp_note_->setText(errors.totp ? form_text(*errors.totp) : form_pick(page_, totp_hint_text));
    totp_note_->setStyleSheet(
        QString("color: %1")
            .arg(ds::to_qcolor(errors.totp ? colors.danger : colors.text_tertiary).name(QColor::HexArgb)));
  }
  // A label without an error is hidden and keeps its old text, which is replaced before it is
  // shown with a new error.
  for (const auto& [key, label] : extra_errors_) {
    const auto* error = errors.extra(key);
    label->setVisible(error != nullptr);
    if (error) label->setText(form_text(*error));
  }
}

void ItemEditFormView::refresh_website_hint() {
  if (website_hint_) website_hint_->setVisible(page_.url_missing());
}

// A new item is editable at once, as there is nothing to load. An existing one is read-only until
// detail_loaded() is true, and refresh_lists() calls this again to unlock it.
void ItemEditFormView::refresh_project_access() {
  if (project_editor_) project_editor_->set_read_only(!page_.model().is_new() && !page_.model().detail_loaded());
}

// Leaves the main field group alone; a change there needs rebuild_fields(). The head icon is
// rebuilt because it is made from the original item's url and host.
void ItemEditFormView::refresh_lists() {
  if (custom_fields_) custom_fields_->rebuild();
  if (tags_) tags_->rebuild();
  // The caption shows only for a custom item with no custom fields yet.
  if (add_field_caption_)
    add_field_caption_->setVisible(page_.model().kind() == ItemKind::CustomItem &&
                                   page_.model().form().custom_fields.empty());
  rebuild_head_icon();
  refresh_project_access();
  refresh_reminder();
}

// Defined here because the header only forward-declares Animation, and the unique_ptr needs the
// complete type to delete it.
ItemEditFormView::~ItemEditFormView() = default;

// `target` must lie inside the scrolled widget, as mapTo() requires an ancestor. The position is
// measured in the content, so the current scroll offset doesn't affect it.
void ItemEditFormView::scroll_to(QWidget* target) {
  if (!target || !scroll_->widget()) return;
  const int top = target->mapTo(scroll_->widget(), QPoint(0, 0)).y();
  const int viewport = scroll_->viewport()->height();
  QScrollBar* bar = scroll_->verticalScrollBar();
  const int from = bar->value();
  // With a viewport of 600, a target at 900 gives 900 - 120 = 780, or 700 if that is the bar's
  // maximum; a target at 50 gives -70, held at the minimum.
  const int to = std::clamp(top - static_cast<int>(viewport * 0.2), bar->minimum(), bar->maximum());
  // Without timers nothing could drive the animation, so the bar jumps straight to its end
  // position.
  if (!page_.parts().timers) {
    bar->setValue(to);
    return;
  }
  // Assigning drops any earlier scroll animation, and the new one starts from where the bar stands
  // now. From 200 to 780, t = 0.5 sets 490; scrolling up works the same with a negative
  // difference. The raw `bar` pointer holds because this member is destroyed before the base class
  // deletes the child widgets.
  scroll_motion_ = std::make_unique<ds::Animation>(
      *page_.parts().timers, std::chrono::milliseconds(scroll_duration_ms), ds::Curve::EaseInOut,
      [bar, from, to](double t) { bar->setValue(from + static_cast<int>(std::lround((to - from) * t))); });
  scroll_motion_->start();
}

}  // namespace vault_ui::vault
