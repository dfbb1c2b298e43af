// The notes renderer's block structure against cmark-gfm with the table,
// strikethrough, autolink and task-list extensions.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include "vault_ui/vault/detail/notes_markdown.hpp"

namespace notes_markdown_external_test {

// The path is a macro that has to be defined when compiling. A file that cannot be opened yields
// an empty string, which the test rejects before comparing anything.
std::string read_corpus() {
  std::ifstream in(ORBALEN_NOTES_CORPUS);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string cmark_gfm(const std::string& markdown) {
  QProcess process;
  process.start(QStringLiteral(ORBALEN_CMARK_GFM), {"--extension", "table", "--extension", "strikethrough",
                                                    "--extension", "autolink", "--extension", "tasklist"});
  EXPECT_TRUE(process.waitForStarted());
  process.write(markdown.data(), static_cast<qint64>(markdown.size()));
  // The program reads its input up to the end, so the channel must be closed or it would keep
  // waiting and waitForFinished() would time out.
  process.closeWriteChannel();
  EXPECT_TRUE(process.waitForFinished());
  return process.readAllStandardOutput().toStdString();
}

// The block and link tags in order, line breaks left out; a task box as
// "task" or "task-done", strikethrough as "del".
std::vector<std::string> structure(std::string html) {
  QString text = QString::fromStdString(html);
  // A ticked or empty box character with its space becomes an input tag, so both forms of a task
  // box end up as the same entry.
  text.replace(QString::fromUtf8("\xE2\x98\x91 "), QStringLiteral("<input checked>"));
  text.replace(QString::fromUtf8("\xE2\x98\x90 "), QStringLiteral("<input>"));
  static const QRegularExpression tag(
      QStringLiteral("<(/?)(p|h[1-6]|ul|ol|li|blockquote|pre|hr|table|thead|tbody|tr|th|td|del|s|a|input)\\b([^>]*)>"));
  std::vector<std::string> out;
  for (auto it = tag.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    auto name = match.captured(2);
    if (name == QLatin1String("s")) name = QStringLiteral("del");
    if (name == QLatin1String("input")) name = match.captured(3).contains("checked") ? "task-done" : "task";
    // Only an opening link carries its target: <a href="x"> gives "a x", while its closing tag
    // gives "/a".
    if (name == QLatin1String("a") && match.captured(1).isEmpty()) {
      static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
      name += " " + href.match(match.captured(3)).captured(1);
    }
    out.push_back((match.captured(1) + name).toStdString());
  }
  return out;
}

TEST(NotesMarkdownExternal, BlockStructureMatchesCmarkGfm) {
  const auto corpus = read_corpus();
  ASSERT_FALSE(corpus.empty());
  const auto ours = structure(vault_ui::vault::detail::notes_markdown_html(corpus, {}));
  const auto theirs = structure(cmark_gfm(corpus));
  // Two empty lists would be equal, so this lower limit makes sure the reference program really
  // produced a structure to compare with.
  ASSERT_GT(theirs.size(), 40u);
  EXPECT_EQ(ours, theirs);
}

}  // namespace notes_markdown_external_test
