/*
 * Builds the sheet that asks the user to answer a relayed request and the one that sums up a
 * finished grant. RemoteSheetContext supplies time, grant length and item lookup as callbacks, so
 * the approval view never asks a service for them itself. A button press goes to the
 * RemoteApprovalSheetModel, which calls back when its state changes, and rebuild() then clears the
 * column and lays it out afresh from that state. The rule functions decide wording, warnings and
 * buttons; the code here only turns their results into widgets. Both show functions report the end
 * through a future.
 */
#include "vault_ui/vault/remote_approval_sheet.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app_core/services/preferences_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/ai/ai_duplicate_dialog.hpp"
#include "vault_ui/ai/ai_open_request_dialog.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"

namespace vault_ui::vault {
namespace {

namespace ds = design_system;

// Both sheets pass this as their max_height_factor, so a change here moves the limit of both.
constexpr double remote_sheet_height_factor = 0.85;

QLabel* sheet_label(const std::string& text, const ds::TextStyle& style, QWidget* parent, const char* name,
                    const ds::Scale& scale = ds::Scale()) {
  auto* label = ds::plain_label(QString::fromStdString(text), style, scale, parent);
  label->setObjectName(name);
  return label;
}

// There is no default case on purpose of coverage: Secondary leaves the switch and shares the
// final return, so a kind added later without its own case would also be drawn as secondary.
ds::ZelviButtonVariant variant_of(RemoteButtonKind kind) {
  switch (kind) {
    case RemoteButtonKind::Primary: return ds::ZelviButtonVariant::primary;
    case RemoteButtonKind::Soft: return ds::ZelviButtonVariant::soft;
    case RemoteButtonKind::Secondary: break;
  }
  return ds::ZelviButtonVariant::secondary;
}

// The object name tells the answer buttons apart in the widget tree. An answer without its own
// case would get the name of the deny button, so a new RemoteAnswer needs a case here.
const char* answer_name(RemoteAnswer answer) {
  switch (answer) {
    case RemoteAnswer::Item: return "remote_answer_item";
    case RemoteAnswer::Once: return "remote_answer_once";
    case RemoteAnswer::Grant: return "remote_answer_grant";
    case RemoteAnswer::Deny: break;
  }
  return "remote_answer_deny";
}

}  // namespace

// The context keeps pointers and references to `scope`, `texts` and `clock`, not copies, so all
// three must outlive every sheet opened with it.
RemoteSheetContext remote_sheet_context(app_core::state::Scope& scope, const app_core::l10n::AppLocalizations& texts,
                                        std::function<void(const std::string&, ToastKind)> toast,
                                        const base::Clock& clock) {
  RemoteSheetContext context;
  context.scope = &scope;
  context.texts = &texts;
  context.toast = std::move(toast);
  // Wall time in milliseconds since the clock's epoch. It is read at each call, so warnings and
  // buttons are judged by the time of the build and not by the time the context was made.
  context.now_ms = [&clock] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.wall_now().time_since_epoch()).count();
  };
  context.grant_minutes = [&scope]() -> std::int64_t {
    const auto prefs = scope.read(app_core::services::preferences_service_provider);
    return prefs && *prefs ? (*prefs)->remote_grant_minutes() : 10;
  };
  context.find_item = [&scope](const std::string& id) -> std::optional<RemoteTarget> {
    const auto vault = scope.read(app_core::services::vault_service_provider);
    // Two things can be absent, the provider's value and the service it holds. Either one gives
    // the same result as an unknown id: no target, and the sheet falls back to what the request
    // itself says.
    if (!vault || !*vault) return std::nullopt;
    const auto item = (*vault)->get(id);
    if (!item) return std::nullopt;
    return RemoteTarget{item->title, item->kind};
  };
  return context;
}

RemoteApprovalSheetView::RemoteApprovalSheetView(RemoteApprovalRequest request, RemoteSheetContext context,
                                                 std::function<void()> close, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), close_(std::move(close)) {
  setObjectName("remote_approval_sheet");
  QPointer<RemoteApprovalSheetView> guard(this);
  // `context` has already been moved from, so the model is built from context_. The request moves
  // into the model too, and from here on the view reads it through model_->request(). The
  // callbacks hold a QPointer because the model's work may finish after the view has been
  // destroyed.
  model_ = std::make_unique<RemoteApprovalSheetModel>(
      *context_.scope, std::move(request), *context_.texts,
      SheetCallbacks{[guard] {
                       if (guard) guard->rebuild();
                     },
                     [guard, toast = context_.toast](const std::string& text, ToastKind kind) {
                       // close_() may lead to the destruction of this view, so the toast runs from
                       // the lambda's own copy and touches no member. It is also shown when the
                       // view is already gone.
                       if (guard) guard->close_();
                       toast(text, kind);
                     }});
  column_ = new QVBoxLayout(this);
  const auto& scale = context_.scale;
  column_->setContentsMargins(scale.px(20), scale.px(8), scale.px(20), scale.px(16));
  column_->setSpacing(scale.px(10));
  // Feeds each change of the pending requests to the model, with the list before and after, so
  // that it can notice when this request is no longer waiting. The subscription is a member and
  // thus lasts as long as the view.
  pending_ = context_.scope->listen(app_core::services::pending_remote_requests_provider,
                                    [guard](const auto& previous, const auto& next) {
                                      if (guard) guard->model().pending_changed(previous, next);
                                    });
  // rebuild() dereferences both model_ and column_, so it can run only after they are set. start()
  // comes last: whatever it reports back then finds a complete view to redraw.
  rebuild();
  model_->start();
}

// Finds the local item behind a request, for the three kinds that name one. The selector is tried
// as an item id first; if that misses, the id from the preview is used. A request whose selector
// is not an id therefore has no target until its preview has arrived, and gains one at the next
// rebuild.
std::optional<RemoteTarget> RemoteApprovalSheetView::target() const {
  const auto& request = model_->request();
  if (request.kind != "get" && request.kind != "ref" && request.kind != "fill") return std::nullopt;
  if (!context_.find_item) return std::nullopt;
  if (auto item = context_.find_item(request.selector)) return item;
  if (const auto& preview = model_->preview().preview) return context_.find_item(preview->item_id);
  return std::nullopt;
}

void RemoteApprovalSheetView::add_label(const std::string& text, const char* name, bool secondary) {
  const auto& colors = ds::zelvi(this);
  const auto style = secondary ? ds::ZelviText::row_subtitle(colors) : ds::ZelviText::row_title(colors);
  column_->addWidget(sheet_label(text, style, this, name, context_.scale));
}

// Recreates every widget from the model's current state, so no pointer to a child may be kept
// across a call. State that has to survive, such as the open details, the error and the busy flag,
// lives in the model.
void RemoteApprovalSheetView::rebuild() {
  ds::clear_layout(*column_);
  const auto& texts = *context_.texts;
  const auto& request = model_->request();
  const auto& preview = model_->preview();
  // Time and grant length are read once per build, so the warnings and all the buttons of one
  // build agree with each other.
  const auto now = context_.now_ms();
  const auto minutes = context_.grant_minutes ? context_.grant_minutes() : 10;
  const auto item = target();
  const auto& colors = ds::zelvi(this);

  // Only an unverified request of version 2 or more gets the alert emblem. With version 1 and
  // verified false, remote_unrecognized() is false and the ordinary shield is shown.
  auto* emblem = new ds::ZelviIcon(remote_unrecognized(request) ? ds::ZelviIcons::shield_alert : ds::ZelviIcons::shield,
                                   28, ds::to_qcolor(remote_unrecognized(request) ? colors.warning : colors.brand));
  emblem->setObjectName("remote_emblem");
  column_->addWidget(emblem, 0, Qt::AlignHCenter);
  auto* headline =
      sheet_label(remote_headline(texts, request, item), ds::TextStyle{15, 600, std::nullopt, 1.3, colors.text_primary},
                  this, "remote_headline", context_.scale);
  headline->setAlignment(Qt::AlignHCenter);
  column_->addWidget(headline);
  if (const auto project = remote_project_line(texts, request)) add_label(*project, "remote_project", true);
  if (remote_subject_shown(request)) {
    auto* subject = sheet_label(remote_subject(texts, request, item, preview), ds::ZelviText::row_title(colors), this,
                                "remote_subject", context_.scale);
    subject->setAlignment(Qt::AlignHCenter);
    subject->setFrameShape(QFrame::StyledPanel);
    subject->setMargin(10);
    column_->addWidget(subject);
  }
  // Called for every kind of request; the lines that do not apply come back as an empty list or an
  // empty optional and add no widget.
  const auto access = request_access_lines(texts, request);
  for (const auto& reason : access.reasons)
    column_->addWidget(new ai::AiReasonBlock(reason, texts, context_.scale, this));
  if (access.link_line) add_label(*access.link_line, "remote_link_to", true);
  if (access.after_allow) add_label(*access.after_allow, "remote_after_allow", true);

  ds::ZelviButtonOptions toggle;
  toggle.label = QString::fromStdString(details_toggle(texts, model_->details_open()));
  toggle.variant = ds::ZelviButtonVariant::ghost;
  toggle.size = ds::ZelviButtonSize::sm;
  toggle.trailing_icon = model_->details_open() ? ds::ZelviIcons::chevron_up : ds::ZelviIcons::chevron_down;
  QPointer<RemoteApprovalSheetView> guard(this);
  // The flag flips in the model and the rebuild then reads it back for the label, the chevron and
  // the box. The guard is tested first because the handler belongs to a button, not to the view.
  toggle.on_pressed = [guard] {
    if (!guard) return;
    guard->model().toggle_details();
    guard->rebuild();
  };
  auto* toggle_button = new ds::ZelviButton(toggle, context_.scale, this);
  toggle_button->setObjectName("remote_details_toggle");
  column_->addWidget(toggle_button, 0, Qt::AlignHCenter);
  if (model_->details_open()) {
    auto* box = new QScrollArea(this);
    box->setObjectName("remote_details");
    // The limit keeps long details from pushing the warnings and the answer buttons out of reach;
    // the rest is scrolled. The bar stays visible so that the user can see there may be more to
    // read.
    box->setMaximumHeight(160);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setWidgetResizable(true);
    auto* inner = new QWidget(box);
    auto* lines = new QVBoxLayout(inner);
    for (const auto& line : details_lines(texts, request))
      lines->addWidget(
          sheet_label(line, ds::ZelviText::row_subtitle(colors), inner, "remote_details_line", context_.scale));
    box->setWidget(inner);
    column_->addWidget(box);
  }
  for (const auto& warning : remote_warnings(texts, request, preview, now)) {
    auto* card = new ds::HintCard(
        {ds::ZelviIcons::alert, ds::HintTone::warning, std::nullopt, QString::fromStdString(warning), false},
        context_.scale, this);
    card->setObjectName("remote_warning");
    column_->addWidget(card);
  }
  // The stretch takes the spare height, which keeps the error and the answers together at the
  // bottom edge. An error stands directly above the buttons with which the user can try again.
  column_->addStretch(1);
  if (model_->error()) {
    auto* card = new ds::HintCard(
        {ds::ZelviIcons::alert, ds::HintTone::danger, std::nullopt, QString::fromStdString(*model_->error()), false},
        context_.scale, this);
    card->setObjectName("remote_error");
    column_->addWidget(card);
  }
  for (const auto& button : remote_buttons(texts, request, preview, model_->busy(), minutes, now)) {
    ds::ZelviButtonOptions options;
    options.label = QString::fromStdString(button.label);
    options.variant = variant_of(button.kind);
    options.size = ds::ZelviButtonSize::lg;
    options.expand = true;
    options.disabled = !button.enabled;
    options.loading = button.spinner;
    // `minutes` is captured by value, the same number that went into remote_buttons() for this
    // build. If the preference changes from 10 to 20 while the sheet is open, a button built with
    // 10 still answers with 10 until the next rebuild.
    options.on_pressed = [guard, answer = button.answer, minutes] {
      if (guard) guard->model().answer(answer, minutes);
    };
    auto* widget = new ds::ZelviButton(options, context_.scale, this);
    widget->setObjectName(answer_name(button.answer));
    column_->addWidget(widget);
  }
}

app_core::async::Future<void, std::monostate> show_remote_approval_sheet(QWidget& host,
                                                                         const RemoteApprovalRequest& request,
                                                                         RemoteSheetContext context) {
  // The two AI kinds have dialogs of their own and leave here; the sheet below is never opened for
  // them. `mounted` lets that flow ask whether the host widget still exists before it goes on.
  if (request.kind == "ai_open" || request.kind == "ai_dup") {
    QPointer<QWidget> mounted(&host);
    const auto* texts = context.texts;
    const auto scale = context.scale;
    AiPickDialogs dialogs{[&host, texts, scale](const ai::AiOpenRequestView& view) {
                            return ai::show_ai_open_request_dialog(host, view, *texts, scale, true);
                          },
                          [&host, texts, scale](const ai::AiDuplicateRequestView& view) {
                            return ai::show_ai_duplicate_dialog(host, view, *texts, scale, true);
                          },
                          context.toast, [mounted] { return !mounted.isNull(); }};
    return show_ai_pick(*context.scope, request, *context.texts, std::move(dialogs), context.now_ms());
  }
  app_core::async::Promise<void, std::monostate> done;
  mobile::SheetOptions options;
  options.max_height_factor = remote_sheet_height_factor;
  options.scope = context.scope;
  // The builder holds copies of the request and the context, so the view does not depend on the
  // caller's arguments. The route is held weakly, and a close after it has gone does nothing.
  auto& route = mobile::open_sheet(host, options, [request, context](mobile::SheetRoute& opened) -> QWidget* {
    QPointer<mobile::SheetRoute> alive(&opened);
    return new RemoteApprovalSheetView(request, context, [alive] {
      if (alive) alive->pop();
    });
  });
  // The route's result is ignored: closing the sheet without an answer completes the future just
  // as an answer does, so a caller cannot tell the two apart from it.
  route.on_finished([done](std::any) mutable { done.complete({}); });
  return done.future();
}

RemoteSummarySheetView::RemoteSummarySheetView(const RemoteApprovalSummary& summary,
                                               const app_core::l10n::AppLocalizations& texts,
                                               std::function<void()> close, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent) {
  setObjectName("remote_summary_sheet");
  const auto& colors = ds::zelvi(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(scale.margins(20, 4, 20, 16));
  column->setSpacing(scale.px(8));
  column->addWidget(
      sheet_label(summary_lead(texts, summary), ds::ZelviText::row_title(colors), this, "summary_lead", scale));
  for (const auto& entry : summary.reads) {
    auto* row = new QHBoxLayout();
    const auto icon = summary_read_icon(entry);
    // The icon sits at the top of its row and the text takes the remaining width, so the icon
    // stays beside the first line when an entry wraps.
    auto* glyph = new ds::ZelviIcon(icon == ReadIcon::Search ? ds::ZelviIcons::search : ds::ZelviIcons::password, 14,
                                    ds::to_qcolor(colors.text_tertiary), scale);
    glyph->setObjectName("summary_read_icon");
    // Exposes the choice of icon as a property, since the painted glyph cannot be queried for it.
    glyph->setProperty("search", icon == ReadIcon::Search);
    row->addWidget(glyph, 0, Qt::AlignTop);
    row->addWidget(sheet_label(entry, ds::ZelviText::row_title(colors), this, "summary_read", scale), 1);
    column->addLayout(row);
  }
  column->addWidget(sheet_label(summary_closing(texts, summary.ended), ds::ZelviText::row_subtitle(colors), this,
                                "summary_closing", scale));
  column->addStretch(1);
  ds::ZelviButtonOptions done;
  done.label = QString::fromStdString(summary_done(texts));
  done.expand = true;
  done.size = ds::ZelviButtonSize::lg;
  done.on_pressed = std::move(close);
  auto* button = new ds::ZelviButton(done, scale, this);
  button->setObjectName("summary_done");
  column->addWidget(button);
}

app_core::async::Future<void, std::monostate> show_remote_summary_sheet(QWidget& host,
                                                                        const RemoteApprovalSummary& summary,
                                                                        const app_core::l10n::AppLocalizations& texts,
                                                                        const ds::Scale& scale) {
  app_core::async::Promise<void, std::monostate> done;
  // Returns before any route exists, so a caller waiting on the future goes straight on.
  if (!summary_sheet_shown(summary)) {
    done.complete({});
    return done.future();
  }
  mobile::SheetOptions options;
  options.title = QString::fromStdString(summary_title(texts));
  options.max_height_factor = remote_sheet_height_factor;
  // `summary` and `scale` are copied into the builder, but `texts` is held by reference and must
  // outlive the sheet.
  auto& route = mobile::open_sheet(host, options, [summary, &texts, scale](mobile::SheetRoute& opened) -> QWidget* {
    QPointer<mobile::SheetRoute> alive(&opened);
    return new RemoteSummarySheetView(
        summary, texts,
        [alive] {
          if (alive) alive->pop();
        },
        scale);
  });
  route.on_finished([done](std::any) mutable { done.complete({}); });
  return done.future();
}

}  // namespace vault_ui::vault
