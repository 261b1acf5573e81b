# The Windows program ledgerine.exe: the resources (icon drawn by our own generator, manifest)
# and the entry over the window shell's Win32 layer. Included by app/CMakeLists.txt on Windows.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(ledgerine_resource_dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
file(MAKE_DIRECTORY ${ledgerine_resource_dir})
# The manifest names the project's version as four numbers without leading zeros: 20.8.12.0.
math(EXPR ledgerine_minor "${PROJECT_VERSION_MINOR}")
math(EXPR ledgerine_patch "${PROJECT_VERSION_PATCH}")
set(ledgerine_manifest_version "${PROJECT_VERSION_MAJOR}.${ledgerine_minor}.${ledgerine_patch}.0")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/resources/ledgerine.exe.manifest.in
               ${ledgerine_resource_dir}/ledgerine.exe.manifest @ONLY)
add_custom_command(
    OUTPUT ${ledgerine_resource_dir}/ledgerine.ico
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/resources/make_icon.py
            ${ledgerine_resource_dir}/ledgerine.ico
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/make_icon.py
    COMMENT "Drawing the program icon")
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/resources/ledgerine.rc PROPERTIES
    OBJECT_DEPENDS "${ledgerine_resource_dir}/ledgerine.ico;${ledgerine_resource_dir}/ledgerine.exe.manifest")
# An object library, so that the window tests get the same icon and manifest linked in.
add_library(ledgerine_resources OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/resources/ledgerine.rc)
target_include_directories(ledgerine_resources PRIVATE ${ledgerine_resource_dir}
                           ${CMAKE_CURRENT_SOURCE_DIR}/resources)

add_executable(ledgerine WIN32 gui_main.cpp)
target_link_options(ledgerine PRIVATE -municode)
target_link_libraries(ledgerine PRIVATE ledgerine_resources ledgerine_gui_win32)
ledgerine_warnings(ledgerine)
