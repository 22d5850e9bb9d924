# Copies one of the page's scripts into the site without its comments, which are for the reader of
# the sources, not for the browser (a quarter of the scripts' bytes): whole-line ones (a line whose
# first characters are //) and those that end a line of code (// after a space, the code before
# ending in a word, a bracket or a separator; the scripts write no such text in a string); without
# blank lines and without the indentation, which means nothing to a script (the scripts' only text
# across lines is the GPU's shaders, which take it as space). Nothing else changes, so a script's
# lines keep their order. A style sheet loses its comments (/* ... */) and indentation the same
# way, and so does the page (<!-- ... -->).
#   cmake -DINPUT=web/x.js -DOUTPUT=site/x.js -P web_script.cmake
file(READ ${INPUT} text)
if(INPUT MATCHES "\\.css$")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
elseif(INPUT MATCHES "\\.html$")
  string(REGEX REPLACE "<!--([^-]|-[^-])*-->" "" text "${text}")
endif()
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" text "\n${text}")
if(INPUT MATCHES "\\.js$")
  string(REGEX REPLACE "([A-Za-z0-9_;,({[]|\\)|\\])[ \t]+// [^\n]*" "\\1" text "${text}")
endif()
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "\n\n+" "\n" text "${text}")
string(SUBSTRING "${text}" 1 -1 text)
file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
