set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

# Window code and tests are never the hot path, and optimising them is most of a cold build.
set(QUILVAR_OPTIMIZE -O2 CACHE STRING "Optimisation of the code that needs no window")
set(QUILVAR_OPTIMIZE_UI -O1 CACHE STRING "Optimisation of window code")
set(QUILVAR_SANITIZE "" CACHE STRING "Value of -fsanitize=, or empty")

# Four-character codes are written as multi-character constants.
# Some libraries ask for -pthread in their compile flags; all code gets it, so that the precompiled
# headers and the code that uses them agree on _REENTRANT.
add_compile_options(-pthread)
add_link_options(-pthread)
add_compile_options(-Wall -Wextra -Werror -Wno-multichar -g1 -fPIC -pipe
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
# g++ 12 reports overlapping copies inside std::string concatenation that cannot happen.
add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
add_compile_definitions(QT_NO_KEYWORDS _FILE_OFFSET_BITS=64)

if(QUILVAR_SANITIZE)
    add_compile_options(-fsanitize=${QUILVAR_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer
        $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
    add_link_options(-fsanitize=${QUILVAR_SANITIZE})
endif()

# The fuzz entries with clang's libFuzzer: every library is instrumented for coverage, and the entries
# link libFuzzer's driver in place of ours.
option(QUILVAR_FUZZ "Build the fuzz entries with libFuzzer (clang only)" OFF)
if(QUILVAR_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUILVAR_FUZZ needs clang")
    endif()
    # The compiler does not list the ignorelist among a file's dependencies, so a copy named after its
    # contents goes on the command line: a changed list then rebuilds everything, past the compiler cache too.
    set(ignorelist ${PROJECT_SOURCE_DIR}/tests/fuzz/coverage-ignore.txt)
    file(SHA1 ${ignorelist} ignorelist_hash)
    string(SUBSTRING ${ignorelist_hash} 0 12 ignorelist_hash)
    set(ignorelist_copy ${PROJECT_BINARY_DIR}/coverage-ignore-${ignorelist_hash}.txt)
    configure_file(${ignorelist} ${ignorelist_copy} COPYONLY)
    add_compile_options(-fsanitize=fuzzer-no-link -fsanitize-coverage-ignorelist=${ignorelist_copy})
endif()

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE})
    add_compile_options($<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
endif()

find_program(MOLD mold)
if(MOLD)
    add_link_options(-fuse-ld=mold)
endif()
add_link_options(-Wl,--as-needed)
