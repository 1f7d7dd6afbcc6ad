# Installs what a desktop system expects beside the programs: the sample conduit module, the
# manual pages (compressed at build time), the desktop entry and icons, the HotSync listener's
# systemd user unit, and each package's copyright and changelog.

# The sample memo conduit with its icon beside it, in Brisvel's own module folder; it finds
# libbrisvel one folder up.
set(BRISVEL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/brisvel)
set_target_properties(brisvel_memo PROPERTIES INSTALL_RPATH "$ORIGIN/..")
install(TARGETS brisvel_memo LIBRARY DESTINATION ${BRISVEL_MODULEDIR})
install(FILES conduits/memo/memo.bmp DESTINATION ${BRISVEL_MODULEDIR})

# Files compressed the way Debian wants them (gzip -9, no name or time stamp inside).
set(brisvel_gz_files)
function(brisvel_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9nc ${source} > ${output}
        DEPENDS ${source} VERBATIM)
    list(APPEND brisvel_gz_files ${output})
    set(brisvel_gz_files ${brisvel_gz_files} PARENT_SCOPE)
endfunction()

# The manual pages, one per installed program, written in man(7) roff in man/ (the version and
# the library folder's multiarch name, its hyphens as roff's \- so the path copies as typed,
# filled in here).
string(REPLACE "-" "\\-" BRISVEL_MAN_ARCH "${CMAKE_LIBRARY_ARCHITECTURE}")
set(BRISVEL_MANUAL_PAGES brisvel brisvel-pdb brisvel-regsvr brisvel-hotsync brisvel-activesync
    brisvel-ceappmgr brisvel-handheld)
foreach(page ${BRISVEL_MANUAL_PAGES})
    configure_file(man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
    brisvel_gzip(${PROJECT_BINARY_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
    install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The Debian packages' maintainer and revision (cmake/BrisvelPackage.cmake), named in the changelog.
set(BRISVEL_PACKAGE_MAINTAINER "Brisvel developers <brisvel@brisvel.invalid>" CACHE STRING
    "The Maintainer field of the Debian packages")
set(BRISVEL_PACKAGE_RELEASE 1 CACHE STRING "The Debian revision of the packages")

# Both packages carry the copyright statement and the changelog, as Debian asks of each.
configure_file(data/changelog.Debian.in ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)
brisvel_gzip(${PROJECT_BINARY_DIR}/changelog.Debian ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
foreach(component brisvel brisvel-dev)
    install(FILES data/copyright ${PROJECT_BINARY_DIR}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${component} COMPONENT ${component})
endforeach()
add_custom_target(brisvel_compressed_docs ALL DEPENDS ${brisvel_gz_files})

# The setup window in the desktop's menus, and its icons: every size data/icons/hicolor holds.
install(FILES data/brisvel.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(DIRECTORY data/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons
    OPTIONAL FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")
install(DIRECTORY data/icons/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps
    OPTIONAL FILES_MATCHING PATTERN "brisvel.svg" PATTERN "hicolor" EXCLUDE)

# The HotSync listener as a user service: systemctl --user enable --now brisvel-hotsync.
install(FILES data/brisvel-hotsync.service DESTINATION lib/systemd/user)
