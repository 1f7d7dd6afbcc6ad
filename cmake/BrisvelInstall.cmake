# Installs libbrisvel with its public headers as the conduit SDK (CMake package and pkg-config).
include(CMakePackageConfigHelpers)

install(TARGETS brisvel EXPORT BrisvelTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/brisvel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT BrisvelTargets NAMESPACE Brisvel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Brisvel)

file(WRITE ${PROJECT_BINARY_DIR}/BrisvelConfig.cmake.in
    "@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/BrisvelTargets.cmake\")\n")
configure_package_config_file(${PROJECT_BINARY_DIR}/BrisvelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/BrisvelConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Brisvel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/BrisvelConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/BrisvelConfig.cmake ${PROJECT_BINARY_DIR}/BrisvelConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Brisvel)

# The .pc file finds the prefix from its own place, so an install moved or made with --prefix works.
file(RELATIVE_PATH BRISVEL_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
configure_file(cmake/brisvel.pc.in ${PROJECT_BINARY_DIR}/brisvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/brisvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
