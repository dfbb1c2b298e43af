// The static blocks of pages: cards, statistic tiles, tinted hints,
// badges, the sync status line, the empty-list block and the loading
// placeholders. Caller texts are plain text.
#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/zelvi_skeleton.hpp"

namespace design_system {

enum class StatTone { neutral, primary, unused, warning, danger };
enum class HintTone { neutral, info, warning, danger, success };
enum class ZelviBadgeTone { neutral, primary, success, warning, danger };
enum class SyncState { synced, syncing, offline, error, attention, local_only };

struct ToneColors {
  Argb background;
  Argb foreground;
  std::optional<Argb> border;
  friend bool operator==(const ToneColors&, const ToneColors&) = default;
};
ToneColors hint_colors(HintTone tone, const ZelviColorScheme& colors) noexcept;
ToneColors badge_colors(ZelviBadgeTone tone, const ZelviColorScheme& colors) noexcept;
Argb stat_value_color(const QString& value, StatTone tone, const ZelviColorScheme& colors) noexcept;
Argb sync_dot_color(SyncState state, const ZelviColorScheme& colors) noexcept;
// The widths of a column of skeleton lines (0 means the full width).
std::vector<double> skeleton_line_widths(int count);
// The compact hint's one paragraph: title, " · ", body, as present.
QString compact_hint_text(const std::optional<QString>& title, const QString& body);

// A surface box with rounded corners around a child layout.
class ZelviCard : public QWidget {
 public:
  explicit ZelviCard(const Scale& scale = Scale(), bool compact = false, double radius = 12, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Scale scale_;
  double radius_;
};

// A raised box of rows, a 1-pixel divider above each direct child marked
// with mark_divided (every row but the first).
class DividedRowsCard : public QWidget {
 public:
  explicit DividedRowsCard(const Scale& scale, QWidget* parent = nullptr);
  static void mark_divided(QWidget& row, bool divided);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Scale scale_;
};

struct StatCardOptions {
  QString label;
  QString value;
  std::optional<QString> caption;
  std::optional<Argb> caption_color;
  std::optional<ZelviIcons> icon;
  StatTone tone = StatTone::neutral;
  std::function<void()> on_tap;
};

class StatCard : public QWidget {
  Q_OBJECT

 public:
  explicit StatCard(StatCardOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);
  Argb background() const noexcept;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  // The icon shows only where every word of the label fits beside it.
  bool shows_icon(int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double label_room(int width) const;

  StatCardOptions options_;
  Scale scale_;
  bool hovered_ = false;
  bool pressed_ = false;
};

struct HintCardOptions {
  ZelviIcons icon = ZelviIcons::info;
  HintTone tone = HintTone::neutral;
  std::optional<QString> title;
  QString body;
  bool compact = false;
};

class HintCard : public QWidget {
 public:
  explicit HintCard(HintCardOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double text_left() const;

  HintCardOptions options_;
  Scale scale_;
};

struct ZelviBadgeOptions {
  QString label;
  ZelviBadgeTone tone = ZelviBadgeTone::neutral;
  std::optional<ZelviIcons> icon;
  bool small = false;
  std::function<void()> on_close;
};

class ZelviBadge : public QWidget {
 public:
  explicit ZelviBadge(ZelviBadgeOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QRectF close_chip() const;  // empty without on_close

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double font_size() const noexcept { return options_.small ? 10.5 : 11; }

  ZelviBadgeOptions options_;
  Scale scale_;
  bool chip_hovered_ = false;
};

class SyncStatusBadge : public QWidget {
 public:
  SyncStatusBadge(SyncState state, QString label, std::optional<QString> detail, const Scale& scale = Scale(),
                  QWidget* parent = nullptr);
  bool shows_detail() const noexcept;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SyncState state_;
  QString label_;
  std::optional<QString> detail_;
  Scale scale_;
};

class ZelviEmptyState : public QWidget {
 public:
  ZelviEmptyState(ZelviIcons icon, QString title, std::optional<QString> message, QWidget* action = nullptr,
                  const Scale& scale = Scale(), QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool entered_ = false;
};

// Lines of placeholders that pulse together.
class ZelviSkeletonLines : public QWidget {
 public:
  explicit ZelviSkeletonLines(int count, const Scale& scale = Scale(), QWidget* parent = nullptr);
  const SkeletonPulse& pulse() const noexcept { return pulse_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int count_;
  Scale scale_;
  SkeletonPulse pulse_;
};

}  // namespace design_system
