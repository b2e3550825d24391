# Writes INPUT into OUTPUT as a C++ header that holds its text as one string
# constant, NAME, so that the program carries the file and needs nothing beside it.
file(READ ${INPUT} text)
string(FIND "${text}" ")skyhaul-text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the end of the raw string that would carry it")
endif()
file(WRITE ${OUTPUT}.new "// Made from ${INPUT} by cmake/embed_text.cmake; edit that file instead.\n"
  "#pragma once\n\n#include <string_view>\n\n"
  "inline constexpr std::string_view ${NAME} = R\"skyhaul-text(${text})skyhaul-text\";\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
