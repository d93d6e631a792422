# What `cmake --install` puts where, and the Debian package CPack makes of it (scripts/package).
# Only the program and its documentation are installed: the dev server, the manual page's
# generator, the benchmarks, the fuzzers and the tests stay in the build tree.
include(GNUInstallDirs)

install(TARGETS nolt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/fonts/INTER-OFL.txt
  ${PROJECT_SOURCE_DIR}/assets/fonts/NOTO-OFL.txt ${PROJECT_SOURCE_DIR}/assets/fonts/DROID-APACHE.txt
  ${PROJECT_SOURCE_DIR}/assets/fonts/NANUM-OFL.txt ${PROJECT_SOURCE_DIR}/assets/color/SRGB-ZLIB.txt
  ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Debian's machine-readable copyright file, written when installing (the link and the build's
# dependency log are complete by then) from what the program actually contains; a component
# without a notice fails the install, and so the package.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
install(CODE "
  execute_process(COMMAND \"${Python3_EXECUTABLE}\" \"${PROJECT_SOURCE_DIR}/packaging/notices.py\"
      --build \"${PROJECT_BINARY_DIR}\" --source \"${PROJECT_SOURCE_DIR}\" --map \"${NOLT_LINK_MAP}\"
      --embedded \"Inter=${PROJECT_SOURCE_DIR}/assets/fonts/INTER-OFL.txt\"
      --embedded \"NotoSans=${PROJECT_SOURCE_DIR}/assets/fonts/NOTO-OFL.txt\"
      --embedded \"DroidSansFallback=${PROJECT_SOURCE_DIR}/assets/fonts/DROID-APACHE.txt\"
      --embedded \"NanumSquare=${PROJECT_SOURCE_DIR}/assets/fonts/NANUM-OFL.txt\"
      --embedded \"sRGB-profile=${PROJECT_SOURCE_DIR}/assets/color/SRGB-ZLIB.txt\"
      --format debian --out \"${PROJECT_BINARY_DIR}/copyright\"
    RESULT_VARIABLE nolt_notices_status)
  if(NOT nolt_notices_status EQUAL 0)
    message(FATAL_ERROR \"the notices of the program could not be written\")
  endif()
")
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(TARGET nolt-docs)
  install(FILES ${PROJECT_BINARY_DIR}/nolt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Where each shell looks for completions of its own accord. zsh on Debian searches
  # vendor-completions under /usr and site-functions under /usr/local; the prefix is only known
  # when installing (CPack installs under a staging copy of /usr), so the choice is made then.
  install(FILES ${PROJECT_BINARY_DIR}/completion/nolt.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME nolt)
  install(CODE [[
    if(CMAKE_INSTALL_PREFIX MATCHES "/usr$")
      set(nolt_zsh_completions "share/zsh/vendor-completions")
    else()
      set(nolt_zsh_completions "share/zsh/site-functions")
    endif()
  ]])
  install(FILES ${PROJECT_BINARY_DIR}/completion/nolt.zsh
    DESTINATION "\${nolt_zsh_completions}" RENAME _nolt)
  install(FILES ${PROJECT_BINARY_DIR}/completion/nolt.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d RENAME nolt.fish)
endif()

# The package's version is the one `nolt version` prints, without its "v".
string(REGEX REPLACE "^v" "" NOLT_PACKAGE_VERSION "${NOLT_VERSION}")
if(NOT NOLT_PACKAGE_VERSION MATCHES "^[0-9][A-Za-z0-9.+~-]*$")
  message(FATAL_ERROR "NOLT_VERSION ${NOLT_VERSION} does not make a package version")
endif()
set(NOLT_PACKAGE_MAINTAINER "nolt maintainers <nolt@quotes.nolt.example>" CACHE STRING
  "the Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME nolt)
set(CPACK_PACKAGE_VERSION ${NOLT_PACKAGE_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "command-line client of the nolt quotation system")
set(CPACK_PACKAGE_CONTACT ${NOLT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${NOLT_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "nolt prices a quotation input file (JSON) under the company's rules (integer rupiah,\n"
  "margin then discount per row, PPN and PPh22), renders the customer's A4 PDF with its\n"
  "own layout engine and embedded Inter fonts, files quotations with the quotation server\n"
  "over HTTPS, and administers the server's records: clients, drafts, the company record,\n"
  "user accounts and database dumps. It also checks a printed document's verification code\n"
  "against the server's public portal.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Runtime dependencies come from the shared libraries the program links (dpkg-shlibdeps), and
# HarfBuzz, which it loads only when a document needs a fallback face.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libharfbuzz0b (>= 6.0.0)")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
