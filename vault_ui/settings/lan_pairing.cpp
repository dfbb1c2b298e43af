/*
 * Draws a pairing payload as a QR tile, reads one back, and runs the dialog that pairs with a
 * computer found on the local network. A scan tries the clipboard first and then a picked image,
 * with the caller's hooks supplying the text, the file dialog and the warning. The dialog keeps
 * its facts in a NearbyDevices state: each action changes that state, then calls refresh, and also
 * rebuild_list when the found computers change. Service calls finish later, so their continuations
 * hold a guarded pointer and stop if the panel is gone. One promise carries the result out,
 * completed once through answer.
 */
#include "vault_ui/settings/lan_pairing.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <vector>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/text/ui_space.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "design_system/icons/icon_view.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "platform/desktop/qr_image_decoder.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/qr_symbol.hpp"
#include "vault_ui/utils/save_file.hpp"
#include "vault_ui/vault/attachments/attachment_decode.hpp"
#include "vault_ui/vault/attachments/heif_decode.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

inline constexpr int nearby_dialog_width = 420;

// Text interaction is off so that the label does not keep mouse events for itself: a release over
// a row's title or caption travels up to the JoinOption around it.
QLabel* panel_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
                    Qt::Alignment align = Qt::AlignLeft) {
  auto* label = auth::styled_label(QString::fromStdString(text), style, scale, align, true, parent);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

// A full-width row: the icon, the title filling the row, and a caption at
// its end when there is one; a click runs the action.
class JoinOption final : public QWidget {
 public:
  JoinOption(ds::ZelviIcons icon, const std::string& title, const std::optional<std::string>& trailing,
             std::function<void()> tapped, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), tapped_(std::move(tapped)) {
    setObjectName(QStringLiteral("join_option"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromStdString(title));
    const auto& colors = ds::zelvi(parent);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(scale.px(12), scale.px(10), scale.px(12), scale.px(10));
    line->setSpacing(scale.px(10));
    line->addWidget(new ds::IconView(icon, 18, colors.text_secondary, scale, this), 0, Qt::AlignVCenter);
    auto* name = panel_label(title, ds::ZelviText::row_title(colors), scale, this);
    name->setObjectName(QStringLiteral("join_option_title"));
    line->addWidget(name, 1);
    if (trailing) {
      auto* label = panel_label(*trailing, ds::ZelviText::caption(colors), scale, this);
      label->setObjectName(QStringLiteral("join_option_trailing"));
      line->addWidget(label, 0, Qt::AlignVCenter);
    }
    // A plain QWidget subclass does not paint a style sheet border without this attribute. The
    // selector names the row's own object, so the labels and the icon inside it get no border.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#join_option { border: 1px solid %1; border-radius: %2px; }")
                      .arg(ds::to_qcolor(colors.border).name())
                      .arg(scale.px(10)));
  }
  // Runs the action if there is one; calling an empty std::function would throw.
  void tap() {
    if (tapped_) tapped_();
  }

 protected:
  // Acts on release, not on press, and only while the pointer is still inside the row, so a press
  // can be called off by dragging away before letting go.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
  }

 private:
  std::function<void()> tapped_;
};

}  // namespace

// The encoded text is a temporary that lasts just for this initializer, so the widget keeps the
// symbol and not the text. The low error correction level needs fewer modules for the same text,
// which leaves each one more pixels.
LanPairingQr::LanPairingQr(const LanPairingPayload& payload, double side, const design_system::Scale& scale,
                           QWidget* parent)
    : QWidget(parent), symbol_(utils::qr_symbol(payload.encode().view(), utils::QrLevel::Low)) {
  setObjectName(QStringLiteral("lan_pairing_qr"));
  setFixedSize(scale.size(side, side));
}

// Paints the tile first and then the dark modules over it; the light modules are simply the white
// that shows through.
void LanPairingQr::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF tile(rect());
  QPainterPath rounded;
  rounded.addRoundedRect(tile, tile.width() * 0.08, tile.width() * 0.08);
  painter.fillPath(rounded, Qt::white);
  // Without a symbol the tile stays blank. Going on would also divide by a module count of zero
  // below.
  if (symbol_.isNull()) return;
  // Whole pixels per module keep the modules square and sharp; the rest
  // of the tile is the quiet zone.
  const int modules = symbol_.width();
  // At least 8 pixels are held back from the tile's width, then the module size is rounded down.
  // For a 132 pixel tile and 41 modules: room is 124, a module is 3, the drawing is 123 wide and
  // starts at (132 - 123) / 2 = 4.
  const int room = std::max(1, static_cast<int>(tile.width()) - 8);
  const int module = std::max(1, room / modules);
  const int drawn = module * modules;
  const int left = (width() - drawn) / 2;
  const int top = (height() - drawn) / 2;
  // Smoothing was for the rounded corners; left on, it could blend the edges where dark squares
  // meet.
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int row = 0; row < modules; ++row)
    for (int column = 0; column < modules; ++column)
      if (qGray(symbol_.pixel(column, row)) < 128)
        painter.fillRect(left + column * module, top + row * module, module, module, Qt::black);
}

// Passes the HEIF reader along, so the caller need not know which format the file has.
std::expected<QImage, std::string> load_scan_image(const std::filesystem::path& path) {
  return platform::desktop::load_qr_image(path, heif_picture_reader());
}

// Has three outcomes: an error when decoding failed, an empty optional when it worked but found no
// code, and otherwise the first text. scan_from_image logs the first case and treats the second as
// an ordinary miss.
std::expected<std::optional<std::string>, std::string> read_qr_text(const QImage& picture) {
  auto texts = platform::desktop::decode_qr_symbols(picture);
  if (!texts) return std::unexpected(texts.error());
  if (texts->empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(texts->front()));
}

// Decodes under the allocation limit used for attachment previews, so a picked picture is held to
// the same bound as those.
platform::desktop::HeifReader heif_picture_reader() {
  return [](std::span<const std::uint8_t> bytes) {
    return vault::attachments::decode_heif(bytes, vault::attachments::preview_allocation_limit_mb);
  };
}

// Clipboard text that is not a payload is no error: it is passed over without a warning and the
// image picker comes next.
core::Task<std::optional<LanPairingPayload>> scan_qr_payload(QrScanHooks hooks) {
  // Copied into its own string within the statement, because the text that clipboard_text returns
  // is gone at its end.
  const std::string clipboard = std::string(app_core::text::trim_ui_space(hooks.clipboard_text()));
  if (!clipboard.empty())
    if (auto payload = LanPairingPayload::try_decode(clipboard))
      return core::Task<std::optional<LanPairingPayload>>::ready(std::move(payload));
  // Asked before the file dialog, so that a page which has gone away gets none instead of a dialog
  // nobody expects.
  if (!hooks.still_shown()) return core::Task<std::optional<LanPairingPayload>>::ready(std::nullopt);
  return scan_from_image(std::move(hooks));
}

core::Task<std::optional<LanPairingPayload>> scan_from_image(QrScanHooks hooks) {
  using Result = core::Task<std::optional<LanPairingPayload>>::Result;
  // The continuation below takes its own copy of the hooks, as this parameter ends when the
  // function returns. The texts in the hooks are a bare pointer, so they have to outlive the page
  // that still_shown speaks for.
  auto chosen = hooks.choose_image();
  return chosen.then(nullptr, [hooks](core::Task<ChosenImage>::Result picked) -> Result {
    // A failed dialog, a cancelled one and a page that has gone all end as none, without a
    // warning.
    if (!picked || !*picked || !hooks.still_shown()) return std::optional<LanPairingPayload>();
    std::optional<LanPairingPayload> payload;
    auto image = load_scan_image(**picked);
    // A loading error is handed on as if reading had failed, so both kinds reach the one log line
    // below.
    auto text = image ? read_qr_text(*image) : std::unexpected(image.error());
    if (!text)
      base::log_line("[Orbalen] analyzeImage failed: " + text.error());
    else if (*text)
      payload = LanPairingPayload::try_decode(**text);
    // One warning covers an unreadable file, a picture with no code and a code that is not a
    // pairing payload. The page is checked again before its warning and texts are used.
    if (!payload && hooks.still_shown()) hooks.warn(std::string(hooks.texts->lan_pairing_code_not_recognized()));
    return payload;
  });
}

// The returned task ends with the picked path, or with none when the user cancels.
core::Task<ChosenImage> choose_qr_image(QWidget* parent, const app_core::l10n::AppLocalizations& texts,
                                        core::AutoLockService* auto_lock) {
  app_core::async::Promise<ChosenImage, core::ServiceError> promise;
  const QString filter = QString::fromStdString(std::string(texts.lan_pairing_images())) +
                         QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic *.heif)");
  // getOpenFileName blocks until the user is done, so it is put off to the next turn of the event
  // loop and the caller gets its task first. The parent may be destroyed in between; the guarded
  // pointer then gives null and the dialog opens without a parent.
  QTimer::singleShot(0, [guard = QPointer<QWidget>(parent), promise, filter]() mutable {
    const QString chosen = QFileDialog::getOpenFileName(guard.data(), QString(), utils::file_dialog_start(), filter);
    promise.complete(chosen.isEmpty() ? ChosenImage() : ChosenImage(std::filesystem::path(chosen.toStdString())));
  });
  // With no lock service there is nothing to hold, so the dialog's task is returned as it is.
  if (auto_lock == nullptr) return promise.future();
  // A dialog left open does not keep the vault open past its auto-lock time.
  return auto_lock->hold_while(promise.future(), auto_lock->timeout());
}

// ------------------------------------------------------------ nearby devices

NearbyDevicesPanel::NearbyDevicesPanel(DialogFrame& frame, const DialogContext& context,
                                       std::shared_ptr<core::SyncService> sync, ConfirmTarget confirm_target,
                                       std::optional<std::string> current_fingerprint, Done done)
    : QWidget(&frame.panel()),
      frame_(frame),
      texts_(*context.texts),
      scale_(context.scale),
      sync_(std::move(sync)),
      confirm_target_(std::move(confirm_target)),
      done_(std::move(done)),
      state_(current_fingerprint ? std::optional<std::string_view>(*current_fingerprint) : std::nullopt) {
  // The frame and the texts are kept by reference and must outlive the panel.
  setObjectName(QStringLiteral("nearby_devices_panel"));
  const auto& colors = ds::zelvi(&frame.panel());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale_.px(12));
  title_ = panel_label("", ds::ZelviText::card_title(colors), scale_, this, Qt::AlignHCenter);
  title_->setObjectName(QStringLiteral("nearby_title"));
  column->addWidget(title_);

  // The list page and the code page share one column; refresh shows one and hides the other,
  // depending on whether a computer is picked.
  list_page_ = new QWidget(this);
  list_ = new QVBoxLayout(list_page_);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(scale_.px(8));
  column->addWidget(list_page_);

  code_page_ = new QWidget(this);
  auto* code_column = new QVBoxLayout(code_page_);
  code_column->setContentsMargins(0, 0, 0, 0);
  code_column->setSpacing(scale_.px(10));
  ds::ZelviInputOptions field;
  field.placeholder = QString::fromStdString(std::string(texts_.lan_pairing_six_digits()));
  field.keyboard_type = ds::InputKind::number;
  field.monospace = true;
  field.autofocus = true;
  // Both closures below share this flag: the formatter notes that it dropped something, and the
  // change handler then moves the caret and clears the flag.
  auto reduced = std::make_shared<bool>(false);
  // The formatter is also what stores the code: code_typed keeps the first six digits in the state
  // and returns them for the field. Pasting 123 456 leaves 123456, which differs from what was
  // typed, so the flag is set.
  field.input_formatters.push_back([this, reduced](const QString&, const QString& typed) {
    const QString kept = QString::fromStdString(state_.code_typed(typed.toStdString()));
    *reduced = kept != typed;
    return kept;
  });
  field.on_changed = [this, reduced](const QString&) {
    if (*reduced)
      if (auto* line = qobject_cast<QLineEdit*>(code_->editor())) line->end(false);
    *reduced = false;
    // The state already holds the new digits here, so Connect turns on with the sixth digit and
    // off again when one is deleted.
    refresh();
  };
  // Enter takes the same way as the Connect button. With too few digits pair returns at once, so
  // nothing happens.
  field.on_submitted = [this](const QString&) { (void)pair(); };
  code_ = new ds::ZelviInput(std::move(field), scale_, code_page_);
  code_->setObjectName(QStringLiteral("nearby_code"));
  code_column->addWidget(code_);
  column->addWidget(code_page_);

  error_ = panel_label("", ds::ZelviText::row_subtitle(colors).with_color(colors.danger), scale_, this);
  error_->setObjectName(QStringLiteral("nearby_error"));
  column->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(scale_.px(8));
  auto options = auth::button_options(
      QString::fromStdString(std::string(texts_.lan_pairing_search_again())), [this] { (void)search(); },
      ds::ZelviButtonVariant::secondary, ds::ZelviButtonSize::sm);
  options.icon = ds::ZelviIcons::sync;
  search_ = new ds::ZelviButton(std::move(options), scale_, this);
  search_->setObjectName(QStringLiteral("nearby_search"));
  buttons->addWidget(search_);
  back_ = new ds::ZelviButton(auth::button_options(
                                  QString::fromStdString(std::string(texts_.lan_pairing_pick_another())),
                                  [this] { pick_another(); }, ds::ZelviButtonVariant::ghost, ds::ZelviButtonSize::sm),
                              scale_, this);
  back_->setObjectName(QStringLiteral("nearby_pick_another"));
  buttons->addWidget(back_);
  buttons->addStretch(1);
  connect_ =
      new ds::ZelviButton(auth::button_options(
                              QString::fromStdString(std::string(texts_.lan_pairing_connect())),
                              [this] { (void)pair(); }, ds::ZelviButtonVariant::primary, ds::ZelviButtonSize::sm),
                          scale_, this);
  connect_->setObjectName(QStringLiteral("nearby_connect"));
  buttons->addWidget(connect_);
  column->addLayout(buttons);

  frame.content().addWidget(this);
  // Closing the dialog without a pairing answers none. If the close comes from answer itself,
  // answered_ is already set and this does nothing.
  frame.on_closed([this] { answer(std::nullopt); });
  rebuild_list();
  refresh();
}

NearbyDevicesPanel::~NearbyDevicesPanel() = default;

// Ends the dialog once, whichever comes first, a pairing or a close. The flag is set and the
// callback moved out before it runs, so a call that comes back in cannot answer twice. finish
// comes last, and no member is touched after it.
void NearbyDevicesPanel::answer(NearbyResult result) {
  if (answered_) return;
  answered_ = true;
  auto done = std::move(done_);
  if (done) done(std::move(result));
  frame_.finish();
}

// Copies the whole state into the widgets, so it has to run after each change of state_. It leaves
// the rows alone; those belong to rebuild_list.
void NearbyDevicesPanel::refresh() {
  const bool picked = state_.selected() != nullptr;
  title_->setText(QString::fromStdString(state_.title(texts_)));
  list_page_->setVisible(!picked);
  code_page_->setVisible(picked);
  search_->setVisible(!picked);
  back_->setVisible(picked);
  connect_->setVisible(picked);
  const auto& error = state_.error();
  error_->setText(QString::fromStdString(error.value_or("")));
  error_->setVisible(error.has_value());
  // The options are a copy: a change shows only once set_options hands it back.
  auto search = search_->options();
  search.disabled = state_.searching();
  search.loading = state_.searching();
  search_->set_options(std::move(search));
  auto connect = connect_->options();
  // can_connect is false while pairing too, so the button is disabled as well as loading.
  connect.disabled = !state_.can_connect();
  connect.loading = state_.pairing();
  connect_->set_options(std::move(connect));
  auto back = back_->options();
  // Goes with the check in pick_another: the computer cannot be changed while pairing with it is
  // under way.
  back.disabled = state_.pairing();
  back_->set_options(std::move(back));
}

// Fills the list page with either one notice or a row for each computer. After a failed search
// there is neither, and the error label speaks alone.
void NearbyDevicesPanel::rebuild_list() {
  ds::clear_layout(*list_);
  const auto& colors = ds::zelvi(&frame_.panel());
  if (auto notice = state_.list_notice(texts_)) {
    auto* label = panel_label(*notice, ds::ZelviText::row_subtitle(colors), scale_, list_page_);
    label->setObjectName(QStringLiteral("nearby_notice"));
    list_->addWidget(label);
    return;
  }
  // Each row keeps its own copy of the computer, because the next search replaces the state's
  // list, and a guarded pointer to the panel.
  QPointer<NearbyDevicesPanel> self(this);
  for (const auto& peer : state_.peers()) {
    std::optional<std::string> trailing;
    if (state_.is_current(peer)) trailing = std::string(texts_.lan_pairing_connected_now());
    list_->addWidget(new JoinOption(
        ds::ZelviIcons::device, peer.name, trailing,
        [self, peer] {
          if (self) (void)self->choose(peer);
        },
        scale_, list_page_));
  }
}

// Marks the state as searching before the request goes out, so the looking notice and the busy
// button show while it runs. Without a sync service it does nothing.
core::Task<void> NearbyDevicesPanel::search() {
  if (!sync_) return core::done_task();
  state_.search_started();
  rebuild_list();
  refresh();
  QPointer<NearbyDevicesPanel> self(this);
  return sync_->lan_discover().then(nullptr, [self](core::Task<std::vector<core::LanPeer>>::Result found) {
    // The dialog may have been closed during the search; the late result is then dropped.
    if (!self) return;
    if (found)
      self->state_.search_found(std::move(*found));
    else
      self->state_.search_failed(
          utils::friendly_error(utils::failure_of(found.error()), {.context = "lan", .table = &self->texts_}));
    self->rebuild_list();
    self->refresh();
  });
}

// Takes the computer at once, or after confirm_target_ has said yes when there is such a question.
core::Task<void> NearbyDevicesPanel::choose(const core::LanPeer& peer) {
  // The order matters: select forgets the old code, the field is emptied to match, and refresh
  // shows the code page before its editor is given the focus.
  auto take = [this](const core::LanPeer& picked) {
    state_.select(picked);
    code_->set_text(QString());
    refresh();
    if (auto* editor = code_->editor()) editor->setFocus(Qt::OtherFocusReason);
  };
  if (!confirm_target_) {
    take(peer);
    return core::done_task();
  }
  QPointer<NearbyDevicesPanel> self(this);
  // The computer is copied because the reference passed in may be gone by the time the answer
  // comes. take uses the bare this, so self is checked first. A question that fails counts as no.
  return confirm_target_(peer.fingerprint).then(nullptr, [self, take, peer](core::Task<bool>::Result yes) {
    if (self && yes.value_or(false)) take(peer);
  });
}

void NearbyDevicesPanel::pick_another() {
  if (state_.pairing()) return;
  state_.unselect();
  refresh();
}

// can_connect is false during a pairing, so a second Enter or click starts no second request.
core::Task<void> NearbyDevicesPanel::pair() {
  if (!sync_ || !state_.can_connect()) return core::done_task();
  // The computer and the code are taken as copies before the request. The code is trimmed as in
  // can_connect, so what is sent is exactly the six characters counted there.
  const core::LanPeer peer = *state_.selected();
  const base::SecretString code(std::string(app_core::text::trim_ui_space(state_.code().view())));
  state_.pair_started();
  refresh();
  QPointer<NearbyDevicesPanel> self(this);
  return sync_->lan_pair_by_code(peer, code).then(nullptr, [self](core::Task<core::LanPaired>::Result paired) {
    if (!self) return;
    if (paired) {
      // answer may take the panel down with the dialog, so the state is settled before it and no
      // refresh follows.
      self->state_.pair_ended();
      self->answer(std::move(*paired));
      return;
    }
    // The picked computer and the typed code stay, so the user can correct a digit or try again.
    self->state_.pair_failed(
        utils::friendly_error(utils::failure_of(paired.error()), {.context = "lan", .table = &self->texts_}));
    self->refresh();
  });
}

// The task ends with the pairing, or with none on a close; a failed search or pairing does not end
// it, as those errors are shown inside the dialog.
core::Task<NearbyResult> show_nearby_devices(const DialogContext& context, std::shared_ptr<core::SyncService> sync,
                                             ConfirmTarget confirm_target,
                                             std::optional<std::string> current_fingerprint) {
  auto promise = std::make_shared<app_core::async::Promise<NearbyResult, core::ServiceError>>();
  // The panel needs both a host and texts, so without them the answer is none and no dialog is
  // made.
  if (context.host == nullptr || context.texts == nullptr) {
    promise->complete(NearbyResult());
    return promise->future();
  }
  auto* frame = new DialogFrame(*context.host, nearby_dialog_width, context.scale, context.scope);
  frame->setObjectName(QStringLiteral("nearby_devices_frame"));
  if (current_fingerprint) current_fingerprint = base::ascii_lower(*current_fingerprint);
  auto* panel = new NearbyDevicesPanel(*frame, context, std::move(sync), std::move(confirm_target),
                                       std::move(current_fingerprint),
                                       [promise](NearbyResult result) { promise->complete(std::move(result)); });
  // The first search starts with the dialog already open. Its task is dropped, as its result goes
  // to the panel; the caller waits on the promise alone.
  frame->open();
  (void)panel->search();
  return promise->future();
}

core::Task<NearbyResult> pick_lan_join(const QPointer<QObject>& mounted, const DialogContext& context,
                                       std::shared_ptr<core::SyncService> sync, ConfirmTarget confirm_target,
                                       std::optional<std::string> current_fingerprint) {
  // Looked at just this once, before the dialog opens; the dialog does not follow mounted
  // afterwards.
  if (!mounted) return core::Task<NearbyResult>::ready(NearbyResult());
  return show_nearby_devices(context, std::move(sync), std::move(confirm_target), std::move(current_fingerprint));
}

}  // namespace vault_ui::settings
