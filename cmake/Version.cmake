# The version: project(Tarnivo VERSION ...) in CMakeLists.txt reaches the
# code through one generated header, tarnivo_version.h, that the core
# publishes to everything built on it.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tarnivo_version.h.in
               ${CMAKE_BINARY_DIR}/generated/tarnivo_version.h @ONLY)
target_include_directories(tarnivo_core PUBLIC ${CMAKE_BINARY_DIR}/generated)
