// The layout check the screenshot tests rely on: it finds each kind of cut
// on a real shown window, and leaves alone what fits or elides by design.
#include "design_system/testing/layout_audit.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <string>

#include "design_system/testing/screenshot.hpp"
#include "design_system/text/cut_text.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/inner_scroll.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace design_system {
namespace layout_audit_test {

const QString long_text = QStringLiteral("A sentence far too long for the narrow box it is given here");

struct Case {
  std::string name;
  std::function<void(QWidget&)> build;
  std::string fault;  // a part of the one fault expected; empty: none
};

QWidget* boxed(QWidget& window, int width, int height) {
  auto* box = new QWidget(&window);
  box->setGeometry(0, 0, width, height);
  return box;
}

// Paints its text through elide_text, as the design system's widgets do.
class PaintedLine final : public QWidget {
 public:
  PaintedLine(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {}
  void paint_now() { shown_ = elide_text(*this, "label", QFontMetricsF(font()), text_, width()); }
  QString shown_;

 private:
  QString text_;
};

const std::vector<Case> cases{
    {"a label that fits", [](QWidget& w) { (new QLabel("Short", boxed(w, 300, 40)))->setGeometry(0, 0, 300, 40); }, ""},
    {"a label narrower than its text",
     [](QWidget& w) { (new QLabel(long_text, boxed(w, 300, 40)))->setGeometry(0, 0, 60, 40); }, "needs"},
    {"a wrapping label lower than its lines",
     [](QWidget& w) {
       auto* label = new QLabel(long_text, boxed(w, 300, 200));
       label->setWordWrap(true);
       label->setGeometry(0, 0, 80, 16);
     },
     "px of height"},
    {"a wrapping label narrower than one of its words",
     [](QWidget& w) {
       auto* label = new QLabel(QStringLiteral("Remote approvals"), boxed(w, 300, 200));
       label->setWordWrap(true);
       label->setGeometry(0, 0, 40, 120);
     },
     "cannot break"},
    {"a label elided on purpose, the whole text in its tooltip",
     [](QWidget& w) {
       auto* label = new QLabel(boxed(w, 300, 40));
       label->setGeometry(0, 0, 80, 30);
       label->setText(label->fontMetrics().elidedText(long_text, Qt::ElideRight, 70));
       label->setToolTip(long_text);
     },
     ""},
    {"a button narrower than its label",
     [](QWidget& w) {
       ZelviButtonOptions options;
       options.label = "Add your first item";
       auto* button = new ZelviButton(options, Scale(), boxed(w, 300, 60));
       button->setGeometry(0, 0, 50, 40);
     },
     "paints \"Add your first item\" cut short"},
    {"a widget reaching past its parent",
     [](QWidget& w) { (new QWidget(boxed(w, 100, 40)))->setGeometry(60, 0, 80, 40); }, "reaches past"},
    {"a painted text cut without its design eliding it",
     [](QWidget& w) {
       auto* line = new PaintedLine(long_text, boxed(w, 300, 40));
       line->setGeometry(0, 0, 60, 20);
       line->paint_now();
     },
     "cut short"},
    {"a painted text elided by design with its tooltip",
     [](QWidget& w) {
       auto* line = new PaintedLine(long_text, boxed(w, 300, 40));
       line->setGeometry(0, 0, 60, 20);
       mark_elides_by_design(*line);
       line->setToolTip(long_text);
       line->paint_now();
     },
     ""},
    {"a scroll area inside another that scrolls the same way",
     [](QWidget& w) {
       auto* outer = new QScrollArea(boxed(w, 300, 200));
       outer->setGeometry(0, 0, 300, 200);
       outer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
       auto* content = new QWidget;
       content->resize(280, 600);
       auto* inner = new QScrollArea(content);
       inner->setGeometry(0, 0, 260, 120);
       inner->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
       inner->setWidget(new QWidget);
       inner->widget()->resize(240, 500);
       outer->setWidget(content);
     },
     "scrolls the same way"},
    {"a box the design lets scroll inside a scrolling page",
     [](QWidget& w) {
       auto* outer = new QScrollArea(boxed(w, 300, 200));
       outer->setGeometry(0, 0, 300, 200);
       outer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
       auto* content = new QWidget;
       content->resize(280, 600);
       auto* inner = new QScrollArea(content);
       inner->setGeometry(0, 0, 260, 120);
       inner->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
       inner->setWidget(new QWidget);
       inner->widget()->resize(240, 500);
       mark_scrolls_inside_by_design(*inner);
       outer->setWidget(content);
     },
     ""},
};

TEST(LayoutAudit, FindsEachKindOfCutAndLeavesWhatFitsOrElidesByDesign) {
  testing::ensure_widget_application();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    install_theme(window, ZelviTheme::light());
    window.resize(320, 240);
    c.build(window);
    window.show();
    QCoreApplication::processEvents();
    (void)window.grab();
    const auto faults = testing::find_layout_faults(window);
    if (c.fault.empty()) {
      EXPECT_TRUE(faults.empty()) << testing::describe(faults);
    } else {
      ASSERT_EQ(faults.size(), 1u) << testing::describe(faults);
      EXPECT_NE(faults.front().what.find(c.fault), std::string::npos) << testing::describe(faults);
    }
  }
}

TEST(LayoutAudit, TheThemesScrollBarHasNoArrowButtonsAndFollowsTheZoom) {
  testing::ensure_widget_application();
  for (const double zoom : {1.0, 1.5}) {
    SCOPED_TRACE(zoom);
    QWidget window;
    install_theme(window, ZelviTheme::light(), Scale(zoom));
    window.resize(200, 200);
    auto* area = new QScrollArea(&window);
    area->setGeometry(0, 0, 200, 200);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setWidget(new QWidget);
    area->widget()->resize(150, 800);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(area->verticalScrollBar()->width(), Scale(zoom).px(scroll_bar_thickness));
    const auto faults = testing::find_layout_faults(window);
    EXPECT_TRUE(faults.empty()) << testing::describe(faults);
    // Without the theme the platform's bar, arrows and all, is found.
    window.setStyleSheet({});
    QCoreApplication::processEvents();
    const auto plain = testing::find_layout_faults(window);
    ASSERT_EQ(plain.size(), 1u) << testing::describe(plain);
    EXPECT_NE(plain.front().what.find("arrow buttons"), std::string::npos);
  }
}

}  // namespace layout_audit_test
}  // namespace design_system
