// The item list's rows as a Qt model and one painting delegate: vaults hold
// thousands of items, so no row is a widget. Hover and selection repaint
// one row; a row's texts are worked out the first time it is painted; the
// first twelve entries fade in one after another, each item only once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QStyledItemDelegate>

#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "design_system/text/shaped_runs.hpp"
#include "design_system/widgets/painting.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/list/item_list_model.hpp"
#include "vault_ui/vault/list/row_text.hpp"

namespace vault_ui::vault::list {

// What one item row shows, made once per row and list.
struct RowDisplay {
  QString title;
  QString subtitle;
  SecondLine line;
  bool has_second_line = false;
  bool passkey = false;
  bool site_tile = false;
  std::optional<QString> host;
  QString category;
  std::optional<RowBadge> badge;
};

// Site icon bytes for a favicon key, from the memory cache; empty when unknown.
using FaviconPeek = std::function<QByteArray(const std::string& key)>;

class ItemRowsModel final : public QAbstractListModel {
 public:
  enum Role { EntryRole = Qt::UserRole + 1 };

  ItemRowsModel(const app_core::l10n::AppLocalizations& table, QObject* parent = nullptr);

  // A new list: rows are rebuilt (a reset) unless the list has the same rows
  // in the same order, when only the rows whose item changed are told
  // (dataChanged), or it starts with the rows shown (the first screen, and
  // then the whole list), when the rest are inserted behind them, at most
  // `tail_slice_rows` at once and the next after the window's next frame;
  // the texts of each told row are made again on demand. Rows still waiting
  // to be inserted are taken over by the next list without a word.
  void set_entries(std::vector<ListEntry> entries, ListQuery query, std::int64_t now_ms,
                   app_core::services::PinyinHay* pinyin);
  // The same rows for a query that changes only their texts (deep matches
  // that list no other item): each row's texts are made again.
  void set_query(ListQuery query);
  void set_selected(const std::optional<std::string>& id);
  void set_table(const app_core::l10n::AppLocalizations& table);

  // The rows inserted so far.
  const std::vector<ListEntry>& entries() const noexcept { return entries_; }
  // Whether rows of the last list still wait to be inserted.
  bool inserting() const noexcept { return !waiting_.empty(); }
  // Told once the last of a list's rows was inserted behind the first.
  std::function<void()> on_all_inserted;
  // Each slice's rows are keyed, measured and stacked below the rest in
  // the window's thread: 8,192 rows took 2.5-4 ms of a frame, and more
  // where the core's threads took turns with it on a small computer.
  static constexpr std::size_t tail_slice_rows = 4096;
  const std::optional<std::string>& selected() const noexcept { return selected_; }
  const app_core::l10n::AppLocalizations& table() const noexcept { return *table_; }
  const ListQuery& query() const noexcept { return query_; }
  // The row of an item id, or -1.
  int row_of(const std::string& id) const;
  const RowDisplay& display(int row) const;
  // What a row's height depends on, without its texts: laying out a long
  // list asks it of every row, painting only of those on the screen.
  struct RowShape {
    bool has_second_line = false;
    bool site_tile = false;
  };
  RowShape shape(int row) const;
  // How many rows hold their texts now (those painted or read since the list came).
  std::size_t displays_held() const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  bool same_rows(const std::vector<ListEntry>& entries) const;
  // The rows shown are the first rows of `entries`, which has more.
  bool starts_with_rows(const std::vector<ListEntry>& entries) const;
  void append_rows(std::vector<ListEntry> entries, ListQuery query, std::int64_t now_ms);
  void insert_waiting_slice();
  bool same_row(const ListEntry& now, const ListEntry& next) const;
  void log_reset() const;
  void update_rows(std::vector<ListEntry> entries, ListQuery query, std::int64_t now_ms);
  void move_key(int row, const app_core::models::VaultItem& from, const app_core::models::VaultItem& to);

  const app_core::l10n::AppLocalizations* table_;
  std::vector<ListEntry> entries_;
  // The last list, whose rows from `waiting_from_` on wait to be inserted.
  std::vector<ListEntry> waiting_;
  std::size_t waiting_from_ = 0;
  // Bumped by every list: a slice queued for an earlier one inserts nothing.
  std::uint64_t list_number_ = 0;
  ListQuery query_;
  std::int64_t now_ms_ = 0;
  app_core::services::PinyinHay* pinyin_ = nullptr;
  std::optional<std::string> selected_;
  // Keyed by the listed items' own ids, not copies: an entry given a new
  // object for its item takes its key along. Its nodes come from a pool of
  // its own: a slice of a long list made thousands of them, each a malloc
  // on the window's thread, which waited for the heap's lock while the
  // core's threads read beside it.
  std::pmr::unsynchronized_pool_resource row_keys_memory_;
  std::pmr::unordered_map<std::string_view, int> rows_{&row_keys_memory_};
  void forget_texts();
  void forget_texts(std::size_t row);

  // A row's texts once it is painted (one pointer for each row never
  // painted), and its shape once it is laid out (a byte: known, second
  // line, site tile).
  mutable std::vector<std::unique_ptr<RowDisplay>> displays_;
  mutable std::vector<std::uint8_t> shapes_;
};

// The staggered entrance of rows: each id fades in once, the first twelve
// entries waiting index x 30 ms, over 240 ms while rising from 8 % of the
// row's height.
class RowEntrance {
 public:
  explicit RowEntrance(const base::Clock& clock) : clock_(clock) {}
  struct Frame {
    double opacity = 1;
    double rise = 0;  // fraction of the row height below its place
  };
  // The frame of a row being painted; its first paint starts its entrance.
  Frame frame(const std::string& id, int index);
  bool animating() const;
  // When the next frame is due: `interval` from now, or sooner when a row's
  // wait ends before then, so that it is drawn as its fade begins.
  std::chrono::milliseconds next_frame_in(std::chrono::milliseconds interval);
  bool seen(const std::string& id) const { return started_.contains(id); }
  // Whether the row was last drawn short of its entrance's end (waiting its
  // turn, or faded in part): its next frame must draw it again.
  bool drawn_entering(const std::string& id) const { return drawn_entering_.contains(id); }
  // Told when a row starts its entrance (the view then repaints until it ends).
  std::function<void()> on_start;
  std::size_t seen_count() const noexcept { return started_.size(); }

  static constexpr std::chrono::milliseconds stagger{30};
  static constexpr std::chrono::milliseconds duration{240};
  static constexpr int staggered_rows = 12;

 private:
  std::int64_t now_ms() const;
  const base::Clock& clock_;
  std::unordered_map<std::string, std::int64_t> started_;  // id -> start (boot ms)
  std::unordered_set<std::string> drawn_entering_;
  std::vector<std::int64_t> waits_end_;  // starts still ahead, when last looked
  std::int64_t last_end_ = 0;
};

struct RowMetrics {
  static constexpr double radius = 8;
  static constexpr double margin_v = 1;
  static constexpr double inset_h = 14;
  static constexpr double inset_v = 10;
  static constexpr double site_tile = 36;
  static constexpr double category_tile = 32;
  static constexpr double gap = 12;
  static constexpr double header_inset_h = 10;
  static constexpr double header_above = 12;
  static constexpr double header_below = 4;
};

// How a row's title line is shared between the title (with its star) and
// the folder or tag chip at its end: each whole where both fit; otherwise
// the chip keeps what the title leaves, and at least two fifths of the line
// (less when it needs less), so the e-mail below keeps the row's width.
struct TitleLineSplit {
  double title_room = 0;
  double chip_width = 0;
};
TitleLineSplit split_title_line(double line, double title_needed, double chip_needed, double gap) noexcept;

class ItemRowDelegate final : public QStyledItemDelegate {
 public:
  ItemRowDelegate(RowEntrance& entrance, FaviconPeek favicons, const design_system::Scale& scale,
                  QObject* parent = nullptr);
  void set_scale(const design_system::Scale& scale) { scale_ = scale; }
  // The row under the mouse, painted with the hover tint.
  void set_hovered_row(int row) { hovered_row_ = row; }
  int hovered_row() const noexcept { return hovered_row_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void paint_header(QPainter& painter, const QRectF& box, const QString& text, const QWidget* widget) const;
  void paint_item(QPainter& painter, const QRectF& box, const ItemRowsModel& model, int row, const QWidget* widget,
                  bool hovered) const;

  RowEntrance& entrance_;
  FaviconPeek favicons_;
  design_system::Scale scale_;
  int hovered_row_ = -1;
  // Rows fading in are drawn opaque here first (paint() is const).
  mutable design_system::FadeLayer fade_;
  // The rows' texts, shaped once rather than in every frame they repaint.
  mutable design_system::ShapedRuns runs_;
};

}  // namespace vault_ui::vault::list
