# The pkg-config files of libtarnivo: tarnivo.pc, installed with the header
# (component "development"), its prefix found from its own place so that
# the package installs under any prefix; and tarnivo-uninstalled.pc in the
# build folder, for programs built against the library before it is
# installed (PKG_CONFIG_PATH=BUILD_DIR).
file(RELATIVE_PATH TARNIVO_PC_PREFIX_FROM_PCDIR
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" TARNIVO_PC_PREFIX_FROM_PCDIR "${TARNIVO_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnivo.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/tarnivo.pc
               @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnivo-uninstalled.pc.in
               ${CMAKE_BINARY_DIR}/tarnivo-uninstalled.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/tarnivo.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
