# find_package(Vozureru) gives two targets, which carry the options that a host must be built with:
#
#   Vozureru::Vozureru  links to the DLL
#   Vozureru::Duvi      all but the link to the DLL, where the host calls LoadLibrary

include("${CMAKE_CURRENT_LIST_DIR}/VozureruTargets.cmake")
