// The one bottom sheet of the UI: a panel over a dimming scrim, as a child
// of the top-level window, with a grab handle, an optional title and the
// caller's content, never taller than a share of the window, pulled down
// to close. While open it counts as a modal route.
//
// Pulls reach the sheet from touch drags and from trackpad scrolls (wheel
// events with a scroll phase), shared with a scrolling content by the drag
// model; a mouse wheel without a phase only scrolls the content. Drags on
// the handle, the title and content that does not scroll close the sheet
// past half its height.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app_core/async/future.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/animation.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/overlay.hpp"
#include "vault_ui/mobile/sheet_drag_model.hpp"
#include "vault_ui/router/modal_routes.hpp"

class QAbstractScrollArea;
class QEventPoint;

namespace vault_ui::mobile {

struct SheetOptions {
  std::optional<QString> title;
  double max_height_factor = sheet_default_height_factor;
  app_core::state::Scope* scope = nullptr;  // where the open sheet is counted
  design_system::Scale scale{};
};

class SheetRoute;

// The sheet's panel: handle, title and content.
class MobileSheet : public QWidget {
  Q_OBJECT

 public:
  MobileSheet(SheetRoute& route, const SheetOptions& options);

  // Takes `content` into the sheet; a scroll area inside it (or the content
  // itself) is the scrolling content the drags share.
  void set_content(QWidget* content);
  QWidget* content() const noexcept { return content_; }
  QAbstractScrollArea* scroll_area() const noexcept { return scroll_; }
  const SheetDragModel& model() const noexcept { return model_; }

  // Height in device pixels for a window of `window_height` device pixels.
  int height_for(int window_height) const;
  // The box of the handle and the title (drags there close the sheet).
  QRect head_box() const;
  // Positions the sheet in its overlay: bottom-centred, moved down by the drag offset.
  void place();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class DragKind { None, Content, Route };

  double head_height() const;
  bool content_scrolls() const;
  bool content_at_top() const;
  void scroll_content_by(double logical_delta);
  void begin_drag(DragKind kind);
  void drag_step(double logical_delta);
  void end_drag();
  void start_snap_back();
  std::chrono::nanoseconds now() const;
  double logical(double device) const { return device / scale_.factor(); }

  SheetRoute& route_;
  std::optional<QString> title_;
  double factor_;
  design_system::Scale scale_;
  QWidget* content_ = nullptr;
  QAbstractScrollArea* scroll_ = nullptr;
  SheetDragModel model_;
  DragSpeed speed_;
  DragKind drag_ = DragKind::None;
  double last_y_ = 0;
  std::optional<design_system::Animation> snap_;
};

// The modal route around a sheet: scrim, Escape and back close it with
// nothing; content closes it with a value through pop().
class SheetRoute : public design_system::Overlay {
  Q_OBJECT

 public:
  using Builder = std::function<QWidget*(SheetRoute&)>;
  using Finished = std::function<void(std::any)>;

  SheetRoute(QWidget& host, const SheetOptions& options);
  ~SheetRoute() override;

  MobileSheet& sheet() const noexcept { return *sheet_; }
  void on_finished(Finished finished) { finished_ = std::move(finished); }
  // Closes the sheet with `value` (an empty any: dismissed). Later calls do nothing.
  void pop(std::any value = {});
  bool closing() const noexcept { return closing_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  MobileSheet* sheet_;
  router::ModalRouteHold hold_;
  Finished finished_;
  bool closing_ = false;
};

// Opens a sheet over `host`'s window with the builder's content.
SheetRoute& open_sheet(QWidget& host, const SheetOptions& options, const SheetRoute::Builder& builder);

template <class T>
using SheetResult = app_core::async::Future<std::optional<T>, std::monostate>;

// The sheet without a title: completes with the value the content pops
// with, or with nothing when the user dismisses it.
template <class T>
SheetResult<T> show_mobile_sheet(QWidget& host, const SheetRoute::Builder& builder, SheetOptions options = {}) {
  app_core::async::Promise<std::optional<T>, std::monostate> promise;
  options.title.reset();
  auto& route = open_sheet(host, options, builder);
  route.on_finished([promise](std::any value) mutable {
    if (const T* picked = std::any_cast<T>(&value)) {
      promise.complete(std::optional<T>(*picked));
    } else {
      promise.complete(std::optional<T>());
    }
  });
  return promise.future();
}

// The sheet routes open over `host`'s window, newest last.
std::vector<SheetRoute*> open_sheet_routes(const QWidget& host);

}  // namespace vault_ui::mobile
