# How our own targets are built. None of this reaches a project that embeds or links us; what a
# host has to share with us is carried by the Duvi target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_EXTENSIONS OFF)

add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601)

# Programs and DLLs share one folder, where the loader finds everything.
if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")
endif()

# The compiler's DLLs that must lie beside ours.
set(VOZURERU_RUNTIME_DLLS "")

if(MINGW)
    add_compile_options(-Wall -Wextra)

    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        # The x87 unit would round differently from every other build.
        add_compile_options(-msse2 -mfpmath=sse)
    endif()

    foreach(name libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${name}
            OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT IS_ABSOLUTE "${path}")
            # A compiler that runs on Windows keeps them beside itself.
            cmake_path(REPLACE_FILENAME CMAKE_CXX_COMPILER ${name} OUTPUT_VARIABLE path)
        endif()
        if(EXISTS "${path}")
            list(APPEND VOZURERU_RUNTIME_DLLS "${path}")
        endif()
    endforeach()
    file(COPY ${VOZURERU_RUNTIME_DLLS} DESTINATION "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
endif()
