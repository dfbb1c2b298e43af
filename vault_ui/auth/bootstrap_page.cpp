/*
 * Builds the widgets of the join page once and from then on only shows, hides and relabels them
 * from the controller's state. Input callbacks pass text and clicks to BootstrapController, which
 * changes its state and calls refresh() back through the JoinView interface. Through the same
 * interface the page provides toasts, the vault picker, the folder dialog, the browser and the way
 * home. The controller has to exist before the first refresh and is destroyed before the widgets
 * it reports to.
 */
#include "vault_ui/auth/bootstrap_page.hpp"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/auto_lock_service.hpp"
#include "app_core/services/sync_service.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/onboarding_widgets.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/settings/sync_page_rules.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace vault_ui::auth {

namespace join_ds = design_system;
using join_ds::ZelviButtonSize;
using join_ds::ZelviButtonVariant;
using join_ds::ZelviIcons;

namespace {

// The length is passed on because a string_view need not end in a NUL; the bytes are read as UTF-8
// and copied.
QString jq(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The colour is read from the scheme given at each call, not fixed here, so a widget that keeps
// the function follows a change of scheme.
ColorRole role(join_ds::Argb join_ds::ZelviColorScheme::*member) {
  return [member](const join_ds::ZelviColorScheme& c) { return c.*member; };
}

// The gap is in unscaled units. Passing the owner to the layout's constructor installs it there at
// once; callers that want margins set them afterwards.
QHBoxLayout* row_layout(QWidget* owner, const join_ds::Scale& scale, int gap) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(scale.px(gap));
  return layout;
}

join_ds::ZelviButton* button(const QString& label, std::function<void()> action, ZelviButtonVariant variant,
                             ZelviButtonSize size, bool expand, std::optional<ZelviIcons> icon,
                             const join_ds::Scale& scale, QWidget* parent) {
  auto options = button_options(label, std::move(action), variant, size, expand);
  options.icon = icon;
  return new join_ds::ZelviButton(std::move(options), scale, parent);
}

// Starts from the button's present options and changes two flags, so that label, action, icon and
// variant survive the update.
void set_button(join_ds::ZelviButton* target, bool disabled, bool loading) {
  auto options = target->options();
  options.disabled = disabled;
  options.loading = loading;
  target->set_options(std::move(options));
}

QString method_label(const app_core::l10n::AppLocalizations& t, JoinMethod method) {
  switch (method) {
    case JoinMethod::Icloud: return jq(t.join_method_icloud());
    case JoinMethod::LocalFolder: return jq(t.join_method_local_folder());
    case JoinMethod::WebDav: return jq(t.join_method_webdav());
    case JoinMethod::Dropbox: return jq(t.join_method_dropbox());
    case JoinMethod::Lan: return jq(t.join_nearby_devices());
    case JoinMethod::S3: return jq(t.join_method_s3());
  }
  // Reached only for a value outside the enumeration, since each method returns in the switch.
  return {};
}

ZelviIcons method_icon(JoinMethod method) {
  if (method == JoinMethod::LocalFolder) return ZelviIcons::folder;
  if (method == JoinMethod::Lan) return ZelviIcons::device;
  return ZelviIcons::cloud;
}

// One vault id in the picker: the shield and the id on one line, tinted
// under the pointer; a click closes the sheet with the id.
class VaultRow final : public QWidget {
 public:
  VaultRow(const std::string& id, std::function<void()> pick, const join_ds::Scale& scale, QWidget* parent)
      : QWidget(parent), pick_(std::move(pick)) {
    setObjectName(QStringLiteral("join_vault_row"));
    // Makes Qt repaint the row when the pointer enters or leaves; paintEvent tests underMouse, and
    // without a repaint the tint would not come and go.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const auto& colors = join_ds::zelvi(parent);
    auto* layout = row_layout(this, scale, 10);
    layout->setContentsMargins(scale.margins(12, 10, 12, 10));
    layout->addWidget(
        new Glyph(ZelviIcons::shield, role(&join_ds::ZelviColorScheme::brand), 16, 16, scale, std::nullopt, this));
    auto* text = styled_label(QString::fromStdString(id), {12, 400, std::nullopt, 1.3, colors.text_primary, true},
                              scale, Qt::AlignLeft, false, this);
    text->setObjectName(QStringLiteral("join_vault_id"));
    text->setMinimumWidth(0);
    // With no minimum width and an ignored size hint, a long id cannot widen the sheet; the label
    // takes whatever width the row has.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Only the shown text is cut, at 360 scaled units. The click hands over the full id, which the
    // pick function holds separately.
    text->setText(text->fontMetrics().elidedText(QString::fromStdString(id), Qt::ElideRight, scale.px(360)));
    layout->addWidget(text, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!underMouse()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(join_ds::to_qcolor(join_ds::zelvi(this).hover));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  // Nothing follows the call, because pick_ pops the sheet this row belongs to.
  void mouseReleaseEvent(QMouseEvent*) override {
    if (pick_) pick_();
  }

 private:
  std::function<void()> pick_;
};

}  // namespace

BootstrapPage::BootstrapPage(const AuthPageContext& context, QWidget* parent) : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("bootstrap_page"));
  // Made before build(), whose widgets call it and whose refresh reads it. The last argument
  // presets iCloud when the route carried that extra value.
  controller_ = std::make_unique<BootstrapController>(*context_.scope, *context_.table, static_cast<JoinView&>(*this),
                                                      context_.extra == join_icloud_extra);
  // The hub may be null; then the window mode is left alone here and in the destructor.
  if (context_.hub != nullptr) AuthWindowMode::enter_tall(*context_.hub);
  build();
  refresh();
}

BootstrapPage::~BootstrapPage() {
  // Goes first, while the widgets still exist, so that no later answer can reach a half-destroyed
  // page. The controller's callbacks hold a QPointer or have it as their context.
  controller_.reset();
  // The state noted when the page was hidden wins, since the vault may have been locked or
  // unlocked between leaving the page and destroying it. A page that was never hidden reads the
  // present state.
  const bool unlocked = unlocked_when_left_.value_or(context_.scope->read(app_core::services::is_unlocked_provider));
  if (context_.hub != nullptr) AuthWindowMode::leave_tall(*context_.hub, unlocked);
}

// Each hide overwrites the note, so the destructor sees the state at the last one.
void BootstrapPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  unlocked_when_left_ = context_.scope->read(app_core::services::is_unlocked_provider);
}

// The slots follow the order of the entries in build_chooser, and the two must change together.
// iCloud and LAN have no tab, hence the null.
join_ds::ZelviButton* BootstrapPage::tab(JoinMethod method) const {
  switch (method) {
    case JoinMethod::Dropbox: return tabs_[0];
    case JoinMethod::WebDav: return tabs_[1];
    case JoinMethod::LocalFolder: return tabs_[2];
    case JoinMethod::S3: return tabs_[3];
    default: return nullptr;
  }
}

// Indexed by the enumerator's value; build_webdav fills the array the same way.
join_ds::ZelviInput* BootstrapPage::webdav_input(WebDavField field) const {
  return webdav_inputs_[static_cast<int>(field)];
}

// isHidden tells whether the row itself was hidden. isVisible would also be false while the whole
// page is not on screen, and the error would seem to be missing.
QString BootstrapPage::error_text() const { return error_row_->isHidden() ? QString() : error_->text(); }

void BootstrapPage::build() {
  const auto& t = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = join_ds::zelvi(this);
  // Sets column_, which is the parent of the widgets that follow, so it has to come first.
  auto* column = centred_column(*this, scale.px(join_column_width), column_);
  column_->setObjectName(QStringLiteral("join_column"));
  column->addWidget(new OrbalenLogo(56, scale, column_), 0, Qt::AlignHCenter);
  column->addSpacing(scale.px(14));
  column->addWidget(styled_label(jq(t.join_title()), {26, 600, std::nullopt, 1.25, colors.text_primary}, scale,
                                 Qt::AlignHCenter, true, column_));
  column->addSpacing(scale.px(6));
  column->addWidget(styled_label(jq(t.join_subtitle()), join_ds::ZelviText::row_subtitle(colors), scale,
                                 Qt::AlignHCenter, true, column_));
  column->addSpacing(scale.px(20));
  // Chooser, method bar and LAN bar take turns in the same place: refresh shows the chooser
  // without a method, the LAN bar for LAN and the method bar for the others.
  chooser_ = build_chooser(column_);
  column->addWidget(chooser_);
  method_bar_ = build_method_bar(column_);
  column->addWidget(method_bar_);
  lan_bar_ = build_lan_bar(column_);
  column->addWidget(lan_bar_);
  column->addSpacing(scale.px(12));
  // A braced list is evaluated from left to right, so the sections are created in the order in
  // which they are added. At most one of them is visible at a time.
  for (auto* section :
       {build_folder(column_), build_webdav(column_), build_dropbox(column_), build_s3(column_), build_icloud(column_)})
    column->addWidget(section);

  join_ds::ZelviInputOptions master;
  master.placeholder = jq(t.join_master_placeholder());
  master.icon = ZelviIcons::lock;
  master.obscure = true;
  master.large = true;
  master.on_changed = [this](const QString& text) { controller_->set_master_password(text.toStdString()); };
  // Enter can come at any moment, so it goes through the can_submit check; the button below calls
  // submit directly because refresh_buttons disables it when joining is not possible.
  master.on_submitted = [this](const QString&) { controller_->submit_if_ready(); };
  password_ = new join_ds::ZelviInput(std::move(master), scale, column_);
  password_->setObjectName(QStringLiteral("join_master_password"));
  column->addSpacing(scale.px(12));
  column->addWidget(password_);

  error_row_ = new QWidget(column_);
  auto* error_layout = row_layout(error_row_, scale, 6);
  error_layout->setContentsMargins(0, scale.px(10), 0, 0);
  error_layout->addWidget(
      new Glyph(ZelviIcons::alert, role(&join_ds::ZelviColorScheme::danger), 14, 14, scale, std::nullopt, error_row_),
      0, Qt::AlignTop);
  // Made empty; refresh sets the text and shows the row only while the controller has an error.
  error_ = styled_label(QString(), join_ds::ZelviText::row_subtitle(colors).with_color(colors.danger), scale,
                        Qt::AlignLeft, true, error_row_);
  error_->setObjectName(QStringLiteral("join_error"));
  error_layout->addWidget(error_, 1);
  column->addWidget(error_row_);
  column->addSpacing(scale.px(14));

  auto submit = button_options(
      jq(t.join_submit()), [this] { controller_->submit(); }, ZelviButtonVariant::primary, ZelviButtonSize::lg, true);
  submit.trailing_icon = ZelviIcons::arrow;
  submit_ = new join_ds::ZelviButton(std::move(submit), scale, column_);
  submit_->setObjectName(QStringLiteral("join_submit"));
  column->addWidget(submit_);
  // Takes the button's place while the join runs; the bar in it is made
  // only then, so it polls only while a join runs.
  progress_ = new QWidget(column_);
  progress_->setObjectName(QStringLiteral("join_progress"));
  auto* progress_layout = new QVBoxLayout(progress_);
  progress_layout->setContentsMargins(0, scale.px(4), 0, 0);
  // Reserves 36 scaled units, 4 of them for the top margin, so that the row has its height before
  // a bar is put into it.
  progress_->setMinimumHeight(scale.px(32 + 4));
  column->addWidget(progress_);
  column->addStretch(1);
}

QWidget* BootstrapPage::build_chooser(QWidget* parent) {
  const auto& t = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = join_ds::zelvi(this);
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("join_chooser"));
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* card = new Panel(role(&join_ds::ZelviColorScheme::brand_soft), std::nullopt, 12, scale, box);
  card->setObjectName(QStringLiteral("join_scan_card"));
  auto* card_layout = new QVBoxLayout(card);
  card_layout->setContentsMargins(scale.margins(16, 16, 16, 16));
  card_layout->setSpacing(scale.px(8));
  auto* head = new QHBoxLayout;
  head->setSpacing(scale.px(8));
  head->addWidget(
      new Glyph(ZelviIcons::qr, role(&join_ds::ZelviColorScheme::brand), 20, 20, scale, std::nullopt, card));
  head->addWidget(styled_label(jq(t.join_nearby_heading()), join_ds::ZelviText::card_title(colors), scale,
                               Qt::AlignLeft, true, card),
                  1);
  card_layout->addLayout(head);
  card_layout->addWidget(styled_label(jq(t.join_nearby_body()), join_ds::ZelviText::row_subtitle(colors), scale,
                                      Qt::AlignLeft, true, card));
  auto* actions = new QHBoxLayout;
  actions->setSpacing(scale.px(8));
  nearby_button_ = button(
      jq(t.join_nearby_devices()),
      [this] {
        // The nearby dialog is a function the page may not have been given; without it the click
        // does nothing.
        if (!nearby_) return;
        nearby_().then(
            this,
            [this](
                app_core::async::Future<std::optional<app_core::services::LanPaired>, std::monostate>::Result paired) {
              // A failed future is dropped here, and an empty answer is dropped by take_nearby, so
              // closing the dialog changes nothing.
              if (paired) controller_->take_nearby(std::move(*paired));
            });
      },
      ZelviButtonVariant::primary, ZelviButtonSize::sm, false, ZelviIcons::device, scale, card);
  nearby_button_->setObjectName(QStringLiteral("join_nearby"));
  scan_button_ = button(
      jq(t.join_scan()),
      [this] {
        // Works like the nearby button, but the answer is a pairing payload, which take_scanned
        // still has to exchange for a token.
        if (!scan_) return;
        scan_().then(this,
                     [this](app_core::async::Future<std::optional<LanPairingPayload>, std::monostate>::Result read) {
                       if (read) controller_->take_scanned(std::move(*read));
                     });
      },
      ZelviButtonVariant::secondary, ZelviButtonSize::sm, false, ZelviIcons::qr, scale, card);
  scan_button_->setObjectName(QStringLiteral("join_scan"));
  actions->addWidget(nearby_button_);
  actions->addWidget(scan_button_);
  actions->addStretch(1);
  card_layout->addLayout(actions);
  layout->addWidget(card);
  layout->addSpacing(scale.px(18));
  layout->addWidget(
      styled_label(jq(t.join_or_pick()), join_ds::ZelviText::section(colors), scale, Qt::AlignHCenter, true, box));
  layout->addSpacing(scale.px(10));
  auto* tabs = new QWidget(box);
  auto* tab_row = row_layout(tabs, scale, 8);
  // LAN is missing because the card's two buttons lead to it, and iCloud because it is preset
  // through the route.
  const std::pair<JoinMethod, QString> entries[] = {{JoinMethod::Dropbox, jq(t.join_method_dropbox())},
                                                    {JoinMethod::WebDav, jq(t.join_method_webdav())},
                                                    {JoinMethod::LocalFolder, jq(t.join_method_local_folder())},
                                                    {JoinMethod::S3, jq(t.join_method_s3())}};
  // As on the sync page: a build without a Dropbox app key has no tab for a sign-in that cannot finish.
  const bool dropbox = settings::dropbox_sign_in_available();
  int index = 0;
  for (const auto& [method, label] : entries) {
    // Counted before the skip, so the slots do not move: without the Dropbox tab, WebDAV still
    // lands in tabs_[1], where tab() looks for it.
    const int slot = index++;
    if (method == JoinMethod::Dropbox && !dropbox) continue;
    auto* entry = button(
        label, [this, method] { controller_->choose_method(method); }, ZelviButtonVariant::secondary,
        ZelviButtonSize::md, true, method_icon(method), scale, tabs);
    entry->setObjectName(QStringLiteral("join_tab_") + QString::fromUtf8(join_method_id(method).data()));
    entry->setAccessibleDescription(QStringLiteral("radio"));
    tab_row->addWidget(entry, 1);
    tabs_[slot] = entry;
  }
  layout->addWidget(tabs);
  return box;
}

QWidget* BootstrapPage::build_method_bar(QWidget* parent) {
  const auto& scale = context_.scale;
  const auto& colors = join_ds::zelvi(this);
  auto* bar = new Panel(role(&join_ds::ZelviColorScheme::fill), std::nullopt, 10, scale, parent);
  bar->setObjectName(QStringLiteral("join_method_bar"));
  bar->setMinimumHeight(scale.px(join_lan_bar_min_height));
  auto* layout = row_layout(bar, scale, 8);
  layout->setContentsMargins(scale.margins(12, 4, 4, 4));
  // Icon and label are placeholders until refresh_method_bar sets them for the chosen method.
  method_icon_ =
      new Glyph(ZelviIcons::cloud, role(&join_ds::ZelviColorScheme::text_secondary), 18, 18, scale, std::nullopt, bar);
  layout->addWidget(method_icon_);
  method_label_ = styled_label(QString(), join_ds::ZelviText::nav_title(colors), scale,
                               Qt::AlignLeft | Qt::AlignVCenter, false, bar);
  layout->addWidget(method_label_, 1);
  switch_button_ = button(
      jq(context_.table->join_use_another()), [this] { controller_->change_method(); }, ZelviButtonVariant::ghost,
      ZelviButtonSize::sm, false, std::nullopt, scale, bar);
  switch_button_->setObjectName(QStringLiteral("join_use_another"));
  layout->addWidget(switch_button_);
  return bar;
}

QWidget* BootstrapPage::build_lan_bar(QWidget* parent) {
  const auto& scale = context_.scale;
  const auto& colors = join_ds::zelvi(this);
  // The background is worked out from the pairing status whenever the function is called. The
  // controller is tested for null because the destructor drops it while this bar still exists.
  auto* bar = new Panel(
      [this](const join_ds::ZelviColorScheme& c) {
        return controller_ && controller_->lan_status() == LanStatus::Paired ? c.success_soft : c.fill;
      },
      std::nullopt, 10, scale, parent);
  bar->setObjectName(QStringLiteral("join_lan_bar"));
  bar->setMinimumHeight(scale.px(join_lan_bar_min_height));
  auto* layout = row_layout(bar, scale, 8);
  layout->setContentsMargins(scale.margins(12, 4, 4, 4));
  lan_icon_ =
      new Glyph(ZelviIcons::info, role(&join_ds::ZelviColorScheme::text_secondary), 18, 18, scale, std::nullopt, bar);
  layout->addWidget(lan_icon_);
  lan_text_ = styled_label(QString(), join_ds::ZelviText::row_title(colors), scale, Qt::AlignLeft | Qt::AlignVCenter,
                           true, bar);
  lan_text_->setObjectName(QStringLiteral("join_lan_text"));
  layout->addWidget(lan_text_, 1);
  // Both bars carry this button, since only one of them is visible, and both lead to
  // change_method, which for LAN also forgets the paired computer.
  lan_switch_ = button(
      jq(context_.table->join_use_another()), [this] { controller_->change_method(); }, ZelviButtonVariant::ghost,
      ZelviButtonSize::sm, false, std::nullopt, scale, bar);
  lan_switch_->setObjectName(QStringLiteral("join_lan_use_another"));
  layout->addWidget(lan_switch_);
  return bar;
}

QWidget* BootstrapPage::build_folder(QWidget* parent) {
  const auto& t = *context_.table;
  const auto& scale = context_.scale;
  folder_ = new QWidget(parent);
  folder_->setObjectName(QStringLiteral("join_folder"));
  auto* layout = row_layout(folder_, scale, 8);
  join_ds::ZelviInputOptions field;
  field.placeholder = jq(t.join_folder_placeholder());
  field.icon = ZelviIcons::folder;
  // The controller keeps a trimmed copy and refreshes the page, which compares against the trimmed
  // text so as not to disturb the typing.
  field.on_changed = [this](const QString& text) { controller_->set_folder_path(text.toStdString()); };
  folder_input_ = new join_ds::ZelviInput(std::move(field), scale, folder_);
  folder_input_->setObjectName(QStringLiteral("join_folder_path"));
  layout->addWidget(folder_input_, 1);
  browse_ = button(
      jq(t.join_browse()), [this] { controller_->pick_folder(); }, ZelviButtonVariant::secondary, ZelviButtonSize::md,
      false, std::nullopt, scale, folder_);
  browse_->setObjectName(QStringLiteral("join_browse"));
  layout->addWidget(browse_);
  return folder_;
}

QWidget* BootstrapPage::build_webdav(QWidget* parent) {
  const auto& t = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = join_ds::zelvi(this);
  webdav_ = new QWidget(parent);
  webdav_->setObjectName(QStringLiteral("join_webdav"));
  auto* layout = new QVBoxLayout(webdav_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(scale.px(10));
  // Shared by the four fields. The lambda borrows the locals of this method, but the on_changed
  // callback outlives it and therefore captures the page pointer and the field by value.
  auto make = [&](WebDavField field, QString placeholder, std::optional<ZelviIcons> icon, bool obscure,
                  QWidget* owner) {
    join_ds::ZelviInputOptions options;
    options.placeholder = std::move(placeholder);
    options.icon = icon;
    options.obscure = obscure;
    if (field == WebDavField::Url) options.keyboard_type = join_ds::InputKind::url;
    options.on_changed = [this, field](const QString& text) { controller_->webdav_edited(field, text.toStdString()); };
    auto* input = new join_ds::ZelviInput(std::move(options), scale, owner);
    // Registered under the field's value, so that webdav_input finds it later.
    webdav_inputs_[static_cast<int>(field)] = input;
    return input;
  };
  auto* url = make(WebDavField::Url, jq(t.join_webdav_url_placeholder()), ZelviIcons::cloud, false, webdav_);
  url->setObjectName(QStringLiteral("join_webdav_url"));
  layout->addWidget(url);
  auto* pair = new QWidget(webdav_);
  auto* pair_row = row_layout(pair, scale, 12);
  auto* user = make(WebDavField::Username, jq(t.join_webdav_username()), std::nullopt, false, pair);
  user->setObjectName(QStringLiteral("join_webdav_username"));
  auto* password = make(WebDavField::Password, jq(t.join_webdav_password()), std::nullopt, true, pair);
  password->setObjectName(QStringLiteral("join_webdav_password"));
  pair_row->addWidget(user, 1);
  pair_row->addWidget(password, 1);
  layout->addWidget(pair);
  // Goes through the page's own toggle_advanced, because the controller's only flips the flag and
  // does not ask for a refresh.
  auto toggle = button_options(
      jq(t.join_webdav_advanced()), [this] { toggle_advanced(); }, ZelviButtonVariant::ghost, ZelviButtonSize::sm,
      false);
  toggle.trailing_icon = ZelviIcons::chevron_right;
  advanced_toggle_ = new join_ds::ZelviButton(std::move(toggle), scale, webdav_);
  advanced_toggle_->setObjectName(QStringLiteral("join_webdav_advanced"));
  layout->addWidget(advanced_toggle_, 0, Qt::AlignLeft);
  // Shown while the toggle is open or a fingerprint is filled in, so a pin in use cannot be folded
  // away out of sight.
  advanced_ = new QWidget(webdav_);
  auto* advanced_layout = new QVBoxLayout(advanced_);
  advanced_layout->setContentsMargins(0, 0, 0, 0);
  auto* pin = make(WebDavField::Fingerprint, jq(t.join_webdav_fingerprint()), ZelviIcons::shield, false, advanced_);
  pin->setObjectName(QStringLiteral("join_webdav_fingerprint"));
  advanced_layout->addWidget(pin);
  layout->addWidget(advanced_);
  // This line and the connect button replace each other: refresh shows the one when the connection
  // was tested and the other when it was not.
  webdav_ok_ = new QWidget(webdav_);
  webdav_ok_->setObjectName(QStringLiteral("join_webdav_connected"));
  auto* ok_row = row_layout(webdav_ok_, scale, 6);
  ok_row->addWidget(
      new Glyph(ZelviIcons::check, role(&join_ds::ZelviColorScheme::success), 14, 14, scale, std::nullopt, webdav_ok_));
  ok_row->addWidget(
      styled_label(jq(t.join_webdav_connected()), join_ds::ZelviText::row_subtitle(colors).with_color(colors.success),
                   scale, Qt::AlignLeft, true, webdav_ok_),
      1);
  layout->addWidget(webdav_ok_);
  webdav_connect_ = button(
      jq(t.join_webdav_connect()), [this] { controller_->connect_webdav(); }, ZelviButtonVariant::secondary,
      ZelviButtonSize::md, true, std::nullopt, scale, webdav_);
  webdav_connect_->setObjectName(QStringLiteral("join_webdav_connect"));
  layout->addWidget(webdav_connect_);
  return webdav_;
}

QWidget* BootstrapPage::build_dropbox(QWidget* parent) {
  const auto& scale = context_.scale;
  const auto& colors = join_ds::zelvi(this);
  dropbox_ = new QWidget(parent);
  dropbox_->setObjectName(QStringLiteral("join_dropbox"));
  auto* layout = new QVBoxLayout(dropbox_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(scale.px(8));
  // The label stays empty until refresh_buttons chooses between the first sign-in and a repeated
  // one.
  dropbox_button_ = button(
      QString(), [this] { controller_->connect_dropbox(); }, ZelviButtonVariant::primary, ZelviButtonSize::md, true,
      ZelviIcons::shield, scale, dropbox_);
  dropbox_button_->setObjectName(QStringLiteral("join_dropbox_connect"));
  layout->addWidget(dropbox_button_);
  dropbox_hint_ = styled_label(QString(), join_ds::ZelviText::caption(colors), scale, Qt::AlignLeft, true, dropbox_);
  layout->addWidget(dropbox_hint_);
  return dropbox_;
}

// There is no connect step here as there is for WebDAV: the password field appears as soon as
// bucket, access key and secret key are filled in, and wrong values show up only when the join
// fails.
QWidget* BootstrapPage::build_s3(QWidget* parent) {
  const auto& t = *context_.table;
  const auto& scale = context_.scale;
  s3_ = new QWidget(parent);
  s3_->setObjectName(QStringLiteral("join_s3"));
  auto* layout = new QVBoxLayout(s3_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(scale.px(10));
  auto make = [&](S3Field field, QString placeholder, const char* name, bool obscure, QWidget* owner) {
    join_ds::ZelviInputOptions options;
    options.placeholder = std::move(placeholder);
    options.obscure = obscure;
    if (field == S3Field::Endpoint) options.keyboard_type = join_ds::InputKind::url;
    // Captures the field by value, since the callback runs long after this method has returned.
    // The controller sends the secret key to its wiping string and trims the other fields.
    options.on_changed = [this, field](const QString& text) { controller_->s3_edited(field, text.toStdString()); };
    auto* input = new join_ds::ZelviInput(std::move(options), scale, owner);
    input->setObjectName(QString::fromLatin1(name));
    s3_inputs_[static_cast<int>(field)] = input;
    return input;
  };
  layout->addWidget(make(S3Field::Endpoint, jq(t.join_s3_endpoint()), "join_s3_endpoint", false, s3_));
  auto* place = new QWidget(s3_);
  auto* place_row = row_layout(place, scale, 12);
  place_row->addWidget(make(S3Field::Bucket, jq(t.join_s3_bucket()), "join_s3_bucket", false, place), 1);
  place_row->addWidget(make(S3Field::Region, jq(t.join_s3_region()), "join_s3_region", false, place), 1);
  layout->addWidget(place);
  auto* keys = new QWidget(s3_);
  auto* keys_row = row_layout(keys, scale, 12);
  keys_row->addWidget(make(S3Field::AccessKey, jq(t.join_s3_access_key()), "join_s3_access_key", false, keys), 1);
  // The one obscured field of this section.
  keys_row->addWidget(make(S3Field::SecretKey, jq(t.join_s3_secret_key()), "join_s3_secret_key", true, keys), 1);
  layout->addWidget(keys);
  return s3_;
}

QWidget* BootstrapPage::build_icloud(QWidget* parent) {
  const auto& scale = context_.scale;
  const auto& colors = join_ds::zelvi(this);
  icloud_ = new Panel(role(&join_ds::ZelviColorScheme::warning_soft), std::nullopt, 10, scale, parent);
  icloud_->setObjectName(QStringLiteral("join_icloud"));
  auto* layout = row_layout(icloud_, scale, 8);
  layout->setContentsMargins(scale.margins(12, 10, 12, 10));
  layout->addWidget(
      new Glyph(ZelviIcons::alert, role(&join_ds::ZelviColorScheme::warning), 16, 16, scale, std::nullopt, icloud_), 0,
      Qt::AlignTop);
  auto* text = styled_label(QString(), join_ds::ZelviText::row_subtitle(colors), scale, Qt::AlignLeft, true, icloud_);
  // refresh finds the label by this name, so the two strings have to stay the same.
  text->setObjectName(QStringLiteral("join_icloud_text"));
  layout->addWidget(text, 1);
  return icloud_;
}

void BootstrapPage::toggle_advanced() {
  controller_->toggle_advanced();
  // The controller's toggle changes only its flag, so the page has to redraw itself here.
  refresh();
}

void BootstrapPage::refresh_method_bar() {
  const auto& t = *context_.table;
  const auto method = controller_->method();
  // Without a method the bar is hidden, so its last icon and text may stay.
  if (method) {
    method_icon_->set_icon(method_icon(*method));
    method_label_->setText(method_label(t, *method));
  }
  const auto status = controller_->lan_status();
  // Updated for every method, even while the LAN bar is hidden, so that its content is right when
  // it appears.
  switch (status) {
    case LanStatus::Paired: {
      const auto& name = controller_->lan_device_name();
      // A nearby pairing can bring a name, which is then shown; a scanned code leaves none, and
      // the general text is used. The temporary string lives until jq has copied it.
      lan_text_->setText(
          jq(name && !name->empty() ? t.join_lan_connected_to(*name) : std::string(t.join_lan_connected())));
      lan_icon_->set_icon(ZelviIcons::check);
      lan_icon_->set_color(role(&join_ds::ZelviColorScheme::success));
      break;
    }
    case LanStatus::Connecting:
      lan_text_->setText(jq(t.join_lan_connecting()));
      lan_icon_->set_icon(ZelviIcons::info);
      lan_icon_->set_color(role(&join_ds::ZelviColorScheme::text_secondary));
      break;
    case LanStatus::Failed:
      lan_text_->setText(jq(t.join_lan_failed()));
      lan_icon_->set_icon(ZelviIcons::info);
      lan_icon_->set_color(role(&join_ds::ZelviColorScheme::text_secondary));
      break;
  }
  // The background depends on the status through a function the panel calls, so nothing else here
  // tells it to repaint.
  lan_bar_->update();
}

void BootstrapPage::refresh_buttons() {
  const auto& t = *context_.table;
  const auto& c = *controller_;
  // Off while a join, a pairing, a Dropbox sign-in or a WebDAV test runs, matching the check in
  // change_method.
  set_button(switch_button_, !c.can_change_method(), false);
  set_button(lan_switch_, !c.can_change_method(), false);
  set_button(nearby_button_, c.submitting(), false);
  set_button(scan_button_, c.submitting(), false);
  // webdav_can_connect is also false during a test, so the second condition is needed: while
  // testing, disabled comes out false and loading true, and the button shows as busy instead of
  // greyed out.
  set_button(webdav_connect_, !c.webdav_can_connect() && !c.webdav_testing(), c.webdav_testing());
  auto dropbox = dropbox_button_->options();
  dropbox.label = jq(c.dropbox_connected() ? t.join_dropbox_reauthorize() : t.join_dropbox_connect());
  dropbox.variant = c.dropbox_connected() ? ZelviButtonVariant::secondary : ZelviButtonVariant::primary;
  // As with WebDAV, a running sign-in shows as loading and not as disabled; otherwise a join under
  // way switches the button off.
  dropbox.disabled = c.submitting() && !c.dropbox_authorizing();
  dropbox.loading = c.dropbox_authorizing();
  dropbox_button_->set_options(std::move(dropbox));
  dropbox_hint_->setText(jq(c.dropbox_connected() ? t.join_dropbox_connected_hint() : t.join_dropbox_hint()));
  // Covers an empty master password as well, so the button can be visible and still disabled.
  set_button(submit_, !c.can_submit(), false);
  auto toggle = advanced_toggle_->options();
  toggle.trailing_icon = c.advanced_shown() ? ZelviIcons::chevron_down : ZelviIcons::chevron_right;
  advanced_toggle_->set_options(std::move(toggle));
}

void BootstrapPage::refresh() {
  // Until build() has made the submit button, the widgets used below may not exist yet, so an
  // early call is ignored.
  if (submit_ == nullptr) return;
  const auto& c = *controller_;
  const auto method = c.method();
  chooser_->setVisible(!method);
  method_bar_->setVisible(method && *method != JoinMethod::Lan);
  // An empty optional compares unequal to every method, so without a choice this bar and all the
  // sections are hidden.
  lan_bar_->setVisible(method == JoinMethod::Lan);
  folder_->setVisible(method == JoinMethod::LocalFolder);
  webdav_->setVisible(method == JoinMethod::WebDav);
  dropbox_->setVisible(method == JoinMethod::Dropbox);
  s3_->setVisible(method == JoinMethod::S3);
  icloud_->setVisible(method == JoinMethod::Icloud);
  if (auto* text = icloud_->findChild<QLabel*>(QStringLiteral("join_icloud_text")))
    text->setText(jq(c.icloud_unavailable() ? context_.table->join_icloud_unavailable()
                                            : context_.table->join_icloud_checking()));
  // A folder chosen in the picker shows in the field; typed text stays as typed.
  const QString folder = QString::fromStdString(c.folder_path());
  // Only the trimmed text is compared: after typing "/data/a " the controller holds "/data/a", the
  // two match, and the field keeps its blank. Writing it back at each key would make blanks inside
  // a path impossible to type.
  if (folder != folder_input_->text().trimmed()) folder_input_->set_text(folder);
  advanced_->setVisible(c.advanced_shown());
  webdav_ok_->setVisible(c.webdav_connected());
  webdav_connect_->setVisible(!c.webdav_connected());
  refresh_method_bar();
  refresh_buttons();
  const bool ready = c.provider_ready();
  // choose_method and change_method clear the password in the controller; this makes the field
  // follow, so that it never shows text the controller no longer has.
  if (c.master_password().empty() && !password_->text().isEmpty()) password_->set_text(QString());
  password_->setVisible(ready);
  // Focus moves only at the change from not ready to ready, not at each refresh. The local folder
  // is left out because it becomes ready at the first typed character, and the focus would jump
  // away in the middle of the path.
  if (ready && !password_shown_before_ && method != JoinMethod::LocalFolder && isVisible()) {
    if (auto* editor = password_->editor()) editor->setFocus(Qt::OtherFocusReason);
  }
  // Stored after the test above, which needs the value of the previous refresh.
  password_shown_before_ = ready;
  const auto& error = c.error();
  error_row_->setVisible(error.has_value());
  error_->setText(error ? QString::fromStdString(*error) : QString());
  // The button and the progress bar share one place and both need a ready provider, so an unready
  // one shows neither.
  submit_->setVisible(ready && !c.submitting());
  show_progress(ready && c.submitting());
}

void BootstrapPage::show_progress(bool joining) {
  progress_->setVisible(joining);
  // Nothing to do when the bar already matches: joining with a bar, or not joining without one.
  // Refreshes during a join therefore keep the same bar and do not restart it.
  if (joining == !progress_bar_.isNull()) return;
  if (!joining) {
    // Deleting the bar ends its polling and leaves the guarded pointer null, so the next join
    // makes a new one.
    delete progress_bar_.data();
    return;
  }
  // The polling function captures the scope and not the page, so it does not depend on the page's
  // members.
  auto* scope = context_.scope;
  progress_bar_ = new settings::SyncProgressBar(
      [scope] {
        using app_core::services::SyncProgress;
        const auto sync = scope->read(app_core::services::sync_service_provider);
        // Without a sync service the bar gets a default progress at once and needs no case of its
        // own for that.
        if (!sync || !*sync) return app_core::services::Task<SyncProgress>::ready(SyncProgress{});
        return (*sync)->progress();
      },
      *context_.table, context_.scale, progress_);
  progress_->layout()->addWidget(progress_bar_);
}

void BootstrapPage::toast(const std::string& message) {
  // Without a toast host the message is dropped.
  if (context_.toasts != nullptr) context_.toasts->show(QString::fromStdString(message));
}

app_core::async::Future<std::optional<std::string>, std::monostate> BootstrapPage::pick_vault(
    const std::vector<std::string>& ids) {
  const auto& t = *context_.table;
  const auto& scale = context_.scale;
  mobile::SheetOptions options;
  options.max_height_factor = 0.7;
  options.scope = context_.scope;
  options.scale = scale;
  // The sheet is built from copies of the ids and the scale, because the caller's list may be gone
  // by then. The table is held by reference and has to outlive the sheet.
  return mobile::show_mobile_sheet<std::string>(
      *this,
      [ids, &t, scale](mobile::SheetRoute& route) -> QWidget* {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("join_vault_picker"));
        const auto& colors = join_ds::zelvi(&route);
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(scale.margins(16, 4, 16, 16));
        layout->setSpacing(scale.px(4));
        layout->addWidget(styled_label(jq(t.join_picker_title()), join_ds::ZelviText::card_title(colors), scale,
                                       Qt::AlignLeft, true, content));
        // Each row pops the route with its id as a std::string inside std::any; the type has to
        // match the template argument of show_mobile_sheet.
        for (const auto& id : ids)
          layout->addWidget(new VaultRow(
              id, [&route, id] { route.pop(std::any(id)); }, scale, content));
        // Pops without a value, which the controller receives as no choice and reports as a
        // cancelled selection.
        auto* cancel = button(
            jq(t.join_picker_cancel()), [&route] { route.pop(); }, ZelviButtonVariant::ghost, ZelviButtonSize::md, true,
            std::nullopt, scale, content);
        cancel->setObjectName(QStringLiteral("join_picker_cancel"));
        layout->addWidget(cancel);
        return content;
      },
      options);
}

app_core::services::Task<std::optional<std::string>> BootstrapPage::pick_folder() {
  // A folder source that has been set takes the place of the system dialog, including the
  // auto-lock step below.
  if (folder_source_) return folder_source_();
  app_core::async::Promise<std::optional<std::string>, app_core::services::ServiceError> promise;
  // The dialog blocks until it is closed, so it is put off to the next turn of the event loop;
  // this method can then return its future and the caller can attach to it first. With the page as
  // context, the timer does not fire once the page is gone.
  QTimer::singleShot(0, this, [this, promise]() mutable {
    const QString chosen = QFileDialog::getExistingDirectory(this, QString(), utils::file_dialog_start());
    // The dialog returns an empty string when cancelled, which becomes an empty optional; the
    // controller then keeps the old path.
    promise.complete(chosen.isEmpty() ? std::optional<std::string>()
                                      : std::optional<std::string>(chosen.toStdString()));
  });
  auto chosen = promise.future();
  // When there is an auto-lock service, its wrapped future is returned in place of the plain one,
  // so the caller's answer comes through that service.
  if (auto lock = context_.scope->read(app_core::services::auto_lock_service_provider))
    chosen = (*lock)->hold_while(std::move(chosen));
  return chosen;
}

void BootstrapPage::open_url(const std::string& url) {
  const QUrl address(QString::fromStdString(url));
  // Only the sign-in page of the service, never another scheme.
  if (address.scheme() != QStringLiteral("https") || launcher_ == nullptr) return;
  (void)launcher_->open_external(address);
}

void BootstrapPage::go_home() {
  // Without a navigator in the scope the page simply stays.
  if (auto navigator = context_.scope->read(router::navigator_provider)) (*navigator)->go("/");
}

}  // namespace vault_ui::auth
