# Runs in cpack's staging directory before the Debian package is made from
# it: adds what a Debian package holds beyond cmake --install's files.
set(share "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share")
file(GLOB staged_manuals "${share}/man/man1/*.1")
if(NOT staged_manuals)
  message(FATAL_ERROR "no manual pages in ${share}/man/man1")
endif()
set(doc "${share}/doc/${CPACK_PACKAGE_NAME}")

# gzip -9n, as Debian's policy asks: the best compression and no time stamp,
# so that the same sources make the same package.
function(compress file)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file}: ${status}")
  endif()
endfunction()

foreach(manual IN LISTS staged_manuals)
  compress("${manual}")
endforeach()

file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_EGAVIEW_LICENSE_FILE}" "${doc}/copyright")
# A native package's changelog, in the format dpkg reads.
file(WRITE "${doc}/changelog"
     "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n\n"
     "  * Release ${CPACK_PACKAGE_VERSION}.\n\n"
     " -- ${CPACK_PACKAGE_CONTACT}  ${CPACK_EGAVIEW_RELEASE_DATE}\n")
compress("${doc}/changelog")
