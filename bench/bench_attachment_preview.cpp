// The attachment preview's two heavy paths beside outside yardsticks:
// - page 1 of a 20-page PDF (made by QPdfWriter) rendered by Qt Pdf at 72 and
//   144 dpi, beside `pdftoppm -r DPI -f 1 -l 1` on the same file (a process
//   start, the file's parse and the render; so Qt Pdf is timed both as a
//   render of an open document and as open plus render);
// - the notes renderer (md4c into our HTML, and that HTML laid out in a
//   QTextDocument as the notes view does) on a 1 MB note, beside
//   `cmark-gfm` with the table, strikethrough, autolink and tasklist
//   extensions on the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTextDocument>

#include "design_system/tokens/zelvi_colors.hpp"
#include "vault_ui/vault/detail/notes_markdown.hpp"

namespace {

namespace fs = std::filesystem;

QApplication& application() {
  static int argc = 1;
  static char name[] = "bench_attachment_preview";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  return app;
}

fs::path work_folder() {
  static const fs::path folder = [] {
    auto path = fs::temp_directory_path() / ("orbalen-bench-preview-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

// Twenty A4 pages of text and shapes, as a scanned contract's text layer
// would roughly be.
const QByteArray& twenty_pages() {
  static const QByteArray made = [] {
    application();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
      QPdfWriter writer(&buffer);
      writer.setPageSize(QPageSize(QPageSize::A4));
      writer.setResolution(300);
      QPainter painter(&writer);
      QFont font = painter.font();
      font.setPixelSize(40);
      painter.setFont(font);
      for (int page = 1; page <= 20; ++page) {
        if (page > 1) writer.newPage();
        painter.fillRect(QRect(150, 150, 2180, 200), QColor(0x33, 0x66, 0xcc));
        for (int line = 0; line < 60; ++line)
          painter.drawText(150, 450 + line * 50,
                           QStringLiteral("Page %1, clause %2: the parties agree to the terms set out below.")
                               .arg(page)
                               .arg(line + 1));
        painter.drawEllipse(QRect(1800, 3000, 400, 400));
      }
    }
    std::ofstream(work_folder() / "twenty.pdf", std::ios::binary).write(out.data(), out.size());
    return out;
  }();
  return made;
}

QImage render_page_one(QPdfDocument& document, int dpi) {
  const QSizeF points = document.pagePointSize(0);
  return document.render(0, (points * dpi / 72.0).toSize());
}

void BM_QtPdfRenderPageOne(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  QByteArray bytes = twenty_pages();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() != 20) {
    state.SkipWithError("the PDF did not open");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(render_page_one(document, dpi));
  state.counters["dpi"] = dpi;
}
BENCHMARK(BM_QtPdfRenderPageOne)->Arg(72)->Arg(144)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtPdfOpenAndRenderPageOne(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  QByteArray bytes = twenty_pages();
  for (auto _ : state) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    benchmark::DoNotOptimize(render_page_one(document, dpi));
  }
  state.counters["dpi"] = dpi;
}
BENCHMARK(BM_QtPdfOpenAndRenderPageOne)->Arg(72)->Arg(144)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: poppler's renderer on page 1, as a shell would run it.
void BM_PdftoppmPageOne(benchmark::State& state) {
  const int dpi = static_cast<int>(state.range(0));
  twenty_pages();
  const std::string command = "/usr/bin/pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 '" +
                              (work_folder() / "twenty.pdf").string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pdftoppm failed");
      return;
    }
  }
  state.counters["dpi"] = dpi;
}
BENCHMARK(BM_PdftoppmPageOne)->Arg(72)->Arg(144)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 1 MB of notes: the GFM corpus (headings, lists, tables, task lists,
// code, links) over and over.
const std::string& megabyte_note() {
  static const std::string made = [] {
    std::ifstream in(std::string(ORBALEN_TESTDATA_DIR) + "/notes/gfm_corpus.md");
    std::stringstream corpus;
    corpus << in.rdbuf();
    std::string note;
    for (int round = 1; note.size() < 1'000'000; ++round)
      note += "\n## Part " + std::to_string(round) + "\n\n" + corpus.str();
    std::ofstream(work_folder() / "note.md", std::ios::binary) << note;
    return note;
  }();
  return made;
}

vault_ui::vault::detail::NotesHtmlStyle notes_style() {
  const auto& colors = design_system::zelvi_light_colors();
  return {vault_ui::vault::logic::notes_markdown_style(colors), colors.text_tertiary};
}

void BM_NotesToHtml(benchmark::State& state) {
  const auto& note = megabyte_note();
  const auto style = notes_style();
  for (auto _ : state) benchmark::DoNotOptimize(vault_ui::vault::detail::notes_markdown_html(note, style));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(BM_NotesToHtml)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NotesToHtmlAndLayout(benchmark::State& state) {
  application();
  const auto& note = megabyte_note();
  const auto style = notes_style();
  for (auto _ : state) {
    QTextDocument document;
    document.setTextWidth(600);
    document.setHtml(QString::fromStdString(vault_ui::vault::detail::notes_markdown_html(note, style)));
    benchmark::DoNotOptimize(document.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(BM_NotesToHtmlAndLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: cmark-gfm with the GFM extensions, a process start included.
void BM_CmarkGfm(benchmark::State& state) {
  const auto& note = megabyte_note();
  const std::string command =
      "/usr/bin/cmark-gfm --extension table --extension strikethrough --extension autolink --extension tasklist '" +
      (work_folder() / "note.md").string() + "' >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cmark-gfm failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.size()));
}
BENCHMARK(BM_CmarkGfm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  application();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(work_folder());
  return 0;
}
