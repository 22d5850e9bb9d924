# Copies one of the page's scripts into the site without its whole-line comments (a line whose
# first characters are //), which are for the reader of the sources, not for the browser: they are
# a quarter of the scripts' bytes; without blank lines and without the indentation, which means
# nothing to a script (the scripts' only text across lines is the GPU's shaders, which take it as
# space). Nothing else changes, so a script's lines keep their order. A style sheet loses its
# comments (/* ... */) and indentation the same way.
#   cmake -DINPUT=web/x.js -DOUTPUT=site/x.js -P web_script.cmake
file(READ ${INPUT} text)
if(INPUT MATCHES "\\.css$")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
endif()
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "\n${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
string(SUBSTRING "${text}" 1 -1 text)
file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
