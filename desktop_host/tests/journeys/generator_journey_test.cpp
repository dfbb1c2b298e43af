// The generator card in the login editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <QTest>

#include "design_system/widgets/selection_controls.hpp"
#include "desktop_host/tests/journeys/journeys.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"
#include "vault_ui/vault/list/item_list_panel.hpp"

namespace journeys::generator_journey_test {

namespace detail = vault_ui::vault::detail;

using design_system::ZelviCheckbox;
using design_system::ZelviSegmented;

const QString generated_title = QStringLiteral("Generated Login");

// Gives an empty string while the card is open and a message once it is not. It is the fourth
// entry of the steps that need the card to stay open after a click inside it. The step after
// Escape goes without it, since a closed card is what that step waits for.
QString generator_card_closed() {
  return generator_card_open() ? QString() : QStringLiteral("the generator card closed");
}

ZelviSegmented* generator_modes() { return shown<ZelviSegmented>(QStringLiteral("generator_mode_switch")); }

// False while the switch is not shown. A switch with nothing selected holds an empty optional,
// which equals no index, so it gives false too.
bool generator_mode_is(std::size_t index) {
  auto* modes = generator_modes();
  return modes != nullptr && modes->selected_index() == std::optional<std::size_t>(index);
}

// Clicks the middle of the segment, as a pointer would. With no switch shown it does nothing, and
// the next step's generator_mode_is() then stays false.
void pick_generator_mode(std::size_t index) {
  auto* modes = generator_modes();
  if (modes == nullptr) return;
  QTest::mouseClick(modes, Qt::LeftButton, Qt::NoModifier, modes->segment_rect(index).center().toPoint());
}

bool only_digits(const QString& text) {
  // The loop would let an empty text through, so an empty password field is turned down first:
  // "0417" passes, "" and "04a7" do not.
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (!c.isDigit()) return false;
  return true;
}

std::vector<Step> generator_steps() {
  std::vector<Step> steps = vault_creation_steps();
  // What one step's action notes for a later step's condition: the checkbox before its click, and
  // the password before the card closes.
  struct Seen {
    bool symbols = false;
    QString password;
  };
  // Shared and captured by value, because the steps run after this function has returned and must
  // all see the same notes.
  auto seen = std::make_shared<Seen>();
  append(steps, {
                    {"the window is made wide enough for the card", [] { return main_window() != nullptr; },
                     [] {
                       QWidget* window = main_window();
                       // A window already 1240 wide keeps its size, whatever its height; 1000x700
                       // is asked to become 1240x760. The next step waits for 1200 only, so a
                       // width slightly under the one asked for still passes.
                       if (window->width() < 1240) window->resize(1240, std::max(window->height(), 760));
                     }},
                    {"the list's add button opens the kinds",
                     [] { return main_window()->width() >= 1200 && item_list() != nullptr; },
                     [] { click(item_list()->create_button()); }},
                    {"Login is chosen", [] { return shown(QStringLiteral("new_item_tile_login")) != nullptr; },
                     [] { click_named(QStringLiteral("new_item_tile_login")); }},
                    {"the editor takes a title and a user; the gear opens the generator",
                     [] {
                       // The kinds dialog must have gone as well as the editor's fields having
                       // come, so that typing starts only when the editor is no longer behind it.
                       return shown(QStringLiteral("item_edit_generator")) != nullptr &&
                              shown(QStringLiteral("item_edit_title")) != nullptr &&
                              shown(QStringLiteral("new_item_dialog")) == nullptr;
                     },
                     [] {
                       type_into(QStringLiteral("item_edit_title"), generated_title);
                       type_into(QStringLiteral("item_edit_username"), QStringLiteral("gen"));
                       click_named(QStringLiteral("item_edit_generator"));
                     }},
                    {"the card shows; symbols is clicked",
                     [] {
                       // Starting from mode 0 makes the later picks of 1 and 2 real changes. The
                       // password field must already hold text while the card is open, before
                       // anything is saved.
                       return generator_card_open() &&
                              shown<ZelviCheckbox>(QStringLiteral("generator_class_symbols")) != nullptr &&
                              generator_mode_is(0) && !text_in("item_edit_password").isEmpty();
                     },
                     [seen] {
                       auto* box = shown<ZelviCheckbox>(QStringLiteral("generator_class_symbols"));
                       // Read before the click: read afterwards, it could be the new value, and
                       // the next step would wait for a change that had already happened.
                       seen->symbols = box->value();
                       click(box);
                     }},
                    {"symbols changed and the card stays; Passphrase is picked",
                     [seen] {
                       auto* box = shown<ZelviCheckbox>(QStringLiteral("generator_class_symbols"));
                       // Compared with the noted value, not with a fixed one, so the step holds
                       // whether symbols starts on or off.
                       return box != nullptr && box->value() != seen->symbols;
                     },
                     [] { pick_generator_mode(1); }, generator_card_closed},
                    {"Passphrase is the mode and the card stays; PIN is picked", [] { return generator_mode_is(1); },
                     [] { pick_generator_mode(2); }, generator_card_closed},
                    {"PIN is the mode and the editor has a PIN; Escape closes the card",
                     [] { return generator_mode_is(2) && only_digits(text_in("item_edit_password")); },
                     [seen] {
                       // Noted before Escape, so the next step can tell whether closing the card
                       // altered the field, and the last step whether the same PIN was saved.
                       seen->password = text_in("item_edit_password");
                       QTest::keyClick(shown(QStringLiteral("generator_popover_layer")), Qt::Key_Escape);
                     },
                     generator_card_closed},
                    {"the card is gone and the editor keeps the PIN; Save",
                     [seen] {
                       return shown(QStringLiteral("generator_popover_layer")) == nullptr &&
                              text_in("item_edit_password") == seen->password;
                     },
                     [] { click_named(QStringLiteral("item_edit_save")); }},
                    {"the saved login, fetched from the core, has the generated password; Ctrl+Q",
                     [seen] {
                       auto* panel = shown<detail::ItemDetailPanel>();
                       // The order matters: the panel and its item are read only once the detail
                       // is known to show this title, and the password's bytes only if there is
                       // one. The view is passed with its length, so no terminating zero is relied
                       // on.
                       return detail_and_selection_show(generated_title) && panel->item()->password &&
                              QString::fromUtf8(panel->item()->password->view().data(),
                                                static_cast<qsizetype>(panel->item()->password->view().size())) ==
                                  seen->password;
                     },
                     [] { quit_by_keys(); }},
                });
  return steps;
}

// The journeys this file walks, by the names its tests start them with.
const Registered registered{{QStringLiteral("generator"), generator_steps}};

// ---------------------------------------------------------------------------
// The test's side.

// A login's password from the editor's generator card: a checkbox and the
// mode control keep the card open, the PIN it makes is saved.
TEST_F(DesktopJourneys, ALoginTakesItsPasswordFromTheGeneratorCard) { walk_and_quit(QStringLiteral("generator")); }

}  // namespace journeys::generator_journey_test
