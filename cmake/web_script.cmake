# Copies one of the page's scripts into the site without its whole-line comments (a line whose
# first characters are //), which are for the reader of the sources, not for the browser: they are
# a quarter of the scripts' bytes. Nothing else changes, so a script's lines keep their order.
#   cmake -DINPUT=web/x.js -DOUTPUT=site/x.js -P web_script.cmake
file(READ ${INPUT} text)
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "\n${text}")
string(SUBSTRING "${text}" 1 -1 text)
file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
