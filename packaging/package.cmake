# The Debian package (./scripts/package): everything under /opt/weighbridge,
# where settings.ini, dbpassword and layouts/ sit beside the executable; a
# launcher on the path and in the menu; manual pages; fonts as dependencies.
set(WB_PKG ${CMAKE_SOURCE_DIR}/packaging)
set(WB_PKG_OUT ${CMAKE_BINARY_DIR}/packaging)

# The one list of the package's programs: installed, given launchers and
# manual pages, and built by the target package-files (./scripts/package).
set(WB_PKG_PROGRAMS weighbridge weighbridge-initdb weighbridge-scale-probe indicator-sim weighbridge-device-sim weighbridge-restore weighbridge-migrate
    weighbridge-verify)

install(TARGETS ${WB_PKG_PROGRAMS} RUNTIME DESTINATION /opt/weighbridge)
# The libraries the programs find through $ORIGIN/lib (the identity hashes them).
set(WB_PKG_LIBRARIES wb_common wb_data wb_scale_core)
install(TARGETS ${WB_PKG_LIBRARIES} LIBRARY DESTINATION /opt/weighbridge/lib PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/layouts/ DESTINATION /opt/weighbridge/layouts)
# A settings.ini that names no database yet: the first start fills it in. It
# is a configuration file where the program reads it, beside the executable,
# so upgrades keep the site's version.
install(FILES ${WB_PKG}/settings.ini DESTINATION /opt/weighbridge)
install(FILES ${WB_PKG}/weighbridge.desktop DESTINATION /usr/share/applications)
install(FILES ${WB_PKG}/weighbridge.svg DESTINATION /usr/share/icons/hicolor/scalable/apps)
install(FILES ${WB_PKG}/debian/copyright DESTINATION /usr/share/doc/weighbridge)
install(FILES ${WB_PKG}/debian/lintian-overrides DESTINATION /usr/share/lintian/overrides RENAME weighbridge)

# Launchers on the path, manual pages and the changelog, made at build time.
set(WB_PKG_GENERATED)
foreach(p ${WB_PKG_PROGRAMS})
  add_custom_command(OUTPUT ${WB_PKG_OUT}/bin/${p}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WB_PKG_OUT}/bin
    COMMAND ${CMAKE_COMMAND} -E create_symlink /opt/weighbridge/${p} ${WB_PKG_OUT}/bin/${p}
    VERBATIM)
  add_custom_command(OUTPUT ${WB_PKG_OUT}/man/${p}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WB_PKG_OUT}/man
    COMMAND sh -c "gzip -9nc '${WB_PKG}/man/${p}.1' > '${WB_PKG_OUT}/man/${p}.1.gz'"
    DEPENDS ${WB_PKG}/man/${p}.1 VERBATIM)
  list(APPEND WB_PKG_GENERATED ${WB_PKG_OUT}/bin/${p} ${WB_PKG_OUT}/man/${p}.1.gz)
  install(FILES ${WB_PKG_OUT}/bin/${p} DESTINATION /usr/bin)
  install(FILES ${WB_PKG_OUT}/man/${p}.1.gz DESTINATION /usr/share/man/man1)
endforeach()
string(TIMESTAMP WB_PKG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${WB_PKG_OUT}/changelog
  "weighbridge (${PROJECT_VERSION}) stable; urgency=medium\n\n"
  "  * Release ${PROJECT_VERSION}.\n\n"
  " -- The weighbridge developers <weighbridge@example.invalid>  ${WB_PKG_DATE}\n")
add_custom_command(OUTPUT ${WB_PKG_OUT}/changelog.gz
  COMMAND sh -c "gzip -9nc '${WB_PKG_OUT}/changelog' > '${WB_PKG_OUT}/changelog.gz'"
  DEPENDS ${WB_PKG_OUT}/changelog VERBATIM)
list(APPEND WB_PKG_GENERATED ${WB_PKG_OUT}/changelog.gz)
install(FILES ${WB_PKG_OUT}/changelog.gz DESTINATION /usr/share/doc/weighbridge)
# Everything the package installs: the programs, the layouts and the files made above.
add_custom_target(package-files DEPENDS ${WB_PKG_GENERATED})
add_dependencies(package-files ${WB_PKG_PROGRAMS} ${WB_PKG_LIBRARIES} layouts)

# Installing builds only what it installs, not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME weighbridge)
if(NOT WB_PACKAGE_VERSION)
  set(WB_PACKAGE_VERSION ${PROJECT_VERSION})
endif()
set(CPACK_PACKAGE_VERSION ${WB_PACKAGE_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_CONTACT "The weighbridge developers <weighbridge@example.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The weighbridge developers <weighbridge@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "truck weighbridge desktop application (Arabic)")
set(CPACK_PACKAGE_DESCRIPTION "Weighs each truck on arrival and departure from a scale indicator on a\nserial line, keeps the tickets in an SQLite file or a PostgreSQL server,\nand prints tickets and period reports. Arabic, right-to-left interface.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Fonts, the database drivers and the display plugins are loaded at run
# time, so the library scan does not find them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dseg, fonts-noto-core, libqt6sql6-sqlite, qt6-qpa-plugins, libqt6svg6, adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, fonts-hosny-amiri")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${WB_PKG}/debian/conffiles;${WB_PKG}/debian/postinst;${WB_PKG}/debian/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_SET_DESTDIR OFF)
include(CPack)
