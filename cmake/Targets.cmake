include(GoogleTest)

# One precompiled header serves every target of a kind. It has to agree with each of them on the
# definitions its headers test, so -pthread is everywhere (see Toolchain.cmake).
function(quilvar_code_kind kind)
    cmake_parse_arguments(ARG "" "" "OPTIMIZE;LINKS;HEADERS" ${ARGN})
    add_library(${kind}_flags INTERFACE)
    target_compile_options(${kind}_flags INTERFACE ${ARG_OPTIMIZE})
    target_link_libraries(${kind}_flags INTERFACE ${ARG_LINKS} Threads::Threads)
    add_library(${kind}_pch OBJECT EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
    target_link_libraries(${kind}_pch PRIVATE ${kind}_flags)
    target_precompile_headers(${kind}_pch PRIVATE ${ARG_HEADERS})
endfunction()

set(plain_headers <algorithm> <array> <atomic> <chrono> <filesystem> <functional> <map> <memory> <mutex>
    <optional> <span> <string> <unordered_map> <variant> <vector> <QString> <QStringList>)
set(window_headers ${plain_headers} <QApplication> <QBoxLayout> <QDialog> <QLabel> <QMenu> <QMouseEvent>
    <QPainter> <QPointer> <QPushButton> <QTimer> <QWidget>)
quilvar_code_kind(plain OPTIMIZE ${QUILVAR_OPTIMIZE} LINKS Qt6::Core HEADERS ${plain_headers})
quilvar_code_kind(window OPTIMIZE ${QUILVAR_OPTIMIZE_UI} LINKS Qt6::Widgets HEADERS ${window_headers})
quilvar_code_kind(plain_test OPTIMIZE -O0 LINKS Qt6::Core GTest::gmock
    HEADERS ${plain_headers} <gmock/gmock.h>)
# Qt's test library names each target's own folder in a definition; our tests do not use it, and
# dropping it lets one precompiled header serve tests of every folder.
quilvar_code_kind(window_test OPTIMIZE -O0 -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR
    LINKS Qt6::Widgets Qt6::Test GTest::gmock HEADERS ${window_headers} <QTest> <gmock/gmock.h>)

function(quilvar_use_kind target kind)
    target_link_libraries(${target} PRIVATE ${kind}_flags)
    target_precompile_headers(${target} REUSE_FROM ${kind}_pch)
endfunction()

# The .cpp files below `dir`, less its programs and the subfolders that are libraries of their own.
function(quilvar_sources out dir)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${dir} ${dir}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "(^|/)main\\.cpp$|^programs/")
    foreach(subfolder IN LISTS ARGN)
        list(FILTER sources EXCLUDE REGEX "^${subfolder}/")
    endforeach()
    list(TRANSFORM sources PREPEND ${dir}/)
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# src/ is on nobody's include path. Each top folder is published through a directory that holds only a
# link to it, so a target sees just the folders it links.
function(quilvar_publish_folder target parent folder)
    string(REGEX REPLACE "/.*" "" top ${folder})
    set(layer ${PROJECT_BINARY_DIR}/layers/${top})
    file(MAKE_DIRECTORY ${layer})
    file(CREATE_LINK ${parent}/${top} ${layer}/${top} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${layer})
endfunction()

# The library of src/<folder> (named with _ for /) and the test program of tests/<folder>.
#   WINDOW       the code may use Qt widgets
#   MOC          the code declares Qt slots
#   WITHOUT      subfolders that are libraries of their own
#   USES         lower libraries of ours, and outside libraries that its headers include
#   PRIVATE      outside libraries that only its .cpp files include
#   TEST_USES    what its tests need besides
function(quilvar_library folder)
    cmake_parse_arguments(ARG "WINDOW;MOC" "" "WITHOUT;USES;PRIVATE;TEST_USES" ${ARGN})
    string(REPLACE "/" "_" name ${folder})
    set(kind plain)
    set(support test_main)
    if(ARG_WINDOW)
        set(kind window)
        set(support window_test_main)
    endif()

    quilvar_sources(sources ${PROJECT_SOURCE_DIR}/src/${folder} ${ARG_WITHOUT})
    add_library(${name} STATIC ${sources} ${PROJECT_SOURCE_DIR}/cmake/Empty.cpp)
    quilvar_use_kind(${name} ${kind})
    quilvar_publish_folder(${name} ${PROJECT_SOURCE_DIR}/src ${folder})
    target_link_libraries(${name} PUBLIC ${ARG_USES} PRIVATE ${ARG_PRIVATE})
    set_target_properties(${name} PROPERTIES AUTOMOC ${ARG_MOC})

    quilvar_tests(${folder} ${kind}_test WITHOUT ${ARG_WITHOUT} USES ${name} ${support} ${ARG_TEST_USES})
    # The include check learns each library's folder and what it links from here.
    string(REPLACE ";" " " without "${ARG_WITHOUT}")
    string(REPLACE ";" " " uses "${ARG_USES}")
    set_property(GLOBAL APPEND PROPERTY QUILVAR_LIBRARIES "${name}|${folder}|${without}|${uses}")
endfunction()

# Writes build/libraries.txt: a line a library, "name|folder|subfolders of their own|what it links".
function(quilvar_write_libraries)
    get_property(libraries GLOBAL PROPERTY QUILVAR_LIBRARIES)
    string(REPLACE ";" "\n" lines "${libraries}")
    file(WRITE ${PROJECT_BINARY_DIR}/libraries.txt "${lines}\n")
endfunction()

# The test program of tests/<folder>. Each test runs in a process of its own. A display test's body (a
# suite On...Display, or a test On...Display... of another suite) runs only in the child that its parent
# starts on Xvfb, so ctest lists the parent alone.
function(quilvar_tests folder kind)
    cmake_parse_arguments(ARG "" "" "WITHOUT;USES" ${ARGN})
    string(REPLACE "/" "_" name ${folder})
    quilvar_sources(sources ${PROJECT_SOURCE_DIR}/tests/${folder} ${ARG_WITHOUT})
    if(NOT sources)
        return()
    endif()
    add_executable(${name}_tests ${sources})
    quilvar_use_kind(${name}_tests ${kind})
    target_link_libraries(${name}_tests PRIVATE ${ARG_USES})
    gtest_discover_tests(${name}_tests TEST_PREFIX ${name}. DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES TEST_FILTER "-On*Display.*:*.On*Display*")
endfunction()

# A program in build/bin. `kind` is plain, window, plain_test or window_test.
function(quilvar_program name kind)
    cmake_parse_arguments(ARG "" "" "SOURCES;USES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    quilvar_use_kind(${name} ${kind})
    target_link_libraries(${name} PRIVATE ${ARG_USES})
endfunction()
