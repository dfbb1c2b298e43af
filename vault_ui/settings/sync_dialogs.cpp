#include "vault_ui/settings/sync_dialogs.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "design_system/icons/icon_view.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/emergency_kit_controller.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/adopt_vault_texts.hpp"
#include "vault_ui/settings/settings_model.hpp"
#include "vault_ui/utils/friendly_error.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

constexpr int conflict_row_role = Qt::UserRole + 1;

QLabel* sync_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent) {
  auto* label = auth::styled_label(QString::fromStdString(text), style, scale, Qt::AlignLeft, true, parent);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

ds::ZelviButton* sync_button(const std::string& label, std::function<void()> pressed, ds::ZelviButtonVariant variant,
                             const ds::Scale& scale, QWidget* parent,
                             std::optional<ds::ZelviIcons> icon = std::nullopt) {
  auto options =
      auth::button_options(QString::fromStdString(label), std::move(pressed), variant, ds::ZelviButtonSize::sm);
  options.icon = icon;
  return new ds::ZelviButton(std::move(options), scale, parent);
}

QWidget* icon_title_row(ds::ZelviIcons icon, ds::Argb color, const std::string& title, const ds::Scale& scale,
                        QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(scale.px(8));
  line->addWidget(new ds::IconView(icon, 22, color, scale, row), 0, Qt::AlignTop);
  auto* label = sync_label(title, ds::ZelviText::card_title(ds::zelvi(parent)), scale, row);
  label->setObjectName(QStringLiteral("dialog_title"));
  line->addWidget(label, 1);
  return row;
}

}  // namespace

// ------------------------------------------------------------ conflicts

SyncConflictListModel::SyncConflictListModel(SyncConflictModel& decisions, QObject* parent)
    : QAbstractListModel(parent), decisions_(decisions) {}

int SyncConflictListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(decisions_.conflicts().size());
}

QVariant SyncConflictListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& conflict = decisions_.conflicts()[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return QString::fromStdString(conflict.item_id);
  if (role == conflict_row_role) return QString::fromUtf8(decisions_.decision_of(conflict.item_id).data());
  return {};
}

void SyncConflictListModel::choose(int row, std::string_view decision) {
  if (row < 0 || row >= rowCount()) return;
  decisions_.choose(decisions_.conflicts()[static_cast<std::size_t>(row)].item_id, decision);
  emit dataChanged(index(row), index(row));
}

void SyncConflictListModel::keep_all(std::string_view decision) {
  decisions_.keep_all(decision);
  if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
}

SyncConflictDelegate::SyncConflictDelegate(const app_core::l10n::AppLocalizations& texts, const ds::Scale& scale,
                                           FormatTime format, QObject* parent)
    : QStyledItemDelegate(parent), texts_(texts), scale_(scale), format_(std::move(format)) {}

QSize SyncConflictDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), scale_.px(86));
}

QRect SyncConflictDelegate::pill_rect(const QRect& row, bool local) const {
  const QRect card = row.adjusted(0, 0, 0, -scale_.px(8));
  const int width = scale_.px(92);
  const int height = scale_.px(22);
  const int top = card.top() + scale_.px(local ? 28 : 54);
  return QRect(card.right() - scale_.px(10) - width, top, width, height);
}

void SyncConflictDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const auto& colors = ds::zelvi(qobject_cast<const QWidget*>(option.widget));
  const auto& model = *static_cast<const SyncConflictListModel*>(index.model());
  const auto& conflict = model.decisions().conflicts()[static_cast<std::size_t>(index.row())];
  const std::string decision(model.decisions().decision_of(conflict.item_id));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF card = QRectF(option.rect.adjusted(0, 0, 0, -scale_.px(8))).adjusted(0.5, 0.5, -0.5, -0.5);
  painter->setPen(QPen(ds::to_qcolor(colors.border), 1));
  painter->setBrush(ds::to_qcolor(colors.surface));
  painter->drawRoundedRect(card, scale_.exact(10), scale_.exact(10));
  const int left = option.rect.left() + scale_.px(12);
  const auto caption = ds::ZelviText::caption(colors);
  auto mono = caption;
  mono.monospace = true;
  painter->setFont(mono.font(scale_));
  painter->setPen(ds::to_qcolor(colors.text_tertiary));
  painter->drawText(QRect(left, option.rect.top() + scale_.px(8), card.width(), scale_.px(16)),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    QString::fromStdString(conflict_item_line(texts_, conflict.item_id)));
  const auto line_style = ds::ZelviText::row_subtitle(colors);
  for (const bool local : {true, false}) {
    const QRect pill = pill_rect(option.rect, local);
    const std::string line =
        conflict_version_line(texts_, local, local ? conflict.local_version : conflict.remote_version,
                              format_(local ? conflict.local_updated_at : conflict.remote_updated_at));
    painter->setFont(line_style.font(scale_));
    painter->setPen(ds::to_qcolor(line_style.color));
    const QRect text_box(left, pill.top(), pill.left() - left - scale_.px(8), pill.height());
    painter->drawText(
        text_box, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(QString::fromStdString(line), Qt::ElideRight, text_box.width()));
    const bool selected = decision == (local ? "local" : "remote");
    const ds::Argb edge = selected ? colors.brand : colors.border;
    painter->setPen(QPen(ds::to_qcolor(edge), 1));
    painter->setBrush(ds::to_qcolor(selected ? ds::with_opacity(colors.brand, 0.12) : colors.fill));
    painter->drawRoundedRect(QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2.0, pill.height() / 2.0);
    painter->setFont(ds::TextStyle{11, 600, std::nullopt, 1.2, edge}.font(scale_));
    painter->setPen(ds::to_qcolor(selected ? colors.brand : colors.text_secondary));
    painter->drawText(pill, Qt::AlignCenter,
                      QString::fromStdString(local ? std::string(texts_.sync_conflicts_keep_local())
                                                   : std::string(texts_.sync_conflicts_keep_remote())));
  }
  painter->restore();
}

bool SyncConflictDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto point = static_cast<QMouseEvent*>(event)->position().toPoint();
  auto* rows = static_cast<SyncConflictListModel*>(model);
  for (const bool local : {true, false})
    if (pill_rect(option.rect, local).contains(point)) {
      rows->choose(index.row(), local ? "local" : "remote");
      return true;
    }
  return false;
}

SyncConflictDialog::SyncConflictDialog(DialogFrame& frame, const DialogContext& context,
                                       std::vector<core::PendingConflict> conflicts,
                                       SyncConflictDelegate::FormatTime format, Done done)
    : QWidget(&frame.panel()), frame_(frame), decisions_(std::move(conflicts)), done_(std::move(done)) {
  setObjectName(QStringLiteral("sync_conflict_dialog"));
  hide();
  const auto& texts = *context.texts;
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(context.host);
  auto& content = frame.content();
  content.addWidget(icon_title_row(ds::ZelviIcons::alert, colors.warning,
                                   conflict_dialog_title(texts, decisions_.conflicts().size()), scale, &frame.panel()));
  content.addWidget(sync_label(std::string(texts.sync_conflicts_intro()), ds::ZelviText::row_subtitle(colors), scale,
                               &frame.panel()));
  auto* bulk = new QHBoxLayout;
  bulk->setSpacing(scale.px(8));
  bulk->addWidget(sync_button(
      std::string(texts.sync_conflicts_keep_all_local()), [this] { keep_all("local"); },
      ds::ZelviButtonVariant::secondary, scale, &frame.panel()));
  bulk->addWidget(sync_button(
      std::string(texts.sync_conflicts_keep_all_remote()), [this] { keep_all("remote"); },
      ds::ZelviButtonVariant::secondary, scale, &frame.panel()));
  bulk->addStretch(1);
  content.addLayout(bulk);
  rows_ = new SyncConflictListModel(decisions_, this);
  list_ = new QListView(&frame.panel());
  list_->setObjectName(QStringLiteral("sync_conflict_list"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setUniformItemSizes(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->viewport()->setAutoFillBackground(false);
  list_->setModel(rows_);
  list_->setItemDelegate(new SyncConflictDelegate(texts, scale, std::move(format), list_));
  const int shown = std::min<int>(5, std::max<int>(1, rows_->rowCount()));
  list_->setFixedHeight(shown * scale.px(86));
  content.addWidget(list_);
  auto& actions = frame.actions();
  actions.addWidget(sync_button(
      std::string(texts.sync_conflicts_cancel()), [this] { cancel(); }, ds::ZelviButtonVariant::ghost, scale,
      &frame.panel()));
  actions.addWidget(sync_button(
      std::string(texts.sync_conflicts_apply()), [this] { apply(); }, ds::ZelviButtonVariant::primary, scale,
      &frame.panel(), ds::ZelviIcons::check));
  frame.set_dismiss_outside(false);
  frame.on_closed([this] { answer(std::nullopt); });
}

void SyncConflictDialog::apply() { answer(decisions_.decisions()); }
void SyncConflictDialog::cancel() { answer(std::nullopt); }

void SyncConflictDialog::answer(std::optional<core::SyncDecisions> decisions) {
  if (answered_) return;
  answered_ = true;
  auto done = std::move(done_);
  if (done) done(std::move(decisions));
  frame_.finish();
}

app_core::async::Future<std::optional<core::SyncDecisions>, core::ServiceError> show_sync_conflict_dialog(
    const DialogContext& context, std::vector<core::PendingConflict> conflicts) {
  using Answer = std::optional<core::SyncDecisions>;
  auto promise = std::make_shared<app_core::async::Promise<Answer, core::ServiceError>>();
  auto* frame = new DialogFrame(*context.host, conflict_dialog_max_width, context.scale, context.scope);
  frame->setObjectName(QStringLiteral("conflict_dialog"));
  const auto* texts = context.texts;
  new SyncConflictDialog(
      *frame, context, std::move(conflicts),
      [texts](const QDateTime& at) { return l10n::format_instant(*texts, at.toMSecsSinceEpoch()); },
      [promise](Answer answer) { promise->complete(std::move(answer)); });
  frame->open();
  return promise->future();
}

// ------------------------------------------------------------ progress

SyncProgressBar::SyncProgressBar(Poll poll, const app_core::l10n::AppLocalizations& texts, const ds::Scale& scale,
                                 QWidget* parent)
    : QWidget(parent),
      poll_(std::move(poll)),
      texts_(texts),
      scale_(scale),
      shown_fraction_(*this, std::chrono::milliseconds(200), ds::Curve::Linear, 0.0) {
  setObjectName(QStringLiteral("sync_progress_bar"));
  timer_.setInterval(poll_period);
  connect(&timer_, &QTimer::timeout, this, [this] {
    ++sweep_;
    poll_once();
  });
  poll_once();
  timer_.start();
}

void SyncProgressBar::poll_once() {
  if (!poll_) return;
  // The last answer to arrive wins; a failed poll changes nothing.
  poll_().then(this, [this](core::Task<core::SyncProgress>::Result snapshot) {
    if (!snapshot) return;
    model_.take(*snapshot);
    if (model_.counting()) shown_fraction_.animate_to(model_.finishing() ? 1.0 : model_.fraction());
    update();
  });
}

QSize SyncProgressBar::sizeHint() const { return QSize(scale_.px(320), scale_.px(8 + 6 + 18)); }

void SyncProgressBar::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int text_height = scale_.px(18);
  const auto style = ds::ZelviText::row_subtitle(colors);
  painter.setFont(style.font(scale_));
  const auto percent = model_.percent();
  int right = width();
  if (percent) {
    auto figure_style = style.with_weight(600).with_color(colors.brand);
    figure_style.monospace = true;
    painter.setFont(figure_style.font(scale_));
    painter.setPen(ds::to_qcolor(colors.brand));
    const QString figure = QString::fromStdString(*percent);
    const int figure_width = painter.fontMetrics().horizontalAdvance(figure);
    painter.drawText(QRect(width() - figure_width, 0, figure_width, text_height), Qt::AlignRight | Qt::AlignVCenter,
                     figure);
    right -= figure_width + scale_.px(8);
    painter.setFont(style.font(scale_));
  }
  painter.setPen(ds::to_qcolor(style.color));
  painter.drawText(
      QRect(0, 0, right, text_height), Qt::AlignLeft | Qt::AlignVCenter,
      painter.fontMetrics().elidedText(QString::fromStdString(model_.text(texts_)), Qt::ElideRight, right));
  const double bar_height = scale_.exact(8);
  const QRectF track(0, height() - bar_height, width(), bar_height);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ds::to_qcolor(colors.fill));
  painter.drawRoundedRect(track, bar_height / 2, bar_height / 2);
  painter.setBrush(ds::to_qcolor(colors.brand));
  if (model_.counting()) {
    const double fraction = std::clamp(shown_fraction_.value(), 0.0, 1.0);
    if (fraction > 0)
      painter.drawRoundedRect(
          QRectF(track.left(), track.top(), std::max(bar_height, track.width() * fraction), bar_height), bar_height / 2,
          bar_height / 2);
  } else {
    // Indeterminate: a third of the track sweeping across.
    const double span = track.width() / 3;
    const double phase = static_cast<double>(sweep_ % 10) / 10.0;
    painter.drawRoundedRect(QRectF(track.left() + (track.width() - span) * phase, track.top(), span, bar_height),
                            bar_height / 2, bar_height / 2);
  }
}

// ------------------------------------------------------------ adopt

AdoptVaultDialog::AdoptVaultDialog(DialogFrame& frame, const DialogContext& context, bool rejoin, AdoptFlowParts parts,
                                   Done done)
    : QWidget(&frame.panel()),
      frame_(frame),
      context_(context),
      rejoin_(rejoin),
      parts_(std::move(parts)),
      done_(std::move(done)) {
  setObjectName(QStringLiteral("adopt_vault_dialog"));
  hide();
  const auto& texts = *context.texts;
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(context.host);
  const auto words = adopt_dialog_texts(texts, rejoin);
  auto& content = frame.content();
  content.addWidget(icon_title_row(ds::ZelviIcons::sync, colors.warning, words.title, scale, &frame.panel()));
  content.addWidget(sync_label(words.explanation, ds::ZelviText::row_subtitle(colors), scale, &frame.panel()));
  auto* note = sync_label(words.note, ds::ZelviText::caption(colors), scale, &frame.panel());
  note->setObjectName(QStringLiteral("adopt_note"));
  content.addWidget(note);
  content.addWidget(
      sync_label(words.field_label, ds::ZelviText::row_title(colors).with_weight(500), scale, &frame.panel()));
  ds::ZelviInputOptions field;
  field.obscure = true;
  field.autofocus = true;
  field.on_submitted = [this](const QString&) { submit(); };
  password_ = new ds::ZelviInput(std::move(field), scale, &frame.panel());
  password_->setObjectName(QStringLiteral("adopt_password"));
  content.addWidget(password_);
  auto* error = sync_label("", ds::ZelviText::row_subtitle(colors).with_color(colors.danger), scale, &frame.panel());
  error->setObjectName(QStringLiteral("adopt_error"));
  error->hide();
  content.addWidget(error);
  auto& actions = frame.actions();
  cancel_ = sync_button(
      std::string(texts.sync_adopt_dialog_cancel()), [this] { cancel(); }, ds::ZelviButtonVariant::ghost, scale,
      &frame.panel());
  actions.addWidget(cancel_);
  submit_ = sync_button(
      words.submit, [this] { submit(); }, ds::ZelviButtonVariant::primary, scale, &frame.panel());
  submit_->setObjectName(QStringLiteral("adopt_submit"));
  actions.addWidget(submit_);
  frame.set_dismiss_outside(false);
  frame.set_may_close([this] { return !busy_; });
  frame.on_closed([this] { answer(std::nullopt); });
}

void AdoptVaultDialog::submit() {
  const QString typed = password_->text();
  if (typed.isEmpty() || busy_) return;
  base::SecretString password(typed.toStdString());
  busy_ = true;
  error_.reset();
  refresh();
  if (parts_.set_adopting) parts_.set_adopting(true);
  QPointer<AdoptVaultDialog> guard(this);
  parts_.submit(password).then(this, [this, guard](core::Task<core::AdoptVaultResult>::Result result) {
    if (parts_.set_adopting) parts_.set_adopting(false);
    if (!guard) return;
    if (result) {
      answer(*result);
      return;
    }
    busy_ = false;
    error_ = utils::friendly_error(utils::failure_of(result.error()), {.context = "unlock", .table = context_.texts});
    refresh();
  });
}

void AdoptVaultDialog::cancel() {
  if (!busy_) answer(std::nullopt);
}

void AdoptVaultDialog::refresh() {
  const auto words = adopt_dialog_texts(*context_.texts, rejoin_);
  auto options = submit_->options();
  options.label = QString::fromStdString(busy_ ? words.submit_busy : words.submit);
  options.disabled = busy_;
  options.loading = busy_;
  submit_->set_options(std::move(options));
  auto cancel_options = cancel_->options();
  cancel_options.disabled = busy_;
  cancel_->set_options(std::move(cancel_options));
  if (auto* error = frame_.findChild<QLabel*>(QStringLiteral("adopt_error"))) {
    error->setText(QString::fromStdString(error_.value_or("")));
    error->setVisible(error_.has_value());
  }
}

void AdoptVaultDialog::answer(std::optional<core::AdoptVaultResult> result) {
  if (answered_) return;
  answered_ = true;
  auto done = std::move(done_);
  if (done) done(std::move(result));
  frame_.finish();
}

void show_adopt_done_dialog(const DialogContext& context, bool rejoin, const core::AdoptVaultResult& result,
                            const std::string& biometric_name) {
  const auto& texts = *context.texts;
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(context.host);
  auto* frame = new DialogFrame(*context.host, adopt_dialog_max_width, scale, context.scope);
  frame->setObjectName(QStringLiteral("adopt_done_dialog"));
  auto& content = frame->content();
  content.addWidget(
      icon_title_row(ds::ZelviIcons::check, colors.brand, adopt_done_title(texts, rejoin), scale, &frame->panel()));
  const auto paragraphs = adopt_done_paragraphs(texts, rejoin, result, biometric_name);
  std::string body;
  for (const auto& paragraph : paragraphs) body += (body.empty() ? "" : "\n\n") + paragraph;
  auto* text = sync_label(body, ds::ZelviText::row_subtitle(colors), scale, &frame->panel());
  text->setObjectName(QStringLiteral("adopt_done_body"));
  content.addWidget(text);
  QPointer<DialogFrame> guard(frame);
  // The kit made for this device's own vault opens it no more: the one of
  // the vault now in use is offered at once (its page asks before it
  // replaces the other device's key).
  if (!rejoin && context.scope != nullptr && context.scope->read(core::is_unlocked_provider)) {
    if (auto navigator = context.scope->read(router::navigator_provider)) {
      auto* kit = sync_button(
          std::string(texts.sync_adopt_done_kit()),
          [guard, to_kit = *navigator] {
            if (guard) guard->finish();
            to_kit->go_with_extra("/welcome/kit", std::string(auth::kit_replaces_old_key_extra));
          },
          ds::ZelviButtonVariant::ghost, scale, &frame->panel());
      kit->setObjectName(QStringLiteral("adopt_done_kit"));
      frame->actions().addWidget(kit);
    }
  }
  frame->actions().addWidget(sync_button(
      std::string(texts.sync_adopt_done_ok()),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::primary, scale, &frame->panel()));
  frame->open();
}

core::Task<bool> show_adopt_vault_flow(const DialogContext& context, bool rejoin, AdoptFlowParts parts) {
  using Answer = std::optional<core::AdoptVaultResult>;
  auto promise = std::make_shared<app_core::async::Promise<bool, core::ServiceError>>();
  auto* frame = new DialogFrame(*context.host, adopt_dialog_max_width, context.scale, context.scope);
  frame->setObjectName(QStringLiteral("adopt_dialog"));
  QPointer<QWidget> host(context.host);
  // The window outlives the page: a flow whose page has gone still says
  // what it did there, over whatever the window shows by then.
  QPointer<QWidget> window(context.host->window());
  auto reload = parts.reload;
  // A flow not told the name takes the platform's, as the settings show it.
  auto biometric = parts.biometric_name;
  if (biometric.empty() && context.scope != nullptr && context.texts != nullptr)
    biometric = biometric_name(*context.texts, context.scope->read(auth::biometric_method_provider));
  new AdoptVaultDialog(*frame, context, rejoin, std::move(parts),
                       [promise, context, rejoin, host, window, reload, biometric](Answer answer) {
                         if (!answer) {
                           promise->complete(false);
                           return;
                         }
                         auto after = reload ? reload() : core::done_task();
                         after.then(nullptr, [promise, context, rejoin, host, window, biometric,
                                              result = *answer](core::Task<void>::Result) {
                           auto shown_on = context;
                           if (!host) shown_on.host = window.data();
                           if (shown_on.host != nullptr) show_adopt_done_dialog(shown_on, rejoin, result, biometric);
                           promise->complete(true);
                         });
                       });
  frame->open();
  if (auto* editor = frame->findChild<ds::ZelviInput*>(QStringLiteral("adopt_password"))->editor())
    editor->setFocus(Qt::OtherFocusReason);
  return promise->future();
}

}  // namespace vault_ui::settings
