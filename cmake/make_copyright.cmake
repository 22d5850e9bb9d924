# Writes the copyright file: the project's licence, then the notice of the banner's font.
# Usage: cmake -DLICENSE=file -DFONT_NOTICE=file -DOUTPUT=file -P make_copyright.cmake
file(READ ${LICENSE} licence)
file(READ ${FONT_NOTICE} font_notice)
file(WRITE ${OUTPUT}.tmp
  "Octascope\n\n"
  "The programs, their manual pages, the icon and the other data files are under the MIT\n"
  "licence:\n\n"
  "${licence}\n"
  "The 8x16 font of the banner is built into the programs from Debian's console-setup-linux\n"
  "package (Uni2-Fixed16). Its notice follows.\n\n"
  "${font_notice}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
