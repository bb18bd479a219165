# Writes a compiled translation (.qm) as a C++ byte array, so the dialog
# carries its captions inside the program and needs no file at run time.
# usage: cmake -DIN=file.qm -DOUT=file.cpp -DNAME=symbol -P embed_translation.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR bytes "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " body "${body}")
file(WRITE "${OUT}.tmp"
  "// Made at build time from ${IN}; do not edit.\n"
  "#include <cstddef>\n"
  "extern const unsigned char ${NAME}[];\n"
  "extern const std::size_t ${NAME}Size;\n"
  "const unsigned char ${NAME}[] = {\n    ${body}\n};\n"
  "const std::size_t ${NAME}Size = ${bytes};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
