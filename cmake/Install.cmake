# What `cmake --install` gives: the DLLs, the headers, and the package that find_package(Vozureru)
# loads.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_dir "${CMAKE_INSTALL_LIBDIR}/cmake/Vozureru")

install(TARGETS Vozureru Duvi EXPORT VozureruTargets
    INCLUDES DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES ${VOZURERU_RUNTIME_DLLS} TYPE BIN)

install(DIRECTORY Device/DuviFramework TYPE INCLUDE FILES_MATCHING PATTERN "*.h")
install(FILES Device/Vozureru/Common/Vozureru.h
    DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/Vozureru/Common")

install(EXPORT VozureruTargets NAMESPACE Vozureru:: DESTINATION "${package_dir}")
install(FILES cmake/VozureruConfig.cmake DESTINATION "${package_dir}")

# Hosts share C++ objects with the DLL, and a minor version may change their layout.
write_basic_package_version_file(VozureruConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VozureruConfigVersion.cmake" DESTINATION "${package_dir}")
