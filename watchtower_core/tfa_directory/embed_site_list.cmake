# Writes the two-factor site list into a C++ source as one text.
#   cmake -DINPUT=<totp_sites.txt> -DOUTPUT=<file.cpp> -P embed_site_list.cmake
file(READ "${INPUT}" content)
string(FIND "${content}" ")tfa_sites\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${INPUT}. Do not edit.\n"
  "#include \"watchtower_core/tfa_directory/tfa_directory.hpp\"\n\n"
  "namespace watchtower_core::tfa_directory {\n\n"
  "const std::string_view site_list_text = R\"tfa_sites(${content})tfa_sites\";\n\n"
  "}  // namespace watchtower_core::tfa_directory\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
