# find_package(Vozureru) gives two targets, which carry the options that a host must be built with:
#
#   Vozureru::Vozureru  links to the DLL
#   Vozureru::Duvi      the headers and the framework alone, for a host that calls LoadLibrary

include("${CMAKE_CURRENT_LIST_DIR}/VozureruTargets.cmake")
