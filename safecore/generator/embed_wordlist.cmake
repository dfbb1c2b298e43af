# Writes the EFF long word list into a C++ source: one word per line of one
# text, the dice column of the list file stripped.
#   cmake -DINPUT=<wordlist_en_eff.txt> -DOUTPUT=<file.cpp> -P embed_wordlist.cmake
file(STRINGS "${INPUT}" lines)
set(words "")
set(count 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^[1-6][1-6][1-6][1-6][1-6][ \t]+([a-z-]+)$")
    message(FATAL_ERROR "unexpected line in ${INPUT}: ${line}")
  endif()
  string(APPEND words "    \"${CMAKE_MATCH_1}\\n\"\n")
  math(EXPR count "${count} + 1")
endforeach()
if(NOT count EQUAL 7776)
  message(FATAL_ERROR "${INPUT} holds ${count} words, not 7776")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${INPUT}. Do not edit.\n"
  "#include \"safecore/generator/wordlist.hpp\"\n\n"
  "namespace safecore::generator {\n\n"
  "const std::string_view eff_long_wordlist_text =\n"
  "${words};\n\n"
  "}  // namespace safecore::generator\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
