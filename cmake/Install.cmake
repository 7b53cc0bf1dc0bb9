# Installation as a desktop application (GNU/Debian layout below the prefix):
# the programs (tarnivo-mpi when MPI was found), the help books in share/tarnivo/Help, the desktop entry, the
# project file type, the icon in the hicolor theme, the AppStream metainfo,
# the manual pages and the bash completion of tarnivo-cli. Included at the
# end of CMakeLists.txt, once the targets and the tests are declared.

set(TARNIVO_DATA_DIR ${CMAKE_INSTALL_DATADIR}/tarnivo)
set(TARNIVO_ICON_SIZES 16 32 48 64 128 256)
set(TARNIVO_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/desktop)
set(TARNIVO_DESKTOP_BUILD_DIR ${CMAKE_BINARY_DIR}/desktop)

# ------------------------------------------------------- the desktop program
if(TARGET tarnivo_gui)
  # The help books: found beside the executable in the build tree, then in
  # the data folder at the same place relative to the executable as in the
  # install tree (so that a package installed under another prefix than the
  # one configured finds them), then at the configured prefix.
  file(RELATIVE_PATH TARNIVO_DATA_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
       ${CMAKE_INSTALL_FULL_DATADIR}/tarnivo)
  target_compile_definitions(tarnivo_gui PUBLIC
    TARNIVO_HELP_INSTALL_DIR="${CMAKE_INSTALL_FULL_DATADIR}/tarnivo"
    TARNIVO_HELP_RELATIVE_DIR="${TARNIVO_DATA_FROM_BIN}")

  # The icon's PNG sizes compiled into the program for its windows.
  set(icons "")
  set(icon_files "")
  foreach(size IN LISTS TARNIVO_ICON_SIZES)
    list(APPEND icons "${size}:${TARNIVO_DESKTOP_DIR}/icons/tarnivo-${size}.png")
    list(APPEND icon_files ${TARNIVO_DESKTOP_DIR}/icons/tarnivo-${size}.png)
  endforeach()
  configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnivo_icons.h.in
                 ${CMAKE_BINARY_DIR}/generated/tarnivo_icons.h COPYONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/generated/tarnivo_icons.cpp
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${CMAKE_BINARY_DIR}/generated/tarnivo_icons.cpp
            "-DICONS=${icons}" -P ${CMAKE_CURRENT_LIST_DIR}/EmbedIcons.cmake
    DEPENDS ${icon_files} ${CMAKE_CURRENT_LIST_DIR}/EmbedIcons.cmake
    COMMENT "Compiling the application icon into the program"
    VERBATIM)
  target_sources(tarnivo_gui PRIVATE ${CMAKE_BINARY_DIR}/generated/tarnivo_icons.cpp)
  target_include_directories(tarnivo_gui PUBLIC ${CMAKE_BINARY_DIR}/generated)
endif()

# ------------------------------------------------------------ manual pages
# Written by hand; the version and the release date are filled in here.
# Compressed as Debian keeps them, when gzip is there.
find_program(TARNIVO_GZIP gzip)
set(man_pages "")
if(TARGET tarnivo-cli)
  list(APPEND man_pages tarnivo-cli)
endif()
if(TARGET tarnivo-mpi)
  list(APPEND man_pages tarnivo-mpi)
endif()
if(TARGET tarnivo)
  list(APPEND man_pages tarnivo)
endif()
set(man_outputs "")
foreach(page IN LISTS man_pages)
  configure_file(${TARNIVO_DESKTOP_DIR}/man/${page}.1.in
                 ${TARNIVO_DESKTOP_BUILD_DIR}/man/${page}.1 @ONLY)
  if(TARNIVO_GZIP)
    add_custom_command(
      OUTPUT ${TARNIVO_DESKTOP_BUILD_DIR}/man1/${page}.1.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${TARNIVO_DESKTOP_BUILD_DIR}/man/${page}.1
              ${TARNIVO_DESKTOP_BUILD_DIR}/man1/${page}.1
      COMMAND ${TARNIVO_GZIP} -9 -n -f ${TARNIVO_DESKTOP_BUILD_DIR}/man1/${page}.1
      DEPENDS ${TARNIVO_DESKTOP_BUILD_DIR}/man/${page}.1
      VERBATIM)
    list(APPEND man_outputs ${TARNIVO_DESKTOP_BUILD_DIR}/man1/${page}.1.gz)
  else()
    list(APPEND man_outputs ${TARNIVO_DESKTOP_BUILD_DIR}/man/${page}.1)
  endif()
endforeach()
if(man_outputs)
  add_custom_target(tarnivo_man_pages ALL DEPENDS ${man_outputs})
  install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# ------------------------------------------------------ desktop integration
if(TARGET tarnivo-cli)
  install(FILES ${TARNIVO_DESKTOP_DIR}/completion/tarnivo-cli
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()
if(TARGET tarnivo)
  install(FILES ${TARNIVO_DESKTOP_DIR}/tarnivo.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${TARNIVO_DESKTOP_DIR}/tarnivo-mime.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME tarnivo.xml)
  configure_file(${TARNIVO_DESKTOP_DIR}/io.github.tarnivo.Tarnivo.metainfo.xml.in
                 ${TARNIVO_DESKTOP_BUILD_DIR}/io.github.tarnivo.Tarnivo.metainfo.xml @ONLY)
  install(FILES ${TARNIVO_DESKTOP_BUILD_DIR}/io.github.tarnivo.Tarnivo.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size IN LISTS TARNIVO_ICON_SIZES)
    install(FILES ${TARNIVO_DESKTOP_DIR}/icons/tarnivo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME tarnivo.png)
  endforeach()
  install(FILES ${TARNIVO_DESKTOP_DIR}/icons/tarnivo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnivo)

# ------------------------------------------------------------------- tests
if(TARNIVO_TESTS)
  set(programs "")
  foreach(program tarnivo-cli tarnivo-mpi tarnivo)
    if(TARGET ${program})
      list(APPEND programs $<TARGET_FILE:${program}>)
    endif()
  endforeach()
  # Both programs print "NAME VERSION" with CMake's version, without a display.
  add_test(NAME version
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/check-version.sh
                   ${PROJECT_VERSION} ${programs})
  set_tests_properties(version PROPERTIES LABELS install)
  set(with_gui 0)
  if(TARGET tarnivo)
    set(with_gui 1)
  endif()
  # Everything lands in a scratch prefix, and the installed tool computes.
  add_test(NAME install_tree
           COMMAND sh ${CMAKE_SOURCE_DIR}/tests/install/check-install.sh
                   ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR} ${PROJECT_VERSION} ${with_gui})
  set_tests_properties(install_tree PROPERTIES LABELS install SKIP_RETURN_CODE 77)
  if(TARGET tarnivo-cli)
    add_test(NAME bash_completion
             COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check-completion.sh
                     ${TARNIVO_DESKTOP_DIR}/completion/tarnivo-cli)
    set_tests_properties(bash_completion PROPERTIES LABELS install SKIP_RETURN_CODE 77)
  endif()
endif()
