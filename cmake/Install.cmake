# What `cmake --install` puts in place and what `cpack` packs. On Linux: bin/ledgerine-cli, its
# manual page (gzipped, as Debian wants it) and the README with the licence, packed as a Debian
# package. On Windows: ledgerine.exe and ledgerine-cli.exe side by side with a README.txt for
# Windows users and the licence, packed as a zip. Test, benchmark and developer tools are
# never installed.
set(ledgerine_package_dir ${CMAKE_CURRENT_BINARY_DIR}/package)

if(WIN32)
    # One flat folder: each program keeps its settings file beside it.
    install(TARGETS ledgerine-cli RUNTIME DESTINATION .)
    if(TARGET ledgerine)
        install(TARGETS ledgerine RUNTIME DESTINATION .)
    endif()
    # Windows line ends, so that Notepad of any age shows the lines.
    configure_file(doc/README-windows.txt.in ${ledgerine_package_dir}/README.txt @ONLY
                   NEWLINE_STYLE CRLF)
    configure_file(LICENSE ${ledgerine_package_dir}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
    set(windows_documents ${ledgerine_package_dir}/README.txt
                          ${ledgerine_package_dir}/LICENSE.txt)
    # The libraries built into the programs want their notices beside them.
    if(LEDGERINE_LIBZIP_ROOT)
        set(notices "The Ledgerine programs for Windows contain the following libraries.\n")
        macro(ledgerine_notice name file)
            if(NOT EXISTS ${file})
                message(FATAL_ERROR "The licence of ${name} is not at ${file}")
            endif()
            file(READ ${file} notice)
            string(APPEND notices "\n==== ${name} ====\n\n${notice}")
        endmacro()
        ledgerine_notice(libzip ${LEDGERINE_LIBZIP_ROOT}/LICENSE)
        # zlib's licence heads its own header.
        file(READ ${ZLIB_INCLUDE_DIRS}/zlib.h zlib_header LIMIT 4096)
        string(FIND "${zlib_header}" "*/" zlib_end)
        if(NOT zlib_header MATCHES "^/\\*" OR zlib_end LESS 0)
            message(FATAL_ERROR "No licence at the head of ${ZLIB_INCLUDE_DIRS}/zlib.h")
        endif()
        math(EXPR zlib_length "${zlib_end} - 2")
        string(SUBSTRING "${zlib_header}" 2 ${zlib_length} zlib_notice)
        string(APPEND notices "\n==== zlib ====\n\n${zlib_notice}\n")
        get_target_property(isal_definitions ledgerine_isal INTERFACE_COMPILE_DEFINITIONS)
        if(isal_definitions MATCHES LEDGERINE_HAVE_ISAL)
            ledgerine_notice(ISA-L ${LEDGERINE_ISAL_ROOT}/LICENSE)
        endif()
        string(REPLACE "\r\n" "\n" notices "${notices}")
        string(REPLACE "\n" "\r\n" notices "${notices}")
        file(WRITE ${ledgerine_package_dir}/THIRD-PARTY.txt "${notices}")
        list(APPEND windows_documents ${ledgerine_package_dir}/THIRD-PARTY.txt)
    endif()
    install(FILES ${windows_documents} DESTINATION .)
else()
    install(TARGETS ledgerine-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

    find_program(LEDGERINE_GZIP gzip REQUIRED)
    set(manual ${ledgerine_package_dir}/ledgerine-cli.1)
    configure_file(doc/ledgerine-cli.1.in ${manual} @ONLY)
    # -n leaves the name and time out of the header, so that the package is the same each time.
    add_custom_command(OUTPUT ${manual}.gz
                       COMMAND ${LEDGERINE_GZIP} -9n --keep --force ${manual}
                       DEPENDS ${manual}
                       COMMENT "Compressing the manual page")
    add_custom_target(ledgerine_manual ALL DEPENDS ${manual}.gz)
    install(FILES ${manual}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

    install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
    # The name Debian gives the licence of a package.
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
endif()

set(CPACK_PACKAGE_NAME ledgerine)
set(CPACK_PACKAGE_VENDOR "The Ledgerine developers")
set(CPACK_PACKAGE_CONTACT "The Ledgerine developers <feedback@ledgerine.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://ledgerine.example.org")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter of .xlsx workbooks into CSV files")
# Lines of a package description stay short (Debian wraps nothing).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Ledgerine converts spreadsheet workbooks (.xlsx) into CSV files, in batches:"
       "every worksheet of a workbook becomes one CSV file, in a folder named zz_ and"
       "the workbook's name, and a folder converts every workbook below it."
       "ledgerine-cli chooses sheets by name, writes one sheet to standard output for"
       "a pipe, lists a workbook's sheets, and takes the separator, the quoting and"
       "the forms of dates, times and numbers from a small settings file.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)

if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME ledgerine-${PROJECT_VERSION}-windows-x64)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    # The libraries the program links decide the dependencies (dpkg-shlibdeps, from dpkg-dev).
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
