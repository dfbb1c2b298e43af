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
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/settings/rate_prompt.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace vault_ui::settings {

namespace {

namespace ds = design_system;
namespace svc = app_core::services;
using OptionalPath = std::optional<std::filesystem::path>;

constexpr int page_max_width = 720;
constexpr int flow_dialog_max_width = 420;
// Long enough to paste into a password manager or a note, then cleared.
constexpr std::int64_t recovery_key_clipboard_seconds = 120;

struct RowText {
  Bi title;
  Bi subtitle;
};

const RowText import_rows[] = {
    {{"Restore from encrypted backup (.obvault)", "从加密备份恢复(.obvault)"},
     {"Import a .obvault encrypted backup you exported earlier — items and attachments",
      "导入之前用本 App 导出的 .obvault 加密备份,条目和附件一起恢复"}},
    {{"1Password", "1Password"},
     {"1Password 8 exports .1pux; 1Password 7 exports .1pif — click to choose",
      "1Password 8 导出 .1pux;1Password 7 导出 .1pif —— 点击选择版本"}},
    {{"Bitwarden JSON", "Bitwarden JSON"},
     {"Bitwarden: Tools → Export vault, choose .json (unencrypted)",
      "Bitwarden:工具 → 导出密码库,格式选 .json(未加密)"}},
    {{"KeePass .kdbx", "KeePass .kdbx"},
     {"KeePass 2 database (master password required, key file optional)", "KeePass 2 数据库(需主密码,可选 Key File)"}},
    {{"LastPass CSV", "LastPass CSV"},
     {"LastPass: Advanced Options → Export, save as CSV (logins + secure notes)",
      "LastPass:高级选项 → 导出,保存为 CSV(含登录与安全备注)"}},
    {{"Credential Exchange (.json)", "凭据交换(.json)"},
     {"Items another password manager handed over in the Credential Exchange format",
      "其他密码管理器以凭据交换格式导出的条目"}},
    {{"Passwords saved in your browser", "浏览器里存的密码"},
     {"Chrome, Edge, Firefox, Safari — export a CSV, then pick it here",
      "Chrome、Edge、Firefox、Safari —— 先导出一份 CSV,再选进来"}},
    {{"Open shared item", "导入共享条目"},
     {"Decrypt a .obshare file someone sent you, plus their OBS1- key", "打开他人通过 .obshare 文件 + 密钥分发的条目"}},
    {{"Change types in bulk", "批量更换类型"},
     {"Moved from another tool and the types are wrong? Fix many items at once",
      "从别的工具搬过来后类型不对,可以一次改好多条"}},
};

const RowText export_rows[] = {
    {{"Encrypted export (.obvault)", "加密导出 .obvault"},
     {"Encrypted backup with all your items and attachments — re-importable into Orbalen",
      "加密的备份包,条目和附件都在里面,可导回到奥柏伦"}},
    {{"Plain CSV (dangerous)", "明文 CSV(危险)"},
     {"Requires confirmation — the file is not encrypted", "需二次确认 — 导出的文件不加密"}},
    {{"Save Emergency Kit", "保存应急套件"},
     {"Regenerate the Recovery Key and download the printable sheet (old key becomes invalid)",
      "重新生成恢复密钥并下载可打印凭据单(旧恢复密钥作废)"}},
};

const Bi delete_after_import = {
    "The exported file is unencrypted. Delete it (and empty the Trash) once the import finishes.",
    "导出的文件是明文,导入完成后请把它删掉,回收站也清一下。"};

std::string lines_of(const l10n::AppLocalizations& texts, std::initializer_list<Bi> lines) {
  std::string out;
  for (const Bi& line : lines) {
    if (!out.empty()) out += "\n";
    out += pick(texts, line);
  }
  return out;
}

ds::ConfirmOptions question_options(const l10n::AppLocalizations& texts, FlowQuestion question) {
  ds::ConfirmOptions options;
  options.icon = ds::ZelviIcons::import_icon;
  options.tone = ds::HintToneSeed::info;
  const Bi blank{"", ""};
  switch (question) {
    case FlowQuestion::BitwardenSteps:
      options.title = QString::fromStdString(pick(texts, {"Export from Bitwarden", "从 Bitwarden 导出"}));
      options.message = QString::fromStdString(lines_of(
          texts,
          {{"Web vault or desktop app", "网页版或桌面版"},
           {"Tools → Export vault → File format: .json → confirm with your master password and save the file",
            "工具 → 导出密码库 → 文件格式选「.json」→ 输入主密码确认,下载导出文件"},
           blank,
           {"Don’t pick “.json (Encrypted)” — Orbalen can’t open that one.", "不要选「.json(加密)」,那种奥柏伦打不开"},
           blank,
           delete_after_import}));
      options.confirm_label = QString::fromStdString(pick(texts, {"Choose file", "选择文件"}));
      break;
    case FlowQuestion::LastPassSteps:
      options.title = QString::fromStdString(pick(texts, {"Export from LastPass", "从 LastPass 导出"}));
      options.message = QString::fromStdString(lines_of(
          texts,
          {{"Web vault", "网页版"},
           {"Advanced options → Export → enter your master password and save the .csv file",
            "高级选项 → 导出 → 输入主密码,保存成 .csv 文件"},
           blank,
           {"Browser extension", "浏览器扩展"},
           {"Account options → Advanced → Export → LastPass CSV File", "账户选项 → 高级 → 导出 → LastPass CSV 文件"},
           blank,
           delete_after_import}));
      options.confirm_label = QString::fromStdString(pick(texts, {"Choose file", "选择文件"}));
      break;
    case FlowQuestion::BrowserGuide:
      options.title = QString::fromStdString(pick(texts, {"Export passwords from your browser", "从浏览器导出密码"}));
      options.message = QString::fromStdString(lines_of(
          texts, {{"Chrome (desktop)", "Chrome(电脑)"},
                  {"Settings → Autofill and passwords → Google Password Manager → Settings → Download file",
                   "设置 → 自动填充和密码 → Google 密码管理工具 → 设置 → 下载文件"},
                  blank,
                  {"Chrome (Android)", "Chrome(安卓)"},
                  {"Google Password Manager → Settings → Export passwords", "Google 密码管理工具 → 设置 → 导出密码"},
                  blank,
                  {"Edge", "Edge"},
                  {"Settings → Profiles → Passwords → ··· → Export passwords",
                   "设置 → 个人资料 → 密码 → 右上角「⋯」→ 导出密码"},
                  blank,
                  {"Firefox", "Firefox"},
                  {"Open about:logins → ··· → Export Logins", "地址栏输入 about:logins → 右上角「⋯」→ 导出登录信息"},
                  blank,
                  {"Safari / Apple Passwords (Mac)", "Safari / 苹果「密码」App(电脑)"},
                  {"File → Export All Passwords (verification codes are included, passkeys are not)",
                   "文件 → 导出所有密码(验证码在文件里,通行密钥不在)"},
                  blank,
                  {"The exported CSV is plain text — delete it once the import finishes, and empty the trash too.",
                   "导出的 CSV 是明文,导入完成后请把它删掉,回收站也清一下。"}}));
      options.confirm_label = QString::fromStdString(pick(texts, {"Choose CSV file", "选择 CSV 文件"}));
      break;
    case FlowQuestion::PlainCsvRisk:
      options.icon = ds::ZelviIcons::alert;
      options.tone = ds::HintToneSeed::danger;
      options.danger_confirm = true;
      options.title = QString::fromStdString(pick(texts, {"Plain CSV (dangerous)", "明文 CSV(危险)"}));
      options.message = QString::fromStdString(pick(
          texts, {"Plain CSV writes unencrypted passwords to disk — anyone who reads the file can see them. "
                  "Prefer encrypted .obvault. Continue?",
                  "明文 CSV 会以未加密形式写入硬盘 — 任何能读这个文件的程序 / 人都能直接看到所有密码。建议优先用加密 "
                  ".obvault。继续吗?"}));
      options.confirm_label =
          QString::fromStdString(pick(texts, {"I understand the risk — continue", "我已确认风险,继续导出"}));
      options.cancel_label = QString::fromStdString(pick(texts, {"Cancel", "取消"}));
      break;
    case FlowQuestion::RegenerateRecoveryKey:
      options.icon = ds::ZelviIcons::alert;
      options.tone = ds::HintToneSeed::warning;
      options.title = QString::fromStdString(pick(texts, {"Regenerate Recovery Key?", "重新生成恢复密钥?"}));
      options.message = QString::fromStdString(
          pick(texts, {"A new Recovery Key will be generated and the old one becomes invalid immediately. "
                       "Re-download and print your Emergency Kit afterwards.",
                       "将生成一串新的恢复密钥,旧的立即作废。生成后请重新下载并打印应急套件。"}));
      options.confirm_label = QString::fromStdString(pick(texts, {"Download Kit", "下载应急套件"}));
      options.cancel_label = QString::fromStdString(pick(texts, {"Cancel", "取消"}));
      break;
  }
  return options;
}

QLabel* flow_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent) {
  auto* label = auth::styled_label(QString::fromStdString(text), style, scale, Qt::AlignLeft, true, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

ds::ZelviButton* flow_button(const std::string& label, std::function<void()> pressed, ds::ZelviButtonVariant variant,
                             const ds::Scale& scale, QWidget* parent) {
  ds::ZelviButtonOptions options;
  options.label = QString::fromStdString(label);
  options.on_pressed = std::move(pressed);
  options.variant = variant;
  options.size = ds::ZelviButtonSize::sm;
  return new ds::ZelviButton(std::move(options), scale, parent);
}

ds::ZelviInput* secret_input(const std::string& placeholder, const ds::Scale& scale, std::function<void()> submitted,
                             QWidget* parent) {
  ds::ZelviInputOptions options;
  options.placeholder = QString::fromStdString(placeholder);
  options.obscure = true;
  if (submitted) options.on_submitted = [submitted](const QString&) { submitted(); };
  auto* input = new ds::ZelviInput(std::move(options), scale);
  input->setParent(parent);
  return input;
}

base::SecretString secret_of(const ds::ZelviInput& input) {
  const QByteArray utf8 = input.text().toUtf8();
  return base::SecretString(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString filter_of(const std::optional<utils::FileTypeGroup>& group) {
  return group ? utils::save_dialog_filter({*group}) : QString();
}

template <class T>
struct Answer {
  std::shared_ptr<app_core::async::Promise<T, svc::ServiceError>> promise =
      std::make_shared<app_core::async::Promise<T, svc::ServiceError>>();
  void operator()(T value) const { promise->complete(std::move(value)); }
};

// A file dialog's path, or none when cancelled.
OptionalPath path_of(const QString& chosen) {
  if (chosen.isEmpty()) return std::nullopt;
  return std::filesystem::path(chosen.toStdString());
}

}  // namespace

svc::Task<FilePicker::Path> QtFilePicker::open_file(QWidget* parent, const std::optional<utils::FileTypeGroup>& group) {
  Answer<Path> answer;
  QPointer<QWidget> owner(parent);
  const QString filter = filter_of(group);
  QTimer::singleShot(0, [answer, owner, filter] {
    answer(path_of(QFileDialog::getOpenFileName(owner, QString(), utils::file_dialog_start(), filter)));
  });
  return answer.promise->future();
}

svc::Task<FilePicker::Path> QtFilePicker::choose_folder(QWidget* parent) {
  Answer<Path> answer;
  QPointer<QWidget> owner(parent);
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
  layout->setContentsMargins(scale.px(44), scale.px(10), scale.px(32), scale.px(10));
  layout->setSpacing(scale.px(2));
  title_ = flow_label(title, ds::ZelviText::row_title(colors), scale, this);
  subtitle_ = flow_label(subtitle, ds::ZelviText::row_subtitle(colors), scale, this);
  layout->addWidget(title_);
  layout->addWidget(subtitle_);
  setAccessibleName(QString::fromStdString(title + ", " + subtitle));
  setGraphicsEffect(new QGraphicsOpacityEffect(this));
  set_action({});
}

QString ImportActionRow::title() const { return title_->text(); }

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
  const double side = scale_.exact(18);
  const QRectF icon(scale_.exact(14), (height() - side) / 2, side, side);
  ds::paint_icon(painter, ds::ZelviIcons::import_icon, icon, ds::to_qcolor(colors.brand));
  const double chevron = scale_.exact(14);
  ds::paint_icon(painter, ds::ZelviIcons::chevron_right,
                 QRectF(width() - scale_.exact(12) - chevron, (height() - chevron) / 2, chevron, chevron),
                 ds::to_qcolor(colors.text_tertiary));
}

void ImportActionRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) {
    auto action = action_;
    action();
  }
}

ImportExportPage::ImportExportPage(ImportExportPageParts parts, QWidget* parent)
    : QWidget(parent), parts_(std::move(parts)) {
  auto& scope = *parts_.scope;
  texts_ = &l10n::localizations_for(scope.read(svc::locale_provider));
  vault_ = *scope.read(svc::vault_service_provider);
  importer_ = *scope.read(svc::import_service_provider);
  info_ = *scope.read(svc::vault_info_service_provider);
  if (auto held = scope.read(svc::auto_lock_service_provider)) auto_lock_ = *held;
  save_dialog_ = *scope.read(utils::save_dialog_provider);
  files_ = *scope.read(file_picker_provider);

  ImportExportServices services{*vault_, *importer_, *info_, auto_lock_.get(), *save_dialog_, vault_->clock()};
  services.confirm_presence = [this](const std::string& reason) { return confirm_presence(*parts_.scope, reason); };
  services.build_kit = [this](const base::SecretString& key) {
    return auth::build_kit_for_current_account(*info_, *texts_, key, vault_->clock().unix_ms());
  };
  if (parts_.open_shared_item) services.open_shared_item = [this] { return parts_.open_shared_item(host()); };
  services.open_batch_change_kind = [this] {
    if (auto navigator = parts_.scope->read(router::navigator_provider); navigator && *navigator)
      (*navigator)->push("/settings/batch-change-kind");
  };
  services.ask_enjoy = [this] { maybe_ask_enjoy(*parts_.scope, vault_->clock()); };
  services.after_write = [this] {
    // The report must count the new items, as after any other change of them.
    if (auto rescan = parts_.scope->read(svc::watchtower_auto_rescan_provider); rescan && *rescan)
      (*rescan)->schedule();
    if (auto sync = parts_.scope->read(svc::auto_sync_provider); sync && *sync) (*sync)->schedule();
  };
  flow_.emplace(*texts_, std::move(services), *this);
  build_rows();
  bind_actions();
}

ImportExportPage::~ImportExportPage() {
  if (progress_) progress_->finish();
}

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
  column_widget->setMaximumWidth(scale.px(page_max_width));
  centred->addWidget(column_widget);
  auto* column = new QVBoxLayout(column_widget);
  column->setContentsMargins(scale.px(20), scale.px(12), scale.px(20), scale.px(24));
  column->setSpacing(scale.px(4));
  auto section = [&](Bi text) {
    column->addSpacing(scale.px(8));
    column->addWidget(flow_label(pick(*texts_, text), ds::ZelviText::section(colors), scale, column_widget));
  };
  auto add_rows = [&](const auto& texts) {
    for (const RowText& row : texts) {
      auto* widget = new ImportActionRow(pick(*texts_, row.title), pick(*texts_, row.subtitle), scale, column_widget);
      column->addWidget(widget);
      rows_.push_back(widget);
    }
  };
  section({"Import", "导入"});
  add_rows(import_rows);
  section({"Export", "导出"});
  ds::HintCardOptions hint;
  hint.icon = ds::ZelviIcons::alert;
  hint.tone = ds::HintTone::warning;
  hint.title = QString::fromStdString(pick(*texts_, {"Exporting may expose plain-text data", "导出会产生明文风险"}));
  hint.body = QString::fromStdString(
      pick(*texts_, {"Use encrypted export (.obvault). Use plain CSV only for one-time migration or PDF backups.",
                     "建议使用加密导出(.obvault),仅在迁移到新设备 / 备份 PDF 等场景使用明文 CSV。"}));
  column->addWidget(new ds::HintCard(std::move(hint), scale, column_widget));
  add_rows(export_rows);
  column->addStretch(1);
  scroll->setWidget(canvas);
}

void ImportExportPage::bind_actions() {
  auto& f = *flow_;
  actions_ = {
      [&f] { f.import_obvault(); },     [&f] { f.pick_one_password_format(); }, [&f] { f.import_bitwarden_guided(); },
      [&f] { f.import_kdbx(); },        [&f] { f.import_last_pass_guided(); },  [&f] { f.import_cxf(); },
      [&f] { f.import_browser_csv(); }, [&f] { f.open_shared_item(); },         [&f] { f.change_kinds_in_bulk(); },
      [&f] { f.export_obvault(); },     [&f] { f.export_plain_csv(); },         [&f] { f.save_emergency_kit(); },
  };
  busy_changed(false);
}

void ImportExportPage::busy_changed(bool busy) {
  for (std::size_t at = 0; at < rows_.size(); ++at)
    rows_[at]->set_action(busy ? std::function<void()>() : actions_[at]);
}

DialogFrame* ImportExportPage::open_dialog() const {
  // DialogFrame has no meta-object of its own, so qobject_cast cannot find it.
  DialogFrame* top = nullptr;
  for (QObject* child : window()->children())
    if (auto* frame = dynamic_cast<DialogFrame*>(child); frame != nullptr && frame->isVisible()) top = frame;
  return top;
}

void ImportExportPage::open_progress(const std::string& label) {
  const auto& colors = ds::zelvi(this);
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, parts_.scale, parts_.scope);
  frame->setObjectName(QStringLiteral("import_progress"));
  frame->set_dismiss_outside(false);
  frame->set_may_close([] { return false; });
  auto* body = frame->content().parentWidget();
  const std::string line = is_chinese(*texts_) ? "正在导入 " + label + "…" : "Importing from " + label + "…";
  frame->content().addWidget(flow_label(line, ds::ZelviText::row_title(colors), parts_.scale, body));
  frame->content().addWidget(flow_label(
      pick(*texts_, {"Large vaults take a few seconds. Keep this window open.", "条目多时要几秒钟,请不要关闭窗口。"}),
      ds::ZelviText::row_subtitle(colors), parts_.scale, body));
  progress_ = frame;
  frame->open();
}

void ImportExportPage::close_progress() {
  if (progress_) progress_->finish();
  progress_ = nullptr;
}

void ImportExportPage::show_toast(const FlowToast& toast) {
  if (parts_.toasts == nullptr) return;
  if (toast.tone == ToastTone::Danger)
    parts_.toasts->show_error(toast.text);
  else
    parts_.toasts->show(toast.text);
}

namespace {

// A dialog with a title, body lines and one "Got it" button.
svc::Task<void> show_lines(QWidget& host, const design_system::Scale& scale, app_core::state::Scope* scope,
                           const l10n::AppLocalizations& texts, const std::string& name, const std::string& title,
                           const std::vector<std::pair<std::string, bool>>& lines) {
  const auto& colors = ds::zelvi(&host);
  Answer<std::monostate> closed;
  auto* frame = new DialogFrame(host, flow_dialog_max_width, scale, scope);
  frame->setObjectName(QString::fromStdString(name));
  frame->on_closed([closed] { closed(std::monostate{}); });
  auto* body = frame->content().parentWidget();
  frame->content().addWidget(flow_label(title, ds::ZelviText::card_title(colors), scale, body));
  for (const auto& [text, small] : lines)
    frame->content().addWidget(
        flow_label(text, small ? ds::ZelviText::caption(colors) : ds::ZelviText::row_subtitle(colors), scale, body));
  QPointer<DialogFrame> guard(frame);
  frame->actions().addWidget(flow_button(
      pick(texts, {"Got it", "知道了"}),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::primary, scale, frame));
  frame->open();
  return closed.promise->future().then(nullptr, [](auto) {});
}

}  // namespace

svc::Task<void> ImportExportPage::show_details(const std::string& title, const DetailsCut& cut) {
  std::vector<std::pair<std::string, bool>> lines;
  for (const auto& bullet : cut.bullets) lines.emplace_back(bullet, true);
  if (cut.caption) lines.emplace_back(*cut.caption, true);
  return show_lines(host(), parts_.scale, parts_.scope, *texts_, "import_details", title, lines);
}

svc::Task<void> ImportExportPage::show_notice(const std::string& title, const std::string& body) {
  return show_lines(host(), parts_.scale, parts_.scope, *texts_, "import_notice", title, {{body, false}});
}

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
  auto chosen = std::make_shared<std::optional<OnePasswordFormat>>();
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, scale, parts_.scope);
  frame->setObjectName(QStringLiteral("one_password_format"));
  frame->on_closed([answer, chosen] { answer(*chosen); });
  auto* body = frame->content().parentWidget();
  frame->content().addWidget(flow_label(pick(*texts_, {"Import from 1Password", "从 1Password 导入"}),
                                        ds::ZelviText::card_title(colors), scale, body));
  QPointer<DialogFrame> guard(frame);
  struct Tile {
    OnePasswordFormat format;
    std::string title;
    std::optional<Bi> badge;
    Bi description;
  };
  const Tile tiles[] = {
      {OnePasswordFormat::Pux,
       "1Password 8",
       Bi{"Most common", "现在多是这个"},
       {"In 1Password choose File → Export → All Accounts to get a .1pux file. Cards, notes and attachments come "
        "along.",
        "在 1Password 里选「文件 → 导出 → 所有账户」,得到一个 .1pux 文件;卡片、备注、附件都会带上"}},
      {OnePasswordFormat::Pif,
       "1Password 7",
       std::nullopt,
       {"Choose File → Export → All Items and pick \"1Password Interchange Format (.1pif)\". You get a .1pif folder; "
        "select that folder here.",
        "选「文件 → 导出 → 所有项目」,格式选「1Password 交换格式(.1pif)」,得到一个 .1pif 文件夹,导入时选中这个文件夹"}},
  };
  for (const Tile& tile : tiles) {
    auto* row = new ImportActionRow(tile.title + (tile.badge ? "  · " + pick(*texts_, *tile.badge) : ""),
                                    pick(*texts_, tile.description), scale, body);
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
  frame->on_closed([answer, typed] { answer(std::move(*typed)); });
  auto* body = frame->content().parentWidget();
  QPointer<DialogFrame> guard(frame);
  frame->content().addWidget(
      flow_label(pick(*texts_, {"Backup password", "输入备份密码"}), ds::ZelviText::card_title(colors), scale, body));
  frame->content().addWidget(flow_label(
      pick(*texts_, {"Enter the password you set when exporting this backup.", "输入导出这份备份时设置的密码。"}),
      ds::ZelviText::row_subtitle(colors), scale, body));
  auto input = std::make_shared<QPointer<ds::ZelviInput>>();
  auto submit = [guard, typed, input] {
    if (*input) *typed = secret_of(**input);
    if (guard) guard->finish();
  };
  *input = secret_input(pick(*texts_, {"Export password (≥ 8 chars)", "导出密码(至少 8 位)"}), scale, submit, body);
  frame->content().addWidget(*input);
  frame->actions().addWidget(flow_button(
      pick(*texts_, {"Cancel", "取消"}),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost, scale, frame));
  frame->actions().addWidget(
      flow_button(pick(*texts_, {"OK", "确定"}), submit, ds::ZelviButtonVariant::primary, scale, frame));
  frame->open();
  (*input)->setFocus();
  return answer.promise->future();
}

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
  frame->content().addWidget(flow_label(pick(*texts_, {"Encrypted export (.obvault)", "加密导出 .obvault"}),
                                        ds::ZelviText::card_title(colors), scale, body));
  frame->content().addWidget(
      flow_label(pick(*texts_, {"Password used to encrypt the export bundle. Can match your master password or be a "
                                "fresh one for sharing.",
                                "导出包用此密码加密。可与主密码相同,也可设独立密码方便分发。"}),
                 ds::ZelviText::row_subtitle(colors), scale, body));
  auto* first = secret_input(pick(*texts_, {"Export password (≥ 8 chars)", "导出密码(至少 8 位)"}), scale, {}, body);
  auto* second = secret_input(pick(*texts_, {"Confirm export password", "再次输入导出密码"}), scale, {}, body);
  auto* error = flow_label("", ds::ZelviText::caption(colors).with_color(colors.danger), scale, body);
  error->setObjectName(QStringLiteral("export_password_error"));
  error->hide();
  frame->content().addWidget(first);
  frame->content().addWidget(second);
  frame->content().addWidget(error);
  QPointer<ds::ZelviInput> one(first), two(second);
  QPointer<QLabel> error_line(error);
  const auto* texts = texts_;
  frame->actions().addWidget(flow_button(
      pick(*texts_, {"Cancel", "取消"}),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost, scale, frame));
  frame->actions().addWidget(flow_button(
      pick(*texts_, {"OK", "确定"}),
      [guard, typed, one, two, error_line, texts] {
        if (!one || !two || !error_line) return;
        auto password = secret_of(*one);
        if (auto problem = export_password_error(*texts, password, secret_of(*two))) {
          error_line->setText(QString::fromStdString(*problem));
          error_line->show();
          return;
        }
        *typed = std::move(password);
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::primary, scale, frame));
  frame->open();
  first->setFocus();
  return answer.promise->future();
}

svc::Task<std::optional<KeePassUnlock>> ImportExportPage::ask_keepass_unlock() {
  const auto& colors = ds::zelvi(this);
  const auto& scale = parts_.scale;
  Answer<std::optional<KeePassUnlock>> answer;
  auto unlock = std::make_shared<std::optional<KeePassUnlock>>();
  auto key_file = std::make_shared<OptionalPath>();
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, scale, parts_.scope);
  frame->setObjectName(QStringLiteral("keepass_unlock"));
  frame->on_closed([answer, unlock] { answer(std::move(*unlock)); });
  auto* body = frame->content().parentWidget();
  QPointer<DialogFrame> guard(frame);
  frame->content().addWidget(flow_label(pick(*texts_, {"Unlock KeePass database", "解锁 KeePass 数据库"}),
                                        ds::ZelviText::card_title(colors), scale, body));
  frame->content().addWidget(
      flow_label(pick(*texts_, {"Enter the master password used to open the .kdbx. Pick a Key File if one is required.",
                                "输入用于打开 .kdbx 的主密码。如果同时启用了 Key File,选择 Key File。"}),
                 ds::ZelviText::row_subtitle(colors), scale, body));
  frame->content().addWidget(flow_label(pick(*texts_, {"KeePass master password", "KeePass 主密码"}),
                                        ds::ZelviText::row_title(colors), scale, body));
  auto input = std::make_shared<QPointer<ds::ZelviInput>>();
  auto submit = [guard, unlock, input, key_file] {
    if (*input) *unlock = KeePassUnlock{secret_of(**input), *key_file};
    if (guard) guard->finish();
  };
  *input = secret_input(pick(*texts_, {"KeePass master password", "KeePass 主密码"}), scale, submit, body);
  frame->content().addWidget(*input);
  auto* key_row = new QWidget(body);
  auto* key_layout = new QHBoxLayout(key_row);
  key_layout->setContentsMargins(0, 0, 0, 0);
  auto* key_label = flow_label(pick(*texts_, {"Optional: no Key File selected", "可选:未选择 Key File"}),
                               ds::ZelviText::caption(colors), scale, key_row);
  key_label->setObjectName(QStringLiteral("keepass_key_file"));
  key_label->setWordWrap(false);
  key_layout->addWidget(key_label, 1);
  QPointer<QLabel> shown_key(key_label);
  auto files = files_;
  QPointer<QWidget> page(this);
  auto* lock = auto_lock_.get();
  key_layout->addWidget(flow_button(
      pick(*texts_, {"Choose Key File", "选择 Key File"}),
      [files, page, key_file, shown_key, lock] {
        auto picked = files->open_file(page, std::nullopt);
        if (lock != nullptr) picked = lock->hold_while(std::move(picked));
        picked.then(page, [key_file, shown_key](svc::Task<FilePicker::Path>::Result path) {
          if (!path || !*path) return;
          *key_file = **path;
          if (shown_key)
            shown_key->setText(shown_key->fontMetrics().elidedText(QString::fromStdString((*path)->string()),
                                                                   Qt::ElideMiddle, shown_key->width()));
        });
      },
      ds::ZelviButtonVariant::secondary, scale, key_row));
  frame->content().addWidget(key_row);
  frame->actions().addWidget(flow_button(
      pick(*texts_, {"Cancel", "取消"}),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::ghost, scale, frame));
  frame->actions().addWidget(flow_button(pick(*texts_, {"Unlock and import", "解锁并导入"}), submit,
                                         ds::ZelviButtonVariant::primary, scale, frame));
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
  return save_dialog_->choose(suggested_name, {group});
}

svc::Task<void> ImportExportPage::show_recovery_key(const base::SecretString& key) {
  const auto& colors = ds::zelvi(this);
  const auto& scale = parts_.scale;
  Answer<std::monostate> closed;
  auto* frame = new DialogFrame(host(), flow_dialog_max_width, scale, parts_.scope);
  frame->setObjectName(QStringLiteral("recovery_key_fallback"));
  frame->set_dismiss_outside(false);
  frame->on_closed([closed] { closed(std::monostate{}); });
  auto* body = frame->content().parentWidget();
  frame->content().addWidget(flow_label(pick(*texts_, {"Your new Recovery Key", "新的恢复密钥"}),
                                        ds::ZelviText::card_title(colors), scale, body));
  frame->content().addWidget(
      flow_label(pick(*texts_, {"The Emergency Kit could not be saved, and the old key no longer works. Write this key "
                                "down or copy it before closing.",
                                "应急套件没能保存,旧的恢复密钥已经作废。关闭前请抄下或复制这串新密钥。"}),
                 ds::ZelviText::row_subtitle(colors), scale, body));
  auto* shown = flow_label(std::string(key.view()), ds::ZelviText::row_title(colors), scale, body);
  shown->setObjectName(QStringLiteral("recovery_key_text"));
  shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  frame->content().addWidget(shown);
  QPointer<DialogFrame> guard(frame);
  const auto copied = std::make_shared<base::SecretString>(key);
  auto* toasts = parts_.toasts;
  const auto* texts = texts_;
  std::shared_ptr<svc::ClipboardSecurityService> clipboard;
  if (auto bound = parts_.scope->read(svc::clipboard_security_service_provider)) clipboard = *bound;
  frame->actions().addWidget(flow_button(
      pick(*texts_, {"Copy", "复制"}),
      [copied, toasts, texts, clipboard] {
        if (!clipboard) return;
        clipboard->copy_sensitive(*copied, recovery_key_clipboard_seconds).then(nullptr, [toasts, texts](auto done) {
          if (toasts == nullptr) return;
          if (done)
            toasts->show(pick(*texts, {"Copied", "已复制"}));
          else
            toasts->show_error(done.error().message);
        });
      },
      ds::ZelviButtonVariant::secondary, scale, frame));
  frame->actions().addWidget(flow_button(
      pick(*texts_, {"Close", "关闭"}),
      [guard] {
        if (guard) guard->finish();
      },
      ds::ZelviButtonVariant::primary, scale, frame));
  frame->open();
  return closed.promise->future().then(nullptr, [](auto) {});
}

QWidget* make_import_export_page(ImportExportPageParts parts) {
  std::shared_ptr<router::Navigator> navigator;
  if (auto bound = parts.scope->read(router::navigator_provider)) navigator = *bound;
  const auto& texts = l10n::localizations_for(parts.scope->read(svc::locale_provider));
  const auto scale = parts.scale;
  auto* page = new ImportExportPage(std::move(parts));
  return make_sub_page(QString::fromStdString(pick(texts, {"Import & Export", "导入与导出"})), page, navigator.get(),
                       scale);
}

}  // namespace vault_ui::settings

namespace vault_ui::settings {

const app_core::state::ServiceProvider<FilePicker> file_picker_provider("filePickerProvider",
                                                                        [](app_core::state::Watch&) {
                                                                          return std::make_shared<QtFilePicker>();
                                                                        });

}  // namespace vault_ui::settings
