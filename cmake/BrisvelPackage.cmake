# The Debian packages, made with `cpack` in the build folder (`ninja package` does the same):
# brisvel (the programs, libbrisvel, the sample conduit, manual pages, desktop entry, user unit)
# and brisvel-dev (the SDK's headers, CMake package and pkg-config file). They install under
# /usr whatever CMAKE_INSTALL_PREFIX says; dependencies come from dpkg-shlibdeps.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brisvel)
set(CPACK_PACKAGE_VENDOR "Brisvel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_COMPONENTS_ALL brisvel brisvel-dev)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${BRISVEL_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BRISVEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libbrisvel gets a shlibs file (what a package linking it depends on) and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_BRISVEL_PACKAGE_NAME brisvel)
set(CPACK_DEBIAN_BRISVEL_PACKAGE_SECTION utils)
# libbrisvel's package refreshes the loader's cache through dpkg's ldconfig trigger (CPack's
# postinst and postrm also call ldconfig, which lintian warns is not needed).
set(CPACK_DEBIAN_BRISVEL_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Qt loads its platform plug-ins at run time, where dpkg-shlibdeps cannot see them: the X11 one
# (and the others a desktop may need) come from qt6-qpa-plugins, the offscreen one with libQt6Gui.
set(CPACK_DEBIAN_BRISVEL_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_COMPONENT_BRISVEL_DESCRIPTION "conduit manager for handheld devices
Brisvel keeps the data of handheld applications in step with this PC through
conduits, plug-ins that read and write Palm databases whatever the transport:
PDB files on the PC, a Palm during a HotSync (over the network with NetSync)
or a Pocket PC. This package holds the program, its tools, the shared
library libbrisvel, the sample memo conduit and a systemd user unit for the
HotSync listener.")

set(CPACK_DEBIAN_BRISVEL-DEV_PACKAGE_NAME brisvel-dev)
set(CPACK_DEBIAN_BRISVEL-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_BRISVEL-DEV_PACKAGE_DEPENDS "brisvel (= ${PROJECT_VERSION}-${BRISVEL_PACKAGE_RELEASE})")
set(CPACK_COMPONENT_BRISVEL-DEV_DESCRIPTION "conduit SDK for the Brisvel conduit manager
The headers, CMake package (find_package(Brisvel)) and pkg-config file that
a conduit for Brisvel is built with. A conduit is a shared library that
links libbrisvel and is registered with brisvel-regsvr.")

include(CPack)
