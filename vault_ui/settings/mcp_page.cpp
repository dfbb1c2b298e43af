/*
 * Builds the AI assistants page as a column of widgets that is thrown away and built anew when a
 * watched provider changes, a section is folded or unfolded, or a setup action has finished.
 * make_mcp_page() puts McpPageBody into the sub-page frame; its constructor makes the lasting
 * scroll area and the listeners, and rebuild() detects the clients and fills the column from the
 * three add_ methods. Row buttons lead through run() to run_mcp_action(), whose refresh callback
 * comes back to rebuild(). State that must survive a rebuild, such as show_all_ and learn_more_,
 * therefore lives in the body, and callbacks that use the body hold it through a QPointer.
 */
#include "vault_ui/settings/mcp_page.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/fonts.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_tap_target.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/ai/ai_center_model.hpp"
#include "vault_ui/ai/ai_log_views.hpp"
#include "vault_ui/ai/ai_temp_grants_section.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/ai_rules.hpp"
#include "vault_ui/settings/ai_rules_card.hpp"
#include "vault_ui/settings/mcp_actions.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/shell/sidebar_selection.hpp"
#include "vault_ui/utils/icon_tile.hpp"

namespace vault_ui::settings {
namespace {

namespace ds = design_system;
namespace core = app_core::services;

constexpr int mcp_page_max_width = 640;
constexpr int mcp_page_inset = 24;

QString mq(const std::string& text) { return QString::fromStdString(text); }

// A rounded box of rows with 1-pixel lines between them (none after the last).
class McpListBox final : public QWidget {
 public:
  McpListBox(const ds::Scale& scale, QWidget* parent) : QWidget(parent) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    scale_ = scale;
    setAttribute(Qt::WA_StyledBackground, false);
  }
  void add(QWidget* row) {
    // A line goes in front of every row but the first, so three rows give five entries: row, line,
    // row, line, row. No line is ever left hanging after the last row.
    if (column_->count() > 0) {
      auto* line = new QWidget(this);
      line->setFixedHeight(1);
      // A plain widget paints nothing by itself; with this flag it fills itself with the Window
      // colour of its palette, which is why the divider colour is put in that role.
      line->setAutoFillBackground(true);
      QPalette palette = line->palette();
      palette.setColor(QPalette::Window, ds::to_qcolor(ds::zelvi(this).divider));
      line->setPalette(palette);
      column_->addWidget(line);
    }
    column_->addWidget(row);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    painter.setPen(QPen(ds::to_qcolor(colors.border), 1));
    painter.setBrush(ds::to_qcolor(colors.surface));
    // A 1-pixel pen is centred on its path. Moved in by half a pixel, the outline of a box 100
    // wide runs from 0.5 to 99.5 and covers 0 to 1 and 99 to 100, so it stays inside the widget
    // and is not cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), scale_.px(10), scale_.px(10));
  }

 private:
  QVBoxLayout* column_ = nullptr;
  ds::Scale scale_;
};

ds::ZelviButton* mcp_button(ds::ZelviButtonOptions options, const ds::Scale& scale, QWidget* parent, const char* name) {
  auto* button = new ds::ZelviButton(std::move(options), scale, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

// parts.scope must not be null, as it is dereferenced here and in the methods below; toasts may be
// null and is tested before use.
McpPageBody::McpPageBody(McpPageParts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setObjectName("mcp_page_body");
  // Filled in once here, so the rest of the class can use the setup port and the clipboard without
  // testing for null.
  if (!parts_.setup) parts_.setup = system_mcp_setup();
  if (!parts_.clipboard) parts_.clipboard = std::make_shared<vault::SystemPlainClipboard>();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("mcp_scroll");
  scroll->setFrameShape(QFrame::NoFrame);
  // The canvas follows the width of the viewport. With the horizontal bar switched off, texts have
  // to wrap instead of widening the page.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  auto* canvas = new QWidget(scroll);
  auto* centred = new QHBoxLayout(canvas);
  centred->setContentsMargins(0, 0, 0, 0);
  content_ = new QWidget(canvas);
  content_->setObjectName("mcp_content");
  // The insets are added to the maximum because rebuild() takes them off again as margins: 640 + 2
  // * 24 = 688 before scaling. In an unscaled viewport 1000 wide, the layout centres the capped
  // widget with 156 free on either side.
  content_->setMaximumWidth(parts_.scale.px(mcp_page_max_width + 2 * mcp_page_inset));
  centred->addWidget(content_);
  scroll->setWidget(canvas);
  auto& scope = *parts_.scope;
  // The new and old values are ignored, because a rebuild reads all it needs from the scope again.
  // The handler captures the plain body pointer, and the handles that listen() returns are kept in
  // the body.
  auto again = [this](const auto&, const auto&) { rebuild(); };
  watches_.push_back(scope.listen(core::vault_items_provider, again));
  watches_.push_back(scope.listen(core::ai_access_log_provider, again));
  watches_.push_back(scope.listen(ai::remote_approval_history_provider, again));
  watches_.push_back(scope.listen(core::locale_provider, again));
  rebuild();
}

// The text table is looked up on each call, so a rebuild after a change of locale gets the new
// language. Callers may keep a reference to the table after the returned view is gone, since the
// view only points to it.
utils::ActionView McpPageBody::view() {
  return {this, &l10n::localizations_for(parts_.scope->read(core::locale_provider)), parts_.toasts, parts_.scope};
}

// A program folder given in the parts takes the place of the application's own directory. The
// snippet and copy_config() both get their path here, so the text shown and the text copied name
// the same program.
std::filesystem::path McpPageBody::cli_path() const {
  const auto folder = parts_.program_folder
                          ? *parts_.program_folder
                          : std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
  return mcp_cli_path(parts_.setup->locate_cli(), folder);
}

void McpPageBody::toggle_all() {
  show_all_ = !show_all_;
  rebuild();
}

void McpPageBody::toggle_learn_more() {
  learn_more_ = !learn_more_;
  rebuild();
}

void McpPageBody::run(McpAction action, AiClient client) {
  QPointer<McpPageBody> self(this);
  // The action gets copies of the view and the shared setup port, so it does not depend on the
  // button that started it, which the next rebuild removes.
  McpActionParts action_parts{
      .setup = parts_.setup, .view = view(), .home_access = parts_.home_access, .refreshed = [self] {
        // The action can finish after the page was closed; the guarded pointer is null by then and
        // the refresh is dropped.
        if (!self) return;
        ++self->tick_;
        self->rebuild();
      }};
  // Nothing is left to do with the result, as run_mcp_action() shows the outcome itself.
  run_mcp_action(action_parts, action, client).then(nullptr, [](core::Task<void>::Result) {});
}

void McpPageBody::copy_config() {
  const auto& texts = *view().table;
  // The configuration is worked out at the moment of the copy instead of being taken from the
  // snippet, so the path is located anew.
  parts_.clipboard->set_text(mq(core::McpSetupService::server_json(cli_path().string())));
  if (parts_.toasts != nullptr) parts_.toasts->show(mcp_page_texts(texts).config_copied);
}

void McpPageBody::rebuild() {
  // On the first call there is no layout yet and nothing to clear.
  if (auto* old = content_->layout()) {
    // Only direct children are collected, because their own children are deleted along with them.
    for (auto* child : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // A rebuild is often started by a button inside this very content, so that button must not
      // be deleted while its handler is still running. deleteLater() waits for the event loop, and
      // hiding keeps the old widgets from showing among the new ones until then.
      child->hide();
      child->deleteLater();
    }
    // The layout has to go at once: a widget holds one layout, and the new one below would not be
    // installed while the old one is still set.
    delete old;
  }
  const auto& s = parts_.scale;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(s.px(mcp_page_inset), s.px(mcp_page_inset), s.px(mcp_page_inset), s.px(mcp_page_inset));
  column->setSpacing(s.px(8));
  // A fresh detection on every build.
  const auto states = parts_.setup->detect_clients();
  // The summary and the client list get the same detection result, so the two cannot disagree
  // within one build.
  add_summary(*column, states);
  add_clients(*column, states);
  add_learn_more(*column);
  column->addStretch(1);
}

void McpPageBody::add_summary(QVBoxLayout& column, const std::vector<AiClientState>& states) {
  auto& scope = *parts_.scope;
  const auto& texts = *view().table;
  const auto t = mcp_page_texts(texts);
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  // These values stand when the vault service cannot be read: no items, time zero and no vault,
  // which also leaves out the revoke button below.
  app_core::models::ItemList items;
  std::int64_t now = 0;
  std::shared_ptr<core::VaultService> vault;
  if (auto bound = scope.read(core::vault_service_provider)) {
    vault = *bound;
    items = vault->items();
    now = vault->clock().unix_ms();
  }
  const auto shared = ai::shared_ai_items(items);
  const auto log = scope.read(core::ai_access_log_provider);
  // Without loaded log data the count is 0, so the tile shows a number at once. The listener on
  // the provider rebuilds the page when the data arrives. The remote count below works the same
  // way.
  const std::size_t reads = log.data() != nullptr ? ai::seven_day_count(*log.data(), now) : 0;
  const auto history = scope.read(ai::remote_approval_history_provider);
  const std::size_t remote =
      history.data() != nullptr ? ai::visible_remote_records(std::optional(*history.data())).size() : 0;
  const auto summary = mcp_summary(texts, states, shared.size());
  shown_reads_ = reads;
  shown_remote_ = remote;

  auto* card = new ds::ZelviCard(s, false, 12, content_);
  card->setObjectName("mcp_summary");
  // The cast is unchecked and relies on the card's layout being a QVBoxLayout.
  auto* inside = static_cast<QVBoxLayout*>(card->layout());
  auto* head = new QHBoxLayout();
  head->setSpacing(s.px(12));
  const QColor tint = ds::to_qcolor(summary.connected ? colors.brand : colors.text_secondary);
  head->addWidget(new utils::IconTile(ds::ZelviIcons::eye, 36, 18, 10, tint,
                                      ds::to_qcolor(summary.connected ? colors.brand_soft : colors.fill), s, card));
  auto* words = new QVBoxLayout();
  words->setSpacing(s.px(2));
  words->addWidget(ds::plain_label(mq(summary.title), ds::ZelviText::card_title(colors), s, card));
  auto* subtitle = ds::plain_label(mq(summary.subtitle), ds::ZelviText::row_subtitle(colors), s, card);
  subtitle->setObjectName("mcp_summary_subtitle");
  // Room for two lines of text and 2 pixels to spare: with a line spacing of 16 the limit is 34.
  // Anything longer is cut off, which keeps the card from growing.
  subtitle->setMaximumHeight(subtitle->fontMetrics().lineSpacing() * 2 + 2);
  words->addWidget(subtitle);
  head->addLayout(words, 1);
  // The summary has to offer the button and a vault has to be bound, because the handler
  // dereferences the vault.
  if (summary.revoke_all && vault) {
    QPointer<McpPageBody> self(this);
    head->addWidget(mcp_button({.label = mq(t.revoke_all),
                                .on_pressed =
                                    [self, vault, shared] {
                                      // The handler keeps the list of shared items as it was when
                                      // this button was built; a change of the vault's items
                                      // rebuilds the page and with it the button.
                                      if (!self) return;
                                      ai::RevokeConfirm confirm = [self](const std::string& title,
                                                                         const std::string& message,
                                                                         const std::string& label) {
                                        // Turns the dialog's answer into the plain yes or no that
                                        // the revoke step waits for. Each path has to complete the
                                        // promise, or the revocation would wait forever.
                                        app_core::async::Promise<bool, core::ServiceError> answered;
                                        // With the page gone there is no parent for a dialog, and
                                        // the question is answered with no.
                                        if (!self) {
                                          answered.complete(false);
                                          return answered.future();
                                        }
                                        ds::ConfirmOptions options;
                                        options.title = mq(title);
                                        options.message = mq(message);
                                        options.confirm_label = mq(label);
                                        options.danger_confirm = true;
                                        options.icon = ds::ZelviIcons::eye_off;
                                        ds::ConfirmDialog::show(*self, std::move(options))
                                            .then(nullptr, [answered](ds::ConfirmFuture::Result answer) mutable {
                                              // Three layers are opened in turn: the dialog did
                                              // not fail, it gave an answer, and the answer was
                                              // yes. A dialog closed without a choice thus counts
                                              // as no.
                                              answered.complete(answer && *answer && **answer);
                                            });
                                        return answered.future();
                                      };
                                      // The call takes the vault by reference, so the otherwise
                                      // empty continuation holds the shared pointer to keep the
                                      // service alive until the revocation has ended.
                                      ai::revoke_all_ai_access(self->view(), *vault, shared, confirm)
                                          .then(nullptr, [vault](core::Task<void>::Result) {});
                                    },
                                .variant = ds::ZelviButtonVariant::ghost,
                                .size = ds::ZelviButtonSize::sm,
                                .icon = std::nullopt,
                                .trailing_icon = std::nullopt,
                                .destructive = true},
                               s, card, "mcp_revoke_all"));
  }
  inside->addLayout(head);
  auto* tiles = new QHBoxLayout();
  tiles->setSpacing(s.px(8));
  QPointer<McpPageBody> self(this);
  auto* scope_ptr = parts_.scope;
  auto scale = s;
  // This helper may capture by reference because it is used only while the function runs. The tap
  // handlers passed to it run later and therefore capture copies.
  auto add_tile = [&](const std::string& label, std::size_t value, const std::string& caption, ds::ZelviIcons icon,
                      ds::StatTone tone, std::function<void()> tap, const char* name) {
    auto* tile = new ds::StatCard({.label = mq(label),
                                   .value = QString::number(value),
                                   .caption = mq(caption),
                                   .caption_color = std::nullopt,
                                   .icon = icon,
                                   .tone = tone,
                                   .on_tap = std::move(tap)},
                                  s, card);
    tile->setObjectName(name);
    // The equal stretch factor shares the width evenly among the three tiles.
    tiles->addWidget(tile, 1);
  };
  add_tile(
      t.stat_shared, shared.size(), t.stat_shared_caption, ds::ZelviIcons::eye, ds::StatTone::primary,
      [scope_ptr] {
        // The section is chosen before the navigation, so the selection is already in place when
        // the home route opens. This handler uses only the scope and needs no guard for the body.
        scope_ptr->set(shell::sidebar_selection_provider,
                       shell::SidebarSelection{.section = shell::SidebarSection::ai_readable});
        if (auto navigator = scope_ptr->read(router::navigator_provider); navigator && *navigator)
          (*navigator)->go("/");
      },
      "mcp_stat_shared");
  add_tile(
      t.stat_reads, reads, t.stat_reads_caption, ds::ZelviIcons::clock, ds::StatTone::neutral,
      [self, scope_ptr, scale] {
        if (!self) return;
        // Dropped first, so the dialog does not start from the log that was read for the tile. The
        // dialog is opened over the body and not over the tile, because a rebuild may remove the
        // tile while the dialog is open.
        scope_ptr->invalidate(core::ai_access_log_provider);
        ai::show_ai_access_log_dialog(*self, *scope_ptr, scale).then(nullptr, [](core::Task<void>::Result) {});
      },
      "mcp_stat_reads");
  add_tile(
      t.stat_remote, remote, t.stat_remote_caption, ds::ZelviIcons::device, ds::StatTone::neutral,
      [self, scope_ptr, scale] {
        if (!self) return;
        ai::show_remote_approval_log_dialog(*self, *scope_ptr, scale).then(nullptr, [](core::Task<void>::Result) {});
      },
      "mcp_stat_remote");
  inside->addLayout(tiles);
  column.addWidget(card);

  auto* intro = ds::plain_label(mq(t.intro), ds::ZelviText::row_subtitle(colors), s, content_);
  intro->setObjectName("mcp_intro");
  column.addWidget(intro);
  column.addWidget(new ai::AiTempGrantsSection(scope, parts_.toasts, {16, 0}, s, content_));
}

void McpPageBody::add_clients(QVBoxLayout& column, const std::vector<AiClientState>& states) {
  const auto& texts = *view().table;
  const auto t = mcp_page_texts(texts);
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  column.addSpacing(s.px(8));
  column.addWidget(ds::plain_label(mq(t.connect_title), ds::ZelviText::card_title(colors), s, content_));
  const auto located = parts_.setup->locate_cli();
  // A missing command line program only adds this warning; the client rows below are built all the
  // same.
  if (!located) {
    auto* hint = new ds::HintCard({.icon = ds::ZelviIcons::info,
                                   .tone = ds::HintTone::warning,
                                   .title = std::nullopt,
                                   .body = mq(t.cli_missing),
                                   .compact = false},
                                  s, content_);
    hint->setObjectName("mcp_cli_missing");
    column.addWidget(hint);
  }
  // The same text that run_mcp_action() hands to connect(), in the current language, so the
  // installed rules are compared with what connecting now would supply.
  const auto rules = std::string(ai_rules_text(texts));
  QPointer<McpPageBody> self(this);
  for (const auto& group : mcp_groups(texts, states, show_all_)) {
    column.addWidget(ds::plain_label(mq(group.heading), ds::ZelviText::section(colors), s, content_));
    auto* box = new McpListBox(s, content_);
    box->setObjectName(QString("mcp_group_%1").arg(static_cast<int>(group.group)));
    for (const auto& state : group.clients) {
      // The facts are asked of the setup port again on each build; mcp_client_row() alone turns
      // them into wording, badge, action and buttons.
      McpClientFacts facts{.state = state,
                           .outdated = parts_.setup->rules_outdated(state.client, rules),
                           .rules_path = std::nullopt,
                           .rules_installed = parts_.setup->rules_installed(state.client)};
      // Left empty for a client that has no rules file path.
      if (auto path = parts_.setup->rules_file_path(state.client)) facts.rules_path = path->string();
      const auto model = mcp_client_row(texts, facts);
      auto* row = new QWidget(box);
      row->setObjectName(mq("mcp_row_" + model.name));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(s.px(14), s.px(12), s.px(14), s.px(12));
      line->setSpacing(s.px(12));
      auto* words = new QVBoxLayout();
      words->setSpacing(s.px(4));
      auto* top = new QHBoxLayout();
      top->setSpacing(s.px(8));
      top->addWidget(ds::plain_label(mq(model.name), ds::ZelviText::row_title(colors), s, row, false));
      auto* badge = new ds::ZelviBadge({.label = mq(model.badge),
                                        .tone = model.badge_tone == McpBadgeTone::Success ? ds::ZelviBadgeTone::success
                                                                                          : ds::ZelviBadgeTone::neutral,
                                        .icon = std::nullopt,
                                        .small = true,
                                        .on_close = {}},
                                       s, row);
      badge->setObjectName("mcp_badge");
      top->addWidget(badge);
      top->addStretch(1);
      words->addLayout(top);
      std::string description = model.description;
      if (model.extra) description += "\n" + *model.extra;
      auto* about = ds::plain_label(mq(description), ds::ZelviText::row_subtitle(colors), s, row);
      about->setObjectName("mcp_description");
      words->addWidget(about);
      line->addLayout(words, 1);
      // Copied out of the model, which lasts only for this turn of the loop, while the button
      // handlers run later.
      const auto client = model.client;
      const auto action = model.action;
      line->addWidget(
          mcp_button({.label = mq(model.button),
                      .on_pressed =
                          [self, action, client] {
                            if (self) self->run(action, client);
                          },
                      .variant = model.primary ? ds::ZelviButtonVariant::primary : ds::ZelviButtonVariant::secondary,
                      .size = ds::ZelviButtonSize::sm,
                      .icon = std::nullopt,
                      .trailing_icon = std::nullopt},
                     s, row, "mcp_main"),
          0, Qt::AlignTop);
      // A second button next to the main one, present only when the model asks for it; both go
      // through run() with this row's client.
      if (model.disconnect)
        line->addWidget(mcp_button({.label = mq(t.disconnect),
                                    .on_pressed =
                                        [self, client] {
                                          if (self) self->run(McpAction::Disconnect, client);
                                        },
                                    .variant = ds::ZelviButtonVariant::ghost,
                                    .size = ds::ZelviButtonSize::sm,
                                    .icon = std::nullopt,
                                    .trailing_icon = std::nullopt},
                                   s, row, "mcp_disconnect"),
                        0, Qt::AlignTop);
      box->add(row);
    }
    // At most one such row per group, added after its clients: the generic configuration for
    // programs that have no row of their own.
    if (group.other_row) {
      auto* row = new QWidget(box);
      row->setObjectName("mcp_other_clients");
      auto* inner = new QVBoxLayout(row);
      inner->setContentsMargins(s.px(14), s.px(12), s.px(14), s.px(12));
      inner->setSpacing(s.px(8));
      auto* top = new QHBoxLayout();
      auto* words = new QVBoxLayout();
      words->addWidget(ds::plain_label(mq(t.other_clients), ds::ZelviText::row_title(colors), s, row, false));
      words->addWidget(ds::plain_label(mq(t.other_clients_subtitle), ds::ZelviText::row_subtitle(colors), s, row));
      top->addLayout(words, 1);
      top->addWidget(mcp_button({.label = mq(t.copy_config),
                                 .on_pressed =
                                     [self] {
                                       if (self) self->copy_config();
                                     },
                                 .variant = ds::ZelviButtonVariant::secondary,
                                 .size = ds::ZelviButtonSize::sm,
                                 .icon = ds::ZelviIcons::copy,
                                 .trailing_icon = std::nullopt},
                                s, row, "mcp_copy_config"),
                     0, Qt::AlignTop);
      inner->addLayout(top);
      auto* snippet = new QPlainTextEdit(row);
      snippet->setObjectName("mcp_snippet");
      snippet->setReadOnly(true);
      snippet->setLineWrapMode(QPlainTextEdit::NoWrap);
      snippet->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
      QFont mono = ds::mono_font();
      mono.setPixelSize(s.px(12));
      snippet->setFont(mono);
      const auto json = QString::fromStdString(core::McpSetupService::server_json(cli_path().string()));
      snippet->setPlainText(json);
      // Every line shows (the page scrolls, not the box); a long path
      // scrolls sideways, with room for that bar below the lines.
      snippet->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      // The text has one line more than it has line breaks. With 6 breaks, a line spacing of 15, a
      // document margin of 4 and a frame of 1, the height is 7 * 15 + 2 * 4 + 2 * 1 = 115.
      const int lines_height = QFontMetrics(mono).lineSpacing() * static_cast<int>(json.count('\n') + 1) +
                               static_cast<int>(2 * snippet->document()->documentMargin()) + 2 * snippet->frameWidth();
      // The size hint is used because the bar has no real height before the widget is laid out;
      // the room is kept even if the path turns out to fit.
      snippet->setFixedHeight(lines_height + snippet->horizontalScrollBar()->sizeHint().height() + s.px(4));
      inner->addWidget(snippet);
      box->add(row);
    }
    column.addWidget(box);
  }
  // No button is added when the model returns none. The label and the arrow follow show_all_,
  // which toggle_all() flips before it rebuilds.
  if (auto more = mcp_more_button(texts, states, show_all_))
    column.addWidget(
        mcp_button({.label = mq(more->label),
                    .on_pressed =
                        [self] {
                          if (self) self->toggle_all();
                        },
                    .variant = ds::ZelviButtonVariant::ghost,
                    .size = ds::ZelviButtonSize::sm,
                    .icon = std::nullopt,
                    .trailing_icon = more->expanded ? ds::ZelviIcons::chevron_up : ds::ZelviIcons::chevron_down},
                   s, content_, "mcp_more"),
        0, Qt::AlignLeft);
  column.addSpacing(s.px(8));
  column.addWidget(ds::plain_label(mq(t.rules_title), ds::ZelviText::card_title(colors), s, content_));
  // The prompt callback outlives this function, so it holds the shared setup port and the language
  // flag by value and does not touch the body. It locates the program when it is called, so one
  // installed after this build is still found.
  auto setup = parts_.setup;
  const bool zh = texts.language() == app_core::l10n::Language::Zh;
  column.addWidget(new AiRulesCard({.texts = &texts,
                                    .scale = s,
                                    .clipboard = parts_.clipboard,
                                    .toasts = parts_.toasts,
                                    .prompt = [setup, zh] { return ai_install_text_for(zh, setup->locate_cli()); }},
                                   false, content_));
}

void McpPageBody::add_learn_more(QVBoxLayout& column) {
  const auto& texts = *view().table;
  const auto t = mcp_page_texts(texts);
  const auto& colors = ds::zelvi(this);
  const auto& s = parts_.scale;
  QPointer<McpPageBody> self(this);
  auto* box = new McpListBox(s, content_);
  box->setObjectName("mcp_learn_more_box");
  // The disclosure row: its title over a subtitle that wraps at any width.
  auto* shown = new QWidget;
  // The widget is made without a parent, because the tap target below takes it as its child.
  auto* row_line = new QHBoxLayout(shown);
  row_line->setContentsMargins(s.margins(14, 12, 14, 12));
  row_line->setSpacing(s.px(10));
  row_line->addWidget(new ds::ZelviIcon(ds::ZelviIcons::info, 18, ds::to_qcolor(colors.brand), s, shown), 0,
                      Qt::AlignTop);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(s.px(2));
  titles->addWidget(ds::plain_label(mq(t.learn_more), ds::ZelviText::row_title(colors), s, shown, false));
  titles->addWidget(ds::plain_label(mq(t.learn_more_subtitle), ds::ZelviText::row_subtitle(colors), s, shown));
  row_line->addLayout(titles, 1);
  row_line->addWidget(new ds::ZelviIcon(learn_more_ ? ds::ZelviIcons::chevron_up : ds::ZelviIcons::chevron_down, 16,
                                        std::nullopt, s, shown),
                      0, Qt::AlignVCenter);
  auto* row = new ds::ZelviTapTarget({.child = shown,
                                      .label = mq(t.learn_more + "," + t.learn_more_subtitle),
                                      .on_tap =
                                          [self] {
                                            if (self) self->toggle_learn_more();
                                          }},
                                     box);
  row->setObjectName("mcp_learn_more");
  row->setCursor(Qt::PointingHandCursor);
  box->add(row);
  // The body exists only while the section is open; toggling rebuilds the page instead of hiding
  // it.
  if (learn_more_) {
    auto* body = new QWidget(box);
    body->setObjectName("mcp_learn_more_body");
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(s.px(14), s.px(8), s.px(14), s.px(14));
    lines->setSpacing(s.px(8));
    auto text = [&](const std::string& words, const ds::TextStyle& style) {
      lines->addWidget(ds::plain_label(mq(words), style, s, body));
    };
    text(t.about_title, ds::ZelviText::section(colors));
    text(t.about_body, ds::ZelviText::row_subtitle(colors));
    for (const auto& [label, words] :
         {std::pair{t.grant_label, t.grant_text}, std::pair{t.connect_label, t.connect_text},
          std::pair{t.limits_label, t.limits_text}}) {
      auto* line = new QHBoxLayout();
      auto* name = ds::plain_label(mq(label), ds::ZelviText::row_title(colors), s, body, false);
      // The fixed width lines up the three explanations in one column, whatever the length of
      // their labels.
      name->setFixedWidth(s.px(40));
      line->addWidget(name, 0, Qt::AlignTop);
      line->addWidget(ds::plain_label(mq(words), ds::ZelviText::row_subtitle(colors), s, body), 1);
      lines->addLayout(line);
    }
    lines->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::shield,
                                       .tone = ds::HintTone::neutral,
                                       .title = std::nullopt,
                                       .body = mq(t.lock_hint),
                                       .compact = false},
                                      s, body));
    text(t.verify_title, ds::ZelviText::section(colors));
    int number = 0;
    // The number is raised before it is used, so the steps read "1. ", "2. " and "3. ".
    for (const auto* step : {&t.step1, &t.step2, &t.step3})
      text(std::to_string(++number) + ". " + *step, ds::ZelviText::row_subtitle(colors));
    lines->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::shield,
                                       .tone = ds::HintTone::info,
                                       .title = std::nullopt,
                                       .body = mq(t.security_note),
                                       .compact = false},
                                      s, body));
    text(t.advanced, ds::ZelviText::caption(colors));
    box->add(body);
  }
  column.addWidget(box);
}

// parts.scope must not be null, and the scope has to outlive the deferred call below, which keeps
// a plain pointer to it.
QWidget* make_mcp_page(McpPageParts parts) {
  auto& scope = *parts.scope;
  // The sidebar's "new" mark on the AI entry goes once the page was seen.
  if (!scope.read(core::ai_entry_seen_provider)) {
    auto* scope_ptr = parts.scope;
    // Put off to the next turn of the event loop, so listeners of the provider are not notified
    // while the page is still being built.
    QTimer::singleShot(0, [scope_ptr] {
      // The value in memory changes first and the stored one follows. If the preferences service
      // cannot be read or the write fails, the page counts as seen only in this scope.
      scope_ptr->set(core::ai_entry_seen_provider, true);
      if (auto preferences = scope_ptr->read(core::preferences_service_provider))
        (*preferences)->set_ai_entry_seen().then(nullptr, [](core::Task<void>::Result) {});
    });
  }
  const auto& texts = l10n::localizations_for(scope.read(core::locale_provider));
  router::Navigator* navigator = nullptr;
  // An unreadable provider leaves the navigator null, and the page is made without one.
  if (auto bound = scope.read(router::navigator_provider)) navigator = bound->get();
  // The scale is copied out before the next line moves the parts into the body; after that, parts
  // must not be read.
  const auto scale = parts.scale;
  auto* body = new McpPageBody(std::move(parts));
  return make_sub_page(mq(mcp_page_texts(texts).title), body, navigator, scale);
}

}  // namespace vault_ui::settings
