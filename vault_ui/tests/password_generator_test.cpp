// The generator: the settings' mapping and rules as tables, the panel on a
// scripted service (request counts, answers out of order, the initial
// value, one height), the page's history and the popover's placement and
// openings, with screenshots of the page and the card.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app_core/services/account_tools.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/clipboard_security_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/tests/gui_test_support.hpp"
#include "app_core/time/timers.hpp"
#include "base/time.hpp"
#include "design_system/testing/screenshot.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/frames/large_title_page.hpp"
#include "vault_ui/generator/generator_settings.hpp"
#include "vault_ui/generator/password_generator_page.hpp"
#include "vault_ui/generator/password_generator_panel.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/mobile/mobile_sheet.hpp"
#include "vault_ui/tests/project_fakes.hpp"
#include "vault_ui/vault/password_generator_popover.hpp"

namespace password_generator_test {

namespace ds = design_system;
namespace gen = vault_ui::generator;
namespace svc = app_core::services;
using app_core::l10n::AppLocalizations;
using gen::CharClass;
using gen::GeneratorMode;

// Answers at once ("v1", "v2", …) or, while holding, when the test says.
class ScriptedGenerator final : public svc::PasswordGeneratorService {
 public:
  // The options are recorded before the answer is made, so a request counts even while its answer
  // is held back or later fails.
  svc::Task<svc::GeneratedPassword> generate(const svc::PasswordGenOptions& options) override {
    passwords.push_back(options);
    return answer();
  }
  svc::Task<svc::GeneratedPassword> generate_passphrase(const svc::PassphraseGenOptions& options) override {
    phrases.push_back(options);
    return answer();
  }
  // Scoring ignores `hold` and is kept apart from the requests, so a test can prove that a value
  // was scored without anything being generated.
  svc::Task<int> evaluate_score(const base::SecretString& password) override {
    scored.emplace_back(password.view());
    return svc::Task<int>::ready(score_answer);
  }
  // Both kinds of request count here, but scorings do not.
  std::size_t requests() const { return passwords.size() + phrases.size(); }

  std::vector<svc::PasswordGenOptions> passwords;
  std::vector<svc::PassphraseGenOptions> phrases;
  std::vector<std::string> scored;
  // Promises stand in the order of the requests, index 0 being the oldest. Completed ones stay in
  // the list, so `back()` is the latest held request and the indexes do not shift.
  std::vector<app_core::async::Promise<svc::GeneratedPassword, svc::ServiceError>> pending;
  // It is read when a request arrives, so switching it on holds later requests and leaves earlier
  // answers as they were.
  bool hold = false;
  // Used for scorings and for generated values alike. Tests also set it above the top score to see
  // the model hold it in range.
  int score_answer = 3;
  // Counts only the answers given at once, so a held request uses up no "v" number.
  int made = 0;

 private:
  // Both request kinds share this counter: a password followed by a passphrase gives "v1" and then
  // "v2".
  svc::Task<svc::GeneratedPassword> answer() {
    if (hold) {
      pending.emplace_back();
      return pending.back().future();
    }
    ++made;
    return svc::Task<svc::GeneratedPassword>::ready(
        svc::GeneratedPassword{base::SecretString("v" + std::to_string(made)), score_answer});
  }
};

// One pass may post events that need another, hence several rounds. Virtual timers do not move
// here; a test must advance them itself. Objects given to deleteLater() are not freed by these
// passes either.
void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The base is built before the members and destroyed after them, which the `window` member needs:
// a QWidget may exist only while there is a QApplication.
struct Bench : project_fakes::WidgetApplication {
  // Only the address of `texts` is kept, so the table must outlive the bench.
  explicit Bench(ds::Brightness brightness = ds::Brightness::light,
                 const AppLocalizations& texts = AppLocalizations::en())
      : table(&texts) {
    // The clipboard writes into the shared `board`, which lets a test read what was copied without
    // touching the system clipboard.
    clipboard =
        std::make_shared<svc::ClipboardSecurityService>(std::make_unique<project_fakes::BoardClipboard>(board), timers);
    // The cast gives the override the interface type of the provider, while `generator` keeps the
    // concrete type whose records the tests read.
    scope = std::make_unique<app_core::state::Scope>(std::vector<app_core::state::Override>{
        app_core::state::override_value(svc::password_generator_service_provider,
                                        std::static_pointer_cast<svc::PasswordGeneratorService>(generator)),
        app_core::state::override_value(svc::clipboard_security_service_provider, clipboard),
    });
    ds::install_theme(window, ds::ZelviTheme::of(brightness));
    window.resize(1000, 760);
  }
  // The result points into this bench, so whatever is built from it must be gone before the scope
  // and the timers are. Widgets under `window` meet this through the member order.
  gen::GeneratorServices services() { return {scope.get(), &timers, table, ds::Scale()}; }
  // A panel shown in the window, past its first frame.
  gen::PasswordGeneratorPanel* panel(gen::PasswordGeneratorPanelOptions options = {}) {
    // The window owns the panel as its parent; a test that wants it gone earlier deletes it by
    // hand.
    auto* made = new gen::PasswordGeneratorPanel(services(), std::move(options), &window);
    // No layout manages the panel here, so its height is taken from its own size hint.
    made->setGeometry(20, 20, 380, made->sizeHint().height());
    window.show();
    made->show();
    // Advancing by zero runs what is already due. The panel puts its first request off to such a
    // timer, so without this step no value would have been asked for yet.
    timers.advance(std::chrono::milliseconds(0));
    settle();
    return made;
  }

  const AppLocalizations* table;
  base::testing::TestClock clock;
  // Takes the clock by reference, so it must be declared after `clock`.
  app_core::time::testing::VirtualTimers timers{clock};
  std::shared_ptr<ScriptedGenerator> generator = std::make_shared<ScriptedGenerator>();
  std::shared_ptr<std::optional<std::string>> board = std::make_shared<std::optional<std::string>>();
  std::shared_ptr<svc::ClipboardSecurityService> clipboard;
  std::unique_ptr<app_core::state::Scope> scope;
  project_fakes::TextToasts toasts;
  // Declared last and therefore destroyed first, taking its child panels and pages with it while
  // the scope, timers and toasts they use still exist.
  QWidget window;
};

// ---- settings: mapping, classes, charset --------------------------------

TEST(GeneratorSettings, TheMappingTable) {
  // `change` is a plain function pointer, so the lambdas in the table cannot capture. The
  // alternative held by `expected` also states which kind of request the mode must produce.
  struct Row {
    const char* name;
    GeneratorMode mode;
    void (*change)(gen::GeneratorSettings&);
    gen::GeneratorRequest expected;
  };
  // The password options read: length, lowercase, uppercase, digits, symbols, avoid ambiguous,
  // custom set. In "random switches" the third and fifth values are false because uppercase and
  // symbols were switched off.
  const Row rows[] = {
      {"random defaults", GeneratorMode::random, [](gen::GeneratorSettings&) {},
       svc::PasswordGenOptions{20, true, true, true, true, false, std::nullopt}},
      {"random switches", GeneratorMode::random,
       [](gen::GeneratorSettings& s) {
         s.password_length = 33;
         s.symbols = false;
         s.uppercase = false;
         s.avoid_ambiguous = true;
       },
       svc::PasswordGenOptions{33, true, false, true, false, true, std::nullopt}},
      {"custom set as typed, switches kept", GeneratorMode::random,
       [](gen::GeneratorSettings& s) {
         // The spaces around "ab!" must survive into the request, since a space can be a wanted
         // character. The class switches travel along unchanged, with digits off.
         s.custom_charset_on = true;
         s.custom_charset = " ab! ";
         s.digits = false;
       },
       svc::PasswordGenOptions{20, true, true, false, true, false, std::string(" ab! ")}},
      {"custom switch on, blank set", GeneratorMode::random,
       [](gen::GeneratorSettings& s) {
         // Three spaces count as no set at all, so the request falls back to the classes instead
         // of asking for passwords made of spaces.
         s.custom_charset_on = true;
         s.custom_charset = "   ";
       },
       svc::PasswordGenOptions{20, true, true, true, true, false, std::nullopt}},
      {"custom text with the switch off", GeneratorMode::random,
       [](gen::GeneratorSettings& s) { s.custom_charset = "abc"; },
       svc::PasswordGenOptions{20, true, true, true, true, false, std::nullopt}},
      {"PIN digits only, whatever random says", GeneratorMode::pin,
       [](gen::GeneratorSettings& s) {
         // Each of these random settings would change the result if it leaked into PIN mode. Only
         // the length of 9 may get through, with digits on although their switch is off.
         s.pin_length = 9;
         s.digits = false;
         s.avoid_ambiguous = true;
         s.custom_charset_on = true;
         s.custom_charset = "xyz";
       },
       svc::PasswordGenOptions{9, false, false, true, false, false, std::nullopt}},
      {"passphrase", GeneratorMode::passphrase,
       [](gen::GeneratorSettings& s) {
         // An empty separator is a real choice and must reach the request as "", not be replaced
         // by the default dot.
         s.word_count = 7;
         s.separator = "";
         s.capitalize = true;
         s.include_number = false;
       },
       svc::PassphraseGenOptions{7, "", true, false}},
  };
  for (const auto& row : rows) {
    // Fresh settings for each row, so a row's changes cannot reach the next one.
    gen::GeneratorSettings settings;
    row.change(settings);
    const auto made = gen::generator_request(row.mode, settings);
    // A fatal check, because the `std::get` calls below throw when the alternative is another one.
    ASSERT_EQ(made.index(), row.expected.index()) << row.name;
    if (const auto* want = std::get_if<svc::PasswordGenOptions>(&row.expected)) {
      EXPECT_EQ(std::get<svc::PasswordGenOptions>(made), *want) << row.name;
    } else {
      // The phrase options are compared field by field, so a failure names the field that differs.
      const auto& got = std::get<svc::PassphraseGenOptions>(made);
      const auto& want_phrase = std::get<svc::PassphraseGenOptions>(row.expected);
      EXPECT_EQ(got.word_count, want_phrase.word_count) << row.name;
      EXPECT_EQ(got.separator, want_phrase.separator) << row.name;
      EXPECT_EQ(got.capitalize, want_phrase.capitalize) << row.name;
      EXPECT_EQ(got.include_number, want_phrase.include_number) << row.name;
    }
  }
}

TEST(GeneratorSettings, DefaultsAndTheSeparatorChips) {
  const gen::GeneratorSettings settings;
  EXPECT_EQ(settings.password_length, 20);
  EXPECT_EQ(settings.word_count, 5);
  EXPECT_EQ(settings.separator, ".");
  EXPECT_TRUE(settings.include_number);
  EXPECT_FALSE(settings.capitalize);
  EXPECT_EQ(settings.pin_length, 6);
  const auto chips = gen::separator_chips(AppLocalizations::zh());
  // Fatal because the loop below indexes `expected`, which has five entries.
  ASSERT_EQ(chips.size(), 5u);
  // Each pair is the separator put between words and the text on its chip. Dot and space get a
  // clearer sign, and the empty separator, having nothing to show, gets a word in the interface
  // language.
  const std::vector<std::pair<std::string, std::string>> expected{
      {".", "·"}, {"-", "-"}, {"_", "_"}, {" ", "␣"}, {"", "无"}};
  for (std::size_t i = 0; i < chips.size(); ++i) {
    EXPECT_EQ(chips[i].value, expected[i].first);
    EXPECT_EQ(chips[i].text, expected[i].second);
  }
  EXPECT_EQ(gen::separator_chips(AppLocalizations::en()).back().text, "none");
  EXPECT_EQ(gen::mode_label(AppLocalizations::zh(), GeneratorMode::pin), "PIN 数字");
  EXPECT_EQ(gen::mode_label(AppLocalizations::en(), GeneratorMode::passphrase), "Passphrase");
}

TEST(GeneratorModel, TheLastClassStaysOnAndAnyClassTurnsOn) {
  gen::GeneratorModel model({}, GeneratorMode::random);
  // The return value tells whether the toggle took effect.
  EXPECT_TRUE(model.toggle_char_class(CharClass::symbols));
  EXPECT_TRUE(model.toggle_char_class(CharClass::digits));
  EXPECT_TRUE(model.toggle_char_class(CharClass::uppercase));
  // Only lowercase is left: switching it off changes nothing.
  EXPECT_FALSE(model.toggle_char_class(CharClass::lowercase));
  EXPECT_TRUE(model.class_on(CharClass::lowercase));
  EXPECT_TRUE(model.toggle_char_class(CharClass::digits));
  EXPECT_TRUE(model.class_on(CharClass::digits));
  // Lowercase may go now because digits came back. That makes digits the last class, so the next
  // attempt to switch them off is refused: the rule guards whichever class is left, not lowercase
  // in particular.
  EXPECT_TRUE(model.toggle_char_class(CharClass::lowercase));
  EXPECT_FALSE(model.class_on(CharClass::lowercase));
  EXPECT_FALSE(model.toggle_char_class(CharClass::digits));
}

TEST(GeneratorModel, TheCharsetRules) {
  struct Step {
    const char* what;
    bool toggle;       // the custom switch, else an edit
    std::string text;  // for an edit
    bool regenerates;
  };
  // The steps build on each other, so their order matters. Length is judged without the outer
  // spaces: " a  " counts as one character and " ab" as two. With the switch on, a new value needs
  // two. Switching off regenerates because the classes apply again.
  const Step steps[] = {
      {"switch on with nothing typed", true, "", false},
      {"one character", false, "a", false},
      {"one character and spaces", false, " a  ", false},
      {"a second character", false, " ab", true},
      {"every later edit of two or more", false, " abc", true},
      {"back to one", false, "c", false},
      {"switch off regenerates", true, "", true},
      {"edit while off, two characters", false, "xy", true},
      {"switch on with two characters", true, "", true},
  };
  // One model runs through all steps and carries the switch and the text along: the last step
  // finds "xy", typed while the switch was off.
  gen::GeneratorModel model({}, GeneratorMode::random);
  for (const auto& step : steps) {
    // For a toggle step the row's text is ignored.
    const bool made = step.toggle ? model.toggle_custom_charset() : model.edit_custom_charset(step.text);
    EXPECT_EQ(made, step.regenerates) << step.what;
  }
}

TEST(GeneratorModel, OnlyTheNewestAnswerIsTakenAndScoresAreHeld) {
  // Passphrase is asked for but is not among the offered modes.
  gen::GeneratorModel model({GeneratorMode::random, GeneratorMode::pin}, GeneratorMode::passphrase);
  EXPECT_EQ(model.mode(), GeneratorMode::random);  // not offered: the first mode
  // Beginning a request makes the ones before it stale at once, without waiting for an answer.
  const auto first = model.begin_request();
  const auto second = model.begin_request();
  EXPECT_EQ(model.request_count(), 2u);
  // Refused although it arrives first: the second request had already begun, so this number is no
  // longer the newest.
  EXPECT_FALSE(model.accept(first.number, {base::SecretString("old"), 2}));
  // The score of 9 lies above the range and is held at 4, the highest.
  EXPECT_TRUE(model.accept(second.number, {base::SecretString("new"), 9}));
  EXPECT_EQ(model.shown_value(), std::string_view("new"));
  EXPECT_EQ(model.score(), 4);
  // The score of an initial value passes through the same limits: -3 becomes 0.
  model.accept_initial_score(-3);
  EXPECT_EQ(model.score(), 0);
}

TEST(GeneratorHistory, ARepeatMovesFirstAndSixCopiesKeepFive) {
  std::vector<base::SecretString> history;
  // Traced, newest first: [a], then [b, a], then [a, b]. The repeat moves the existing entry
  // instead of adding a third.
  for (const char* value : {"a", "b", "a"}) gen::remember_copied(history, base::SecretString(value));
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0], std::string_view("a"));
  EXPECT_EQ(history[1], std::string_view("b"));
  history.clear();
  // The sixth value pushes out the oldest, "1", which leaves 6, 5, 4, 3, 2.
  for (const char* value : {"1", "2", "3", "4", "5", "6"}) gen::remember_copied(history, base::SecretString(value));
  ASSERT_EQ(history.size(), 5u);
  EXPECT_EQ(history.front(), std::string_view("6"));
  EXPECT_EQ(history.back(), std::string_view("2"));
}

// ---- the panel ----------------------------------------------------------

TEST(PasswordGeneratorPanel, ASliderFrom20To24MakesFourRequests) {
  Bench bench;
  int changes = 0;
  auto* panel = bench.panel({.on_changed = [&](const base::SecretString&) { ++changes; }});
  ASSERT_EQ(bench.generator->requests(), 1u);  // the first frame's value
  ASSERT_EQ(changes, 1);
  // Within the starting integer: nothing.
  for (double v : {20.2, 19.7, 20.4}) panel->slide(GeneratorMode::random, v);
  EXPECT_EQ(bench.generator->requests(), 1u);
  // The slider reports fractions and the panel rounds them: 20.6 becomes 21 and asks, 21.0 and
  // 21.3 are still 21 and do not. 22.0, 23.0 and 24.0 ask once each, and 22.4 adds nothing.
  for (double v : {20.6, 21.0, 21.3, 22.0, 22.4, 23.0, 24.0}) panel->slide(GeneratorMode::random, v);
  settle();
  // The first frame's request plus four from the slider.
  ASSERT_EQ(bench.generator->requests(), 5u);
  std::vector<std::int64_t> lengths;
  for (const auto& options : bench.generator->passwords) lengths.push_back(options.length);
  EXPECT_EQ(lengths, (std::vector<std::int64_t>{20, 21, 22, 23, 24}));
  EXPECT_EQ(panel->length_slider(GeneratorMode::random)->value(), 24);
}

TEST(PasswordGeneratorPanel, AnswersInReverseOrderShowTheNewestAndReportItOnce) {
  Bench bench;
  std::vector<std::string> changed;
  auto* panel = bench.panel({.on_changed = [&](const base::SecretString& v) { changed.emplace_back(v.view()); }});
  // Drops the "v1" that came with the first frame, so only answers from here on are compared.
  changed.clear();
  bench.generator->hold = true;
  // This and the mode change each leave a promise open: index 0 for the toggle, index 1 for the
  // PIN.
  panel->toggle_avoid_ambiguous();
  panel->set_mode(GeneratorMode::pin);
  ASSERT_EQ(bench.generator->pending.size(), 2u);
  // The newer request is answered first, so its value is already shown when the older answer comes
  // in.
  bench.generator->pending[1].complete(svc::GeneratedPassword{base::SecretString("482913"), 2});
  settle();
  // The late answer must change neither the text nor the score, and it must not reach
  // `on_changed`: a listener that fills a field would otherwise put back a value the panel no
  // longer shows.
  bench.generator->pending[0].complete(svc::GeneratedPassword{base::SecretString("Old-Value"), 4});
  settle();
  EXPECT_EQ(panel->shown_text(), QStringLiteral("482913"));
  EXPECT_EQ(panel->model().score(), 2);
  EXPECT_EQ(changed, (std::vector<std::string>{"482913"}));
  // A failed answer keeps what is shown and says nothing.
  panel->regenerate();
  // Requests are still held, so `back()` is the third promise, the one from `regenerate()`.
  bench.generator->pending.back().complete(std::unexpected(svc::ServiceError{"InvalidArgument: charset"}));
  settle();
  EXPECT_EQ(panel->shown_text(), QStringLiteral("482913"));
  EXPECT_EQ(changed.size(), 1u);
  EXPECT_TRUE(bench.toasts.shown.empty());
}

TEST(PasswordGeneratorPanel, AnInitialValueIsScoredNotPassedOn) {
  Bench bench;
  // Out of range on purpose: the model must show 4.
  bench.generator->score_answer = 11;
  int changes = 0;
  auto* panel = bench.panel({.initial_value = base::SecretString("correct horse"),
                             .on_changed = [&](const base::SecretString&) { ++changes; }});
  EXPECT_EQ(panel->shown_text(), QStringLiteral("correct horse"));
  EXPECT_EQ(bench.generator->scored, (std::vector<std::string>{"correct horse"}));
  EXPECT_EQ(panel->model().score(), 4);
  // The caller already has this value, so the panel neither asks for a replacement nor reports it
  // back.
  EXPECT_EQ(bench.generator->requests(), 0u);
  EXPECT_EQ(changes, 0);
  // The first change of a setting replaces the initial value; from there on values are generated
  // and reported as usual.
  panel->toggle_class(CharClass::symbols);
  settle();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(panel->shown_text(), QStringLiteral("v1"));
}

// A passphrase joined by dots wraps after a dot, never inside a word.
TEST(PasswordGeneratorPanel, APassphraseWrapsBetweenItsWords) {
  Bench bench;
  const std::string phrase = "Unclamped.Reexamine.Coast7.Obtrusive";
  auto* panel =
      bench.panel({.initial_mode = gen::GeneratorMode::passphrase, .initial_value = base::SecretString(phrase)});
  // The wrapping relies on the separator in the settings, so the sample phrase must use the
  // default dot.
  ASSERT_EQ(panel->model().settings().separator, ".");
  const QStringList lines = panel->shown_lines();
  ASSERT_GE(lines.size(), 2);
  // Joining the lines gives the phrase back, which proves that the breaks neither drop nor add a
  // character.
  EXPECT_EQ(lines.join(QString()).toStdString(), phrase);
  // The last line is left out because it ends with a word, not with a separator.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) EXPECT_TRUE(lines[i].endsWith('.')) << lines[i].toStdString();
  ASSERT_TRUE(ds::testing::grab_to_png(*panel, "generator_passphrase_wrapped"));

  // One that needs a third line ends the second in an ellipsis.
  auto* longer = bench.panel({.initial_mode = gen::GeneratorMode::passphrase,
                              .initial_value = base::SecretString(phrase + ".Punctuate.Reapprove.Smokiness")});
  const QStringList two = longer->shown_lines();
  // Two lines are the limit: a longer phrase is cut rather than given more room.
  ASSERT_EQ(two.size(), 2);
  EXPECT_TRUE(two[0].endsWith('.'));
  EXPECT_TRUE(two[1].endsWith(QChar(0x2026))) << two[1].toStdString();
}

TEST(PasswordGeneratorPanel, AnEmptyInitialValueGeneratesAfterTheFirstFrame) {
  Bench bench;
  std::vector<std::string> changed;
  // Built by hand because `Bench::panel()` runs the first frame, and the state before it is what
  // this test looks at. The empty initial value counts as none, so it is not scored and shown but
  // replaced by a generated one.
  auto* panel = new gen::PasswordGeneratorPanel(
      bench.services(),
      {.initial_value = base::SecretString(""),
       .on_changed = [&](const base::SecretString& v) { changed.emplace_back(v.view()); }},
      &bench.window);
  // The dash holds the place until there is a value.
  EXPECT_EQ(panel->shown_text(), QStringLiteral("—"));
  bench.window.show();
  panel->show();
  EXPECT_EQ(bench.generator->requests(), 0u);  // not before the first frame
  bench.timers.advance(std::chrono::milliseconds(0));
  settle();
  // The value generated for an empty start is reported, unlike a given initial value, so an empty
  // field gets filled.
  EXPECT_EQ(changed, (std::vector<std::string>{"v1"}));
}

TEST(PasswordGeneratorPanel, ControlsFollowTheRules) {
  Bench bench;
  auto* panel = bench.panel();
  // One request has been made by now, for the first frame.
  const auto before = bench.generator->requests();
  // The selected mode and the chosen chip regenerate too.
  panel->set_mode(GeneratorMode::random);
  panel->set_mode(GeneratorMode::passphrase);
  panel->choose_separator(".");
  panel->choose_separator("-");
  panel->toggle_capitalize();
  panel->toggle_include_number();
  settle();
  // Six calls, six requests: two mode choices, two separators and two switches.
  EXPECT_EQ(bench.generator->requests(), before + 6);
  ASSERT_FALSE(bench.generator->phrases.empty());
  // The latest request carries all three changes together: "-", capitals switched on from their
  // default off, and the number switched off from its default on.
  EXPECT_EQ(bench.generator->phrases.back().separator, "-");
  EXPECT_TRUE(bench.generator->phrases.back().capitalize);
  EXPECT_FALSE(bench.generator->phrases.back().include_number);
  EXPECT_EQ(panel->separator_chips()->value(), "-");
  // The last class: the box stays ticked and nothing is asked for.
  panel->set_mode(GeneratorMode::random);
  for (auto which : {CharClass::symbols, CharClass::digits, CharClass::uppercase}) panel->toggle_class(which);
  // Taken after the three allowed toggles, each of which made a request, so the refused one can be
  // seen to add none.
  const auto with_one = bench.generator->requests();
  panel->toggle_class(CharClass::lowercase);
  EXPECT_EQ(bench.generator->requests(), with_one);
  // A click can flip the box by itself, so the panel must bring it back in line with the model
  // after a refusal.
  EXPECT_TRUE(panel->class_box(CharClass::lowercase)->value());
  // The charset input appears with its switch; one character does not ask.
  panel->toggle_custom_charset();
  EXPECT_FALSE(panel->charset_input()->isHidden());
  // Opening the input does not ask, since no set has been typed yet.
  EXPECT_EQ(bench.generator->requests(), with_one);
  panel->edit_charset(QStringLiteral("a"));
  EXPECT_EQ(bench.generator->requests(), with_one);
  panel->edit_charset(QStringLiteral("ab"));
  settle();
  ASSERT_EQ(bench.generator->requests(), with_one + 1);
  // The request carries the typed set and not just the fact that the switch is on.
  EXPECT_EQ(bench.generator->passwords.back().custom_charset, std::optional<std::string>("ab"));
}

TEST(PasswordGeneratorPanel, OneHeightForAllModes) {
  Bench bench;
  for (bool compact : {false, true}) {
    auto* panel = bench.panel({.compact = compact});
    std::vector<int> heights;
    for (auto mode : {GeneratorMode::random, GeneratorMode::passphrase, GeneratorMode::pin}) {
      panel->set_mode(mode);
      settle();
      // Measured after the switch has settled. Equal hints keep a surrounding card from jumping
      // when the mode changes.
      heights.push_back(panel->sizeHint().height());
    }
    EXPECT_EQ(heights[0], heights[1]) << compact;
    EXPECT_EQ(heights[1], heights[2]) << compact;
    // PIN was chosen last, so its page is the one on show.
    EXPECT_TRUE(panel->mode_page(GeneratorMode::pin)->isVisible());
    EXPECT_FALSE(panel->mode_page(GeneratorMode::random)->isVisible());
    // The window is shared by both rounds, so the first panel goes before the second is made. A
    // deleted child leaves its parent's list, and the window will not delete it again.
    delete panel;
  }
}

TEST(PasswordGeneratorPanel, TheTouchLayoutTellsTheStrengthInWords) {
  Bench bench(ds::Brightness::light, AppLocalizations::zh());
  bench.generator->score_answer = 1;
  auto* panel = bench.panel({.touch = true});
  // Callers must expect null from `class_box` in this layout.
  EXPECT_EQ(panel->class_box(CharClass::symbols), nullptr);  // pills instead
  const QString hint = QString::fromUtf8(vault_ui::l10n::strength_hint(AppLocalizations::zh(), 1).data());
  bool found = false;
  // The label is found by its text, and its tool tip must repeat the same hint.
  for (auto* label : panel->findChildren<QLabel*>())
    if (label->text() == hint && label->toolTip() == hint) found = true;
  EXPECT_TRUE(found);
  // The toggle works without a box, because the setting lives in the model.
  panel->toggle_class(CharClass::digits);
  settle();
  EXPECT_FALSE(bench.generator->passwords.back().digits);
  (void)ds::testing::grab_to_png(bench.window, "generator_panel_touch_zh");
}

// ---- the popover ----------------------------------------------------------

TEST(PasswordGeneratorPopover, ThePlacementCases) {
  struct Row {
    const char* name;
    QRectF button;
    QSizeF overlay;
    QPointF expected;
  };
  // The expected points follow from a card 340 wide and 440 high, a gap of 8 to the button and a
  // margin of 8. First row: the button's right edge is 628, so x is 628 - 340 = 288, and y is 128
  // + 8 = 136. Right margin: 1200 - 340 - 8 = 852, and for a width of 300 it gives -48.
  const Row rows[] = {
      {"below, right edges aligned", {600, 100, 28, 28}, {1200, 800}, {288, 136}},
      {"near the left edge", {20, 100, 28, 28}, {1200, 800}, {8, 136}},
      {"near the right edge", {1180, 100, 28, 28}, {1200, 800}, {852, 136}},
      {"the right margin wins over the left", {100, 100, 28, 28}, {300, 800}, {-48, 136}},
      {"near the bottom: above", {600, 700, 28, 28}, {1200, 800}, {288, 252}},
      {"fits neither: as low as fits", {600, 300, 28, 28}, {1200, 600}, {288, 152}},
      {"fits neither in a low window: 8", {600, 200, 28, 28}, {1200, 400}, {288, 8}},
  };
  // The vertical order is below, above, then as low as fits. Button at 700 of 800: below would end
  // at 1176, so the card goes above, at 700 - 8 - 440 = 252. At 300 of 600 neither side has room,
  // which gives 600 - 440 - 8 = 152. In a height of 400 that sum is -48, so 8 is the floor.
  for (const auto& row : rows) {
    const QPointF at = vault_ui::vault::generator_card_position(row.button, row.overlay);
    EXPECT_DOUBLE_EQ(at.x(), row.expected.x()) << row.name;
    EXPECT_DOUBLE_EQ(at.y(), row.expected.y()) << row.name;
  }
}

TEST(PasswordGeneratorPopover, EachOpeningStartsFreshFromTheFieldsText) {
  Bench bench;
  // Plays the form's field: the popover reads it through the first callback and writes to it
  // through the second.
  std::string field;
  auto* host = new QWidget(&bench.window);
  host->setGeometry(0, 0, 1000, 760);
  auto* popover = new vault_ui::vault::PasswordGeneratorPopover(
      {bench.scope.get(), &bench.timers, ds::Scale(), {}}, [&] { return base::SecretString(field); },
      [&](base::SecretString value) { field = std::string(value.view()); }, host);
  popover->move(600, 100);
  bench.window.show();
  settle();
  // An empty field is filled at once.
  popover->toggle();
  ASSERT_TRUE(popover->open());
  EXPECT_TRUE(popover->gear()->options().active);
  // The card's panel also waits for its first frame before it asks, so the field is still empty
  // until this runs.
  bench.timers.advance(std::chrono::milliseconds(0));
  settle();
  EXPECT_EQ(field, "v1");
  auto* card = popover->layer()->findChild<QWidget*>(QStringLiteral("generator_popover_card"));
  ASSERT_NE(card, nullptr);
  auto* panel = card->findChild<gen::PasswordGeneratorPanel*>();
  ASSERT_NE(panel, nullptr);
  // The same width the placement cases count on.
  EXPECT_EQ(panel->width(), 340);
  // A single jump of the slider is one request, which makes "v2" the next value, and it goes
  // straight into the field.
  panel->slide(GeneratorMode::random, 30);
  settle();
  EXPECT_EQ(field, "v2");
  // Watched rather than compared by address: the next panel may be given
  // the freed one's memory.
  const QPointer<gen::PasswordGeneratorPanel> first_panel(panel);
  // A press outside the card closes it.
  QTest::mouseClick(popover->layer(), Qt::LeftButton, {}, QPoint(5, 5));
  settle();
  // Deferred deletes need this explicit call here. Without it the first panel could still be alive
  // and the null check below would say nothing about the closing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(popover->open());
  EXPECT_FALSE(popover->gear()->options().active);
  // Reopened on a filled field: defaults again, and the field stays as it is.
  popover->toggle();
  bench.timers.advance(std::chrono::milliseconds(0));
  settle();
  auto* again = popover->layer()->findChild<gen::PasswordGeneratorPanel*>();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(first_panel.isNull());
  // The length of 30 chosen in the first opening is forgotten, while the value made with it stays
  // in the field.
  EXPECT_EQ(again->model().settings(), gen::GeneratorSettings());
  EXPECT_EQ(again->shown_text(), QStringLiteral("v2"));
  EXPECT_EQ(field, "v2");
  // Still the two from the first opening: the field's text is passed in as the initial value, so
  // reopening generates nothing.
  EXPECT_EQ(bench.generator->requests(), 2u);
  (void)ds::testing::grab_to_png(bench.window, "generator_popover");
  popover->toggle();
  EXPECT_FALSE(popover->open());
}

TEST(PasswordGeneratorPopover, TheNarrowLayoutOpensTheSheetAfterTheKeyboard) {
  Bench bench;
  // A window this narrow makes the popover use the sheet in place of the card.
  bench.window.resize(420, 700);
  std::string field;
  auto* popover = new vault_ui::vault::PasswordGeneratorPopover(
      {bench.scope.get(), &bench.timers, ds::Scale(), {}}, [&] { return base::SecretString(field); },
      [&](base::SecretString value) { field = std::string(value.view()); }, &bench.window);
  popover->move(300, 100);
  bench.window.show();
  settle();
  popover->toggle();
  // The sheet is a route of its own, so `open()` and the highlighted gear speak for the card
  // alone.
  EXPECT_FALSE(popover->open());
  EXPECT_FALSE(popover->gear()->options().active);
  EXPECT_TRUE(vault_ui::mobile::open_sheet_routes(bench.window).empty());
  // One millisecond short of the 120 the sheet waits, which pins the delay from below; the next
  // step completes it.
  bench.timers.advance(std::chrono::milliseconds(119));
  EXPECT_TRUE(vault_ui::mobile::open_sheet_routes(bench.window).empty());
  bench.timers.advance(std::chrono::milliseconds(1));
  settle();
  ASSERT_EQ(vault_ui::mobile::open_sheet_routes(bench.window).size(), 1u);
  // The panel in the sheet is created only now and has its own first frame to pass before it fills
  // the empty field.
  bench.timers.advance(std::chrono::milliseconds(0));
  settle();
  EXPECT_EQ(field, "v1");
}

// ---- the page ---------------------------------------------------------------

TEST(PasswordGeneratorPage, CopiesJoinTheHistoryNewestFirst) {
  Bench bench;
  auto* page = new gen::PasswordGeneratorPage({.services = bench.services(), .toasts = &bench.toasts}, &bench.window);
  page->setGeometry(0, 0, 1000, 760);
  bench.window.show();
  bench.timers.advance(std::chrono::milliseconds(0));
  settle();
  // The hint is there while the history is empty, and null once it has an entry.
  ASSERT_NE(page->history_hint(), nullptr);
  EXPECT_EQ(page->header_bar()->height(), 50);
  // An empty value is dropped early: neither the history nor a toast shows any trace of it.
  page->copy(base::SecretString(""));  // nothing
  settle();
  EXPECT_TRUE(page->history().empty());
  EXPECT_TRUE(bench.toasts.shown.empty());
  for (const char* value : {"alpha", "beta", "alpha"}) {
    page->copy(base::SecretString(value));
    settle();
  }
  // Three copies but two entries, as the second "alpha" moves up instead of being added.
  ASSERT_EQ(page->history().size(), 2u);
  EXPECT_EQ(page->history()[0], std::string_view("alpha"));
  EXPECT_EQ(*bench.board, std::optional<std::string>("alpha"));
  // Each copy gives a toast, the repeated one too.
  EXPECT_EQ(bench.toasts.shown.size(), 3u);
  // A history row's button copies it again and moves it first.
  auto buttons = page->history_copy_buttons();
  // The buttons stand in the order of the history, so index 1 belongs to "beta". The check is
  // fatal because of that index.
  ASSERT_EQ(buttons.size(), 2u);
  static_cast<ds::ZelviIconButton*>(buttons[1])->click();
  settle();
  EXPECT_EQ(page->history()[0], std::string_view("beta"));
  EXPECT_EQ(*bench.board, std::optional<std::string>("beta"));
  EXPECT_EQ(bench.toasts.shown.size(), 4u);
  EXPECT_EQ(page->history_hint(), nullptr);
}

TEST(PasswordGeneratorPage, LockingTheVaultEmptiesRecentlyCopied) {
  Bench bench;
  // Set before the page is built, so that the later `false` is a real change from unlocked to
  // locked.
  bench.scope->set(svc::is_unlocked_provider, true);
  auto* page = new gen::PasswordGeneratorPage({.services = bench.services(), .toasts = &bench.toasts}, &bench.window);
  page->setGeometry(0, 0, 1000, 760);
  bench.window.show();
  bench.timers.advance(std::chrono::milliseconds(0));
  settle();
  for (const char* value : {"alpha", "beta"}) {
    page->copy(base::SecretString(value));
    settle();
  }
  ASSERT_EQ(page->history().size(), 2u);
  EXPECT_EQ(page->history_hint(), nullptr);
  // No `settle()` follows: the list must be empty by the time `set` returns, not after some later
  // pass of the event loop.
  bench.scope->set(svc::is_unlocked_provider, false);
  EXPECT_TRUE(page->history().empty());
  // The rows go together with the values, so no button is left that could copy one again.
  EXPECT_EQ(page->history_copy_buttons().size(), 0u);
  EXPECT_NE(page->history_hint(), nullptr);  // "Passwords you copy will appear here" again
  // Unlocked again, the list starts empty and grows by copies as before.
  bench.scope->set(svc::is_unlocked_provider, true);
  page->copy(base::SecretString("gamma"));
  settle();
  ASSERT_EQ(page->history().size(), 1u);
  EXPECT_EQ(page->history()[0], std::string_view("gamma"));
}

TEST(PasswordGeneratorPage, Screenshots) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark})
    for (const auto* table : {&AppLocalizations::en(), &AppLocalizations::zh()}) {
      // Theme and language are fixed when a bench is built, so each of the four pictures needs its
      // own.
      Bench bench(brightness, *table);
      auto* page =
          new gen::PasswordGeneratorPage({.services = bench.services(), .toasts = &bench.toasts}, &bench.window);
      page->setGeometry(0, 0, 1000, 760);
      bench.window.show();
      bench.timers.advance(std::chrono::milliseconds(0));
      settle();
      // Gives the picture a history row instead of the hint.
      page->copy(base::SecretString("Tr0ub4dor&3-xK9!"));
      settle();
      // The page is 1000 wide, but the panel stops growing at 560.
      EXPECT_LE(page->panel()->width(), 560);
      // The language is told by the table's address, which works because `en()` returns the same
      // object on each call.
      const std::string name = std::string("generator_page_") + (table == &AppLocalizations::en() ? "en" : "zh") +
                               (brightness == ds::Brightness::dark ? "_dark" : "_light");
      EXPECT_TRUE(ds::testing::grab_to_png(bench.window, name).has_value());
    }
}

}  // namespace password_generator_test

namespace password_generator_test {

TEST(PasswordGeneratorPage, TheNarrowPageHasTheLargeTitleAndNoBar) {
  for (auto brightness : {ds::Brightness::light, ds::Brightness::dark}) {
    Bench bench(brightness);
    bench.window.resize(390, 760);
    // The layout follows the `narrow` option; the window is resized to suit the pictures.
    auto* page = new gen::PasswordGeneratorPage({.services = bench.services(), .toasts = &bench.toasts, .narrow = true},
                                                &bench.window);
    page->setGeometry(0, 0, 390, 760);
    bench.window.show();
    bench.timers.advance(std::chrono::milliseconds(0));
    settle();
    // Callers must expect null here in the narrow layout, where the large title takes the bar's
    // place.
    EXPECT_EQ(page->header_bar(), nullptr);
    EXPECT_NE(page->findChild<vault_ui::frames::MobileLargeTitlePage*>(), nullptr);
    page->copy(base::SecretString("Tr0ub4dor&3-xK9!"));
    settle();
    ASSERT_EQ(page->history().size(), 1u);
    const std::string name =
        std::string("generator_page_narrow_en") + (brightness == ds::Brightness::dark ? "_dark" : "_light");
    EXPECT_TRUE(ds::testing::grab_to_png(bench.window, name).has_value());
  }
}

}  // namespace password_generator_test
