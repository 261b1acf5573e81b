# libzip (with zlib) and, for the tests, GoogleTest built from Debian's sources with the same
# toolchain as everything else (so the MinGW and sanitizer builds get a matching copy).
if(LEDGERINE_LIBZIP_ROOT)
    # The statically cross-built libzip of scripts/build-libzip-mingw.
    find_package(ZLIB REQUIRED)
    add_library(ledgerine_libzip INTERFACE)
    target_include_directories(ledgerine_libzip INTERFACE ${LEDGERINE_LIBZIP_ROOT}/include)
    target_link_libraries(ledgerine_libzip INTERFACE ${LEDGERINE_LIBZIP_ROOT}/lib/libzip.a
                          ZLIB::ZLIB)
    # A static build's zipconf.h defines ZIP_STATIC itself.
    if(WIN32)
        target_link_libraries(ledgerine_libzip INTERFACE advapi32 bcrypt)
    endif()
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
    add_library(ledgerine_libzip INTERFACE)
    target_link_libraries(ledgerine_libzip INTERFACE PkgConfig::LIBZIP)
endif()

# ISA-L's inflater (Debian's libisal-dev) for deflated entries, where it is found; zlib inside
# libzip otherwise. AUTO uses it when pkg-config finds it for this build's own system, or, in a
# cross build, when LEDGERINE_ISAL_ROOT holds the static library of scripts/build-isal-mingw.
set(LEDGERINE_ISAL AUTO CACHE STRING "Inflate deflated entries with ISA-L: AUTO, ON or OFF")
add_library(ledgerine_isal INTERFACE)
if(NOT LEDGERINE_ISAL STREQUAL "OFF" AND LEDGERINE_ISAL_ROOT)
    set(ledgerine_isal_library ${LEDGERINE_ISAL_ROOT}/lib/libisal.a)
    if(EXISTS ${ledgerine_isal_library}
       AND EXISTS ${LEDGERINE_ISAL_ROOT}/include/isa-l/igzip_lib.h)
        target_include_directories(ledgerine_isal INTERFACE ${LEDGERINE_ISAL_ROOT}/include)
        target_link_libraries(ledgerine_isal INTERFACE ${ledgerine_isal_library})
        target_compile_definitions(ledgerine_isal INTERFACE LEDGERINE_HAVE_ISAL)
    elseif(LEDGERINE_ISAL STREQUAL "ON")
        message(FATAL_ERROR "No ISA-L in ${LEDGERINE_ISAL_ROOT} (scripts/build-isal-mingw "
                            "builds it there)")
    else()
        message(STATUS "No ISA-L in ${LEDGERINE_ISAL_ROOT}: deflated entries go through zlib")
    endif()
elseif(NOT LEDGERINE_ISAL STREQUAL "OFF" AND NOT CMAKE_CROSSCOMPILING)
    find_package(PkgConfig REQUIRED)
    if(LEDGERINE_ISAL STREQUAL "ON")
        pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
    else()
        pkg_check_modules(ISAL IMPORTED_TARGET libisal)
    endif()
    if(ISAL_FOUND)
        target_link_libraries(ledgerine_isal INTERFACE PkgConfig::ISAL)
        target_compile_definitions(ledgerine_isal INTERFACE LEDGERINE_HAVE_ISAL)
    endif()
endif()

if(LEDGERINE_TESTS AND NOT TARGET gtest)
    set(LEDGERINE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
    if(NOT EXISTS ${LEDGERINE_GTEST_SOURCE}/CMakeLists.txt)
        message(FATAL_ERROR "The tests need GoogleTest's sources in ${LEDGERINE_GTEST_SOURCE} "
                            "(Debian: libgtest-dev; or set LEDGERINE_GTEST_SOURCE). A build "
                            "without the tests: -DLEDGERINE_TESTS=OFF.")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    add_subdirectory(${LEDGERINE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
