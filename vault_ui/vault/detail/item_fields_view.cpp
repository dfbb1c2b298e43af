/*
 * Turns an item's field rows and notes into widgets and wires their buttons to the services. The
 * field view takes its rows once, in its constructor, and builds a passkey block, a live code
 * field or a plain secure field for each. The live code runs as a loop: a request stores its
 * result, the field's options are rebuilt from it, and a one-shot timer starts the next request.
 * Widgets and callbacks copy the services struct, but its pointers are borrowed, so the scope,
 * table, toasts, launcher and timers must outlive them.
 */
#include "vault_ui/vault/detail/item_fields_view.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app_core/services/account_tools.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/vault/detail/notes_markdown.hpp"
#include "vault_ui/vault/detail/open_item_url.hpp"
#include "vault_ui/vault/detail/passkey_fields.hpp"
#include "vault_ui/vault/history/history_dialogs.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault::detail {

namespace {

namespace ds = design_system;
namespace svc = app_core::services;

// Passes the length explicitly because a string_view need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

utils::ActionView action_view(const ItemDetailServices& services, QObject* view) {
  return {view, services.table, services.toasts, services.scope};
}

// The returned callback holds its own copies of the services, label and item id, so it does not
// depend on the caller's variables. The view is held weakly: once it is destroyed, a late copy
// does nothing instead of reaching a dangling pointer.
ds::SecretCopy copy_to_clipboard(const ItemDetailServices& services, QObject* view, std::string label,
                                 std::string item_id) {
  return [services, view = QPointer<QObject>(view), label, item_id](const base::SecretString& value) {
    if (view.isNull()) return;
    utils::copy_sensitive_with_toast(action_view(services, view.data()), label, value, item_id);
  };
}

// Holds the owner weakly, as the copy callback does, and keeps its own copy of the address. The
// launcher is dereferenced at the press, so it must be set by then.
ds::ZelviIconButton* open_button(const ItemDetailServices& services, QWidget* owner, std::string url) {
  return new ds::ZelviIconButton({.icon = ds::ZelviIcons::external,
                                  .on_pressed =
                                      [services, owner = QPointer<QWidget>(owner), url] {
                                        if (owner.isNull()) return;
                                        open_item_url(action_view(services, owner.data()), *services.launcher, url);
                                      },
                                  .tooltip = qtext(open_in_browser_label(*services.table)),
                                  .size = 28},
                                 services.scale);
}

// The notes' box: the fields' surface with their corner radius.
class NotesCard final : public QWidget {
 public:
  NotesCard(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ds::fill_rounded(painter, rect(), scale_.exact(12), ds::zelvi(this).surface);
  }

 private:
  ds::Scale scale_;
};

}  // namespace

ds::SecureFieldStrings secure_field_strings(const app_core::l10n::AppLocalizations& table) {
  auto text = [](std::string_view shown) { return std::optional<QString>(qtext(shown)); };
  return {.copy = text(table.detail_secure_copy()),
          .show = text(table.detail_secure_show()),
          .hide = text(table.detail_secure_hide()),
          .large_type = text(table.detail_secure_large_type()),
          .check_breaches = text(table.detail_secure_check_breaches()),
          .history = text(table.detail_secure_history()),
          .large_type_hint = text(table.detail_secure_large_type_hint()),
          .copied = text(table.detail_secure_copied()),
          .show_more = text(table.detail_secure_show_more()),
          .show_less = text(table.detail_secure_show_less())};
}

// The badge counts down by itself from the seconds it is given and does not ask for a new code;
// TotpField makes a new badge for each result.
TotpTimerBadge::TotpTimerBadge(app_core::time::TimerScheduler& timers, std::int64_t seconds_left, std::int64_t period,
                               const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), ticker_(timers), remaining_(seconds_left), period_(period), scale_(scale) {
  ticker_.start_repeating(std::chrono::seconds(1), [this] { tick(); });
}

void TotpTimerBadge::tick() {
  // From 3 the ticks give 2, 1, 0. The last step also stops the timer, so the count stays at 0 and
  // does not go negative. A start value of 0 or less ends on the first tick.
  if (remaining_ > 1) {
    --remaining_;
  } else {
    remaining_ = 0;
    ticker_.cancel();
  }
  update();
}

QSize TotpTimerBadge::sizeHint() const { return {scale_.px(46), scale_.px(20)}; }

void TotpTimerBadge::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the antialiased edge of the pill inside the widget.
  const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ds::to_qcolor(colors.brand_soft));
  painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  const double ring = scale_.px(12);
  const QRectF box(scale_.px(6), (height() - ring) / 2, ring, ring);
  painter.setPen(QPen(ds::to_qcolor(colors.divider), scale_.px(1.5)));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(box);
  painter.setPen(QPen(ds::to_qcolor(colors.brand), scale_.px(1.5), Qt::SolidLine, Qt::RoundCap));
  // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. Starting at
  // 90 * 16 puts the origin at the top, and the negative span runs clockwise: a fraction of 0.5
  // gives -2880, which is half a turn.
  painter.drawArc(box, 90 * 16, static_cast<int>(-360 * 16 * totp_ring_fraction(remaining_, period_)));
  const ds::TextStyle label{11, 600, std::nullopt, 1.2, colors.brand};
  painter.setFont(label.font(scale_));
  painter.drawText(QRectF(box.right() + scale_.px(4), 0, width() - box.right() - scale_.px(6), height()),
                   Qt::AlignVCenter | Qt::AlignLeft, QString::number(remaining_) + QStringLiteral("s"));
}

// The label and the timer are initialized from services_, not from the parameter, which has
// already been moved from. This relies on services_ being declared before them in the class.
TotpField::TotpField(ItemDetailServices services, base::SecretString secret, std::string item_id,
                     std::optional<std::string> label, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      secret_(std::move(secret)),
      item_id_(std::move(item_id)),
      label_(label.value_or(one_time_password_label(*services_.table))),
      next_(*services_.timers) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  ds::SecureFieldOptions options;
  options.label = qtext(label_);
  // A placeholder stands in until the first result arrives, and copying is off so that the dashes
  // cannot land on the clipboard.
  options.value = base::SecretString("——————");
  options.monospace = true;
  options.copyable = false;
  options.strings = secure_field_strings(*services_.table);
  field_ = new ds::SecureField(std::move(options), services_.scale, this);
  column->addWidget(field_);
  // Comes last because the result handler writes into field_, which must exist by then.
  refresh();
}

// One turn of the loop: asks for a code, stores the outcome, redraws, and on success schedules the
// next turn. The secret is read anew at each request, so a value given to set_secret takes effect
// from the next one.
void TotpField::refresh() {
  auto service = services_.scope->read(svc::totp_service_provider);
  // A service that cannot be read becomes a task that fails with the same message, so the handler
  // below deals with both kinds of failure in one branch.
  auto generated =
      service ? (*service)->generate(secret_) : svc::refused_task<svc::TotpResult>(service.error().message);
  generated.then(this, [this](std::expected<svc::TotpResult, svc::ServiceError> result) {
    if (!result) {
      // An earlier result_ may still be stored here; show_state tests error_ first, so the old
      // code is not shown beside the error.
      error_ = utils::friendly_error(utils::failure_of(result.error()), {.table = services_.table});
      next_.cancel();
      return show_state();
    }
    result_ = std::move(*result);
    // Without this reset, show_state would keep showing the earlier error over the new code.
    error_.reset();
    ++refreshes_;
    // The delay comes from the seconds left in this result, not from the full period, so a code
    // fetched in the middle of its period is replaced in step with its expiry.
    next_.start_once(totp_refresh_delay(result_->remaining_seconds), [this] { refresh(); });
    show_state();
  });
}

// Rebuilds the options from scratch for one of three states, tested in this order: error, still
// waiting, code ready. Nothing carries over from the previous state, so the badge and copy action
// appear only with a code.
void TotpField::show_state() {
  ds::SecureFieldOptions options;
  options.label = qtext(label_);
  options.monospace = true;
  options.strings = secure_field_strings(*services_.table);
  if (error_) {
    options.value = base::SecretString(services_.table->detail_totp_invalid_key());
    options.copyable = false;
  } else if (!result_) {
    options.value = base::SecretString("——————");
    options.copyable = false;
  } else {
    options.value = base::SecretString(format_totp_code(result_->code.view()));
    // The field's value is the code formatted for display, so the copy action ignores the value it
    // is handed and copies this unformatted code instead. The code is captured by value and stays
    // the one on show when these options were built.
    const auto code = result_->code;
    auto copy = copy_to_clipboard(services_, this, label_, item_id_);
    options.on_copy = [copy, code](const base::SecretString&) { copy(code); };
    // A new badge starts from this result's seconds, which brings the countdown back in line with
    // the code at each refresh.
    options.badge = new TotpTimerBadge(*services_.timers, result_->remaining_seconds, result_->period, services_.scale);
  }
  field_->set_options(std::move(options));
}

// generator_ is looked up through services_, so services_ must stay declared before it.
PasswordStrengthBadge::PasswordStrengthBadge(ItemDetailServices services, base::SecretString password, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      generator_(app_core::state::collaborator(*services_.scope, svc::password_generator_service_provider)),
      password_(std::move(password)) {
  evaluate();
}

void PasswordStrengthBadge::set_password(base::SecretString password) {
  // An unchanged password keeps its score, which avoids a flicker and a needless request.
  if (password == password_) return;
  password_ = std::move(password);
  // Clears the old score before asking for the new one, so the badge is blank in between and does
  // not rate the new password with the old one's score.
  score_.reset();
  update();
  evaluate();
}

// Starts a request and returns at once. The lambda keeps a copy of the password it was made for:
// if "a" is replaced by "b" before the answer comes, the copy no longer equals password_. A failed
// request leaves the score unset and the badge blank.
void PasswordStrengthBadge::evaluate() {
  generator_->evaluate_score(password_).then(this,
                                             [this, evaluated = password_](std::expected<int, svc::ServiceError> r) {
                                               // A score of a password that changed meanwhile is dropped.
                                               if (!r || evaluated != password_) return;
                                               // Keeps the score within the five bands from 0 to 4,
                                               // so an answer of 7 is stored as 4 and -1 as 0. The
                                               // hint, colour and label lookups all use this
                                               // bounded value.
                                               score_ = std::clamp(*r, 0, 4);
                                               setToolTip(qtext(l10n::strength_hint(*services_.table, *score_)));
                                               updateGeometry();
                                               update();
                                             });
}

// The same size with or without a score: the row places its badge once,
// before the score arrives, so an empty badge keeps the room for it.
QSize PasswordStrengthBadge::sizeHint() const { return {services_.scale.px(84), services_.scale.px(18)}; }

void PasswordStrengthBadge::paintEvent(QPaintEvent*) {
  // Nothing is painted until a score is there, though the badge keeps its space in the row.
  if (!score_) return;
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double dot = services_.scale.px(8);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ds::to_qcolor(ds::strength_color(*score_, colors)));
  painter.drawEllipse(QRectF(0, (height() - dot) / 2, dot, dot));
  const ds::TextStyle label{11, 500, std::nullopt, 1.2, colors.text_secondary};
  painter.setFont(label.font(services_.scale));
  painter.setPen(ds::to_qcolor(colors.text_secondary));
  painter.drawText(QRectF(dot + services_.scale.px(5), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   qtext(strength_band_label(*services_.table, *score_)));
}

// The item must not be null, since it is dereferenced at once. Rows are read here and not again,
// so a changed item needs a new view.
ItemFieldsView::ItemFieldsView(ItemDetailServices services, app_core::models::VaultItemPtr item, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), item_(std::move(item)) {
  rows_ = item_field_rows(*services_.table, *item_);
  std::vector<QWidget*> cells;
  for (const auto& row : rows_) {
    if (auto* cell = build_row(row)) {
      // Stores the row's identity with its widget so that row_widget can find it later.
      widgets_.emplace_back(row.identity, cell);
      cells.push_back(cell);
    }
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // An item without rows gets no group, so no empty frame is drawn.
  if (!cells.empty()) column->addWidget(new ds::ZelviFieldGroup(cells, services_.scale, this));
}

// Searches in row order, so if two rows shared an identity the first would be returned.
QWidget* ItemFieldsView::row_widget(const std::string& identity) const {
  const auto found =
      std::find_if(widgets_.begin(), widgets_.end(), [&](const auto& entry) { return entry.first == identity; });
  return found == widgets_.end() ? nullptr : found->second;
}

// Without a page-supplied handler, "View history" opens the field's history
// dialog over this view's window.
ItemFieldsView::HistoryHandler ItemFieldsView::history_opener() {
  if (services_.on_history) return services_.on_history;
  // The weak guard is tested before this is used, because the handler may be called after the view
  // is gone. The window is looked up at the click, so it is the one the view stands in at that
  // moment.
  return [this, guard = QPointer<QWidget>(this)](const FieldHistoryTarget& target, const std::string& label) {
    if (guard.isNull()) return;
    history::show_field_history(
        {.host = window(), .page = action_view(services_, this), .scale = services_.scale},
        {.key = target.key, .label = label, .monospace = target.monospace, .secret = target.secret}, item_);
  };
}

// Passkey and one-time code rows get widgets of their own and return early; other kinds share the
// secure field below. Each widget carries the row's identity as its object name.
QWidget* ItemFieldsView::build_row(const FieldRow& row) {
  if (row.kind == FieldRowKind::passkey) {
    auto* block = new PasskeyFields(services_, item_, this);
    block->setObjectName(qtext(row.identity));
    return block;
  }
  if (row.kind == FieldRowKind::totp) {
    auto* field = new TotpField(services_, row.value, item_->id, row.label, this);
    field->setObjectName(qtext(row.identity));
    return field;
  }
  ds::SecureFieldOptions options;
  options.label = qtext(row.label);
  options.value = row.value;
  options.secret = row.secret;
  options.mask = row.mask;
  options.monospace = row.monospace;
  options.on_copy = copy_to_clipboard(services_, this, row.label, item_->id);
  options.strings = secure_field_strings(*services_.table);
  // The history action is set only for rows that have a history target. Target and label are
  // captured by value because the callback outlasts this call.
  if (row.history) {
    options.on_history = [on_history = history_opener(), target = *row.history, label = row.label] {
      on_history(target, label);
    };
  }
  if (row.opens_url) options.trailing = open_button(services_, this, std::string(row.value.view()));
  if (row.strength_badge) options.badge = new PasswordStrengthBadge(services_, row.value);
  auto* field = new ds::SecureField(std::move(options), services_.scale, this);
  field->setObjectName(qtext(row.identity));
  return field;
}

// Link clicks are reported through anchorClicked but not followed: with open links off, the
// browser would otherwise replace the notes with the link's target. The scroll bars are off
// because fit_height gives the widget the full height of its text.
NotesBrowser::NotesBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  setTextInteractionFlags(Qt::TextBrowserInteraction);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The card's inner space is the only margin, and its colour shows through.
  document()->setDocumentMargin(0);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Catches height changes that come from the text itself, such as new HTML, where the widget's
  // own size has not changed and resizeEvent would not run.
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this](const QSizeF&) { fit_height(); });
}

void NotesBrowser::resizeEvent(QResizeEvent* event) {
  // The base class goes first so that the viewport already has its new width when the height is
  // worked out from it.
  QTextBrowser::resizeEvent(event);
  fit_height();
}

// Wraps the text to the viewport's width first, because the document's height depends on it. The
// height is rounded up so the last line is not cut: 120.3 with no frame gives 121.
void NotesBrowser::fit_height() {
  document()->setTextWidth(viewport()->width());
  const int wanted = static_cast<int>(std::ceil(document()->size().height())) + 2 * frameWidth();
  // Setting the height causes another resize event, which calls this method again. The comparison
  // ends that cycle once the height fits.
  if (wanted != height()) setFixedHeight(wanted);
}

// Returns an empty value for whatever the document asks for, so an image in the notes is neither
// read from disk nor fetched. The counter makes such requests visible to callers.
QVariant NotesBrowser::loadResource(int, const QUrl&) {
  ++refused_;
  return {};
}

// Builds a header with a copy button above a card that holds the rendered notes. The source text
// is kept in notes_ because copying uses it, not the rendered document.
ItemNotesView::ItemNotesView(ItemDetailServices services, std::string item_id, std::string notes, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), item_id_(std::move(item_id)), notes_(std::move(notes)) {
  const auto& table = *services_.table;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* copy = new ds::ZelviIconButton({.icon = ds::ZelviIcons::copy,
                                        .on_pressed = [this] { copy_notes(); },
                                        .tooltip = qtext(table.detail_notes_copy())},
                                       services_.scale);
  copy->setObjectName(QStringLiteral("notes_copy"));
  column->addWidget(new ds::ZelviFieldSectionHeader(qtext(table.detail_notes_title()), copy, services_.scale, this));
  // The notes stand in a card with the fields' inner space, not against its edge.
  auto* card = new NotesCard(services_.scale, this);
  auto* inside = new QVBoxLayout(card);
  inside->setContentsMargins(services_.scale.margins(16, 11, 16, 11));
  browser_ = new NotesBrowser(card);
  const auto& colors = ds::zelvi(parent ? parent : this);
  const auto markdown = logic::notes_markdown_style(colors);
  browser_->setFont(
      ds::TextStyle{markdown.body.size, markdown.body.weight, std::nullopt, std::nullopt, markdown.body.color}.font(
          services_.scale));
  QPalette palette = browser_->palette();
  palette.setColor(QPalette::Text, ds::to_qcolor(markdown.body.color));
  // A transparent base lets the card's painted surface show behind the text.
  palette.setColor(QPalette::Base, Qt::transparent);
  browser_->setPalette(palette);
  browser_->setHtml(qtext(notes_markdown_html(notes_, {markdown, colors.text_tertiary})));
  inside->addWidget(browser_);
  // The browser does not open links itself, so a click is passed on here to the same routine that
  // the fields' open buttons use.
  QObject::connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    open_item_url(action_view(services_, this), *services_.launcher, url.toString().toStdString());
  });
  column->addWidget(card);
}

void ItemNotesView::copy_notes() {
  // For a secure note the notes are the secret: guarded like any field.
  const auto label = std::string(services_.table->detail_notes_title());
  utils::copy_sensitive_with_toast(action_view(services_, this), label, base::SecretString(notes_), item_id_);
}

}  // namespace vault_ui::vault::detail
