#include <gtest/gtest.h>

#include <fmt/format.h>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include "app_core/time/timers.hpp"
#include "design_system/icons/tile_icons.hpp"
#include "design_system/icons/zelvi_mark.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/text/balanced_text.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/text_controller.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "design_system/widgets/zelvi_menu.hpp"
#include "design_system/widgets/zelvi_skeleton.hpp"
#include "design_system/widgets/zelvi_tap_target.hpp"
#include "design_system/widgets/zelvi_toast.hpp"

namespace design_system {
namespace gallery_test {

ZelviButton* button(const char* label, ZelviButtonVariant variant, const Scale& scale, bool destructive = false,
                    std::optional<ZelviIcons> icon = std::nullopt) {
  ZelviButtonOptions options;
  options.label = label;
  options.on_pressed = [] {};
  options.variant = variant;
  options.destructive = destructive;
  options.icon = icon;
  return new ZelviButton(std::move(options), scale);
}

// Every control on one page, as a person would look at them.
void fill_page(QWidget& page, const Scale& scale, const base::Clock& clock, ColoredPasswordController& password) {
  auto* grid = new QVBoxLayout(&page);
  grid->setContentsMargins(scale.margins(20, 20, 20, 20));
  grid->setSpacing(scale.px(12));

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new ZelviMark(scale));
  buttons->addWidget(button("Unlock", ZelviButtonVariant::primary, scale, false, ZelviIcons::unlock));
  buttons->addWidget(button("Secondary", ZelviButtonVariant::secondary, scale));
  buttons->addWidget(button("Ghost", ZelviButtonVariant::ghost, scale));
  buttons->addWidget(button("Soft", ZelviButtonVariant::soft, scale, false, ZelviIcons::plus));
  buttons->addWidget(button("Delete", ZelviButtonVariant::primary, scale, true, ZelviIcons::trash));
  ZelviIconButtonOptions star;
  star.icon = ZelviIcons::star_fill;
  star.active = true;
  star.on_pressed = [] {};
  star.tooltip = "Favourite";
  buttons->addWidget(new ZelviIconButton(star, scale));
  buttons->addStretch();
  grid->addLayout(buttons);

  auto* tiles = new QHBoxLayout;
  for (const char* kind : {"login", "password", "secure_note", "credit_card", "bank", "identity", "ssh_key", "wifi",
                           "passport", "project"}) {
    tiles->addWidget(new CategoryIcon(kind, 36, 8, scale));
  }
  tiles->addWidget(new BrandFavicon(QString("github.com"), "GitHub", QByteArray(), 36, 8, scale));
  tiles->addWidget(new BrandFavicon(std::nullopt, QString::fromUtf8("银行"), QByteArray(), 36, 8, scale));
  tiles->addStretch();
  grid->addLayout(tiles);

  auto* controls = new QHBoxLayout;
  controls->addWidget(new ZelviToggle(
      true, [](bool) {}, false, scale));
  controls->addWidget(new ZelviToggle(
      false, [](bool) {}, true, scale));
  controls->addWidget(new ZelviToggle(true, nullptr, false, scale));
  controls->addWidget(new ZelviCheckbox(
      true, [](bool) {}, QString("Remember me"), ZelviCheckboxSize::md, scale));
  controls->addWidget(new ZelviCheckbox(
      false, [](bool) {}, QString("Off"), ZelviCheckboxSize::sm, scale));
  ZelviSliderOptions slider;
  slider.value = 0.6;
  slider.on_changed = [](double) {};
  controls->addWidget(new ZelviSlider(slider, scale));
  controls->addWidget(new ZelviSegmented(
      {{"a", "Letters"}, {"b", "Words"}, {"c", "PIN"}}, "b", [](const QString&) {}, scale));
  grid->addLayout(controls);

  auto* badges = new QHBoxLayout;
  ZelviBadgeOptions badge;
  badge.label = "Weak";
  badge.tone = ZelviBadgeTone::warning;
  badges->addWidget(new ZelviBadge(badge, scale));
  badge.label = "work";
  badge.tone = ZelviBadgeTone::primary;
  badge.on_close = [] {};
  badges->addWidget(new ZelviBadge(badge, scale));
  badges->addWidget(new SyncStatusBadge(SyncState::synced, "Synced", QString("2 min ago"), scale));
  badges->addWidget(new SyncStatusBadge(SyncState::error, QString::fromUtf8("同步失败"), std::nullopt, scale));
  badges->addStretch();
  grid->addLayout(badges);

  auto* cards = new QHBoxLayout;
  StatCardOptions stat;
  stat.label = "Weak passwords";
  stat.value = "3";
  stat.tone = StatTone::danger;
  stat.icon = ZelviIcons::weak_key;
  stat.caption = "of 120 items";
  cards->addWidget(new StatCard(stat, scale));
  HintCardOptions hint;
  hint.tone = HintTone::info;
  hint.title = "Tip";
  hint.body = "Press Ctrl+K to search every vault at once.";
  cards->addWidget(new HintCard(hint, scale), 1);
  hint.tone = HintTone::warning;
  hint.compact = true;
  hint.title = QString::fromUtf8("注意");
  hint.body = QString::fromUtf8("此密码已在三个网站重复使用。");
  cards->addWidget(new HintCard(hint, scale), 1);
  grid->addLayout(cards);

  auto* form = new QHBoxLayout;
  ZelviInputOptions input;
  input.placeholder = "Email";
  input.icon = ZelviIcons::mail;
  input.on_changed = [](const QString&) {};
  form->addWidget(new ZelviInput(input, scale), 1);
  form->addWidget(new ZelviSearchBar(
                      "Search", [](const QString&) {}, scale),
                  1);
  ZelviInputOptions coloured;
  coloured.controller = &password;
  coloured.monospace = true;
  coloured.icon = ZelviIcons::password;
  form->addWidget(new ZelviInput(coloured, scale), 1);
  grid->addLayout(form);

  auto* fields = new QHBoxLayout;
  SecureFieldOptions secret;
  secret.label = "Password";
  secret.value = std::string_view("Tr0ub4dor&3");
  secret.secret = true;
  secret.monospace = true;
  secret.on_copy = [](const base::SecretString&) {};
  auto* hidden = new SecureField(secret, scale);
  auto* shown = new SecureField(secret, scale);
  shown->toggle_reveal();
  secret.label = "Card number";
  secret.value = std::string_view("4111111111111111");
  secret.mask = SecureFieldMask::last_four;
  ZelviBadgeOptions strong;
  strong.label = "Strong";
  strong.tone = ZelviBadgeTone::success;
  strong.small = true;
  secret.badge = new ZelviBadge(strong, scale);
  auto* badged = new SecureField(secret, scale);
  secret.badge = nullptr;
  auto* card = new SecureField(secret, scale);
  ZelviPickerOptions picker;
  picker.placeholder = "Expiry";
  picker.icon = ZelviIcons::clock;
  ZelviFieldCellOptions cell;
  cell.label = "Expires";
  cell.child = new ZelviPickerField(picker, scale);
  cell.help = "Optional";
  fields->addWidget(new ZelviFieldGroup({hidden, shown, badged, card, new ZelviFieldCell(cell, scale)}, scale), 1);
  auto* meter_column = new QVBoxLayout;
  for (int score : {0, 2, 4}) meter_column->addWidget(new PasswordStrengthMeter(score, scale));
  // Placeholders sit on surfaces: their fill is the page's own colour.
  auto* loading = new ZelviCard(scale, true);
  loading->layout()->addWidget(new ZelviSkeletonLines(4, scale));
  loading->layout()->addWidget(new ZelviSkeletonListTile(clock, scale));
  meter_column->addWidget(loading);
  ZelviTapTargetOptions tap;
  auto* tap_label = new QLabel("+ New item");
  tap_label->setFont(ZelviText::row_title(zelvi_colors(brightness_of(&page))).font(scale));
  tap.child = tap_label;
  tap.label = "New item";
  tap.on_tap = [] {};
  meter_column->addWidget(new ZelviTapTarget(std::move(tap)));
  meter_column->addWidget(new ZelviBalancedText(
      "Your vault stays on this device until you turn on sync in the settings of the app.",
      {13, 400, std::nullopt, 1.5, zelvi_colors(brightness_of(&page)).text_secondary}, BalancedAlign::center, scale));
  fields->addLayout(meter_column, 1);
  grid->addLayout(fields);
  grid->addWidget(new ZelviEmptyState(ZelviIcons::folder, "No items yet",
                                      QString("Items you add or import appear here."), nullptr, scale, &page));
}

TEST(Gallery, EveryWidgetInLightAndDarkAt100And150Percent) {
  testing::ensure_widget_application();
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    for (double factor : {1.0, 1.5}) {
      const Scale scale(factor);
      QWidget page;
      install_theme(page, ZelviTheme::of(brightness), scale);
      page.setAutoFillBackground(true);
      page.resize(scale.size(900, 860));
      base::testing::TestClock tile_clock;
      ColoredPasswordController password("Tr0ub4dor&3");
      fill_page(page, scale, tile_clock, password);
      page.show();
      const std::string mode = brightness == Brightness::dark ? "dark" : "light";
      const int percent = static_cast<int>(factor * 100);
      auto path = testing::grab_to_png(page, fmt::format("design_system_gallery_{}_{}", mode, percent));
      ASSERT_TRUE(path.has_value()) << path.error();
      const QImage image(QString::fromStdString(path->string()));
      EXPECT_EQ(image.pixelColor(2, 2), to_qcolor(zelvi_colors(brightness).background));

      // The overlays over the same page: a toast, a menu and the dialog.
      base::testing::TestClock clock;
      app_core::time::testing::VirtualTimers timers(clock);
      ToastManager toasts(page, timers, scale);
      toasts.show("Copied to clipboard", ToastOptions{});
      ConfirmOptions question;
      question.title = "Move to trash?";
      question.message = "GitHub will be moved to the trash.\n\nYou can restore it for 30 days.";
      question.confirm_label = "Move to trash";
      question.danger_confirm = true;
      question.tone = HintToneSeed::danger;
      question.icon = ZelviIcons::trash;
      question.details = ConfirmDetails{"GitHub", {{"Username", "octocat"}, {"Vault", "Personal"}}};
      ConfirmDialog::show(page, question, scale);
      auto path2 = testing::grab_to_png(page, fmt::format("design_system_gallery_overlays_{}_{}", mode, percent));
      ASSERT_TRUE(path2.has_value()) << path2.error();
      QWidget* anchor = page.findChildren<ZelviButton*>().front();
      for (QWidget* dialog : page.findChildren<QWidget*>("confirm_dialog")) dialog->close();
      ZelviMenuOptions checks;
      checks.selected = "name";
      show_zelvi_menu(*anchor,
                      {{"name", "Name", ZelviIcons::text, false},
                       {"date", "Date", ZelviIcons::clock, false},
                       {"trash", "Move to trash", ZelviIcons::trash, true}},
                      checks, scale);
      auto path3 = testing::grab_to_png(page, fmt::format("design_system_gallery_menu_{}_{}", mode, percent));
      ASSERT_TRUE(path3.has_value()) << path3.error();
    }
  }
}

}  // namespace gallery_test
}  // namespace design_system
