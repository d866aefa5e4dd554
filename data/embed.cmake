# Writes the bytes of the file INPUT into OUTPUT, a C++ source that defines them as the array
# NAME and their count as NAME_size: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Made by data/embed.cmake from ${NAME}'s file.\n#include <cstddef>\n\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\n"
  "extern const size_t ${NAME}_size = sizeof ${NAME};\n")
