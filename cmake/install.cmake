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

# The manual pages and the changelog are installed compressed with gzip -9n (no name, no time stamp), so
# that every build of the same sources gives the same bytes. Without gzip they are installed as they are.
find_program(KANVET_GZIP gzip)
set(KANVET_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
set(KANVET_MAN_PAGE ${CMAKE_SOURCE_DIR}/man/kanvet.1)
set(KANVET_MAN_PAGE_JA ${CMAKE_SOURCE_DIR}/man/ja/kanvet.1)
set(KANVET_CHANGELOG ${CMAKE_SOURCE_DIR}/packaging/changelog)
if(KANVET_GZIP)
  set(KANVET_COMPRESSED)
  foreach(pair "kanvet.1|${KANVET_MAN_PAGE}" "ja/kanvet.1|${KANVET_MAN_PAGE_JA}" "changelog|${KANVET_CHANGELOG}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 name)
    list(GET pair 1 source)
    set(target ${KANVET_PACKAGING_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${target}
                       COMMAND sh -c "mkdir -p \"$(dirname \"$2\")\" && \"$0\" -9n -c \"$1\" >\"$2\""
                               ${KANVET_GZIP} ${source} ${target}
                       DEPENDS ${source}
                       COMMENT "Compressing ${name}"
                       VERBATIM)
    list(APPEND KANVET_COMPRESSED ${target})
  endforeach()
  add_custom_target(kanvet_compressed_docs ALL DEPENDS ${KANVET_COMPRESSED})
  # The installation test installs them, so building the test brings them up to date.
  if(TARGET kanvet_docs_tests)
    add_dependencies(kanvet_docs_tests kanvet_compressed_docs)
  endif()
  set(KANVET_MAN_PAGE ${KANVET_PACKAGING_DIR}/kanvet.1.gz)
  set(KANVET_MAN_PAGE_JA ${KANVET_PACKAGING_DIR}/ja/kanvet.1.gz)
  set(KANVET_CHANGELOG ${KANVET_PACKAGING_DIR}/changelog.gz)
endif()

install(FILES ${KANVET_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${KANVET_MAN_PAGE_JA} DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)

# share/doc/kanvet: both READMEs, and the example directory as it is in the source tree, so that
# "cd .../example && kanvet -A example.dic" works there as it does in a checkout.
# The copyright file (machine-readable format) and the changelog go beside them, where Debian wants them.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/README.ja.md ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${KANVET_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/example/example.dic ${CMAKE_SOURCE_DIR}/example/kanvet.cfg
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/example)

# The json format's schema beside the documentation.
install(FILES ${CMAKE_SOURCE_DIR}/doc/kanvet-output.schema.json DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The editors' files where the editors look without any setting: the Vim plugin in the system-wide
# folders of Vim (share/vim/vimfiles) and Neovim (share/nvim/site), kanvet.el in a folder of its own
# in site-lisp, whose folders Emacs puts on its load path.
foreach(folder vim/vimfiles nvim/site)
  foreach(part autoload compiler ftdetect ftplugin)
    install(FILES ${CMAKE_SOURCE_DIR}/editors/vim/${part}/kanvet.vim DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder}/${part})
  endforeach()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/editors/emacs/kanvet.el DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp/kanvet)

# Debian package: `cpack -G DEB` in the build directory writes kanvet_<version>_<arch>.deb, which installs
# the same files under /usr. It is a native package (no Debian revision), so its changelog is changelog.gz.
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
