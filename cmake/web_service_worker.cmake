# Writes the site's service worker from its template: the list of the site's files, and a version
# that is a digest of their contents, so that any change to the site is a new cache.
#   cmake -DTEMPLATE=sw.js -DSITE=dir -DFILES=a;b;... -DOUTPUT=dir/sw.js -P web_service_worker.cmake
set(digests "")
set(quoted "")
foreach(f IN LISTS FILES)
  file(SHA256 ${SITE}/${f} digest)
  string(APPEND digests "${f} ${digest}\n")
  list(APPEND quoted "'${f}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 OCTASCOPE_WEB_VERSION)
list(JOIN quoted ", " OCTASCOPE_WEB_FILES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
