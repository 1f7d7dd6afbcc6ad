# Installs libbrisvel with its public headers as the conduit SDK (CMake package and pkg-config).
include(CMakePackageConfigHelpers)

# The library itself goes with the programs (component brisvel); the link name libbrisvel.so and
# everything a conduit is built with go with the SDK (component brisvel-dev).
install(TARGETS brisvel EXPORT BrisvelTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT brisvel NAMELINK_COMPONENT brisvel-dev
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/brisvel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT brisvel-dev)
install(EXPORT BrisvelTargets NAMESPACE Brisvel:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Brisvel
    COMPONENT brisvel-dev)

file(WRITE ${PROJECT_BINARY_DIR}/BrisvelConfig.cmake.in
    "@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/BrisvelTargets.cmake\")\n")
configure_package_config_file(${PROJECT_BINARY_DIR}/BrisvelConfig.cmake.in
    ${PROJECT_BINARY_DIR}/BrisvelConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Brisvel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/BrisvelConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/BrisvelConfig.cmake ${PROJECT_BINARY_DIR}/BrisvelConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Brisvel COMPONENT brisvel-dev)

# The .pc file finds the prefix from its own place, so an install moved or made with --prefix works.
# A libdir outside the prefix cannot: the file then names the prefix and its folders in full.
function(brisvel_path_in_prefix var full)
    file(RELATIVE_PATH relative "${CMAKE_INSTALL_PREFIX}" "${full}")
    if(relative STREQUAL "")
        set(${var} "\${prefix}" PARENT_SCOPE)
    elseif(IS_ABSOLUTE "${relative}" OR relative MATCHES "^\\.\\.(/|$)")
        set(${var} "${full}" PARENT_SCOPE)
    else()
        set(${var} "\${prefix}/${relative}" PARENT_SCOPE)
    endif()
endfunction()
brisvel_path_in_prefix(BRISVEL_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
brisvel_path_in_prefix(BRISVEL_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
if(IS_ABSOLUTE "${BRISVEL_PC_LIBDIR}")
    set(BRISVEL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH pc_to_prefix "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
    string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
    set(BRISVEL_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
endif()
configure_file(cmake/brisvel.pc.in ${PROJECT_BINARY_DIR}/brisvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/brisvel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT brisvel-dev)
