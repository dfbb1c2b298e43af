// Writes the C++ source of the list's letter for every CJK unified
// ideograph (U+4E00 to U+9FFF): the first letter of its pinyin reading, or
// '#' for one without a Latin reading. Run when the project builds, so
// that the letters are ICU's readings, as the search's are, while the
// list and the core look a letter up rather than build a transliterator
// (a fifth of a second and megabytes) for it.
#include <cstdio>
#include <memory>
#include <string>

#include <unicode/translit.h>
#include <unicode/uclean.h>
#include <unicode/uscript.h>

#include "base/pinyin_rules.hpp"

namespace {

constexpr char32_t first_ideograph = 0x4E00;
constexpr char32_t last_ideograph = 0x9FFF;

char letter_of(icu::Transliterator& transliterator, char32_t ideograph) {
  UErrorCode status = U_ZERO_ERROR;
  const auto c = static_cast<UChar32>(ideograph);
  // Unassigned code points have no script, and are kept as they are.
  if (uscript_getScript(c, &status) != USCRIPT_HAN || U_FAILURE(status)) return '#';
  icu::UnicodeString text(c);
  transliterator.transliterate(text);
  std::string reading;
  text.trim().toUTF8String(reading);
  if (reading.empty()) return '#';
  const char first = reading.front();
  if (first >= 'a' && first <= 'z') return static_cast<char>(first - 'a' + 'A');
  if (first >= 'A' && first <= 'Z') return first;
  return '#';
}

bool write_table(icu::Transliterator& transliterator, std::FILE* out) {
  std::fputs(
      "// Written by tools/ideograph_letters when the project builds.\n"
      "#include \"base/title_order.hpp\"\n\n"
      "namespace base {\nnamespace {\n\n"
      "constexpr char letters[] =\n",
      out);
  constexpr int per_line = 96;
  int on_line = 0;
  for (char32_t c = first_ideograph; c <= last_ideograph; ++c) {
    if (on_line == 0) std::fputs("    \"", out);
    std::fputc(letter_of(transliterator, c), out);
    if (++on_line == per_line || c == last_ideograph) {
      std::fputs("\"\n", out);
      on_line = 0;
    }
  }
  std::fputs(
      "    ;\n\n}  // namespace\n\n"
      "char ideograph_title_letter(char32_t c) noexcept {\n"
      "  return is_cjk_ideograph(c) ? letters[c - 0x4E00] : '#';\n"
      "}\n\n"
      "}  // namespace base\n",
      out);
  return std::ferror(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: ideograph_letters OUTPUT.cpp\n", stderr);
    return 2;
  }
  UErrorCode status = U_ZERO_ERROR;
  UParseError parse_error;
  std::unique_ptr<icu::Transliterator> transliterator(icu::Transliterator::createFromRules(
      "OrbalenPinyin", icu::UnicodeString(base::pinyin_rules), UTRANS_FORWARD, parse_error, status));
  if (U_FAILURE(status) || !transliterator) {
    std::fprintf(stderr, "ideograph_letters: the pinyin rules do not build: %s\n", u_errorName(status));
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = write_table(*transliterator, out);
  const bool closed = std::fclose(out) == 0;
  transliterator.reset();
  u_cleanup();
  if (!written || !closed) {
    std::fprintf(stderr, "ideograph_letters: %s was not written whole\n", argv[1]);
    std::remove(argv[1]);
    return 1;
  }
  return 0;
}
