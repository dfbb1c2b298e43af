// The recommend poster dialog: a live preview of the chosen style, the
// style swatches, "Shuffle", "Save image" and "Close". The choice rules
// (current style, a random first text per style and opening, shuffling,
// the busy flag while saving) live in PosterChooser apart from the view.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include <QWidget>

#include "app_core/services/vault_service.hpp"
#include "vault_ui/settings/poster_painter.hpp"
#include "vault_ui/settings/settings_dialogs.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace design_system {
class ZelviButton;
}

namespace vault_ui::settings {

inline constexpr double poster_preview_width = 236;
inline constexpr double poster_preview_height = 236.0 * 667.0 / 375.0;  // about 419.77

class PosterChooser {
 public:
  // `draw(n)` gives a whole number in 0..n-1; the dialog's own generator by default.
  explicit PosterChooser(std::function<long(long)> draw = {});

  PosterStyle style() const noexcept { return style_; }
  // False when `style` already is the current style.
  bool select_style(PosterStyle style);
  // The style's variant, drawn the first time it is asked for.
  long variant_of(PosterStyle style);
  // The next text of the current style; nothing while saving.
  void next_copy();
  bool busy() const noexcept { return busy_; }
  void set_busy(bool busy) noexcept { busy_ = busy; }

 private:
  std::function<long(long)> draw_;
  std::mt19937_64 generator_;
  PosterStyle style_ = PosterStyle::navy;
  std::array<std::optional<long>, poster_style_count> variants_{};
  bool busy_ = false;
};

// The poster scaled into a 236 × 419.77 box.
class PosterPreview final : public QWidget {
 public:
  PosterPreview(PosterScene scene, const design_system::Scale& scale, QWidget* parent = nullptr);
  void set_scene(PosterScene scene);
  const PosterScene& scene() const noexcept { return scene_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PosterScene scene_;
  design_system::Scale scale_;
};

struct PosterParts {
  std::shared_ptr<utils::SaveDialog> save_dialog;
  app_core::services::AutoLockService* auto_lock = nullptr;
  std::function<long(long)> draw;  // tests fix the first texts
};

class SharePosterDialog final : public QWidget {
 public:
  SharePosterDialog(DialogFrame& frame, const DialogContext& context, PosterParts parts);
  ~SharePosterDialog() override;

  PosterChooser& chooser() noexcept { return chooser_; }
  PosterPreview* preview() const noexcept { return preview_; }
  void select_style(PosterStyle style);
  void shuffle();
  app_core::services::Task<void> save();

 private:
  void refresh();

  DialogFrame& frame_;
  DialogContext context_;
  PosterParts parts_;
  PosterChooser chooser_;
  PosterPreview* preview_ = nullptr;
  QWidget* swatches_ = nullptr;
  QWidget* shuffle_ = nullptr;
  design_system::ZelviButton* save_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

app_core::services::Task<void> show_share_poster_dialog(const DialogContext& context, PosterParts parts);

}  // namespace vault_ui::settings
