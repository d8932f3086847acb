# Installation layout and the Debian package.
#
#   cmake --install build --prefix /usr/local     program, help, menu entry, icon
#   make package   (cd build && cpack -G DEB)      build/kavrun_<version>_<arch>.deb
#
# The program finds its help beside itself first (the build tree: bin/Kvr.html)
# and then at <datadir>/kavrun/help, which it locates relative to its own
# directory so a relocated prefix works as well.

if(KAVRUN_ARCHIVER_ONLY)
  return()
endif()

set(KAVRUN_HELP_SOURCE_DIR ${CMAKE_SOURCE_DIR}/resources/help)
set(KAVRUN_HELP_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/kavrun/help)
file(GLOB KAVRUN_HELP_FILES CONFIGURE_DEPENDS ${KAVRUN_HELP_SOURCE_DIR}/*.html)

# Where the help lies as seen from the installed program.
file(RELATIVE_PATH kavrun_help_from_bin
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KAVRUN_HELP_INSTALL_DIR})
target_compile_definitions(kavrun_app PRIVATE
  KAVRUN_HELP_DIR_FROM_BIN="${kavrun_help_from_bin}"
  KAVRUN_INSTALLED_HELP_DIR="${CMAKE_INSTALL_FULL_DATADIR}/kavrun/help")

# The build tree runs from bin/, which is also the program directory where
# the help is looked for first.
set(kavrun_help_copies)
foreach(help_file ${KAVRUN_HELP_FILES})
  get_filename_component(help_name ${help_file} NAME)
  set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${help_name})
  add_custom_command(OUTPUT ${copy}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${help_file} ${copy}
                     DEPENDS ${help_file}
                     COMMENT "Copying help ${help_name}")
  list(APPEND kavrun_help_copies ${copy})
endforeach()
add_custom_target(kavrun_help ALL DEPENDS ${kavrun_help_copies})
add_dependencies(kavrun kavrun_help)

install(FILES ${KAVRUN_HELP_FILES} DESTINATION ${KAVRUN_HELP_INSTALL_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/kavrun.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/images/kavrun.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# ---- Debian package --------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavrun)
set(CPACK_PACKAGE_VENDOR "Kavrun")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "document archive keeper: files in LHA archives under a folder tree")
set(CPACK_PACKAGE_DESCRIPTION
    "Kavrun keeps document files under a tree of named folders. Checking files in \
packs them into a numbered LHA (.LZH) archive under the chosen folder; \
checking an archive out extracts it into a directory. Japanese user interface.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kavrun maintainers <${KAVRUN_CONTACT_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# What the program loads without linking: the SVG image plugin (its icons),
# the CJK font that renders its texts and the Japanese translations of Qt's
# own buttons; SQLite from 3.34 on, whose FTS5 has the trigram tokenizer the
# member index needs. dpkg-shlibdeps adds the libraries it links, with versions
# (poppler, libarchive and libxml2 of the text worker among them). antiword and
# catdoc read old Word and Excel files for the content search when installed.
set(kavrun_runtime_depends "libqt6svg6, fonts-ipafont-gothic, qt6-translations-l10n, libsqlite3-0 (>= 3.34)")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "antiword, catdoc")
find_program(KAVRUN_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KAVRUN_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(PREPEND kavrun_runtime_depends "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), "
         "libpoppler-cpp0v5, libarchive13, libxml2, ")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${kavrun_runtime_depends}")
# Everything the project installs belongs to the program: one package.
set(CPACK_DEB_COMPONENT_INSTALL OFF)

include(CPack)

# The package holds the program, its help, its menu entry and its icon.
if(BUILD_TESTING)
  add_test(NAME package_contents
           COMMAND ${CMAKE_SOURCE_DIR}/tests/app/package_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_contents PROPERTIES RUN_SERIAL TRUE TIMEOUT 600)
endif()
