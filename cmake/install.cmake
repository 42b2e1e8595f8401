# Installation of the two programs and their manual pages, and the Debian
# package that carries them (cpack -G DEB in a build folder).
include(GNUInstallDirs)
install(TARGETS deadsweep symshrink RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES man/deadsweep.1 man/symshrink.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Undoing an install: cpack rewrites install_manifest.txt with the package's
# own paths, so the removal works from the list of what the rules above put in
# place instead, below the prefix given as PREFIX (the configured one by
# default):  cmake -DPREFIX=/usr/local -P build/release/uninstall.cmake
set(SWEEP_INSTALLED_FILES
    ${CMAKE_INSTALL_BINDIR}/deadsweep ${CMAKE_INSTALL_BINDIR}/symshrink
    ${CMAKE_INSTALL_MANDIR}/man1/deadsweep.1 ${CMAKE_INSTALL_MANDIR}/man1/symshrink.1)
configure_file(${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake.in ${PROJECT_BINARY_DIR}/uninstall.cmake @ONLY)

set(CPACK_PACKAGE_NAME "sweep-tools")
set(CPACK_PACKAGE_VENDOR "The deadsweep and symshrink developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "in-place filters for generated files: unused JavaScript declarations, long mangled symbols")
set(CPACK_PACKAGE_DESCRIPTION
    "deadsweep cuts unused function definitions and var statements out of a JavaScript file by exact character-level rules and reports each cut; symshrink replaces long mangled symbol names in a text file by short numbered ones. Both rewrite the file in place and never leave it half written on a failed write.")
set(CPACK_PACKAGE_CONTACT "maintainers@localhost")
set(CPACK_GENERATOR "DEB")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # dependencies from the linked libraries (dpkg-shlibdeps)
set(CPACK_STRIP_FILES ON)
include(CPack)
