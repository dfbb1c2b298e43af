// Layout time of a dialog's ten English and Chinese paragraphs over a
// resize sweep (280 to 480 wide), balanced, beside the same paragraphs in
// plain word-wrapping QLabels, the yardstick.
#include <benchmark/benchmark.h>

#include <vector>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "design_system/text/balanced_text.hpp"

namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_balanced_text";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

const std::vector<QString>& paragraphs() {
  static const std::vector<QString> texts = {
      "The command-line client asks to read the password of GitHub in your Personal vault.",
      QString::fromUtf8("命令行客户端请求读取个人保险库中 GitHub 的密码。"),
      "Approve only if you started this request yourself in a terminal on this computer.",
      QString::fromUtf8("仅当您本人刚刚在这台电脑的终端中发起此请求时才批准。"),
      "The approval lasts five minutes and covers only this item.",
      QString::fromUtf8("批准有效期为五分钟，且只适用于此项目。"),
      "You can revoke access at any time from the security settings.",
      QString::fromUtf8("您可以随时在安全设置中撤销访问权限。"),
      "Denying the request tells the client that you refused it.",
      QString::fromUtf8("拒绝请求后，客户端会收到您已拒绝的通知。"),
  };
  return texts;
}

template <class MakeParagraph>
void sweep(benchmark::State& state, MakeParagraph&& make) {
  application();
  QWidget dialog;
  auto* column = new QVBoxLayout(&dialog);
  for (const QString& text : paragraphs()) column->addWidget(make(text, &dialog));
  for (auto _ : state) {
    for (int width = 280; width <= 480; width += 10) {
      dialog.resize(width, column->totalHeightForWidth(width));
      column->invalidate();
      column->activate();
      benchmark::DoNotOptimize(column->totalHeightForWidth(width));
    }
  }
  state.counters["widths"] = 21;
}

void BM_BalancedParagraphs(benchmark::State& state) {
  sweep(state, [](const QString& text, QWidget* parent) -> QWidget* {
    return new design_system::ZelviBalancedText(text, {12.5, 400, -0.1, 1.5, 0xFF6E6E73},
                                                design_system::BalancedAlign::start, design_system::Scale(), parent);
  });
}

void BM_PlainQLabelParagraphs(benchmark::State& state) {
  sweep(state, [](const QString& text, QWidget* parent) -> QWidget* {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
  });
}

}  // namespace

BENCHMARK(BM_BalancedParagraphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQLabelParagraphs)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
