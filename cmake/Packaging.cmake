# What a host installs: on Debian and Ubuntu a package that lintian finds
# clean, on Windows a zip with one folder skyhaul-<version>/ that holds the
# program, a README.txt, the licence, and the game maker with the sample
# game's table, the texts with Windows line ends.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME skyhaul)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Skyhaul developers <skyhaul@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "settles the tow orders of a VGA Planets game before the host runs")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)

if(WIN32)
  # The version resource of skyhaul.exe, made by the MinGW resource compiler.
  enable_language(RC)
  configure_file(packaging/windows/skyhaul.rc.in ${CMAKE_BINARY_DIR}/skyhaul.rc @ONLY)
  target_sources(skyhaul PRIVATE ${CMAKE_BINARY_DIR}/skyhaul.rc)

  # Lines that mark the examples for their test are not for the reader.
  file(READ packaging/windows/README.txt readme)
  string(REGEX REPLACE "<!--[^\n]*-->\n" "" readme "${readme}")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/zip/README.txt CONTENT "${readme}" @ONLY
       NEWLINE_STYLE CRLF)
  file(READ LICENSE licence)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/zip/LICENSE.txt CONTENT "${licence}" @ONLY
       NEWLINE_STYLE CRLF)

  # The sample game, so that the README's first example runs in the folder.
  file(READ demo/sample_game.txt sample)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/zip/sample_game.txt CONTENT "${sample}" @ONLY
       NEWLINE_STYLE CRLF)

  set(zip_folder skyhaul-${PROJECT_VERSION})
  install(TARGETS skyhaul skyhaul-make-game RUNTIME DESTINATION ${zip_folder})
  install(FILES ${CMAKE_BINARY_DIR}/zip/README.txt ${CMAKE_BINARY_DIR}/zip/LICENSE.txt
          ${CMAKE_BINARY_DIR}/zip/sample_game.txt DESTINATION ${zip_folder})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "skyhaul-${PROJECT_VERSION}-windows")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  # Debian keeps manual pages and changelogs compressed, made reproducibly.
  find_program(GZIP gzip REQUIRED)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/skyhaul)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/skyhaul.1.gz
    COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/docs/skyhaul.1 > ${CMAKE_BINARY_DIR}/skyhaul.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/skyhaul.1 VERBATIM)
  # What only the package holds, laid out as under /usr: the Debian changelog
  # and the lintian override mean nothing to an install of cmake --install.
  set(package_only ${CMAKE_BINARY_DIR}/package-only)
  add_custom_command(OUTPUT ${package_only}/share/doc/skyhaul/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_only}/share/doc/skyhaul
    COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
            > ${package_only}/share/doc/skyhaul/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
  add_custom_command(OUTPUT ${package_only}/share/lintian/overrides/skyhaul
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
            ${package_only}/share/lintian/overrides/skyhaul
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides VERBATIM)
  # The README for /usr/share/doc, without the lines that mark its examples
  # for their test.
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/README.md.gz
    COMMAND sed -e "/^<!--.*-->$/d" ${CMAKE_SOURCE_DIR}/README.md > ${CMAKE_BINARY_DIR}/README.md
    COMMAND ${GZIP} -9n -f ${CMAKE_BINARY_DIR}/README.md
    DEPENDS ${CMAKE_SOURCE_DIR}/README.md VERBATIM)
  add_custom_target(skyhaul_package_files ALL
    DEPENDS ${CMAKE_BINARY_DIR}/skyhaul.1.gz ${CMAKE_BINARY_DIR}/README.md.gz
            ${package_only}/share/doc/skyhaul/changelog.gz
            ${package_only}/share/lintian/overrides/skyhaul)

  install(TARGETS skyhaul RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Stripped, as the package installs it: a first run of the day reads less.
  install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\"
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/skyhaul\"
    COMMAND_ERROR_IS_FATAL ANY)")
  install(FILES ${CMAKE_BINARY_DIR}/skyhaul.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES packaging/debian/copyright ${CMAKE_BINARY_DIR}/README.md.gz
          DESTINATION ${doc_dir})
  # Under /usr, where the package installs.
  set(CPACK_INSTALLED_DIRECTORIES "${package_only};usr")

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Debian's name for the machine the program is built for: amd64 here, arm64
  # from the ARM cross compiler, and dpkg's own for any other native build.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(SKYHAUL_DEB_ARCHITECTURE arm64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(SKYHAUL_DEB_ARCHITECTURE amd64)
  else()
    execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE SKYHAUL_DEB_ARCHITECTURE
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SKYHAUL_DEB_ARCHITECTURE})
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Skyhaul is run by the host of a game of VGA Planets after the players'
orders are in and before the host program computes the turn. It reads the
host's ship.hst and hullspec.dat, visits every map position at which ships
stand and decides which tow orders can be carried out.

It rejects impossible orders, breaks chains of ships that tow ships that tow,
settles contests of several ships towing one ship by tow strength and opens
rings of ships towing each other at their strongest ship. For every tow that
stands it limits the towed ship's own movement in the way chosen for the host
program in use. It writes ship.hst back and records every decision in
Skyhaul.log.")
endif()
include(CPack)

if(SKYHAUL_TESTS AND NOT SKYHAUL_SANITIZE)
  if(NOT WIN32)
    find_program(DPKG_DEB dpkg-deb)
    if(DPKG_DEB)
      # It runs lintian and mandoc where they are installed, and is skipped
      # with a message where they are not.
      # A cross-built package's programs run under the emulator of the tests.
      string(JOIN " " emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
      add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/tests/package_posix_test.sh
               ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION}
               ${SKYHAUL_DEB_ARCHITECTURE} "${emulator}")
      set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77 LABELS package)
    endif()
  elseif(CMAKE_CROSSCOMPILING)
    # Runs on the build machine: unpacks the zip and runs its README's first
    # example under Wine.
    add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/tests/package_windows_test.sh
             ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION})
    set_tests_properties(package PROPERTIES SKIP_RETURN_CODE 77 LABELS package)
  endif()
endif()
