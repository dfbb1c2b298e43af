// The intro slides: the illustrations' timing and geometry as pure
// functions, and the page's slides, skip link and finish.
#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QGraphicsOpacityEffect>

#include "app_core/tests/gui_test_support.hpp"
#include "vault_ui/auth/intro_math.hpp"
#include "vault_ui/auth/intro_page.hpp"
#include "vault_ui/tests/auth_pages_support.hpp"

namespace intro_page_test {

namespace core = app_core::services;
namespace auth = vault_ui::auth;
namespace intro = vault_ui::auth::intro;
using vault_ui::auth_pages_support::Harness;
using namespace std::chrono_literals;

TEST(IntroMath, GatherAndLockAtTheirEdges) {
  struct Case {
    double phase, gather, lock;
  };
  // The gather runs from phase 0.45 to 0.72 and is half done at 0.45 + 0.27 / 2 = 0.585. The lock
  // starts only at 0.72, with the gather complete, and reaches 1 at 0.85.
  for (const auto& c :
       {Case{0.0, 0, 0}, Case{0.45, 0, 0}, Case{0.585, 0.5, 0}, Case{0.72, 1, 0}, Case{0.85, 1, 1}, Case{1.0, 1, 1}}) {
    EXPECT_NEAR(intro::tidy_gather(c.phase), c.gather, 1e-9) << c.phase;
    EXPECT_NEAR(intro::tidy_lock(c.phase), c.lock, 1e-9) << c.phase;
  }
  // Ease-out-back overshoots on its way to 1.
  EXPECT_GT(intro::tidy_lock(0.80), 1.0);
}

TEST(IntroMath, CardsSetOffInTurnAndVanishBelowTheCut) {
  EXPECT_DOUBLE_EQ(intro::tidy_card_progress(0.5, 0), 0.5);
  // Card 2 sets off when the gather reaches 0.12 and has the other 0.88 to finish in, so at 0.5 it
  // stands at 0.38 / 0.88, about 0.432. Card 1 has not set off at 0.03, which must give 0 and not
  // a negative value, and card 4 still ends at exactly 1.
  EXPECT_NEAR(intro::tidy_card_progress(0.5, 2), (0.5 - 0.12) / 0.88, 1e-12);
  EXPECT_EQ(intro::tidy_card_progress(0.03, 1), 0);
  EXPECT_EQ(intro::tidy_card_progress(1.0, 4), 1);
  const auto resting = intro::tidy_card(0, 0, 0, 1);
  EXPECT_EQ(resting.position, QPointF(-86, -58));  // the bob of card 0 at phase 0 is sin 0
  EXPECT_DOUBLE_EQ(resting.rotation, -0.28);
  EXPECT_TRUE(resting.drawn);
  // At progress 1 the card sits exactly at the centre, with no bob left from phase 0.8. It is not
  // drawn there, although the last argument is 1.
  const auto gathered = intro::tidy_card(3, 1, 0.8, 1);
  EXPECT_EQ(gathered.position, QPointF(0, 0));
  EXPECT_DOUBLE_EQ(gathered.scale, 0.28);
  EXPECT_FALSE(gathered.drawn);
  EXPECT_TRUE(intro::tidy_card(1, 0, 0, 0.011).drawn);
  EXPECT_FALSE(intro::tidy_card(1, 0, 0, 0.01).drawn);
}

TEST(IntroMath, RevealedCharactersAndTheSameTextAtTheSamePhase) {
  struct Case {
    double phase;
    int revealed;
  };
  // Ten characters are revealed between phases 0.5 and 0.66, so 0.58, half of that span, gives 5.
  // After 0.66 the count stays at 10.
  for (const auto& c : {Case{0.49, 0}, Case{0.5, 0}, Case{0.58, 5}, Case{0.66, 10}, Case{0.99, 10}})
    EXPECT_EQ(intro::gen_revealed(c.phase), c.revealed) << c.phase;
  EXPECT_EQ(intro::gen_text(0.7), "Vb4$Lq8zTe");
  EXPECT_TRUE(intro::gen_text(0.58).startsWith("Vb4$L"));
  const QString alphabet = QString::fromLatin1(intro::gen_alphabet);
  // These phases lie before 0.5, so nothing is revealed yet and the whole text is scrambled. The
  // picks must depend on the phase alone, or a repaint at the same phase would show other
  // characters.
  for (const double phase : {0.1, 0.3, 0.45}) {
    const QString text = intro::gen_text(phase);
    EXPECT_EQ(text, intro::gen_text(phase));
    EXPECT_EQ(text.size(), 10);
    for (const QChar ch : text) EXPECT_TRUE(alphabet.contains(ch));
  }
  // A new pick 130 times per loop.
  EXPECT_NE(intro::gen_text(0.1), intro::gen_text(0.1 + 1.0 / 130));
  intro::SplitMix64 a(42), b(42);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.next(), b.next());
}

TEST(IntroMath, TheShieldOutline) {
  const double size = 62;
  const auto points = intro::shield_outline(size);
  EXPECT_EQ(points.size(), 50u);  // 3 corners, 2 × 23 curve samples, 1 corner
  double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
  for (const auto& p : points) {
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  // For size 62, e is 0.76 × 62 / 27, about 1.745, which makes the width about 38.95. The outline
  // must be centred in the square, at 31 on both axes.
  const double e = 0.76 * size / 27;
  EXPECT_NEAR(intro::shield_scale(size), e, 1e-12);
  EXPECT_NEAR(right - left, 24 * 0.93 * e, 1e-9);  // narrowed by 0.93
  EXPECT_NEAR((left + right) / 2, size / 2, 1e-9);
  EXPECT_NEAR((top + bottom) / 2, size / 2, 1e-9);
  EXPECT_NEAR(points.front().x(), size / 2, 1e-9);
}

// Shows an intro page in the harness window. It keeps a reference to the harness and does not
// delete the page, so the Harness must be declared first and outlive it.
struct Intro {
  explicit Intro(Harness& h) : harness(h) {
    page = new auth::IntroPage(h.context(), h.window.get());
    page->resize(520, 760);
    h.window->show();
    page->show();
    Harness::settle();
  }
  Harness& harness;
  auth::IntroPage* page = nullptr;
};

TEST(IntroPage, OnlyTheCurrentSlideRunsAndAReturnReplaysTheEntry) {
  Harness h;
  Intro p(h);
  EXPECT_TRUE(p.page->hero(0)->running());
  EXPECT_FALSE(p.page->hero(1)->running());
  h.timers.advance(900ms);
  EXPECT_NEAR(p.page->hero(0)->entry(), 1, 1e-6);
  const double phase = p.page->hero(0)->phase();
  EXPECT_NEAR(phase, 900.0 / 4200, 0.01);
  p.page->set_current(1);
  EXPECT_FALSE(p.page->hero(0)->running());
  EXPECT_TRUE(p.page->hero(1)->running());
  h.timers.advance(500ms);
  EXPECT_NEAR(p.page->hero(0)->phase(), phase, 1e-12);  // stopped where it was
  p.page->set_current(0);
  EXPECT_LT(p.page->hero(0)->entry(), 0.05);  // the entry plays again
  // 420 ms is a tenth of the 4200 ms loop, so the phase goes from about 0.214 to 0.314. A loop
  // that restarted with the entry would stand at 0.1 here.
  h.timers.advance(420ms);
  EXPECT_NEAR(p.page->hero(0)->phase(), phase + 0.1, 0.01);  // the loop resumes
}

TEST(IntroPage, NextMovesOnAndTheLastSlideHidesSkip) {
  Harness h;
  Intro p(h);
  for (int i = 1; i < intro::slide_count; ++i) {
    EXPECT_TRUE(p.page->skip_active());
    p.page->next();
    h.timers.advance(400ms);
    EXPECT_EQ(p.page->current(), i);
  }
  EXPECT_FALSE(p.page->skip_active());
  EXPECT_FALSE(p.page->skip_link()->isEnabled());
  // With the 400 ms from the loop above, 650 ms have passed since the last slide was chosen, and
  // the link's fade must be complete.
  h.timers.advance(250ms);
  auto* effect = static_cast<QGraphicsOpacityEffect*>(p.page->skip_link()->graphicsEffect());
  EXPECT_DOUBLE_EQ(effect->opacity(), 0.0);
  EXPECT_EQ(p.page->main_button()->options().label, "Get started");
  p.page->next();
  // The preference is written on the store's own thread.
  app_core::testing::process_events_until([&] { return !p.page->finishing(); }, 10s);
  EXPECT_TRUE(h.preferences->intro_seen());
  EXPECT_TRUE(h.scope->read(core::intro_seen_provider));
  EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /welcome"});
}

TEST(IntroPage, SkipStoresThePreferenceAndAFailingStoreStaysPut) {
  {
    Harness h;
    h.scope->set(core::intro_seen_provider, false);
    Intro p(h);
    p.page->finish();
    app_core::testing::process_events_until([&] { return !p.page->finishing(); }, 10s);
    EXPECT_TRUE(h.preferences->intro_seen());
    EXPECT_EQ(h.navigator->events, std::vector<std::string>{"go /welcome"});
  }
  base::testing::TempDir folder("orbalen-intro");
  // A regular file stands where the parent folder of preferences.json should be, so the store
  // cannot create its file and the write fails.
  std::ofstream(folder.path() / "blocker") << "a file where a folder should be";
  Harness h(core::AppLocale::En, design_system::Brightness::light, folder.path() / "blocker" / "preferences.json");
  h.scope->set(core::intro_seen_provider, false);
  Intro p(h);
  p.page->finish();
  EXPECT_TRUE(p.page->finishing());
  app_core::testing::process_events_until([&] { return !p.page->finishing(); }, 10s);
  // The wait also ends when its 10 seconds run out, so the flag is checked again: a failed write
  // must not leave the page stuck in finishing.
  EXPECT_FALSE(p.page->finishing());
  EXPECT_FALSE(h.scope->read(core::intro_seen_provider));
  EXPECT_TRUE(h.navigator->events.empty());
  EXPECT_EQ(p.page->current(), 0);
}

TEST(IntroPage, ScreenshotsOfEverySlideAtAFixedPhase) {
  for (const auto brightness : {design_system::Brightness::light, design_system::Brightness::dark}) {
    Harness h(core::AppLocale::En, brightness);
    Intro p(h);
    const std::array<double, intro::slide_count> phases{0.8, 0.6, 0.78, 0.3};
    for (int i = 0; i < intro::slide_count; ++i) {
      p.page->set_current(i);
      // Freezing comes after set_current(), which restarts the entry, and before the clock moves,
      // so the picture does not depend on the 400 ms.
      p.page->hero(i)->freeze_at(1.0, phases[static_cast<std::size_t>(i)]);
      h.timers.advance(400ms);
      Harness::settle();
      const std::string name = std::string("auth_intro_") + std::to_string(i) +
                               (brightness == design_system::Brightness::dark ? "_dark" : "_light");
      ASSERT_TRUE(design_system::testing::grab_to_png(*h.window, name));
    }
  }
}

}  // namespace intro_page_test
