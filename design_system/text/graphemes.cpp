/*
 * Splits text into user-perceived characters by walking ICU's character boundaries; both public
 * functions share that walk and differ in the callback's answer, true to go on through all
 * clusters, false to stop after the first.
 */
#include "design_system/text/graphemes.hpp"

#include <memory>

#include <unicode/ubrk.h>

namespace design_system {

namespace {

struct BreakCloser {
  void operator()(UBreakIterator* it) const noexcept { ubrk_close(it); }
};

// Calls on_cluster(start, end) for each cluster; stops when it returns false.
template <class OnCluster>
void each_cluster(const QString& text, OnCluster&& on_cluster) {
  if (text.isEmpty()) return;
  UErrorCode status = U_ZERO_ERROR;
  // The iterator points into the text without copying it, so the text must outlive it. Its offsets
  // count UTF-16 units, as QString's do.
  std::unique_ptr<UBreakIterator, BreakCloser> it(ubrk_open(
      UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status));
  if (U_FAILURE(status) || !it) {
    on_cluster(0, text.size());  // no break data: the whole text is one cluster
    return;
  }
  qsizetype start = ubrk_first(it.get());
  // Neighbouring boundaries enclose a cluster: "e", a combining accent and "x" give 0, 2, 3, hence
  // (0, 2) and (2, 3).
  for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; end = ubrk_next(it.get())) {
    if (!on_cluster(start, static_cast<qsizetype>(end))) return;
    start = end;
  }
}

}  // namespace

std::vector<QString> graphemes_of(const QString& text) {
  std::vector<QString> out;
  each_cluster(text, [&](qsizetype start, qsizetype end) {
    out.push_back(text.mid(start, end - start));
    return true;
  });
  return out;
}

QString first_grapheme(const QString& text) {
  QString first;
  each_cluster(text, [&](qsizetype start, qsizetype end) {
    first = text.mid(start, end - start);
    return false;
  });
  return first;
}

}  // namespace design_system
