# cmake -DSITE_DIR=DIR -DTEMPLATE=FILE -DKEPT=NAME,NAME,... -P service_worker.cmake
# writes DIR/service_worker.js from the template, keeping the files named
# (each in DIR); its version is the SHA-256 of their SHA-256s, in that order.
string(REPLACE "," ";" kept_files "${KEPT}")
set(hashes "")
set(quoted_files "")
foreach(file IN LISTS kept_files)
  file(SHA256 ${SITE_DIR}/${file} hash)
  string(APPEND hashes ${hash})
  list(APPEND quoted_files "\"${file}\"")
endforeach()
string(SHA256 SITE_VERSION "${hashes}")
list(JOIN quoted_files ", " KEPT_FILES)
configure_file(${TEMPLATE} ${SITE_DIR}/service_worker.js @ONLY)
