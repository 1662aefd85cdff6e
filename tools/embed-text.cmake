cmake_minimum_required(VERSION 3.16)
# Writes a C++ source that holds a text file as a character array, so the program carries it.
#   cmake -DIN=<text file> -DOUT=<.cpp> -DNAME=<array name> -P tools/embed-text.cmake
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){24})" "\\1\n" body "${body}")
file(WRITE ${OUT}.tmp "#include <cstddef>\nextern const char ${NAME}[];\nextern const size_t ${NAME}Size;\nconst char ${NAME}[] = {\n${body}'\\0'};\nconst size_t ${NAME}Size = ${size};\n")
file(RENAME ${OUT}.tmp ${OUT})
