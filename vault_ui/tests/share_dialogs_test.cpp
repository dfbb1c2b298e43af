// The two sharing dialogs on screen: validity chips and the created share,
// the buttons stacking in a narrow window, the preview rows of a login and
// of another kind, the revealed password, and screenshots in both themes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QBoxLayout>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include "app_core/tests/gui_test_support.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/vault/share/share_dialogs.hpp"

namespace share_dialogs_test {

namespace svc = app_core::services;
namespace share = vault_ui::vault::share;
using app_core::l10n::AppLocalizations;
using base::SecretString;

class FixedShares final : public svc::ItemShareService {
 public:
  svc::Task<svc::ShareEnvelopeOutcome> create_envelope(const std::string& id, std::uint64_t seconds) override {
    created.push_back(id + "/" + std::to_string(seconds));
    return svc::Task<svc::ShareEnvelopeOutcome>::ready(svc::ShareEnvelopeOutcome{
        "OBSHARE1.eyJ2IjoxLCJuIjoiV2FtN3RZIiwiYyI6IjNmOWEyYjc3YzE0ZTk5ZDAxYmE4In0.c2lnbmF0dXJl",
        SecretString("OBS1-7KQ2M-XW9TP-4RBCD-H3JZN")});
  }
  svc::Task<SecretString> open_envelope(const std::string&, const SecretString&) override {
    return svc::Task<SecretString>::ready(SecretString(item_json));
  }
  svc::Task<std::string> import_to_vault(const std::string&, const SecretString&) override {
    return svc::Task<std::string>::ready(std::string("new"));
  }
  std::vector<std::string> created;
  std::string item_json =
      R"({"title":"Acme mail","body":{"Login":{"urls":[{"url":"https://mail.acme.example"}],"username":"ann@acme.example","password":"correct-horse-battery"}}})";
};

class Toasts final : public vault_ui::utils::ToastPresenter {
 public:
  void show(const std::string& message) override { shown.push_back(message); }
  void show_with_action(const std::string& message, std::chrono::milliseconds, const std::string&,
                        std::function<void()>) override {
    shown.push_back(message);
  }
  void show_error(const std::string& message) override { shown.push_back("error: " + message); }
  std::vector<std::string> shown;
};

struct WidgetApp {
  WidgetApp() { design_system::testing::ensure_widget_application(); }
};

struct Window : WidgetApp {
  explicit Window(design_system::Brightness brightness = design_system::Brightness::light, int width = 640) {
    design_system::install_theme(window, design_system::ZelviTheme::of(brightness));
    window.resize(width, 760);
    window.show();
  }
  share::ShareDialogContext context() {
    return {&window, {&window, &AppLocalizations::en(), &toasts, &scope}, design_system::Scale()};
  }
  void settle() { ASSERT_TRUE(app_core::testing::process_pending_events()); }

  std::shared_ptr<FixedShares> shares = std::make_shared<FixedShares>();
  app_core::state::Scope scope{{app_core::state::override_value(
      svc::item_share_service_provider, std::static_pointer_cast<svc::ItemShareService>(shares))}};
  Toasts toasts;
  QWidget window;
};

std::string tone_of(design_system::Brightness brightness) {
  return brightness == design_system::Brightness::light ? "light" : "dark";
}

TEST(ShareItemDialogView, ChipsChooseTheSecondsAndTheShareAppears) {
  Window w;
  auto* dialog = share::ShareItemDialog::show(w.context(), "i1", "Acme mail");
  ASSERT_NE(dialog, nullptr);
  w.settle();
  ASSERT_EQ(dialog->chips().size(), 4u);
  EXPECT_TRUE(dialog->chips()[1]->chosen());
  EXPECT_EQ(dialog->close_button()->options().label, "Cancel");
  QTest::mouseClick(dialog->chips()[0], Qt::LeftButton);
  EXPECT_TRUE(dialog->chips()[0]->chosen());
  EXPECT_FALSE(dialog->chips()[1]->chosen());
  EXPECT_FALSE(dialog->created_part()->isVisible());
  QTest::mouseClick(dialog->create_button(), Qt::LeftButton);
  w.settle();
  EXPECT_EQ(w.shares->created, (std::vector<std::string>{"i1/900"}));
  EXPECT_TRUE(dialog->created_part()->isVisible());
  EXPECT_FALSE(dialog->create_button()->isVisible());
  EXPECT_EQ(dialog->close_button()->options().label, "Close");
  EXPECT_EQ(dialog->share_buttons()->direction(), QBoxLayout::LeftToRight);
  EXPECT_LE(dialog->frame().panel().width(), share::share_dialog_max_width);
  w.window.resize(420, 760);
  w.settle();
  EXPECT_EQ(dialog->share_buttons()->direction(), QBoxLayout::TopToBottom);
}

TEST(ShareOpenDialogView, PreviewShowsTheLoginRowsMaskedUntilRevealed) {
  Window w;
  auto* dialog = share::ShareOpenDialog::show(w.context());
  ASSERT_NE(dialog, nullptr);
  w.settle();
  dialog->decrypt();
  EXPECT_EQ(dialog->error_line()->text(), "Pick a .obshare file first");
  dialog->controller().set_file("/home/ann/Acme_mail-1.obshare", SecretString("OBSHARE1.x"));
  EXPECT_EQ(dialog->file_button()->options().label, "Acme_mail-1.obshare");
  dialog->key_field()->set_text("  OBS1-7KQ2M  ");
  dialog->decrypt();
  w.settle();
  ASSERT_TRUE(dialog->preview_part()->isVisible());
  EXPECT_EQ(dialog->preview_labels(), (std::vector<QString>{"Website", "Username", "Password"}));
  const auto texts = [&] {
    QStringList all;
    for (auto* label : dialog->preview_part()->findChildren<QLabel*>()) all << label->text();
    return all;
  };
  EXPECT_TRUE(texts().contains("••••••••••••"));
  EXPECT_FALSE(texts().contains("correct-horse-battery"));
  ASSERT_NE(dialog->reveal_button(), nullptr);
  EXPECT_EQ(dialog->reveal_button()->options().tooltip, "Show password");
  QTest::mouseClick(dialog->reveal_button(), Qt::LeftButton);
  w.settle();
  EXPECT_TRUE(texts().contains("correct-horse-battery"));
  EXPECT_EQ(dialog->reveal_button()->options().tooltip, "Hide password");
  EXPECT_FALSE(dialog->copy_password_button()->options().disabled);
  dialog->import_to_vault();
  w.settle();
  EXPECT_EQ(w.toasts.shown, (std::vector<std::string>{"Imported into vault"}));
  EXPECT_EQ(w.window.findChild<QWidget*>(QStringLiteral("share_open_dialog")), nullptr);
}

TEST(ShareOpenDialogView, OtherKindsShowTheTitleOnly) {
  Window w;
  w.shares->item_json = R"({"title":"Home Wi-Fi","body":{"Wifi":{"ssid":"home"}}})";
  auto* dialog = share::ShareOpenDialog::show(w.context());
  dialog->controller().set_file("s.obshare", SecretString("x"));
  dialog->key_field()->set_text("OBS1-KEY");
  dialog->decrypt();
  w.settle();
  EXPECT_TRUE(dialog->preview_labels().empty());
  EXPECT_TRUE(dialog->copy_password_button()->options().disabled);
  w.shares->item_json = R"({"title":"Shop","body":{"login":{"username":"ann"}}})";
  dialog->controller().set_file("t.obshare", SecretString("y"));
  dialog->decrypt();
  w.settle();
  EXPECT_EQ(dialog->preview_labels(), (std::vector<QString>{"Username"}));
}

TEST(ShareDialogsView, Screenshots) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    {
      Window w(brightness);
      auto* dialog = share::ShareItemDialog::show(w.context(), "i1", "Acme mail");
      dialog->controller().generate();
      w.settle();
      ASSERT_TRUE(design_system::testing::grab_to_png(w.window, "share_item_dialog_" + tone_of(brightness)));
      w.window.resize(420, 760);
      w.settle();
      ASSERT_TRUE(design_system::testing::grab_to_png(w.window, "share_item_dialog_narrow_" + tone_of(brightness)));
    }
    {
      Window w(brightness);
      auto* dialog = share::ShareOpenDialog::show(w.context());
      w.settle();
      ASSERT_TRUE(design_system::testing::grab_to_png(w.window, "share_open_dialog_" + tone_of(brightness)));
      dialog->controller().set_file("/home/ann/Acme_mail-1.obshare", SecretString("x"));
      dialog->key_field()->set_text("OBS1-7KQ2M-XW9TP-4RBCD-H3JZN");
      dialog->decrypt();
      w.settle();
      ASSERT_TRUE(design_system::testing::grab_to_png(w.window, "share_open_preview_" + tone_of(brightness)));
    }
  }
}

}  // namespace share_dialogs_test
