# Installation layout and the Debian package.
#
#   cmake --install build --prefix /usr/local     programs, manual pages, help, menu entry, icon, metainfo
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

# Manual pages and the changelog are installed gzipped (-n: no name or time
# inside, so the same sources give the same package).
find_program(KAVRUN_GZIP gzip REQUIRED)
set(kavrun_doc_build_dir ${CMAKE_BINARY_DIR}/package-files)
function(kavrun_gzipped source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}.plain
                     COMMAND ${KAVRUN_GZIP} -9nf ${output}.plain
                     COMMAND ${CMAKE_COMMAND} -E rename ${output}.plain.gz ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${output}")
endfunction()
set(kavrun_gzipped_files)
foreach(page kavrun.1 kavrun-lha.1)
  kavrun_gzipped(${CMAKE_SOURCE_DIR}/docs/man/${page} ${kavrun_doc_build_dir}/${page}.gz)
  list(APPEND kavrun_gzipped_files ${kavrun_doc_build_dir}/${page}.gz)
  install(FILES ${kavrun_doc_build_dir}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The package is built from the project's own sources, as a Debian package
# of an upstream release (revision 1): CHANGELOG.md is the upstream
# changelog, changelog.gz, and the Debian changelog, changelog.Debian.gz,
# names the package's revision.
set(KAVRUN_DEBIAN_REVISION 1)
set(KAVRUN_DEBIAN_VERSION ${PROJECT_VERSION}-${KAVRUN_DEBIAN_REVISION})
configure_file(${CMAKE_SOURCE_DIR}/resources/package/changelog.Debian.in ${kavrun_doc_build_dir}/changelog.Debian
               @ONLY)
kavrun_gzipped(${CMAKE_SOURCE_DIR}/CHANGELOG.md ${kavrun_doc_build_dir}/changelog.gz)
kavrun_gzipped(${kavrun_doc_build_dir}/changelog.Debian ${kavrun_doc_build_dir}/changelog.Debian.gz)
list(APPEND kavrun_gzipped_files ${kavrun_doc_build_dir}/changelog.gz ${kavrun_doc_build_dir}/changelog.Debian.gz)
add_custom_target(kavrun_package_files ALL DEPENDS ${kavrun_gzipped_files})

# The copyright file (machine-readable, as Debian reads it) and the metainfo
# name the project's contact address and home from their one setting.
configure_file(${CMAKE_SOURCE_DIR}/resources/package/copyright.in ${kavrun_doc_build_dir}/copyright @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/resources/package/kavrun.metainfo.xml.in
               ${kavrun_doc_build_dir}/${KAVRUN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${kavrun_doc_build_dir}/copyright ${kavrun_doc_build_dir}/changelog.gz
              ${kavrun_doc_build_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kavrun)
install(FILES ${kavrun_doc_build_dir}/${KAVRUN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/resources/package/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME kavrun)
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
# One paragraph of lines under 80 columns, as Debian shows it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kavrun keeps document files under a tree of named folders. Checking files
in packs them into a numbered LHA (.LZH) archive under the chosen folder;
checking an archive out extracts it into a directory. It reads the folder
tree, settings and archives of Kavrun for Windows (code page 932)
unchanged. Japanese user interface.
.
kavrun-lha adds to, lists, tests and extracts LZH archives from a shell.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KAVRUN_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kavrun maintainers <${KAVRUN_CONTACT_ADDRESS}>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# What the program loads without linking: the SVG image plugin (its icons),
# the CJK font that renders its texts and the Japanese translations of Qt's
# own buttons; SQLite from 3.34 on, whose FTS5 has the trigram tokenizer the
# member index needs. dpkg-shlibdeps adds the libraries both programs link,
# with versions, when cpack runs (cmake/DebianDepends.cmake.in, over every staged program): a package it
# names that this list names as well is left to this list, so each is named once.
set(KAVRUN_RUNTIME_DEPENDS "libqt6svg6, fonts-ipafont-gothic, qt6-translations-l10n, libsqlite3-0 (>= 3.34)")
find_program(KAVRUN_DPKG_SHLIBDEPS dpkg-shlibdeps)
configure_file(${CMAKE_SOURCE_DIR}/cmake/DebianDepends.cmake.in ${CMAKE_BINARY_DIR}/DebianDepends.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/DebianDepends.cmake)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KAVRUN_RUNTIME_DEPENDS}")
# The text worker reads old Word, Excel and PowerPoint files through these
# converters when they are installed; without them such documents are listed
# as unread in a content search.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "antiword, catdoc")
# Everything the project installs belongs to the program: one package.
set(CPACK_DEB_COMPONENT_INSTALL OFF)

include(CPack)

# The package holds both programs, their manual pages, the help, the menu
# entry, the icon, the metainfo, the copyright file and the changelog, and
# lintian and appstreamcli find nothing wrong with it.
if(BUILD_TESTING)
  add_test(NAME package_contents
           COMMAND ${CMAKE_SOURCE_DIR}/tests/app/package_test.sh ${CMAKE_BINARY_DIR} ${KAVRUN_APP_ID})
  set_tests_properties(package_contents PROPERTIES RUN_SERIAL TRUE TIMEOUT 600 SKIP_RETURN_CODE 77)
endif()
