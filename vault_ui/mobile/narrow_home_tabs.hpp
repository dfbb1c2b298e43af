// What the narrow home hands to the pages it hosts but does not build
// itself: the search tab, the security page and the trash and archive
// lists. The route that makes the home fills these in; a factory left
// empty gives an empty placeholder.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "app_core/models/item_kind.hpp"

class QWidget;

namespace vault_ui::mobile {

// The search text of the narrow home. The home owns it, so the query
// outlives the search tab, which is made afresh each time it opens; the
// tab's field shows it, writes it back and takes focus when asked.
class NarrowSearchQuery final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  const QString& text() const noexcept { return text_; }
  // Announces only a real change.
  void set_text(const QString& text);
  // The field takes the keyboard focus (now, or as soon as it is shown).
  void request_focus();
  bool focus_pending() const noexcept { return focus_pending_; }
  // The field calls this once it has taken the focus.
  void focus_taken() noexcept { focus_pending_ = false; }

 signals:
  void text_changed(const QString& text);
  void focus_requested();

 private:
  QString text_;
  bool focus_pending_ = false;
};

// How the search tab starts.
struct SearchTabStart {
  // The home always passes none; kept for callers that filter by kind.
  std::optional<app_core::models::ItemKind> kind{};
  // Only items with a one-time-code secret ("View all" beside the codes).
  bool codes_only = false;
  // The query came from a quick action ("search:…").
  bool from_quick_action = false;
};

struct SearchTabContext {
  NarrowSearchQuery* query = nullptr;  // owned by the home, outlives the tab
  SearchTabStart start{};
  // Back to the home tab.
  std::function<void()> on_back{};
  // A tapped result: selects the item and, unless side by side, pushes its page.
  std::function<void(const std::string& id)> open_item{};
};

struct SecurityPageContext {
  std::function<void(const std::string& id)> open_item{};
};

enum class ManageList { trash, archived };

struct NarrowHomeTabFactories {
  std::function<QWidget*(const SearchTabContext& context, QWidget* parent)> search_tab{};
  std::function<QWidget*(const SecurityPageContext& context, QWidget* parent)> security_page{};
  // The settings' "trash" and "archived" pages (routes, not tabs of the home).
  std::function<QWidget*(ManageList list, QWidget* parent)> trash_archive_page{};
};

}  // namespace vault_ui::mobile
