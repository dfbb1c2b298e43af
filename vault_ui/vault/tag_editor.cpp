/*
 * Shows the tags of an edit model as closable badges in a wrapping layout, followed by a chip that
 * is either a button or a text input. The model owns the tags; the widgets are thrown away and
 * built again from it after each accepted change, and then the owner's callback runs. A typed tag
 * goes from the input to the chip's submit, on to the editor's add_tag and into the model.
 * Handlers that would destroy the widget they were called from are queued, so that the widget has
 * finished its own event first.
 */
#include "vault_ui/vault/tag_editor.hpp"

#include <utility>

#include <QApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"

namespace vault_ui::vault {

namespace ds = design_system;

namespace {

QString tag_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Children left to right, wrapping onto further lines.
class TagWrapLayout final : public QLayout {
 public:
  TagWrapLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) { setContentsMargins(0, 0, 0, 0); }
  // takeAt() shortens the list, which ends the loop. Deleting a layout item leaves its widget
  // alone; that belongs to its parent widget.
  ~TagWrapLayout() override {
    while (auto* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.push_back(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
  }
  QLayoutItem* takeAt(int index) override {
    if (index < 0 || index >= count()) return nullptr;
    auto* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
  }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override { return minimumSize(); }
  // The largest single item is enough as a minimum, since each item can stand on a line of its
  // own.
  QSize minimumSize() const override {
    QSize size;
    for (auto* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }

 private:
  // Both measures and places, so the height promised by heightForWidth() matches what
  // setGeometry() does. Returns the height used, without a gap after the last line.
  int arrange(const QRect& rect, bool place) const {
    int x = rect.x();
    int y = rect.y();
    int line = 0;
    for (auto* item : items_) {
      // Hidden widgets count as empty and take neither room nor a gap.
      if (item->isEmpty()) continue;
      const auto hint = item->sizeHint();
      // QRect::right() is x + width - 1, hence the + 1. With x 10 and width 100 the limit is 110:
      // an item 50 wide at x 60 still fits, one 51 wide wraps.
      if (x > rect.x() && x + hint.width() > rect.right() + 1) {
        x = rect.x();
        y += line + gap_;
        line = 0;
      }
      if (place) item->setGeometry(QRect(QPoint(x, y), hint));
      x += hint.width() + gap_;
      line = std::max(line, hint.height());
    }
    return y + line - rect.y();
  }

  std::vector<QLayoutItem*> items_;
  int gap_;
};

}  // namespace

AddTagChip::AddTagChip(const app_core::l10n::AppLocalizations& table, std::function<void(const std::string&)> on_add,
                       const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), table_(table), on_add_(std::move(on_add)), scale_(scale) {
  setObjectName("add_tag_chip");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// Swaps the chip's one child for the form that editing_ asks for. The order matters: note the
// focus, build and show the replacement, hand over the focus, and only then hide the old child.
void AddTagChip::rebuild() {
  QWidget* old = body_;
  // The keyboard stays on the chip: the new tag box takes it from the
  // button, and the button takes it back after a submit.
  const QWidget* focused = QApplication::focusWidget();
  const bool had_focus = old != nullptr && focused != nullptr && (focused == old || old->isAncestorOf(focused));
  // The old input is about to be deleted, so input() must not keep returning it; only the editing
  // branch sets it again.
  input_ = nullptr;
  if (!editing_) {
    body_ = new ds::ZelviButton({.label = tag_text(table_.tag_editor_add()),
                                 .on_pressed = [this] { start_editing(); },
                                 .variant = ds::ZelviButtonVariant::secondary,
                                 .size = ds::ZelviButtonSize::sm,
                                 .icon = ds::ZelviIcons::plus,
                                 .trailing_icon = std::nullopt},
                                scale_, this);
    body_->setObjectName("add_tag_button");
  } else {
    ds::ZelviInputOptions options;
    options.placeholder = tag_text(table_.tag_editor_new_tag());
    options.on_changed = [](const QString&) {};
    options.on_submitted = [this](const QString& text) {
      // The input is replaced by the chip: leave its handler first.
      QMetaObject::invokeMethod(
          this, [this, text] { submit(text); }, Qt::QueuedConnection);
    };
    options.input_action = ds::InputAction::done;
    // Opened to be typed in: the cursor is in it when it shows.
    options.autofocus = true;
    input_ = new ds::ZelviInput(std::move(options), scale_, this);
    input_->setObjectName("add_tag_input");
    input_->setFixedWidth(scale_.px(120));
    body_ = input_;
  }
  layout()->addWidget(body_);
  // A child created under a visible parent starts hidden and has to be shown itself. Before the
  // chip is visible, the child simply appears along with it.
  if (isVisible()) body_->show();
  if (had_focus && !editing_) body_->setFocus(Qt::OtherFocusReason);
  // Hidden only now, so its focus never passes to the next field on the way.
  if (old) {
    old->hide();
    old->deleteLater();
  }
  updateGeometry();
}

void AddTagChip::start_editing() {
  if (editing_) return;
  editing_ = true;
  // Queued because the call comes from the button that rebuild() replaces. With this as context,
  // the call is dropped if the chip is destroyed first.
  QMetaObject::invokeMethod(
      this, [this] { rebuild(); }, Qt::QueuedConnection);
}

void AddTagChip::submit(const QString& text) {
  const auto trimmed = text.trimmed().toStdString();
  // Cleared before rebuild(), which picks the button or the input by this flag.
  editing_ = false;
  rebuild();
  // Enter's "done" let go of the keyboard before this ran: the button takes
  // it, so the editor's keys (Ctrl+S) work on without a click.
  body_->setFocus(Qt::OtherFocusReason);
  // Last, because the callback can lead to a rebuild of the whole editor; the chip is already a
  // button by then. Blank text just closes the input.
  if (!trimmed.empty() && on_add_) on_add_(trimmed);
}

TagEditor::TagEditor(ItemEditModel& model, const app_core::l10n::AppLocalizations& table,
                     std::function<void()> on_changed, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), model_(model), table_(table), on_changed_(std::move(on_changed)), scale_(scale) {
  setObjectName("tag_editor");
  new TagWrapLayout(this, scale.px(6));
  chip_ = new AddTagChip(
      table_, [this](const std::string& tag) { add_tag(tag); }, scale_, this);
  rebuild();
}

// Empties the layout, then adds one badge per tag and the chip at the end. The chip is the same
// widget throughout, so its editing state survives; badges are always new.
void TagEditor::rebuild() {
  auto* wrap = layout();
  while (wrap->count() > 0) {
    auto* item = wrap->takeAt(0);
    if (auto* widget = item->widget(); widget && widget != chip_) {
      // Hidden at once because deleteLater() acts only when the event loop gets to it; until then
      // the old badge is still a child of the editor.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  for (const auto& tag : model_.form().tags) {
    auto* badge = new ds::ZelviBadge({.label = tag_text(tag),
                                      .tone = ds::ZelviBadgeTone::primary,
                                      .icon = std::nullopt,
                                      .on_close =
                                          [this, tag] {
                                            QMetaObject::invokeMethod(
                                                this, [this, tag] { remove_tag(tag); }, Qt::QueuedConnection);
                                          }},
                                     scale_, this);
    badge->setObjectName("tag_badge");
    badge->setProperty("tag", tag_text(tag));
    wrap->addWidget(badge);
    badge->show();
  }
  wrap->addWidget(chip_);
  updateGeometry();
}

// Badges waiting for deletion are still found as children, so hidden ones are skipped. The text
// comes from the property that rebuild() sets.
std::vector<std::string> TagEditor::shown_tags() const {
  std::vector<std::string> tags;
  for (auto* badge : findChildren<ds::ZelviBadge*>("tag_badge"))
    if (!badge->isHidden()) tags.push_back(badge->property("tag").toString().toStdString());
  return tags;
}

void TagEditor::remove_tag(const std::string& tag) {
  model_.remove_tag(tag);
  rebuild();
  if (on_changed_) on_changed_();
}

void TagEditor::add_tag(const std::string& tag) {
  // When the model refuses the tag, nothing is rebuilt and the owner is not told of a change.
  if (!model_.add_tag(tag)) return;
  rebuild();
  if (on_changed_) on_changed_();
}

}  // namespace vault_ui::vault
