// The transliteration rules of Chinese titles' pinyin: traditional
// characters read as simplified, tone marks removed, ü typed as "v" (as
// pinyin keyboards type it), lower case. The search's readings and the
// list's letters both come from them.
#pragma once

namespace base {

inline constexpr char16_t pinyin_rules[] =
    u"::Traditional-Simplified; ::Han-Latin; ::NFD; u \u0308 > v; U \u0308 > V; "
    u"::[:Nonspacing Mark:] Remove; ::NFC; ::Lower;";

}  // namespace base
