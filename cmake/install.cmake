# Installation of the two programs.
include(GNUInstallDirs)
install(TARGETS deadsweep symshrink RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
