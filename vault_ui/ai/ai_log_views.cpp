/*
 * Builds the views of two logs, the AI's reads of vault items and the remote approvals, each as a
 * full page and as a modal dialog. An entry point first takes a LogViewContext and a copy of the
 * log from the scope, then builds rows from them, and last wraps the rows in a sub page or a
 * dialog. The rows are snapshots: times, tones and titles are worked out while building and do not
 * follow later changes in the providers. The provider at the end loads the remote approval history
 * that the remote views read.
 */
#include "vault_ui/ai/ai_log_views.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/ai/ai_center_model.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/utils/icon_tile.hpp"
#include "vault_ui/utils/site_icons.hpp"
#include "vault_ui/vault/item_kind_table.hpp"
#include "vault_ui/vault/list/row_text.hpp"
#include "vault_ui/vault/remote_approval_rules.hpp"

namespace vault_ui::ai {
namespace {

namespace ds = design_system;
namespace core = app_core::services;

// Passes the length along because a string_view need not end in a null character.
QString log_q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

struct RemoteToneLook {
  ds::ZelviIcons icon;
  QColor foreground;
  QColor background;
};

// Picks icon, foreground and background together, so the tile and the status text of a row agree.
// Neutral leaves the switch and gets the look after it.
RemoteToneLook remote_tone_look(RemoteTone tone, const ds::ZelviColorScheme& c) {
  switch (tone) {
    case RemoteTone::Success: return {ds::ZelviIcons::shield, ds::to_qcolor(c.success), ds::to_qcolor(c.success_soft)};
    case RemoteTone::Danger: return {ds::ZelviIcons::close, ds::to_qcolor(c.danger), ds::to_qcolor(c.danger_soft)};
    case RemoteTone::Warning: return {ds::ZelviIcons::alert, ds::to_qcolor(c.warning), ds::to_qcolor(c.warning_soft)};
    case RemoteTone::Pending: return {ds::ZelviIcons::bell, ds::to_qcolor(c.brand), ds::to_qcolor(c.brand_soft)};
    case RemoteTone::Neutral: break;
  }
  return {ds::ZelviIcons::unlock, ds::to_qcolor(c.text_secondary), ds::to_qcolor(c.surface)};
}

// Call it only from the paintEvent of `widget`, since Qt allows painting on a widget only there.
// It fills the background alone; child widgets are drawn on top later.
void paint_log_card(QWidget& widget, const ds::Scale& scale, ds::Argb fill) {
  QPainter painter(&widget);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  const double r = scale.exact(12);
  box.addRoundedRect(QRectF(widget.rect()), r, r);
  painter.fillPath(box, ds::to_qcolor(fill));
}

class LogDivider : public QWidget {
 public:
  explicit LogDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ds::to_qcolor(ds::zelvi(this).divider)); }
};

// Makes one of two row shapes. With show_item the item's title leads and the second line joins
// what was read and the client, as "what · client"; without it, what was read leads and the client
// stands alone. `item` may be null, and then an eye tile and the deleted-item title stand in for
// the icon and title.
QWidget* access_log_row(const AiAccessEntry& entry, const VaultItemPtr& item, bool show_item, bool absolute,
                        const LogViewContext& context, QWidget* parent) {
  const auto& texts = *context.texts;
  const auto& s = context.scale;
  const auto& colors = ds::zelvi(parent);
  auto* row_widget = new QWidget(parent);
  row_widget->setObjectName("ai_access_row");
  auto* row = new QHBoxLayout(row_widget);
  row->setContentsMargins(s.px(14), s.px(12), s.px(14), s.px(12));
  row->setSpacing(s.px(12));
  const auto what = ai_access_what(texts, entry);
  const auto client = entry_client(texts, entry);
  std::string title = what, subtitle = client;
  if (show_item) {
    if (item)
      row->addWidget(item_icon(*item, 28, s, row_widget, context.scope));
    else
      row->addWidget(new utils::IconTile(ds::ZelviIcons::eye, 28, 14, 8, ds::to_qcolor(colors.text_secondary),
                                         ds::to_qcolor(colors.surface), s, row_widget));
    title = item && !item->title.empty() ? item->title : deleted_item_title(texts);
    subtitle = what + " · " + client;
  }
  auto* lines = new QVBoxLayout();
  lines->setSpacing(s.px(2));
  lines->addWidget(ds::plain_label(log_q(title), ds::ZelviText::row_title(colors), s, row_widget, false));
  lines->addWidget(ds::plain_label(log_q(subtitle), ds::ZelviText::row_subtitle(colors), s, row_widget, false));
  row->addLayout(lines, 1);
  // The relative form is measured from context.now, one moment shared by all rows, and it does not
  // tick on while the view is open.
  const auto when =
      absolute ? ai_access_absolute_time(texts, entry.at) : ai_access_relative_time(texts, entry.at, context.now);
  auto* time = ds::plain_label(log_q(when), ds::ZelviText::caption(colors), s, row_widget, false);
  QFont tabular = time->font();
  time->setFont(tabular);
  row->addWidget(time);
  return row_widget;
}

// Moves `content` into a new scroll area, which then owns it. The stretch below keeps a short log
// at its natural height at the top, since the holder is resized to fill the viewport.
QWidget* scrolling_log(QWidget* content, const ds::Scale& s, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* holder = new QWidget(scroll);
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(s.px(16), 0, s.px(16), s.px(32));
  column->addWidget(content);
  column->addStretch(1);
  scroll->setWidget(holder);
  return scroll;
}

// The result holds pointers to the texts and to `scope`, so both must outlive the context and the
// views that keep a copy of it. Without a vault service there is no clock and `now` is 0.
// relay_available is not set here and keeps its default.
LogViewContext log_context_of(app_core::state::Scope& scope, const ds::Scale& scale) {
  const base::Clock* clock = nullptr;
  if (auto vault = scope.read(core::vault_service_provider)) clock = &(*vault)->clock();
  return {&l10n::localizations_for(scope.read(core::locale_provider)), scale, clock ? clock->unix_ms() : 0, &scope};
}

// Returns a copy, so callers may filter it without changing the provider's value. While the
// provider holds no data the list is empty, and the views show their empty text.
std::vector<AiAccessEntry> access_log_of(app_core::state::Scope& scope) {
  const auto value = scope.read(core::ai_access_log_provider);
  return value.data() != nullptr ? *value.data() : std::vector<AiAccessEntry>{};
}

// Hands on "no data" as nullopt instead of an empty list, so visible_remote_records can tell the
// two apart.
std::vector<RemoteApprovalRecord> visible_history_of(app_core::state::Scope& scope) {
  const auto value = scope.read(remote_approval_history_provider);
  return visible_remote_records(value.data() != nullptr ? std::optional(*value.data()) : std::nullopt);
}

// Without a vault service the map is empty, so no entry's id resolves to an item.
std::unordered_map<std::string, VaultItemPtr> listed_items_by_id(app_core::state::Scope& scope) {
  if (auto vault = scope.read(core::vault_service_provider)) return items_by_id((*vault)->items());
  return {};
}

// A modal dialog: the title, `content` 480 wide, and one "Close" button.
core::Task<void> show_log_dialog(QWidget& context, const std::string& title, QWidget* content,
                                 const LogViewContext& view) {
  const auto& s = view.scale;
  auto* dialog = new QDialog(context.window());
  dialog->setObjectName("ai_log_dialog");
  // Closing must also delete the dialog, because the returned future completes on its destruction.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  const auto& colors = ds::zelvi(&context);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(s.px(20), s.px(18), s.px(20), s.px(16));
  column->setSpacing(s.px(12));
  column->addWidget(ds::plain_label(log_q(title), ds::ZelviText::card_title(colors), s, dialog, false));
  // The content may arrive with no parent or with another one; from here the dialog owns it. It
  // goes into the scroll area before open(), since a widget added to a visible scroll area would
  // need its own show().
  content->setParent(dialog);
  auto* scroll = new QScrollArea(dialog);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  scroll->setFixedWidth(s.px(480));
  scroll->setMinimumHeight(s.px(200));
  column->addWidget(scroll, 1);
  auto* close = new ds::ZelviButton(
      [&] {
        ds::ZelviButtonOptions o;
        o.label = log_q(view.texts->ai_log_close());
        o.on_pressed = [dialog] { dialog->close(); };
        o.variant = ds::ZelviButtonVariant::ghost;
        return o;
      }(),
      s, dialog);
  close->setObjectName("ai_log_dialog_close");
  column->addWidget(close, 0, Qt::AlignRight);
  app_core::async::Promise<void, core::ServiceError> closed;
  // Listens for destruction, not for a button, so the Close button, Escape and the loss of the
  // parent window all complete the future. By then only the QObject part of the dialog is left, so
  // this lambda must not use the dialog.
  QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.complete({}); });
  dialog->open();
  return closed.future();
}

}  // namespace

QLabel* empty_line(const std::string& text, const LogViewContext& context, QWidget* parent) {
  auto style = ds::ZelviText::row_subtitle(ds::zelvi(parent));
  style.line_height = 1.5;
  auto* label = ds::plain_label(log_q(text), style, context.scale, parent);
  label->setObjectName("ai_empty_line");
  label->setContentsMargins(0, context.scale.px(12), 0, context.scale.px(12));
  return label;
}

// `scope` is dereferenced for logins only, where it supplies the favicon service, so it must not
// be null for a login; other kinds ignore it and get the icon of their category.
QWidget* item_icon(const app_core::models::VaultItem& item, double size, const ds::Scale& scale, QWidget* parent,
                   app_core::state::Scope* scope) {
  if (item.kind == app_core::models::ItemKind::Login) {
    // Stays empty when the item has no host, and the icon is then built from the title without
    // one.
    std::optional<QString> host;
    if (item.host) host = log_q(*item.host);
    auto* icon = new ds::BrandFavicon(host, log_q(item.title), {}, size, 8, scale, parent);
    utils::feed_site_icon(*icon, *app_core::state::collaborator(*scope, core::favicon_service_provider),
                          vault::list::favicon_key(item));
    return icon;
  }
  // Only the pointer is passed, so the category key has to be null-terminated.
  return new ds::CategoryIcon(QString::fromUtf8(vault::item_kind_category_key(item.kind).data()), size, 8, scale,
                              parent);
}

AiAccessList::AiAccessList(const std::vector<AiAccessEntry>& entries,
                           const std::unordered_map<std::string, VaultItemPtr>& items_by_id, bool show_item,
                           bool absolute_time, const LogViewContext& context, QWidget* parent)
    : QWidget(parent), scale_(context.scale) {
  setObjectName("ai_access_list");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const auto& entry : entries) {
    // The divider goes before each row except the first, so three entries give two dividers and
    // none at the card's edges.
    if (rows_ > 0) column->addWidget(new LogDivider(this));
    // An id that is not in the map gives a null item; the row is still added, so the log keeps
    // reads of items that are gone.
    const auto found = items_by_id.find(entry.item_id);
    column->addWidget(access_log_row(entry, found != items_by_id.end() ? found->second : nullptr, show_item,
                                     absolute_time, context, this));
    ++rows_;
  }
}

void AiAccessList::paintEvent(QPaintEvent*) { paint_log_card(*this, scale_, ds::zelvi(this).background_raised); }

// tone_ is worked out from record_, not from the parameter, which has been moved from by then.
// Members are initialized in the order they are declared, so record_ and context_ must stay
// declared before tone_. The tone is fixed for the life of the row.
RemoteRow::RemoteRow(RemoteApprovalRecord record, const LogViewContext& context, QWidget* parent)
    : QWidget(parent), record_(std::move(record)), context_(context), tone_(remote_tone(record_, context.now)) {
  setObjectName("remote_row");
  const auto& texts = *context_.texts;
  const auto& s = context_.scale;
  const auto& colors = ds::zelvi(this);
  const auto look = remote_tone_look(tone_, colors);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(s.px(12), s.px(12), s.px(12), s.px(12));
  outer->setSpacing(0);
  auto* row = new QHBoxLayout();
  row->setSpacing(s.px(12));
  row->addWidget(new utils::IconTile(look.icon, 32, 15, 8, look.foreground, look.background, s, this), 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout();
  lines->setSpacing(0);
  auto* top = new QHBoxLayout();
  top->setSpacing(s.px(8));
  top->addWidget(ds::plain_label(log_q(vault::remote_who(texts, record_.request)), ds::ZelviText::row_title(colors), s,
                                 this, false),
                 1);
  top->addWidget(
      ds::plain_label(log_q(remote_row_time(record_.at_ms)), ds::ZelviText::caption(colors), s, this, false));
  lines->addLayout(top);
  lines->addSpacing(s.px(2));
  lines->addWidget(
      ds::plain_label(log_q(vault::remote_what(texts, record_.request)), ds::ZelviText::row_subtitle(colors), s, this));
  lines->addSpacing(s.px(6));
  std::string status = remote_status_text(texts, record_);
  // The reads part is optional; when there is one, it follows the status after a dot, otherwise
  // the status stands alone.
  if (auto reads = remote_reads_text(texts, record_)) status += " · " + *reads;
  auto* status_row = new QHBoxLayout();
  status_row->setSpacing(s.px(4));
  status_ = ds::plain_label(log_q(status),
                            ds::ZelviText::row_subtitle(colors).with_weight(500).with_color(look.foreground.rgba()), s,
                            this, false);
  status_row->addWidget(status_);
  // Kept so that toggle() can swap the chevron in its place in this layout.
  status_row_ = status_row;
  if (record_.summary) {
    chevron_ = new ds::ZelviIcon(ds::ZelviIcons::chevron_down, 12, ds::to_qcolor(colors.text_tertiary), s, this);
    status_row->addWidget(chevron_);
  }
  status_row->addStretch(1);
  lines->addLayout(status_row);
  row->addLayout(lines, 1);
  outer->addLayout(row);
  // Rows that cannot expand leave reads_ unset, which is how toggle() knows to do nothing. An
  // expandable record must have a summary: the loop below dereferences it, and toggle() replaces
  // the chevron made for it above.
  if (remote_row_expandable(record_)) {
    reads_ = new QWidget(this);
    auto* list = new QVBoxLayout(reads_);
    // 44 is the 32 wide icon tile plus the spacing of 12, so the reads line up under the text
    // column.
    list->setContentsMargins(s.px(44), s.px(10), 0, 0);
    list->setSpacing(s.px(4));
    for (const auto& text : record_.summary->reads) {
      auto* line = new QHBoxLayout();
      line->setSpacing(s.px(8));
      line->addWidget(new ds::ZelviIcon(ds::ZelviIcons::password, 13, ds::to_qcolor(colors.text_tertiary), s, reads_));
      ds::TextStyle style = ds::ZelviText::row_subtitle(colors).with_color(colors.text_primary);
      style.line_height = 1.35;
      line->addWidget(ds::plain_label(log_q(text), style, s, reads_), 1);
      list->addLayout(line);
    }
    // Starts hidden, in step with the downward chevron; a hidden widget takes no room in the
    // layout, so the row stays compact until toggled.
    reads_->hide();
    outer->addWidget(reads_);
    setCursor(Qt::PointingHandCursor);
  }
}

QString RemoteRow::status_line() const { return status_->text(); }

// Flips the state, then shows or hides the list built in the constructor; nothing is rebuilt but
// the chevron.
void RemoteRow::toggle() {
  if (reads_ == nullptr) return;
  expanded_ = !expanded_;
  reads_->setVisible(expanded_);
  // The chevron points up while the reads show.
  auto* turned = new ds::ZelviIcon(expanded_ ? ds::ZelviIcons::chevron_up : ds::ZelviIcons::chevron_down, 12,
                                   ds::to_qcolor(ds::zelvi(this).text_tertiary), context_.scale, this);
  // replaceWidget hands back the old layout item, which the caller must delete. That item does not
  // own the old chevron, so the widget is removed separately below.
  delete status_row_->replaceWidget(chevron_, turned);
  // The old chevron is still a child of the row until the event loop deletes it, so it is hidden
  // now to keep it from showing beside the new one.
  chevron_->hide();
  chevron_->deleteLater();
  chevron_ = turned;
}

// Only a left button released inside the row counts, so dragging off before letting go cancels the
// click.
void RemoteRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->pos())) toggle();
}

void RemoteRow::paintEvent(QPaintEvent*) { paint_log_card(*this, context_.scale, ds::zelvi(this).background_raised); }

// Stacks the intro, an optional notice, and then either the empty text or the rows. Records keep
// their given order and those past `limit` are dropped: five records with a limit of 3 show the
// first three.
QWidget* remote_section(const std::vector<RemoteApprovalRecord>& records, std::size_t limit,
                        const LogViewContext& context, QWidget* parent) {
  const auto& s = context.scale;
  auto* section = new QWidget(parent);
  section->setObjectName("remote_section");
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(s.px(8));
  const auto& colors = ds::zelvi(parent);
  column->addWidget(
      ds::plain_label(log_q(context.texts->ai_log_remote_intro()), ds::ZelviText::row_subtitle(colors), s, section));
  column->addSpacing(s.px(4));
  // Does not depend on the records: without a relay the notice stands above old approvals as well
  // as above the empty text.
  if (!context.relay_available) {
    auto* notice = new ds::HintCard({.icon = ds::ZelviIcons::info,
                                     .tone = ds::HintTone::neutral,
                                     .title = std::nullopt,
                                     .body = log_q(context.texts->ai_log_no_relay()),
                                     .compact = true},
                                    s, section);
    notice->setObjectName("no_relay_notice");
    column->addWidget(notice);
  }
  if (records.empty()) {
    column->addWidget(empty_line(std::string(context.texts->ai_log_no_remote_approvals_yet()), context, section));
    return section;
  }
  for (std::size_t i = 0; i < records.size() && i < limit; ++i)
    column->addWidget(new RemoteRow(records[i], context, section));
  return section;
}

QWidget* make_ai_access_log_page(app_core::state::Scope& scope, std::optional<VaultItemPtr> item,
                                 const ds::Scale& scale) {
  const auto context = log_context_of(scope, scale);
  const auto& texts = *context.texts;
  auto entries = access_log_of(scope);
  // No item and a null item pointer both mean the whole log, so both levels are tested before
  // anything is dereferenced.
  const bool one_item = item && *item;
  if (one_item) std::erase_if(entries, [&](const AiAccessEntry& entry) { return entry.item_id != (*item)->id; });
  const std::string title = one_item && !(*item)->title.empty() ? (*item)->title : std::string(texts.ai_log_row());
  QWidget* body = nullptr;
  if (entries.empty()) {
    body = new ds::ZelviEmptyState(ds::ZelviIcons::clock, log_q(texts.ai_center_no_ai_reads_yet()), std::nullopt,
                                   nullptr, scale);
  } else {
    // For one item the page title already names it, so show_item is off and the rows lead with
    // what was read. The whole log needs the item on each row.
    body =
        scrolling_log(new AiAccessList(entries, listed_items_by_id(scope), !one_item, true, context), scale, nullptr);
  }
  // Stays null when no navigator is bound, and the page is built all the same.
  router::Navigator* navigator = nullptr;
  if (auto bound = scope.read(router::navigator_provider)) navigator = bound->get();
  return settings::make_sub_page(log_q(title), body, navigator, scale);
}

// Takes the same steps as the access log page, but remote_section brings its own empty text, so no
// separate empty state is needed here.
QWidget* make_remote_log_page(app_core::state::Scope& scope, const ds::Scale& scale) {
  const auto context = log_context_of(scope, scale);
  auto* body =
      scrolling_log(remote_section(visible_history_of(scope), remote_log_row_limit, context, nullptr), scale, nullptr);
  router::Navigator* navigator = nullptr;
  if (auto bound = scope.read(router::navigator_provider)) navigator = bound->get();
  return settings::make_sub_page(log_q(context.texts->ai_center_remote_approvals()), body, navigator, scale);
}

core::Task<void> show_ai_access_log_dialog(QWidget& context, app_core::state::Scope& scope, const ds::Scale& scale) {
  const auto view = log_context_of(scope, scale);
  const auto entries = access_log_of(scope);
  QWidget* content = nullptr;
  if (entries.empty()) {
    // The wrapper and its stretch hold the line at the top; placed in the scroll area directly,
    // the label would be resized to the full height.
    content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // The line starts under `context` to take its theme colours from there; adding it to the
    // layout moves it under `content`.
    column->addWidget(empty_line(std::string(view.texts->ai_center_no_ai_reads_yet()), view, &context));
    column->addStretch(1);
  } else {
    // The dialog has no one-item form, so the rows always name their item, with absolute times.
    content = new AiAccessList(entries, listed_items_by_id(scope), true, true, view);
  }
  return show_log_dialog(context, std::string(view.texts->ai_log_row()), content, view);
}

core::Task<void> show_remote_approval_log_dialog(QWidget& context, app_core::state::Scope& scope,
                                                 const ds::Scale& scale) {
  const auto view = log_context_of(scope, scale);
  // Built under `context` for its theme colours; show_log_dialog then moves the section into the
  // dialog.
  auto* content = remote_section(visible_history_of(scope), remote_log_row_limit, view, &context);
  return show_log_dialog(context, std::string(view.texts->ai_center_remote_approvals()), content, view);
}

}  // namespace vault_ui::ai

namespace vault_ui::ai {

// When the service cannot be had, the task fails with a ServiceError that carries on only the
// message of the original error. Otherwise the service's own history task is returned as it is.
const app_core::state::AsyncProvider<RemoteHistory, app_core::services::ServiceError> remote_approval_history_provider(
    "remoteApprovalHistoryProvider", [](app_core::state::Watch& watch) -> app_core::services::Task<RemoteHistory> {
      auto service = watch.read(app_core::services::remote_approval_service_provider);
      if (!service)
        return app_core::services::Task<RemoteHistory>::failed(
            app_core::services::ServiceError{service.error().message});
      return (*service)->history();
    });

}  // namespace vault_ui::ai
