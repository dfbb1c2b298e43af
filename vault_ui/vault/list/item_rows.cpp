/*
 * Holds the list's rows for the view and measures and paints them. A new list takes one of three
 * paths: the same rows are updated in place, a list that begins with the shown rows grows in
 * slices between repaints, and anything else resets the model. Texts and row shapes are computed
 * on first use and cached per row, so those caches must stay as long as entries_ and be dropped
 * when an item, the query or the language table changes. The delegate takes heights from the cheap
 * shape and full texts when painting, while the entrance object supplies each row's opacity and
 * offset.
 */
#include "vault_ui/vault/list/item_rows.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include <fmt/core.h>

#include "app_core/async/after_repaint.hpp"
#include "base/log.hpp"
#include "design_system/icons/site_icon_rules.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/painting.hpp"
#include "vault_ui/utils/ui_helpers.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"

namespace vault_ui::vault::list {

namespace ds = design_system;
namespace models = app_core::models;

// The table is kept by address, so it has to outlive the model or be replaced through set_table
// first.
ItemRowsModel::ItemRowsModel(const app_core::l10n::AppLocalizations& table, QObject* parent)
    : QAbstractListModel(parent), table_(&table) {}

void ItemRowsModel::set_entries(std::vector<ListEntry> entries, ListQuery query, std::int64_t now_ms,
                                app_core::services::PinyinHay* pinyin) {
  // The pinyin pointer must match as well: it decides the deep matches that go into subtitles, and
  // neither of the two gentler paths stores a new one.
  if (same_rows(entries) && pinyin == pinyin_) return update_rows(std::move(entries), std::move(query), now_ms);
  if (starts_with_rows(entries) && pinyin == pinyin_) return append_rows(std::move(entries), std::move(query), now_ms);
  // A slice already scheduled for the old list compares this number and gives up.
  ++list_number_;
  waiting_ = {};
  waiting_from_ = 0;
  beginResetModel();
  entries_ = std::move(entries);
  query_ = std::move(query);
  now_ms_ = now_ms;
  pinyin_ = pinyin;
  rows_.clear();
  rows_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].item) rows_.emplace(std::string_view(entries_[i].item->id), static_cast<int>(i));
  forget_texts();
  endResetModel();
  log_reset();
}

void ItemRowsModel::set_query(ListQuery query) {
  query_ = std::move(query);
  forget_texts();
  // Every text may differ under a new query, yet the rows are the same, so they are reported as
  // changed without a reset. An empty list has no last index to name.
  if (!entries_.empty()) emit dataChanged(index(0), index(static_cast<int>(entries_.size()) - 1));
}

// A reset makes the view forget its scroll, its painted rows and its
// selection: a person sees the list drawn anew. Said in the log, so that a
// run from outside can count them; it names nothing but the row count.
void ItemRowsModel::log_reset() const {
  base::log_line(fmt::format("[Orbalen] item list reset: {} rows", entries_.size()));
}

void ItemRowsModel::forget_texts() {
  // Cleared first because resize alone would keep the texts already built.
  displays_.clear();
  displays_.resize(entries_.size());
  shapes_.assign(entries_.size(), 0);
}

void ItemRowsModel::forget_texts(std::size_t row) {
  displays_[row].reset();
  shapes_[row] = 0;
}

bool ItemRowsModel::same_row(const ListEntry& now, const ListEntry& next) const {
  if (now.is_header() != next.is_header()) return false;
  // The same object is the same row: a list published again with new facts
  // is compared without a look at its 100,000 items.
  return now.is_header() ? now.header == next.header : now.item == next.item || now.item->id == next.item->id;
}

bool ItemRowsModel::same_rows(const std::vector<ListEntry>& entries) const {
  // While rows still wait, entries_ is just the beginning of its list, so it can't count as the
  // whole. The size test also keeps std::equal from reading past the end of the new list.
  return entries.size() == entries_.size() && waiting_.empty() &&
         std::equal(entries_.begin(), entries_.end(), entries.begin(),
                    [this](const auto& a, const auto& b) { return same_row(a, b); });
}

bool ItemRowsModel::starts_with_rows(const std::vector<ListEntry>& entries) const {
  // An empty list would be the beginning of any other, so it is excluded and the first fill goes
  // through a reset. Equal length is allowed: when rows are waiting and the new list ends at the
  // last one shown, this path drops the rest.
  return !entries_.empty() && entries.size() >= entries_.size() &&
         std::equal(entries_.begin(), entries_.end(), entries.begin(),
                    [this](const auto& a, const auto& b) { return same_row(a, b); });
}

// The rows shown keep their scroll, painted rows and selection, told only
// where their item changed; the rest come as rows inserted behind them, a
// slice a frame: at 100,000 rows inserting them and laying them out at once
// held the window still for tens of milliseconds. Rows of the list before
// that still waited are dropped unseen.
void ItemRowsModel::append_rows(std::vector<ListEntry> entries, ListQuery query, std::int64_t now_ms) {
  // With 200 rows shown and 1000 coming, head takes entries 0 to 199, waiting_from_ becomes 200
  // and 800 rows are left to insert. The first 200 slots of waiting_ are moved-from and must not
  // be read.
  const std::size_t shown = entries_.size();
  ++list_number_;
  // The list waits whole, from its first row not shown: its rows are moved
  // once, when inserted.
  std::vector<ListEntry> head(std::make_move_iterator(entries.begin()),
                              std::make_move_iterator(entries.begin() + static_cast<std::ptrdiff_t>(shown)));
  waiting_ = std::move(entries);
  waiting_from_ = shown;
  // Goes before any insertion, because update_rows walks entries_ and its argument side by side
  // and needs them equally long.
  update_rows(std::move(head), std::move(query), now_ms);
  // The new list ended at the shown rows, so there is nothing to insert, and on_all_inserted isn't
  // called.
  if (waiting_from_ == waiting_.size()) {
    waiting_ = {};
    waiting_from_ = 0;
    return;
  }
  entries_.reserve(waiting_.size());
  // Room for every key at once: grown slice by slice, the table was built
  // again, whole, in the slices' frames.
  rows_.reserve(waiting_.size());
  insert_waiting_slice();
}

void ItemRowsModel::insert_waiting_slice() {
  // The last slice is shorter: if a slice were 200 rows, 500 waiting would come as 200, 200 and
  // 100. At least one row must be waiting, since beginInsertRows takes an inclusive last row; both
  // callers see to that.
  const std::size_t count = std::min(tail_slice_rows, waiting_.size() - waiting_from_);
  const std::size_t first = entries_.size();
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(first + count - 1));
  for (std::size_t i = waiting_from_; i < waiting_from_ + count; ++i) {
    ListEntry& entry = waiting_[i];
    // The size before push_back is the number this row is about to get.
    if (entry.item) rows_.emplace(std::string_view(entry.item->id), static_cast<int>(entries_.size()));
    entries_.push_back(std::move(entry));
  }
  waiting_from_ += count;
  // Both caches must reach the new length before endInsertRows: the view measures the new rows
  // during that call, and shape() indexes these vectors.
  displays_.resize(entries_.size());
  shapes_.resize(entries_.size(), 0);
  endInsertRows();
  if (waiting_from_ < waiting_.size()) {
    // The number is captured by value. If another list arrives before the repaint, it no longer
    // matches and this chain ends, so two chains never insert side by side.
    app_core::async::run_after_repaint(*this, [this, number = list_number_] {
      if (number == list_number_ && !waiting_.empty()) insert_waiting_slice();
    });
    return;
  }
  waiting_ = {};
  waiting_from_ = 0;
  // Reached when the last slice is in; a reset or a plain update doesn't call it.
  if (on_all_inserted) on_all_inserted();
}

// The same rows in the same order (a list published again with facts that
// arrived later): only the rows whose item changed are told, so the view
// keeps its scroll, its painted rows and its selection.
void ItemRowsModel::update_rows(std::vector<ListEntry> entries, ListQuery query, std::int64_t now_ms) {
  // Compared before query_ is overwritten. A difference in one of these fields marks every row as
  // changed, since highlights and subtitles depend on the query.
  const bool query_changed = query.committed_query != query_.committed_query ||
                             query.deep_matches != query_.deep_matches || query.sort_mode != query_.sort_mode ||
                             query.reversed != query_.reversed || query.selection != query_.selection;
  query_ = std::move(query);
  now_ms_ = now_ms;
  int first_changed = -1;
  // Joins neighbouring changed rows into one signal; `end` is one past the run. With rows 3, 4 and
  // 7 changed, tell(5) reports 3 to 4 and tell(8) reports 7; the other calls find no open run and
  // do nothing.
  const auto tell = [&](int end) {
    if (first_changed >= 0) emit dataChanged(index(first_changed), index(end - 1));
    first_changed = -1;
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const int row = static_cast<int>(i);
    // Compares the item pointers: a new object with the same id counts as changed, as its facts
    // may differ.
    const bool changed = query_changed || entries_[i].item != entries[i].item;
    if (entries_[i].item != entries[i].item) move_key(row, *entries_[i].item, *entries[i].item);
    entries_[i] = std::move(entries[i]);
    if (!changed) {
      tell(row);
      continue;
    }
    // Dropped before the signal goes out, so that whoever reads the row in answer to it gets fresh
    // texts.
    forget_texts(i);
    if (first_changed < 0) first_changed = row;
  }
  // Reports a run that reaches the last row, which no unchanged row has closed.
  tell(static_cast<int>(entries_.size()));
}

// The row's key views its item's id: it moves to the new object before the
// old one can go. A second row of an id holds no key.
void ItemRowsModel::move_key(int row, const app_core::models::VaultItem& from, const app_core::models::VaultItem& to) {
  const auto found = rows_.find(from.id);
  // When two rows share an id, the key belongs to one of them, and updating the other must leave
  // it alone.
  if (found == rows_.end() || found->second != row) return;
  rows_.erase(found);
  rows_.emplace(std::string_view(to.id), row);
}

void ItemRowsModel::set_selected(const std::optional<std::string>& id) {
  if (selected_ == id) return;
  // Copied before the change, since the row that loses the selection needs a repaint as much as
  // the one that gains it. selected_ is set before either signal, so both are painted by the new
  // value.
  const std::optional<std::string> previous = selected_;
  selected_ = id;
  for (const auto& changed : {previous, id}) {
    if (!changed) continue;
    const int row = row_of(*changed);
    // An id that isn't in the list, or whose row still waits, has no row to report.
    if (row >= 0) emit dataChanged(index(row), index(row));
  }
}

void ItemRowsModel::set_table(const app_core::l10n::AppLocalizations& table) {
  // Row texts come from the table, and with them whether there is a second line, so heights can
  // change too and a reset has the view measure everything.
  beginResetModel();
  table_ = &table;
  forget_texts();
  endResetModel();
  log_reset();
}

int ItemRowsModel::row_of(const std::string& id) const {
  const auto found = rows_.find(id);
  // Rows still waiting have no key yet, so they answer -1 until their slice is in.
  return found == rows_.end() ? -1 : found->second;
}

// Builds a row's texts on first request and keeps them. The row must be an item, as its pointer is
// dereferenced; data() answers for headers before coming here. Each text sits in its own
// allocation, so the reference outlasts growth of the vector but not forget_texts for that row.
const RowDisplay& ItemRowsModel::display(int row) const {
  auto& slot = displays_.at(static_cast<std::size_t>(row));
  if (slot) return *slot;
  const models::VaultItem& item = *entries_.at(static_cast<std::size_t>(row)).item;
  const bool deep = pinyin_ != nullptr && matched_only_deep(query_, item, *pinyin_);
  const std::string subtitle = row_subtitle(*table_, item, deep);
  RowDisplay shown;
  shown.title = QString::fromStdString(item.title);
  shown.subtitle = QString::fromStdString(subtitle);
  shown.has_second_line = second_line_has_content(item, subtitle, now_ms_);
  shown.line = second_line(*table_, item, subtitle, now_ms_);
  shown.passkey = item.is_passkey();
  shown.site_tile = shows_site_tile(item);
  if (auto host = site_tile_host(item)) shown.host = QString::fromStdString(*host);
  shown.category = QString::fromUtf8(category_key(item.kind).data());
  shown.badge = row_badge(*table_, item);
  slot = std::make_unique<RowDisplay>(std::move(shown));
  return *slot;
}

namespace {
// A separate bit says that the row was looked at, so 0 means unknown and 1 means known with
// neither feature. A second line and a site tile together give 1 + 2 + 4 = 7.
constexpr std::uint8_t shape_known = 1;
constexpr std::uint8_t shape_second_line = 2;
constexpr std::uint8_t shape_site_tile = 4;
}  // namespace

// Answers what the height depends on without building a RowDisplay, which matters when the layout
// asks about every row of a long list.
ItemRowsModel::RowShape ItemRowsModel::shape(int row) const {
  const auto at = static_cast<std::size_t>(row);
  std::uint8_t& known = shapes_.at(at);
  if (known == 0) {
    // If the texts exist already their flags are reused; else the same functions with the same
    // inputs are asked. Both branches must agree with display(), or a row would be painted for
    // another height than the one measured.
    if (const auto& shown = displays_[at]) {
      known = shape_known | (shown->has_second_line ? shape_second_line : 0) | (shown->site_tile ? shape_site_tile : 0);
    } else {
      const models::VaultItem& item = *entries_.at(at).item;
      const bool deep = pinyin_ != nullptr && matched_only_deep(query_, item, *pinyin_);
      const std::string subtitle = row_subtitle(*table_, item, deep);
      known = shape_known | (second_line_has_content(item, subtitle, now_ms_) ? shape_second_line : 0) |
              (shows_site_tile(item) ? shape_site_tile : 0);
    }
  }
  return {.has_second_line = (known & shape_second_line) != 0, .site_tile = (known & shape_site_tile) != 0};
}

std::size_t ItemRowsModel::displays_held() const {
  return static_cast<std::size_t>(std::ranges::count_if(displays_, [](const auto& slot) { return slot != nullptr; }));
}

int ItemRowsModel::rowCount(const QModelIndex& parent) const {
  // A list has no children under its rows, so a valid parent has none.
  return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant ItemRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ListEntry& entry = entries_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    if (entry.is_header()) return QString::fromStdString(entry.header);
    const RowDisplay& shown = display(index.row());
    const std::string line = second_line_text(shown.line);
    // An item with title "Bank" and second line "Work" reads "Bank, Work"; without a second line
    // it is the title alone.
    return line.empty() || !shown.has_second_line ? shown.title : shown.title + ", " + QString::fromStdString(line);
  }
  return {};
}

std::int64_t RowEntrance::now_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.boot_now().since_boot).count();
}

// The first call for an id starts its entrance and later ones read the stored start, so a row
// painted again goes on from where it was.
RowEntrance::Frame RowEntrance::frame(const std::string& id, int index) {
  const std::int64_t now = now_ms();
  auto found = started_.find(id);
  if (found == started_.end()) {
    // The first rows start one after another, row 3 waiting three staggers; from staggered_rows on
    // there is no wait, so rows further down aren't held back.
    const std::int64_t wait = index < staggered_rows ? index * stagger.count() : 0;
    found = started_.emplace(id, now + wait).first;
    if (wait > 0) waits_end_.push_back(now + wait);
    last_end_ = std::max(last_end_, now + wait + duration.count());
    if (on_start) on_start();
  }
  // During the wait the difference is negative and clamps to 0, which leaves the row unseen until
  // its turn.
  const double t =
      std::clamp(static_cast<double>(now - found->second) / static_cast<double>(duration.count()), 0.0, 1.0);
  // Keeps the ids whose latest frame was unfinished; an id leaves once it has been drawn at its
  // end state.
  if (t < 1)
    drawn_entering_.insert(id);
  else if (!drawn_entering_.empty())
    drawn_entering_.erase(id);
  // Cubic ease-out: at t = 0.5 the opacity is 1 - 0.125 = 0.875 and the rise 0.08 * 0.125 = 0.01
  // of the row's height. At t = 1 they are 1 and 0.
  const double eased = 1 - std::pow(1 - t, 3);
  return {eased, 0.08 * (1 - eased)};
}

bool RowEntrance::animating() const { return now_ms() < last_end_; }

// The usual interval, shortened if a waiting row starts sooner. At now = 1000 with an interval of
// 16 and a wait ending at 1005, the next frame comes in min(16, 5 + 1) = 6.
std::chrono::milliseconds RowEntrance::next_frame_in(std::chrono::milliseconds interval) {
  const std::int64_t now = now_ms();
  // Ends already past would make the result zero or negative. One that ends right now is kept and
  // gives 1.
  std::erase_if(waits_end_, [now](std::int64_t end) { return end < now; });
  std::int64_t next = interval.count();
  // A millisecond past the wait's end: at its end the row is still unseen.
  for (const std::int64_t end : waits_end_) next = std::min(next, end - now + 1);
  return std::chrono::milliseconds(next);
}

// The entrance is held by reference, so it must outlive the delegate.
ItemRowDelegate::ItemRowDelegate(RowEntrance& entrance, FaviconPeek favicons, const ds::Scale& scale, QObject* parent)
    : QStyledItemDelegate(parent), entrance_(entrance), favicons_(std::move(favicons)), scale_(scale) {}

namespace {

// Unscaled line heights, 17.55 and 16.2. sizeHint and paint_item both use them, which keeps the
// measured and the painted row in step.
double row_title_height() { return 13 * 1.35; }
double row_subtitle_height() { return 12 * 1.35; }

void paint_row_category_tile(QPainter& painter, const QRectF& box, const QString& key, const ds::Scale& scale,
                             const QWidget* widget) {
  // Named so that the bytes live as long as the string view made from them below.
  const QByteArray raw = key.toUtf8();
  const ds::CategoryTint& tint =
      ds::resolve_category(std::string_view(raw.data(), static_cast<std::size_t>(raw.size())));
  const ds::TileColors colors = ds::category_colors(tint, ds::zelvi(widget), ds::brightness_of(widget));
  ds::fill_rounded(painter, box, scale.exact(RowMetrics::radius), colors.tile);
  const double glyph = box.width() * 0.55;
  ds::paint_icon(painter, tint.icon, QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph),
                 ds::to_qcolor(colors.glyph));
}

// Paints the site's icon if there are bytes and they decode; in either other case control falls
// through to a gradient tile with a letter.
void paint_row_site_tile(QPainter& painter, const QRectF& box, const RowDisplay& shown, const QByteArray& bytes,
                         const ds::Scale& scale) {
  const double radius = scale.exact(RowMetrics::radius);
  if (!bytes.isEmpty()) {
    if (auto image = ds::decode_site_icon(bytes)) {
      QPainterPath clip;
      clip.addRoundedRect(box, radius, radius);
      // The clip is confined to the plate and the image. The outline comes after restore, so the
      // rounded clip doesn't cut into it.
      painter.save();
      painter.setClipPath(clip);
      ds::fill_rounded(painter, box, radius, 0xFFFFFFFF);
      // Fits the image into 78% of the tile with its proportions kept: in a tile of 30, a 64 by 32
      // image becomes 23.4 by 11.7.
      const QSizeF fit = QSizeF(image->size()).scaled(box.size() * 0.78, Qt::KeepAspectRatio);
      painter.drawImage(
          QRectF(box.center().x() - fit.width() / 2, box.center().y() - fit.height() / 2, fit.width(), fit.height()),
          *image);
      painter.restore();
      ds::outline_rounded(painter, box, radius, 0x1F000000, 0.5);
      return;
    }
  }
  const ds::LetterGradient colors =
      ds::letter_palette(ds::letter_palette_index(ds::letter_seed(shown.host, shown.title)));
  ds::fill_rounded_gradient(painter, box, radius, colors.from, colors.to);
  painter.setFont(ds::TextStyle{0.42 * RowMetrics::site_tile, 600, -0.5, std::nullopt, 0}.font(scale));
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, ds::tile_letter(shown.host, shown.title));
}

ds::TextStyle row_badge_style() { return ds::TextStyle{10.5, 500, std::nullopt, std::nullopt, 0}; }

double row_badge_width(const RowBadge& badge, const ds::Scale& scale) {
  const QFont font = row_badge_style().font(scale);
  // The 12 added here is the padding paint_row_badge takes off again; if the two differed, a badge
  // of full width would have its text cut or off balance.
  return QFontMetricsF(font).horizontalAdvance(QString::fromStdString(badge.text)) + scale.exact(12);
}

void paint_row_badge(QPainter& painter, const QRectF& box, const RowBadge& badge, const ds::ZelviColorScheme& colors,
                     const ds::Scale& scale) {
  const ds::ToneColors tone = ds::badge_colors(badge.tone, colors);
  ds::fill_rounded(painter, box, box.height() / 2, tone.background);
  if (tone.border) ds::outline_rounded(painter, box, box.height() / 2, *tone.border, 0.5);
  painter.setFont(row_badge_style().font(scale));
  painter.setPen(ds::to_qcolor(tone.foreground));
  const QString text = QString::fromStdString(badge.text);
  const QFontMetricsF metrics(painter.font());
  const double room = box.width() - scale.exact(12);
  // At full width the room is the text's own advance after adding and subtracting the padding; the
  // 0.01 absorbs rounding, so a text that fits isn't elided.
  painter.drawText(
      box, Qt::AlignCenter | Qt::TextDontClip,
      metrics.horizontalAdvance(text) <= room + 0.01 ? text : metrics.elidedText(text, Qt::ElideRight, room));
}

}  // namespace

TitleLineSplit split_title_line(double line, double title_needed, double chip_needed, double gap) noexcept {
  const double free = std::max(0.0, line - gap);
  double chip = chip_needed;
  if (title_needed + chip_needed > free) chip = std::min(chip_needed, std::max(line * 0.4, free - title_needed));
  chip = std::clamp(chip, 0.0, free);
  return {free - chip, chip};
}

QSize ItemRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cast is unchecked: the delegate must sit directly on an ItemRowsModel, with no proxy
  // between.
  const auto* model = static_cast<const ItemRowsModel*>(index.model());
  const ListEntry& entry = model->entries().at(static_cast<std::size_t>(index.row()));
  const int width = option.rect.width();
  if (entry.is_header()) return {width, scale_.px(RowMetrics::header_above + 11 * 1.3 + RowMetrics::header_below)};
  // Asks for the shape and not for display(), so that measuring a long list doesn't build the
  // texts of all its rows.
  const ItemRowsModel::RowShape shown = model->shape(index.row());
  const double text = row_title_height() + (shown.has_second_line ? 2 + row_subtitle_height() : 0);
  const double tile = shown.site_tile ? RowMetrics::site_tile : RowMetrics::category_tile;
  // The taller of text and tile decides, with the margin outside and the inset inside the box
  // counted at top and bottom. paint_item takes the same amounts off.
  return {width, scale_.px(2 * RowMetrics::margin_v + 2 * RowMetrics::inset_v + std::max(text, tile))};
}

void ItemRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const ItemRowsModel*>(index.model());
  const ListEntry& entry = model->entries().at(static_cast<std::size_t>(index.row()));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::TextAntialiasing);
  if (entry.is_header()) {
    paint_header(*painter, QRectF(option.rect), QString::fromStdString(entry.header), option.widget);
  } else {
    // Painting is what starts a row's entrance, so rows never scrolled into view don't begin one.
    const RowEntrance::Frame frame = entrance_.frame(entry.item->id, index.row());
    // The rise is a fraction of the row's height, so the row starts slightly low and moves up into
    // place.
    painter->translate(0, frame.rise * option.rect.height());
    const bool hovered = index.row() == hovered_row_;
    const QRectF box(option.rect);
    // A finished row is painted straight onto the view; the fade is used just while it enters.
    if (frame.opacity >= 1) {
      paint_item(*painter, box, *model, index.row(), option.widget, hovered);
    } else {
      fade_.paint(*painter, box, frame.opacity,
                  [&](QPainter& layer) { paint_item(layer, box, *model, index.row(), option.widget, hovered); });
    }
  }
  painter->restore();
}

void ItemRowDelegate::paint_header(QPainter& painter, const QRectF& box, const QString& text,
                                   const QWidget* widget) const {
  const ds::TextStyle style = ds::ZelviText::section(ds::zelvi(widget));
  painter.setFont(scale_.font(style.font(scale_), style.size, 0.5));
  painter.setPen(ds::to_qcolor(style.color));
  const QRectF line(box.left() + scale_.exact(RowMetrics::header_inset_h),
                    box.top() + scale_.exact(RowMetrics::header_above),
                    box.width() - 2 * scale_.exact(RowMetrics::header_inset_h), scale_.exact(11 * 1.3));
  runs_.draw(painter, line.left(), line, line.right(), text);
}

void ItemRowDelegate::paint_item(QPainter& painter, const QRectF& rect, const ItemRowsModel& model, int row,
                                 const QWidget* widget, bool hovered) const {
  const auto& colors = ds::zelvi(widget);
  const models::VaultItem& item = *model.entries()[static_cast<std::size_t>(row)].item;
  const RowDisplay& shown = model.display(row);
  // With nothing selected the optional is empty and equals no id.
  const bool selected = model.selected() == item.id;
  // The vertical margin stays unpainted, which leaves a gap between the highlights of neighbouring
  // rows.
  const QRectF box = rect.adjusted(0, scale_.exact(RowMetrics::margin_v), 0, -scale_.exact(RowMetrics::margin_v));
  const double radius = scale_.exact(RowMetrics::radius);
  if (selected) {
    ds::fill_rounded(painter, box, radius, colors.selection);
  } else if (hovered) {
    ds::fill_rounded(painter, box, radius, colors.hover);
  }
  // The keyboard's row: the selected one, ringed while the keyboard is on the list.
  const auto* list_view = dynamic_cast<const ItemListView*>(widget);
  // On a widget that isn't an ItemListView the cast gives null and no ring is drawn.
  if (selected && list_view != nullptr && list_view->keyboard_focus()) {
    painter.save();
    const double width = scale_.exact(1.5);
    painter.setPen(QPen(ds::to_qcolor(colors.brand), width));
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen paints half its width on either side of the path, so moving in by half keeps the ring
    // inside the box.
    painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    painter.restore();
  }
  const QRectF content = box.adjusted(scale_.exact(RowMetrics::inset_h), scale_.exact(RowMetrics::inset_v),
                                      -scale_.exact(RowMetrics::inset_h), -scale_.exact(RowMetrics::inset_v));
  const double tile = scale_.exact(shown.site_tile ? RowMetrics::site_tile : RowMetrics::category_tile);
  const QRectF tile_box(content.left(), content.center().y() - tile / 2, tile, tile);
  if (shown.site_tile) {
    // Asked at every paint and not kept in the cached texts. An unset callback gives no bytes,
    // which leads to the letter tile.
    const QByteArray bytes = favicons_ ? favicons_(favicon_key(item)) : QByteArray();
    paint_row_site_tile(painter, tile_box, shown, bytes, scale_);
  } else {
    paint_row_category_tile(painter, tile_box, shown.category, scale_, widget);
  }

  const double left = tile_box.right() + scale_.exact(RowMetrics::gap);
  // The same sum as in sizeHint; the block is centred, so a tile taller than the text has equal
  // space above and below it.
  const double text_height = scale_.exact(row_title_height() + (shown.has_second_line ? 2 + row_subtitle_height() : 0));
  const double title_top = content.center().y() - text_height / 2;
  // The folder or tag chip sits at the end of the title line and takes at
  // most two fifths of it, so the subtitle below (an e-mail address) keeps
  // the row's whole width.
  double right = content.right();
  const ds::TextStyle title_style = ds::ZelviText::row_title(colors);
  // Room for the star, a gap of 6 and a glyph of 12, is held back from the title so that a long
  // one can't push the star out of the line.
  const double star = item.favorite ? scale_.exact(6 + 12) : 0;
  const QFont plain = title_style.font(scale_);
  const QFont strong = title_style.with_weight(500).font(scale_);
  const QString query = QString::fromStdString(model.query().committed_query).trimmed();
  const auto spans = utils::highlight_spans(shown.title, query);
  if (shown.badge) {
    double title_needed = star;
    // Each span is measured in the font it will be drawn with, as the heavier weight of a match
    // can be wider.
    for (const auto& span : spans) title_needed += runs_.width(span.highlighted ? strong : plain, span.text);
    const auto split =
        split_title_line(content.right() - left, title_needed, row_badge_width(*shown.badge, scale_), scale_.exact(6));
    const double width = split.chip_width;
    const double height = scale_.exact(16);
    const double middle =
        shown.has_second_line ? title_top + scale_.exact(row_title_height()) / 2 : content.center().y();
    paint_row_badge(painter, QRectF(right - width, middle - height / 2, width, height), *shown.badge, colors, scale_);
    // The title's limit moves left of the chip and the gap; the chip itself was placed from the
    // old right edge.
    right = left + split.title_room;
  }
  const QRectF title_line(left, title_top, right - left, scale_.exact(row_title_height()));
  double x = left;
  for (const auto& span : spans) {
    painter.setFont(span.highlighted ? strong : plain);
    painter.setPen(ds::to_qcolor(span.highlighted ? colors.brand : title_style.color));
    // draw returns where the text ended, so spans follow one another and the star is placed right
    // behind the last.
    x = runs_.draw(painter, x, title_line, right - star, span.text);
  }
  if (item.favorite) {
    const double size = scale_.exact(12);
    ds::paint_icon(painter, ds::ZelviIcons::star_fill,
                   QRectF(x + scale_.exact(6), title_line.center().y() - size / 2, size, size),
                   ds::to_qcolor(colors.warning));
  }
  if (!shown.has_second_line) return;

  // The chip narrowed the title line alone; the second line takes the full width back.
  right = content.right();
  const QRectF line(left, title_line.bottom() + scale_.exact(2), right - left, scale_.exact(row_subtitle_height()));
  const ds::TextStyle sub_style = ds::ZelviText::row_subtitle(colors);
  painter.setFont(sub_style.font(scale_));
  const ds::Argb muted = colors.text_tertiary;
  x = left;
  const QString dot = QStringLiteral(" \u00B7 ");
  // Reminder, folder and subtitle come in that order, each optional. A dot is drawn only if
  // something follows, so the line never ends in one.
  const bool has_subtitle = !shown.subtitle.isEmpty();
  if (shown.line.reminder) {
    painter.setPen(ds::to_qcolor(shown.line.reminder->tone == StatusTone::danger ? colors.danger : colors.warning));
    x = runs_.draw(painter, x, line, right, QString::fromStdString(shown.line.reminder->text));
    if (shown.line.project || has_subtitle) {
      painter.setPen(ds::to_qcolor(muted));
      x = runs_.draw(painter, x, line, right, dot);
    }
  }
  if (shown.line.project) {
    // The icon moves x on by its size and a gap, so the name starts behind it.
    const double size = scale_.exact(sub_style.size - 1);
    ds::paint_icon(painter, ds::ZelviIcons::folder, QRectF(x, line.center().y() - size / 2, size, size),
                   ds::to_qcolor(muted));
    x += size + scale_.exact(3);
    painter.setPen(ds::to_qcolor(muted));
    x = runs_.draw(painter, x, line, right, QString::fromStdString(*shown.line.project));
    if (has_subtitle) x = runs_.draw(painter, x, line, right, dot);
  }
  if (!has_subtitle) return;
  const ds::Argb ink = shown.passkey ? colors.brand : muted;
  if (shown.passkey) {
    const double size = scale_.exact(11);
    ds::paint_icon(painter, ds::ZelviIcons::fingerprint, QRectF(x, line.center().y() - size / 2, size, size),
                   ds::to_qcolor(colors.brand));
    x += size + scale_.exact(4);
  }
  painter.setPen(ds::to_qcolor(ink));
  // Last on the line, so the returned position isn't needed.
  runs_.draw(painter, x, line, right, shown.subtitle);
}

}  // namespace vault_ui::vault::list
