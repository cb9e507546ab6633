# Installation of kanvet (program, manual pages, documentation, examples) and its Debian package.
include(GNUInstallDirs)

# cmake --install installs the program of the build; the package installs its own program where the build
# has one (see kanvet_package): each in a component of its own, the package's left out of a plain install.
if(TARGET kanvet_package)
  install(TARGETS kanvet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
  install(TARGETS kanvet_package RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT package_program
          EXCLUDE_FROM_ALL)
else()
  install(TARGETS kanvet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT package_program)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/man/kanvet.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/man/ja/kanvet.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)

# share/doc/kanvet: both READMEs, and the example directory as it is in the source tree, so that
# "cd .../example && kanvet -A example.dic" works there as it does in a checkout.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/README.ja.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/example/example.dic ${CMAKE_SOURCE_DIR}/example/kanvet.cfg
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/example)

# Debian package: `cpack -G DEB` in the build directory writes kanvet_<version>-1_<arch>.deb,
# which installs the same files under /usr.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "kanvet")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Kanvet developers")
set(CPACK_PACKAGE_CONTACT "Kanvet developers <kanvet@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checker for kana-kanji converter user dictionaries")
set(CPACK_PACKAGING_INSTALL_PREFIX "${KANVET_PACKAGE_PREFIX}")
# One package of every component but the build's own program ("Unspecified" holds every other file).
set(CPACK_COMPONENTS_ALL Unspecified package_program)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION "text")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# CPack puts the summary first and indents the description below it.
set(CPACK_PACKAGE_DESCRIPTION
    "Kanvet reads the Shift-JIS user-dictionary text files of a kana-kanji\n\
converter line by line and reports every line that is not well formed or\n\
whose notation cannot be read as its reading. It is exact, fast on\n\
dictionaries of millions of lines and keeps its memory use flat.")
# The library dependencies are computed from the binary when the Debian tools are at hand.
find_program(KANVET_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KANVET_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
