/*
 * Builds the import and export page out of clickable rows and gives the flow object what it needs
 * to talk to the user: file pickers, password dialogs, a progress dialog and toasts. A click on a
 * row calls the flow, which calls back into the page through the view methods, and most of these
 * return a task that completes when the dialog closes. Dialog frames are made on the window, not
 * on the page, so their handlers share state through shared pointers and guarded pointers instead
 * of relying on the page. The constructor must run in order: services first, then the flow, then
 * the rows, then the actions bound to them. Rows and actions are matched by index alone.
 */
#include "vault_ui/settings/import_export_page.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/auto_sync.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/services/watchtower.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/emergency_kit_html.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/rate_prompt.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace vault_ui::settings {

namespace {

namespace ds = design_system;
namespace svc = app_core::services;
using OptionalPath = std::optional<std::filesystem::path>;

// Both widths are unscaled. The column width goes through scale.px in build_rows, while the dialog
// width is handed to DialogFrame together with the scale.
constexpr int page_max_width = 720;
constexpr int flow_dialog_max_width = 420;
// Long enough to paste into a password manager or a note, then cleared.
constexpr std::int64_t recovery_key_clipboard_seconds = 120;

using L = app_core::l10n::AppLocalizations;
// A text of the message table, by its accessor.
using Text = std::string_view (L::*)() const noexcept;

// Holds accessors and not strings, so the tables below can be constant while the language is
// picked when the page is built, by calling (texts_->*row.title)().
struct RowText {
  Text title;
  Text subtitle;
};

// The order here is the order on screen and also the order of the first nine entries of actions_
// in bind_actions. A row added, removed or moved here needs the same change there, or clicks start
// the wrong flow.
const RowText import_rows[] = {
    {&L::import_export_row_obvault_title, &L::import_export_row_obvault_subtitle},
    {&L::import_export_row_one_password_title, &L::import_export_row_one_password_subtitle},
    {&L::import_export_row_bitwarden_title, &L::import_export_row_bitwarden_subtitle},
    {&L::import_export_row_keepass_title, &L::import_export_row_keepass_subtitle},
    {&L::import_export_row_lastpass_title, &L::import_export_row_lastpass_subtitle},
    {&L::import_export_row_cxf_title, &L::import_export_row_cxf_subtitle},
    {&L::import_export_browser_label, &L::import_export_row_browser_subtitle},
    {&L::import_export_row_shared_item_title, &L::import_export_row_shared_item_subtitle},
    {&L::import_export_row_bulk_kinds_title, &L::import_export_row_bulk_kinds_subtitle},
};

// These follow the import rows in rows_, so the first one here has index 9 and the last has index
// 11.
const RowText export_rows[] = {
    {&L::import_export_obvault, &L::import_export_row_export_obvault_subtitle},
    {&L::import_export_plain_csv, &L::import_export_row_plain_csv_subtitle},
    {&L::import_export_row_emergency_kit_title, &L::import_export_row_emergency_kit_subtitle},
};

// The size is passed along because a string_view need not end in a zero byte. The QString holds
// its own copy, so the source may go away afterwards.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Turns a question into the options of the confirm dialog. The import look set first is the
// default, and a case that warns replaces the icon and the tone.
ds::ConfirmOptions question_options(const app_core::l10n::AppLocalizations& texts, FlowQuestion question) {
  ds::ConfirmOptions options;
  options.icon = ds::ZelviIcons::import_icon;
  options.tone = ds::HintToneSeed::info;
  // There is no default branch, so a compiler that warns about unhandled enum values points here
  // when a question is added. Without a case, the dialog would open with no title or message set.
  switch (question) {
    case FlowQuestion::BitwardenSteps:
      options.title = qtext(texts.import_export_bitwarden_title());
      options.message = qtext(texts.import_export_bitwarden_steps());
      options.confirm_label = qtext(texts.import_export_choose_file());
      break;
    case FlowQuestion::LastPassSteps:
      options.title = qtext(texts.import_export_lastpass_title());
      options.message = qtext(texts.import_export_lastpass_steps());
      options.confirm_label = qtext(texts.import_export_choose_file());
      break;
    case FlowQuestion::BrowserGuide:
      options.title = qtext(texts.import_export_browser_guide_title());
      options.message = qtext(texts.import_export_browser_steps());
      options.confirm_label = qtext(texts.import_export_choose_csv_file());
      break;
    case FlowQuestion::PlainCsvRisk:
      options.icon = ds::ZelviIcons::alert;
      options.tone = ds::HintToneSeed::danger;
      // Set for this question alone: the recovery key question warns too, but keeps the ordinary
      // confirm button.
      options.danger_confirm = true;
      options.title = qtext(texts.import_export_plain_csv());
      // The file has five columns: what it cannot hold is named before the
      // user agrees, so nobody takes it for a whole copy of the vault.
      options.message = qtext(std::string(texts.import_export_plain_csv_left_out()) + "\n\n" +
                              std::string(texts.import_export_plain_csv_risk()));
      options.confirm_label = qtext(texts.import_export_plain_csv_confirm());
      options.cancel_label = qtext(texts.import_export_cancel());
      break;
    case FlowQuestion::RegenerateRecoveryKey:
      options.icon = ds::ZelviIcons::alert;
      options.tone = ds::HintToneSeed::warning;
      options.title = qtext(texts.import_export_regenerate_key_question());
      options.message = qtext(texts.import_export_regenerate_key_message());
      options.confirm_label = qtext(texts.import_export_download_kit());
      options.cancel_label = qtext(texts.import_export_cancel());
      break;
  }
  return options;
}

// Labels on this page also show file paths, import details and messages passed in by the flow.
// Plain text format keeps a label from reading something like <b> in them as markup, which QLabel
// would otherwise detect by itself.
QLabel* flow_label(std::string_view text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent) {
  auto* label = auth::styled_label(qtext(text), style, scale, Qt::AlignLeft, true, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

ds::ZelviButton* flow_button(std::string_view label, std::function<void()> pressed, ds::ZelviButtonVariant variant,
                             const ds::Scale& scale, QWidget* parent) {
  ds::ZelviButtonOptions options;
  options.label = qtext(label);
  options.on_pressed = std::move(pressed);
  options.variant = variant;
  options.size = ds::ZelviButtonSize::sm;
  return new ds::ZelviButton(std::move(options), scale, parent);
}

// Makes an obscured field. The text that comes with the submit signal is dropped, because the
// callers read the field themselves through secret_of when they need it. With an empty
// `submitted`, no handler for Enter is set.
ds::ZelviInput* secret_input(std::string_view placeholder, const ds::Scale& scale, std::function<void()> submitted,
                             QWidget* parent) {
  ds::ZelviInputOptions options;
  options.placeholder = qtext(placeholder);
  options.obscure = true;
  if (submitted) options.on_submitted = [submitted](const QString&) { submitted(); };
  auto* input = new ds::ZelviInput(std::move(options), scale);
  input->setParent(parent);
  return input;
}

// An empty field gives an empty secret, not a missing one. That keeps OK on an empty field apart
// from Cancel, which leaves the caller's optional without a value.
base::SecretString secret_of(const ds::ZelviInput& input) {
  const QByteArray utf8 = input.text().toUtf8();
  return base::SecretString(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// An empty filter string makes QFileDialog list files of every type, which is what a missing group
// asks for.
QString filter_of(const std::optional<utils::FileTypeGroup>& group) {
  return group ? utils::save_dialog_filter({*group}) : QString();
}

// Joins a callback to a task: the method returns the promise's future, and the handler that learns
// the result calls this object with it. The call operator is const so that a lambda which captured
// a copy can use it without being mutable.
template <class T>
struct Answer {
  // Shared, because the object is copied into lambdas that run after the method has returned. The
  // copies must complete the same promise whose future was handed out.
  std::shared_ptr<app_core::async::Promise<T, svc::ServiceError>> promise =
      std::make_shared<app_core::async::Promise<T, svc::ServiceError>>();
  void operator()(T value) const { promise->complete(std::move(value)); }
};

// A file dialog's path, or none when cancelled.
OptionalPath path_of(const QString& chosen) {
  // Qt reports a cancelled dialog as an empty string, and this is where that becomes nullopt.
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

}  // namespace

// Returns the future before the dialog is shown, and completes it with the chosen path or with
// nullopt when the user cancels.
svc::Task<FilePicker::Path> QtFilePicker::open_file(QWidget* parent, const std::optional<utils::FileTypeGroup>& group) {
  Answer<Path> answer;
  QPointer<QWidget> owner(parent);
  const QString filter = filter_of(group);
  // The static QFileDialog call blocks in its own event loop until the dialog is closed. Starting
  // it from a zero timer lets the caller get the task first and attach to it, for example to pass
  // it to hold_while. The parent may be destroyed before the timer fires, and then the guarded
  // pointer is null and the dialog opens without a parent.
  QTimer::singleShot(0, [answer, owner, filter] {
    answer(path_of(QFileDialog::getOpenFileName(owner, QString(), utils::file_dialog_start(), filter)));
  });
  return answer.promise->future();
}

svc::Task<FilePicker::Path> QtFilePicker::choose_folder(QWidget* parent) {
  Answer<Path> answer;
  QPointer<QWidget> owner(parent);
  // Deferred for the same reason as in open_file. The folder dialog takes no filter.
  QTimer::singleShot(0, [answer, owner] {
    answer(path_of(QFileDialog::getExistingDirectory(owner, QString(), utils::file_dialog_start())));
  });
  return answer.promise->future();
}

ImportActionRow::ImportActionRow(const std::string& title, const std::string& subtitle, const ds::Scale& scale,
                                 QWidget* parent)
    : QWidget(parent), scale_(scale) {
  const auto& colors = ds::zelvi(parent);
  auto* layout = new QVBoxLayout(this);
  // The side margins leave room for what paintEvent draws. Before scaling, the icon covers 14 to
  // 32 from the left and the text starts at 44. The chevron covers 12 to 26 from the right and the
  // text stops at 32. Change these numbers together with those in paintEvent.
  layout->setContentsMargins(scale.px(44), scale.px(10), scale.px(32), scale.px(10));
  layout->setSpacing(scale.px(2));
  title_ = flow_label(title, ds::ZelviText::row_title(colors), scale, this);
  subtitle_ = flow_label(subtitle, ds::ZelviText::row_subtitle(colors), scale, this);
  layout->addWidget(title_);
  layout->addWidget(subtitle_);
  // The icon and the chevron are only painted, so the spoken name is made of the two texts.
  setAccessibleName(qtext(title + ", " + subtitle));
  // Must come before set_action, which casts graphicsEffect() and uses it without a null check.
  // The widget takes ownership of the effect.
  setGraphicsEffect(new QGraphicsOpacityEffect(this));
  // A row starts without an action, so disabled and at half opacity, until its creator gives it
  // one.
  set_action({});
}

QString ImportActionRow::title() const { return title_->text(); }

// An empty function is how a row is switched off: it is disabled, gets the arrow cursor and fades
// to half opacity. The new action is stored first, because the lines after it ask has_action.
void ImportActionRow::set_action(std::function<void()> action) {
  action_ = std::move(action);
  setEnabled(has_action());
  setCursor(has_action() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(has_action() ? 1.0 : 0.5);
}

void ImportActionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  // Positions use exact, not px, and are centred by height: at scale 1 a row 60 high puts the 18
  // high icon at (60 - 18) / 2 = 21.
  const double side = scale_.exact(18);
  const QRectF icon(scale_.exact(14), (height() - side) / 2, side, side);
  ds::paint_icon(painter, ds::ZelviIcons::import_icon, icon, ds::to_qcolor(colors.brand));
  const double chevron = scale_.exact(14);
  ds::paint_icon(painter, ds::ZelviIcons::chevron_right,
                 QRectF(width() - scale_.exact(12) - chevron, (height() - chevron) / 2, chevron, chevron),
                 ds::to_qcolor(colors.text_tertiary));
}

void ImportActionRow::mouseReleaseEvent(QMouseEvent* event) {
  // The row acts on release, and only with the pointer still inside, so dragging off the row
  // before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) {
    // The action can replace action_ while it runs: starting a flow may lead to busy_changed,
    // which gives this row an empty function. Calling a local copy keeps the running function
    // alive, and nothing of the row is touched after the call.
    auto action = action_;
    action();
  }
}

// Collects the services from the scope, hands them to the flow, then builds and binds the rows.
// The page keeps what it collected in members, because the flow gets only references and raw
// pointers to them.
ImportExportPage::ImportExportPage(ImportExportPageParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
  auto& scope = *parts_.scope;
  // The locale is read here once, and the rows get their texts as finished strings, so a page
  // already built keeps its language.
  texts_ = &l10n::localizations_for(scope.read(svc::locale_provider));
  vault_ = app_core::state::collaborator(scope, svc::vault_service_provider);
  importer_ = app_core::state::collaborator(scope, svc::import_service_provider);
  info_ = app_core::state::collaborator(scope, svc::vault_info_service_provider);
  // The auto-lock service is optional. When the read gives nothing, the flow receives whatever the
  // member holds by default, and code that uses the pointer has to test it for null.
  if (auto held = scope.read(svc::auto_lock_service_provider)) auto_lock_ = *held;
  save_dialog_ = app_core::state::collaborator(scope, utils::save_dialog_provider);
  files_ = app_core::state::collaborator(scope, file_picker_provider);
  clipboard_ = app_core::state::collaborator(scope, svc::clipboard_security_service_provider);

  ImportExportServices services{*vault_, *importer_, *info_, auto_lock_.get(), *save_dialog_, vault_->clock()};
  services.timers = timers_.get();
  services.confirm_presence = [this](const std::string& reason) { return confirm_presence(*parts_.scope, reason); };
  services.build_kit = [this](const base::SecretString& key) {
    // The clock is read when the kit is built, not when the page opens, so a page left open for an
    // hour still puts the current time into the kit.
    return auth::build_kit_for_current_account(*info_, *texts_, key, vault_->clock().unix_ms());
  };
  // Left empty when the page's creator gave no handler, so the flow can tell that the feature is
  // not there.
  if (parts_.open_shared_item) services.open_shared_item = [this] { return parts_.open_shared_item(host()); };
  services.open_batch_change_kind = [this] {
    // Two checks, because the read itself can fail and a successful read can still hold a null
    // pointer. In either case the click does nothing.
    if (auto navigator = parts_.scope->read(router::navigator_provider); navigator && *navigator)
      (*navigator)->push("/settings/batch-change-kind");
  };
  services.ask_enjoy = [this] { maybe_ask_enjoy(*parts_.scope, vault_->clock()); };
  services.after_write = [this] {
    // The report must count the new items, as after any other change of them.
    if (auto rescan = parts_.scope->read(svc::watchtower_auto_rescan_provider); rescan && *rescan)
      (*rescan)->schedule();
    // Independent of the rescan above: when one of the two services is missing, the other is still
    // scheduled.
    if (auto sync = parts_.scope->read(svc::auto_sync_provider); sync && *sync) (*sync)->schedule();
  };
  // The flow keeps a reference to this page as its views. It must exist before bind_actions, which
  // dereferences flow_.
  flow_.emplace(*texts_, std::move(services), *this);
  build_rows();
  bind_actions();
}

ImportExportPage::~ImportExportPage() {
  // The progress frame belongs to the window and refuses to be closed by the user. If the page
  // went away during an import without this, the dialog would stay over the window with nobody
  // left to end it.
  if (progress_) progress_->finish();
}

// Dialogs are hosted by the top-level window, so they cover more than the page. open_dialog
// searches the children of the same window.
QWidget& ImportExportPage::host() { return *window(); }

void ImportExportPage::build_rows() {
  const auto& colors = ds::zelvi(this);
  const auto& scale = parts_.scale;
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  auto* canvas = new QWidget(scroll);  // under the window at once, so its rows find the theme
  auto* centred = new QHBoxLayout(canvas);
  auto* column_widget = new QWidget(canvas);
  // The layout stretches the column with the window up to this width. Beyond it the column stays
  // 720 scaled units wide, and the space left over is split between both sides.
  column_widget->setMaximumWidth(scale.px(page_max_width));
  centred->addWidget(column_widget);
  auto* column = new QVBoxLayout(column_widget);
  column->setContentsMargins(scale.px(20), scale.px(12), scale.px(20), scale.px(24));
  column->setSpacing(scale.px(4));
  auto section = [&](std::string_view text) {
    column->addSpacing(scale.px(8));
    column->addWidget(flow_label(text, ds::ZelviText::section(colors), scale, column_widget));
  };
  // Generic because the two tables are arrays of different lengths, nine and three, and so of
  // different types. Each widget is added to the layout and to rows_ in the same step, which keeps
  // the index in rows_ equal to the place on screen.
  auto add_rows = [&](const auto& texts) {
    for (const RowText& row : texts) {
      auto* widget = new ImportActionRow(std::string((texts_->*row.title)()), std::string((texts_->*row.subtitle)()),
                                         scale, column_widget);
      column->addWidget(widget);
      rows_.push_back(widget);
    }
  };
  section(texts_->import_export_section_import());
  add_rows(import_rows);
  section(texts_->import_export_section_export());
  ds::HintCardOptions hint;
  hint.icon = ds::ZelviIcons::alert;
  hint.tone = ds::HintTone::warning;
  hint.title = qtext(texts_->import_export_plain_text_hint_title());
  hint.body = qtext(texts_->import_export_plain_text_hint_body());
  column->addWidget(new ds::HintCard(std::move(hint), scale, column_widget));
  add_rows(export_rows);
  column->addStretch(1);
  scroll->setWidget(canvas);
}

// Needs flow_ and a filled rows_. The twelve entries stand in the order of import_rows followed by
// export_rows: entry 0 imports an obvault file, entry 8 changes kinds in bulk, entry 9 is the
// first export.
void ImportExportPage::bind_actions() {
  // The lambdas capture f by reference, which binds them to the flow object itself and not to this
  // local name. They stay valid after the method returns, as long as flow_ is not emplaced again.
  auto& f = *flow_;
  actions_ = {
      [&f] { f.import_obvault(); },     [&f] { f.pick_one_password_format(); }, [&f] { f.import_bitwarden_guided(); },
      [&f] { f.import_kdbx(); },        [&f] { f.import_last_pass_guided(); },  [&f] { f.import_cxf(); },
      [&f] { f.import_browser_csv(); }, [&f] { f.open_shared_item(); },         [&f] { f.change_kinds_in_bulk(); },
      [&f] { f.export_obvault(); },     [&f] { f.export_plain_csv(); },         [&f] { f.save_emergency_kit(); },
  };
  // The rows were built without actions, so this call is what first makes them clickable.
  busy_changed(false);
}

// While a flow runs, the rows lose their actions, so a second flow cannot be started from them.
// Afterwards they get them back from actions_.
void ImportExportPage::busy_changed(bool busy) {
  // The loop runs over rows_ and indexes actions_ without a check, so actions_ must have at least
  // as many entries.
  for (std::size_t at = 0; at < rows_.size(); ++at)
    rows_[at]->set_action(busy ? std::function<void()>() : actions_[at]);
}

DialogFrame* ImportExportPage::open_dialog() const {
  // DialogFrame has no meta-object of its own, so qobject_cast cannot find it.
  DialogFrame* top = nullptr;
  // The loop does not stop at the first match. Qt keeps the children in stacking order, with a
  // raised widget moved to the end, so the last visible frame is the one on top. With no visible
  // frame the result is null.
  for (QObject* child : window()->children())
    if (auto* frame = dynamic_cast<DialogFrame*>(child); frame != nullptr && frame->isVisible()) top = frame;
  return top;
}

// Opens a dialog that the user cannot close: clicks outside are ignored and may_close answers no.
// Its end comes from close_progress or from the page's destructor, which both call finish. So a
// flow that opens it must also close it on failure.
void ImportExportPage::open_progress(const std::string& label) {
  const auto& colors = ds::zelvi(this);
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, parts_.scale, parts_.scope);
  frame->setObjectName(QStringLiteral("import_progress"));
  frame->set_dismiss_outside(false);
  frame->set_may_close([] { return false; });
  auto* body = frame->content().parentWidget();
  const std::string line = texts_->import_export_importing(label);
  frame->content().addWidget(flow_label(line, ds::ZelviText::row_title(colors), parts_.scale, body));
  frame->content().addWidget(
      flow_label(texts_->import_export_progress_note(), ds::ZelviText::row_subtitle(colors), parts_.scale, body));
  auto* count = flow_label("", ds::ZelviText::row_subtitle(colors), parts_.scale, body);
  count->setObjectName(QStringLiteral("import_progress_count"));
  // Stays hidden until the first show_progress, so an import that reports no numbers shows no
  // empty count line.
  count->hide();
  frame->content().addWidget(count);
  progress_count_ = count;
  progress_ = frame;
  frame->open();
}

void ImportExportPage::show_progress(const svc::ImportProgress& progress) {
  // An answer about the progress can arrive when no dialog is there to show it, and is then
  // dropped.
  if (!progress_count_) return;
  progress_count_->setText(qtext(texts_->import_export_progress_count(progress.done, progress.total)));
  progress_count_->show();
}

void ImportExportPage::close_progress() {
  // Can be called when no dialog is open, and called twice: the second call finds progress_ null
  // and does nothing.
  if (progress_) progress_->finish();
  progress_ = nullptr;
}

void ImportExportPage::show_toast(const FlowToast& toast) {
  // Without a toast host, the message is dropped.
  if (parts_.toasts == nullptr) return;
  if (toast.tone == ToastTone::Danger)
    parts_.toasts->show_error(toast.text);
  else
    parts_.toasts->show(toast.text);
}

namespace {

// A dialog with a title, body lines and one "Got it" button.
svc::Task<void> show_lines(QWidget& host, const design_system::Scale& scale, app_core::state::Scope* scope,
                           const app_core::l10n::AppLocalizations& texts, const std::string& name,
                           const std::string& title, const std::vector<std::pair<std::string, bool>>& lines) {
  const auto& colors = ds::zelvi(&host);
  Answer<std::monostate> closed;
  auto* frame = new DialogFrame(host, flow_dialog_max_width, scale, scope);
  frame->setObjectName(qtext(name));
  // The task completes from the close handler and not from the button, so closing the dialog in
  // another way also lets the waiting flow go on.
  frame->on_closed([closed] { closed(std::monostate{}); });
  auto* body = frame->content().parentWidget();
  frame->content().addWidget(flow_label(title, ds::ZelviText::card_title(colors), scale, body));
  for (const auto& [text, small] : lines)
    frame->content().addWidget(
        flow_label(text, small ? ds::ZelviText::caption(colors) : ds::ZelviText::row_subtitle(colors), scale, body));
  // The button's handler keeps a guarded pointer, so a call that comes after the frame is deleted
  // does nothing.
  QPointer<DialogFrame> guard(frame);
  frame->actions().addWidget(flow_button(
      texts.import_export_got_it(),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::primary, scale, frame));
  frame->open();
  // The promise needs a value type, so it carries a monostate. This step throws the value away to
  // give the Task<void> the callers expect.
  return closed.promise->future().then(nullptr, [](auto) {});
}

}  // namespace

svc::Task<void> ImportExportPage::show_details(const std::string& title, const DetailsCut& cut) {
  std::vector<std::pair<std::string, bool>> lines;
  // The flag marks a line as small, which gives it the caption style. show_notice passes false for
  // its body, which gets the larger subtitle style.
  for (const auto& bullet : cut.bullets) lines.emplace_back(bullet, true);
  if (cut.caption) lines.emplace_back(*cut.caption, true);
  return show_lines(host(), parts_.scale, parts_.scope, *texts_, "import_details", title, lines);
}

svc::Task<void> ImportExportPage::show_notice(const std::string& title, const std::string& body) {
  return show_lines(host(), parts_.scale, parts_.scope, *texts_, "import_notice", title, {{body, false}});
}

// Reduces three outcomes to a bool: a failed dialog and one closed without a choice both count as
// no, so a flow goes on only after a clear yes.
svc::Task<bool> ImportExportPage::confirm(FlowQuestion question) {
  Answer<bool> answer;
  ds::ConfirmDialog::show(host(), question_options(*texts_, question), parts_.scale)
      .then(nullptr,
            [answer](ds::ConfirmFuture::Result confirmed) { answer(confirmed && confirmed->value_or(false)); });
  return answer.promise->future();
}

svc::Task<std::optional<OnePasswordFormat>> ImportExportPage::choose_one_password_format() {
  const auto& colors = ds::zelvi(this);
  const auto& scale = parts_.scale;
  Answer<std::optional<OnePasswordFormat>> answer;
  // Shared between the tiles, which write it, and the close handler, which reads it. Cancel leaves
  // it empty, so the answer is nullopt.
  auto chosen = std::make_shared<std::optional<OnePasswordFormat>>();
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, scale, parts_.scope);
  frame->setObjectName(QStringLiteral("one_password_format"));
  frame->on_closed([answer, chosen] { answer(*chosen); });
  auto* body = frame->content().parentWidget();
  frame->content().addWidget(
      flow_label(texts_->import_export_one_password_title(), ds::ZelviText::card_title(colors), scale, body));
  QPointer<DialogFrame> guard(frame);
  struct Tile {
    OnePasswordFormat format;
    std::string_view title;
    bool most_common;
    Text description;
  };
  const Tile tiles[] = {
      {OnePasswordFormat::Pux, "1Password 8", true, &L::import_export_pux_text},
      {OnePasswordFormat::Pif, "1Password 7", false, &L::import_export_pif_text},
  };
  for (const Tile& tile : tiles) {
    auto* row =
        new ImportActionRow(tile.most_common ? texts_->import_export_most_common(tile.title) : std::string(tile.title),
                            std::string((texts_->*tile.description)()), scale, body);
    // The choice is stored before finish, because finish leads to the close handler that sends it.
    // The format is captured by value, since the tiles array is gone by the time of a click.
    row->set_action([guard, chosen, format = tile.format] {
      *chosen = format;
      if (guard) guard->finish();
    });
    frame->content().addWidget(row);
  }
  frame->actions().addWidget(flow_button(
      ds::default_cancel_label().toStdString(),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost, scale, frame));
  frame->open();
  return answer.promise->future();
}

svc::Task<std::optional<base::SecretString>> ImportExportPage::ask_import_password() {
  const auto& colors = ds::zelvi(this);
  const auto& scale = parts_.scale;
  Answer<std::optional<base::SecretString>> answer;
  auto typed = std::make_shared<std::optional<base::SecretString>>();
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, scale, parts_.scope);
  frame->setObjectName(QStringLiteral("backup_password"));
  // The one place where the answer is sent. Cancel and other ways of closing leave `typed` empty
  // and give nullopt, while submit fills it first. The secret is moved out, not copied.
  frame->on_closed([answer, typed] { answer(std::move(*typed)); });
  auto* body = frame->content().parentWidget();
  QPointer<DialogFrame> guard(frame);
  frame->content().addWidget(
      flow_label(texts_->import_export_backup_password_title(), ds::ZelviText::card_title(colors), scale, body));
  frame->content().addWidget(
      flow_label(texts_->import_export_backup_password_text(), ds::ZelviText::row_subtitle(colors), scale, body));
  // The field needs the submit handler when it is made, and the handler needs the field. This
  // shared holder breaks the circle: the handler captures it empty, and it is filled once the
  // field exists. It holds a guarded pointer, so it does not keep the widget alive.
  auto input = std::make_shared<QPointer<ds::ZelviInput>>();
  auto submit = [guard, typed, input] {
    if (*input) *typed = secret_of(**input);
    if (guard) guard->finish();
  };
  *input = secret_input(texts_->import_export_export_password_hint(), scale, submit, body);
  frame->content().addWidget(*input);
  frame->actions().addWidget(flow_button(
      texts_->import_export_cancel(),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost, scale, frame));
  frame->actions().addWidget(
      flow_button(texts_->import_export_ok(), submit, ds::ZelviButtonVariant::primary, scale, frame));
  frame->open();
  (*input)->setFocus();
  return answer.promise->future();
}

// Asks for a new password twice and closes with an answer only when export_password_error finds no
// problem. With a problem, the dialog stays open with the message shown and both fields as they
// were typed.
svc::Task<std::optional<base::SecretString>> ImportExportPage::ask_export_password() {
  const auto& colors = ds::zelvi(this);
  const auto& scale = parts_.scale;
  Answer<std::optional<base::SecretString>> answer;
  auto typed = std::make_shared<std::optional<base::SecretString>>();
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, scale, parts_.scope);
  frame->setObjectName(QStringLiteral("export_password"));
  frame->on_closed([answer, typed] { answer(std::move(*typed)); });
  auto* body = frame->content().parentWidget();
  QPointer<DialogFrame> guard(frame);
  frame->content().addWidget(
      flow_label(texts_->import_export_obvault(), ds::ZelviText::card_title(colors), scale, body));
  frame->content().addWidget(
      flow_label(texts_->import_export_export_password_text(), ds::ZelviText::row_subtitle(colors), scale, body));
  // Enter in the first field goes on to the second; Enter there is OK, as
  // in the other password dialogs of this page.
  auto submit = std::make_shared<std::function<void()>>();
  // Filled after the second field is made, because the first field's Enter handler has to be
  // created before it. The `submit` holder above works in the same way, and its body is assigned
  // last, when the fields and the error line exist.
  auto next = std::make_shared<QPointer<ds::ZelviInput>>();
  auto* first = secret_input(
      texts_->import_export_export_password_hint(), scale,
      [next] {
        if (*next) (*next)->setFocus();
      },
      body);
  auto* second = secret_input(
      texts_->import_export_export_password_confirm(), scale,
      [submit] {
        if (*submit) (*submit)();
      },
      body);
  *next = second;
  auto* error = flow_label("", ds::ZelviText::caption(colors).with_color(colors.danger), scale, body);
  error->setObjectName(QStringLiteral("export_password_error"));
  error->hide();
  frame->content().addWidget(first);
  frame->content().addWidget(second);
  frame->content().addWidget(error);
  // The submit function is owned by handlers inside these widgets, so it refers to them only
  // through guarded pointers and not through pointers that own.
  QPointer<ds::ZelviInput> one(first), two(second);
  QPointer<QLabel> error_line(error);
  // The pointer is copied so that the lambda need not capture the page: the dialog hangs on the
  // window and not on the page.
  const auto* texts = texts_;
  *submit = [guard, typed, one, two, error_line, texts] {
    if (!one || !two || !error_line) return;
    auto password = secret_of(*one);
    // The check returns a message when the pair of entries is not acceptable and nothing when it
    // is. Returning here without calling finish is what keeps the dialog open for another try.
    if (auto problem = export_password_error(*texts, password, secret_of(*two))) {
      error_line->setText(qtext(*problem));
      error_line->show();
      return;
    }
    *typed = std::move(password);
    if (guard) guard->finish();
  };
  frame->actions().addWidget(flow_button(
      texts_->import_export_cancel(),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost, scale, frame));
  // Calls submit without the test used in the second field's handler, because it has been assigned
  // by now.
  frame->actions().addWidget(flow_button(
      texts_->import_export_ok(), [submit] { (*submit)(); }, ds::ZelviButtonVariant::primary, scale, frame));
  frame->open();
  first->setFocus();
  return answer.promise->future();
}

// With `earlier`, the password and the key file are filled in again and the wrong-key line is
// shown, so the user can correct one of them without entering the other anew. The caller gets
// nullopt on cancel, or else the password, which may be empty, with the key file when one is
// picked.
svc::Task<std::optional<KeePassUnlock>> ImportExportPage::ask_keepass_unlock(
    const std::optional<KeePassUnlock>& earlier) {
  const auto& colors = ds::zelvi(this);
  const auto& scale = parts_.scale;
  Answer<std::optional<KeePassUnlock>> answer;
  auto unlock = std::make_shared<std::optional<KeePassUnlock>>();
  // Shared by the choose button, which replaces it, and submit, which copies it into the answer.
  // It starts with the earlier file, so unlocking again without a new pick uses the same one.
  auto key_file = std::make_shared<OptionalPath>(earlier ? earlier->key_file : std::nullopt);
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, scale, parts_.scope);
  frame->setObjectName(QStringLiteral("keepass_unlock"));
  frame->on_closed([answer, unlock] { answer(std::move(*unlock)); });
  auto* body = frame->content().parentWidget();
  QPointer<DialogFrame> guard(frame);
  frame->content().addWidget(
      flow_label(texts_->import_export_keepass_title(), ds::ZelviText::card_title(colors), scale, body));
  frame->content().addWidget(
      flow_label(texts_->import_export_keepass_text(), ds::ZelviText::row_subtitle(colors), scale, body));
  frame->content().addWidget(
      flow_label(texts_->import_export_keepass_password(), ds::ZelviText::row_title(colors), scale, body));
  auto input = std::make_shared<QPointer<ds::ZelviInput>>();
  auto submit = [guard, unlock, input, key_file] {
    // The field and the key file are read at the moment of submitting, before finish, because the
    // close handler sends whatever `unlock` holds by then.
    if (*input) *unlock = KeePassUnlock{secret_of(**input), *key_file};
    if (guard) guard->finish();
  };
  *input = secret_input(texts_->import_export_keepass_password(), scale, submit, body);
  frame->content().addWidget(*input);
  if (earlier) {
    (*input)->set_text(
        QString::fromUtf8(earlier->password.view().data(), static_cast<qsizetype>(earlier->password.view().size())));
    auto* wrong = flow_label(texts_->import_export_keepass_wrong_key(),
                             ds::ZelviText::caption(colors).with_color(colors.danger), scale, body);
    wrong->setObjectName(QStringLiteral("keepass_wrong_key"));
    frame->content().addWidget(wrong);
  }
  auto* key_row = new QWidget(body);
  auto* key_layout = new QHBoxLayout(key_row);
  key_layout->setContentsMargins(0, 0, 0, 0);
  auto* key_label =
      flow_label(*key_file ? (*key_file)->string() : std::string(texts_->import_export_keepass_no_key_file()),
                 ds::ZelviText::caption(colors), scale, key_row);
  key_label->setObjectName(QStringLiteral("keepass_key_file"));
  // A path stays on one line here. After a pick it is shortened in the middle to fit, which keeps
  // the start of the path and the file name readable.
  key_label->setWordWrap(false);
  key_layout->addWidget(key_label, 1);
  QPointer<QLabel> shown_key(key_label);
  auto files = files_;
  QPointer<QWidget> page(this);
  auto* lock = auto_lock_.get();
  key_layout->addWidget(flow_button(
      texts_->import_export_keepass_choose_key_file(),
      [files, page, key_file, shown_key, lock] {
        // No group is passed, so files of every type are offered: a key file has no fixed
        // extension to filter by.
        auto picked = files->open_file(page, std::nullopt);
        // This pick starts from a button inside the dialog and does not pass through the flow, so
        // the page has to hand it to the auto-lock service here. The task that comes back takes
        // the place of the first one.
        if (lock != nullptr) picked = lock->hold_while(std::move(picked));
        // The page is the context of the callback, so it does not run once the page is gone.
        picked.then(page, [key_file, shown_key](svc::Task<FilePicker::Path>::Result path) {
          // A cancelled or failed pick returns early and keeps the key file chosen before,
          // together with its label.
          if (!path || !*path) return;
          *key_file = **path;
          if (shown_key)
            shown_key->setText(
                shown_key->fontMetrics().elidedText(qtext((*path)->string()), Qt::ElideMiddle, shown_key->width()));
        });
      },
      ds::ZelviButtonVariant::secondary, scale, key_row));
  frame->content().addWidget(key_row);
  frame->actions().addWidget(flow_button(
      texts_->import_export_cancel(),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost, scale, frame));
  frame->actions().addWidget(
      flow_button(texts_->import_export_keepass_unlock(), submit, ds::ZelviButtonVariant::primary, scale, frame));
  frame->open();
  (*input)->setFocus();
  return answer.promise->future();
}

svc::Task<OptionalPath> ImportExportPage::pick_file(const std::optional<utils::FileTypeGroup>& group) {
  return files_->open_file(this, group);
}

svc::Task<OptionalPath> ImportExportPage::pick_folder() { return files_->choose_folder(this); }

svc::Task<OptionalPath> ImportExportPage::pick_save(const std::string& suggested_name,
                                                    const utils::FileTypeGroup& group) {
  // The dialog takes a list of groups, and here it gets the one that fits the export.
  return save_dialog_->choose(suggested_name, {group});
}

svc::Task<void> ImportExportPage::show_recovery_key(const base::SecretString& key) {
  const auto& colors = ds::zelvi(this);
  const auto& scale = parts_.scale;
  Answer<std::monostate> closed;
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, scale, parts_.scope);
  frame->setObjectName(QStringLiteral("recovery_key_fallback"));
  // A stray click beside the dialog must not close it, because the key is shown here when its kit
  // could not be written, and the user still has to copy it.
  frame->set_dismiss_outside(false);
  frame->on_closed([closed] { closed(std::monostate{}); });
  auto* body = frame->content().parentWidget();
  frame->content().addWidget(
      flow_label(texts_->import_export_recovery_key_title(), ds::ZelviText::card_title(colors), scale, body));
  frame->content().addWidget(
      flow_label(texts_->import_export_recovery_key_text(), ds::ZelviText::row_subtitle(colors), scale, body));
  auto* shown = flow_label(std::string(key.view()), ds::ZelviText::row_title(colors), scale, body);
  shown->setObjectName(QStringLiteral("recovery_key_text"));
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  frame->content().addWidget(shown);
  QPointer<DialogFrame> guard(frame);
  // `key` is only a reference, and a click on Copy comes after this method has returned. The
  // button's handler therefore holds its own copy, which lives as long as the handler does.
  const auto copied = std::make_shared<base::SecretString>(key);
  auto* toasts = parts_.toasts;
  const auto* texts = texts_;
  frame->actions().addWidget(flow_button(
      texts_->import_export_copy(),
      [copied, toasts, texts, clipboard = clipboard_] {
        // The clipboard service gets the time limit with the secret: 120 seconds. The toast waits
        // for its answer, so the user is told "copied" only after it succeeded, and sees the
        // service's message otherwise.
        clipboard->copy_sensitive(*copied, recovery_key_clipboard_seconds).then(nullptr, [toasts, texts](auto done) {
          if (toasts == nullptr) return;
          if (done)
            toasts->show(std::string(texts->import_export_copied()));
          else
            toasts->show_error(done.error().message);
        });
      },
      ds::ZelviButtonVariant::secondary, scale, frame));
  frame->actions().addWidget(flow_button(
      texts_->import_export_close(),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::primary, scale, frame));
  frame->open();
  return closed.promise->future().then(nullptr, [](auto) {});
}

// Wraps the page in the sub-page frame with its title. When no navigator is bound, the frame is
// given a null pointer.
QWidget* make_import_export_page(ImportExportPageParts parts) {
  std::shared_ptr<router::Navigator> navigator;
  if (auto bound = parts.scope->read(router::navigator_provider)) navigator = *bound;
  const auto& texts = l10n::localizations_for(parts.scope->read(svc::locale_provider));
  // Taken before the next line moves `parts` away. The navigator and the texts are read above for
  // the same reason.
  const auto scale = parts.scale;
  auto* page = new ImportExportPage(std::move(parts));
  return make_sub_page(qtext(texts.settings_import_export()), page, navigator.get(), scale);
}

}  // namespace vault_ui::settings

namespace vault_ui::settings {

// The page gets its picker from the scope through this provider and does not name QtFilePicker
// itself. The factory ignores its Watch argument, as the picker depends on no other provider.
const app_core::state::ServiceProvider<FilePicker> file_picker_provider("filePickerProvider",
                                                                        [](app_core::state::Watch&) {
                                                                          return std::make_shared<QtFilePicker>();
                                                                        });

}  // namespace vault_ui::settings
