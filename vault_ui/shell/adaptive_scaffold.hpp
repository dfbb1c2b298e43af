// The list-and-detail layout of the pages inside the shell, by the width
// its parent gives it (the content area, not the window), with the two
// markers views look up among their ancestors: `ContentFold`, placed where
// the display has a vertical fold right of the content's left edge, and
// `SideColumn`, which no view of this program places.
#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

namespace vault_ui::shell {

// The fold's left and right edges in logical pixels from the content
// area's left edge. The toolkit reports no display folds on this platform,
// so only a test places one.
class ContentFold final : public QWidget {
 public:
  ContentFold(double fold_start, double fold_end, QWidget* child = nullptr, QWidget* parent = nullptr);

  double fold_start() const noexcept { return fold_start_; }
  double fold_end() const noexcept { return fold_end_; }
  // Views below are laid out again when either edge changes (a NaN counts as changed).
  void set_fold(double fold_start, double fold_end);

  // The nearest marker above `view`, or none.
  static const ContentFold* maybe_of(const QWidget* view);

 private:
  double fold_start_;
  double fold_end_;
};

class SideColumn final : public QWidget {
 public:
  explicit SideColumn(QWidget* parent = nullptr) : QWidget(parent) {}
  // No view is ever shown in a side column here: always none.
  static const SideColumn* of(const QWidget* view);
};

enum class ScaffoldMode { narrow, middle, desktop };

inline constexpr double scaffold_desktop_from = 600;
inline constexpr double scaffold_middle_from = 420;
inline constexpr double scaffold_list_width = 240;
inline constexpr double fold_list_min = 200;
inline constexpr double fold_detail_min = 280;

ScaffoldMode scaffold_mode_for(double width) noexcept;

// Where the panes go at a width, in logical pixels; no detail when hidden.
struct ScaffoldPlan {
  ScaffoldMode mode = ScaffoldMode::narrow;
  double list_width = 0;
  double gap = 0;
  bool shows_detail = false;
};
ScaffoldPlan scaffold_plan(double width, std::optional<std::pair<double, double>> fold) noexcept;

class AdaptiveScaffold final : public QWidget {
  // Its own meta-object, so findChild<AdaptiveScaffold*> finds only these.
  Q_OBJECT

 public:
  AdaptiveScaffold(QWidget* list_pane, QWidget* detail_pane, double zoom_factor = 1.0, QWidget* parent = nullptr);

  const ScaffoldPlan& plan() const noexcept { return plan_; }
  QWidget* list_pane() const noexcept { return list_; }
  QWidget* detail_pane() const noexcept { return detail_; }
  void relayout();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QPointer<QWidget> list_;
  QPointer<QWidget> detail_;
  double zoom_;
  ScaffoldPlan plan_;
};

}  // namespace vault_ui::shell
