# Project-wide build settings and the helpers every folder uses:
#   orvane_add_library(<name> [PCH std|qt|none] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#   orvane_add_test(<name> [PCH std|qt|none] SOURCES ... LIBS ... [ENV VAR=value ...] [TIMEOUT s])
#   orvane_add_benchmark(<name> [PCH std|qt|none] SOURCES ... LIBS ...)
#   orvane_configure_target(<name> [PCH std|qt|none])   for programs and special targets
#
# Unity builds are on, so two files of one target must not define helpers of
# the same name in anonymous namespaces.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
# Executables are compiled with -fPIC like the libraries (and linked as PIE),
# so that they can reuse the libraries' precompiled headers: the compiler
# rejects a precompiled header made with other position-independence flags.
set(CMAKE_CXX_COMPILE_OPTIONS_PIE "-fPIC")
set(CMAKE_C_COMPILE_OPTIONS_PIE "-fPIC")
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

find_program(ORVANE_CCACHE ccache)
if(ORVANE_CCACHE)
    # Precompiled headers and __DATE__ in Qt's headers would otherwise defeat the cache.
    # BASEDIR and NOHASHDIR let two clones of the tree share cached objects.
    set(_launcher ${CMAKE_COMMAND} -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" "CCACHE_NOHASHDIR=1"
        ${ORVANE_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
endif()

# lld links the large test executables several times faster than bfd.
find_program(ORVANE_LLD ld.lld)
if(ORVANE_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_link_options(-fuse-ld=lld)
endif()

add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Wno-unused-parameter>"
)
# A unity source includes its files by absolute path, so __FILE__ in test
# assertions and logs would name the clone's folder: map it to the tree's
# relative path, which keeps messages short and the compiler cache shared.
add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")

# Sanitizer build (scripts/sanitize.sh): ORVANE_SANITIZE is a -fsanitize list
# such as "address,undefined" or "thread", applied to every target; folders
# that cannot take a sanitizer run-time (the static firmware tool) opt out.
set(ORVANE_SANITIZE "" CACHE STRING "Sanitizers of the whole build, e.g. address,undefined or thread")
if(ORVANE_SANITIZE)
    add_compile_options(-fsanitize=${ORVANE_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${ORVANE_SANITIZE})
    if(ORVANE_SANITIZE MATCHES "undefined")
        # A report fails the test that caused it instead of scrolling past.
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# Fuzz build (scripts/fuzz.sh): see orvane_add_fuzz_target below.
option(ORVANE_FUZZ "Build the fuzz targets as libFuzzer programs (clang only)" OFF)
if(ORVANE_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORVANE_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++)")
    endif()
    # Every library a target links is instrumented for coverage, so that the
    # fuzzer steers through the parser and not only through its own harness.
    add_compile_options(-fsanitize=fuzzer-no-link)
    # A floating-point division by zero is outside UBSan's "undefined" group,
    # yet one made from outside input (a grid whose beat spans no samples)
    # turns positions into NaN or infinity: the fuzzer stops at it.
    add_compile_options(-fsanitize=float-divide-by-zero -fno-sanitize-recover=float-divide-by-zero)
    add_link_options(-fsanitize=float-divide-by-zero)
endif()

# Line tables and function names are enough for back-traces and profiles; full
# debug information roughly doubles compile and link times of the test code.
string(REPLACE "-g" "-g1" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

find_package(Threads REQUIRED)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Qml Quick Network Concurrent Test)
# Qt's test module defines QT_TESTCASE_BUILDDIR as the absolute build folder on
# every target that links it, for QFINDTESTDATA, which nothing here uses. The
# path would make each clone of the tree compile its tests afresh instead of
# taking them from the compiler cache.
get_target_property(_qt_test_defs Qt5::Test INTERFACE_COMPILE_DEFINITIONS)
if(_qt_test_defs)
    list(FILTER _qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_BUILDDIR=")
    set_target_properties(Qt5::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_defs}")
endif()

if(ORVANE_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(ORVANE_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()

set(ORVANE_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/pch)

# Two holder targets compile the shared precompiled headers once; every target
# reuses one of them. A target whose flags differ still builds correctly: the
# compiler then reads the header text instead of the precompiled form.
# The headers are named in angle brackets and found through the include path:
# a quoted absolute path would be written into the generated wrapper, and so
# into the precompiled header, and every object that uses it would then miss
# the compiler cache in any other clone of the tree.
add_library(orvane_pch_std STATIC ${ORVANE_PCH_DIR}/pch_holder.cpp)
target_include_directories(orvane_pch_std PRIVATE ${ORVANE_PCH_DIR})
target_precompile_headers(orvane_pch_std PRIVATE <std_pch.h>)
target_link_libraries(orvane_pch_std PRIVATE Threads::Threads)
set_target_properties(orvane_pch_std PROPERTIES UNITY_BUILD OFF AUTOMOC OFF AUTORCC OFF)

add_library(orvane_pch_qt STATIC ${ORVANE_PCH_DIR}/pch_holder.cpp)
target_include_directories(orvane_pch_qt PRIVATE ${ORVANE_PCH_DIR})
target_precompile_headers(orvane_pch_qt PRIVATE <qt_pch.h>)
target_link_libraries(orvane_pch_qt PRIVATE Qt5::Core Qt5::Gui Qt5::Qml Qt5::Quick Threads::Threads)
set_target_properties(orvane_pch_qt PROPERTIES UNITY_BUILD OFF AUTOMOC OFF AUTORCC OFF)

function(orvane_configure_target name)
    cmake_parse_arguments(ARG "" "PCH" "" ${ARGN})
    if(NOT ARG_PCH)
        set(ARG_PCH std)
    endif()
    if(ARG_PCH STREQUAL "qt" OR ARG_PCH STREQUAL "std")
        target_include_directories(${name} PRIVATE ${ORVANE_PCH_DIR})
    endif()
    if(ARG_PCH STREQUAL "qt")
        target_precompile_headers(${name} REUSE_FROM orvane_pch_qt)
        target_link_libraries(${name} PRIVATE Qt5::Core Qt5::Gui Qt5::Qml Qt5::Quick)
    elseif(ARG_PCH STREQUAL "std")
        target_precompile_headers(${name} REUSE_FROM orvane_pch_std)
    endif()
    if(ORVANE_UNITY_BUILD)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    endif()
    orvane_skip_pch_for_empty_mocs(${name})
endfunction()

# AUTOMOC compiles a mocs_compilation.cpp for every target, an empty one when
# no header of the target declares a Q_OBJECT, Q_GADGET or Q_NAMESPACE. Most
# targets have none, and loading the precompiled header (over 100 MB) is most
# of what that empty file would cost. A header that gains a Q_OBJECT later
# only means its moc file builds without the precompiled header until the
# next configure.
function(orvane_skip_pch_for_empty_mocs name)
    get_target_property(automoc ${name} AUTOMOC)
    if(NOT automoc)
        return()
    endif()
    get_target_property(sources ${name} SOURCES)
    get_target_property(source_dir ${name} SOURCE_DIR)
    foreach(source ${sources})
        if(source MATCHES "^\\$<")
            continue()
        endif()
        if(NOT IS_ABSOLUTE ${source})
            set(source ${source_dir}/${source})
        endif()
        # AUTOMOC reads the headers a target lists and the header beside each
        # listed source file.
        get_filename_component(dir ${source} DIRECTORY)
        get_filename_component(stem ${source} NAME_WLE)
        foreach(header ${source} ${dir}/${stem}.h ${dir}/${stem}.hpp ${dir}/${stem}_p.h)
            if(header MATCHES "\\.(h|hpp|hh|hxx)$" AND EXISTS ${header})
                file(STRINGS ${header} moc_lines REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
                if(moc_lines)
                    return()
                endif()
            endif()
        endforeach()
    endforeach()
    get_target_property(binary_dir ${name} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${name}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${name} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# The source roots: a header is always included by its path below one of
# them ("Rovuve/StateMap/Property.h", "kivUtils/refptr.h"), never by its bare
# file name, so two folders may hold headers of one name.
set(ORVANE_SOURCE_ROOTS
    ${CMAKE_SOURCE_DIR}/Libraries/private/Orvane
    ${CMAKE_SOURCE_DIR}/Libraries/shared/Standard
    ${CMAKE_SOURCE_DIR}/ZEDoruririv
    ${CMAKE_SOURCE_DIR}/App/src
    ${CMAKE_SOURCE_DIR}/Tools
    ${CMAKE_SOURCE_DIR}/bench)

# Sets <out> to the source root that holds <dir>.
function(orvane_source_root_of dir out)
    foreach(root ${ORVANE_SOURCE_ROOTS})
        string(FIND "${dir}/" "${root}/" pos)
        if(pos EQUAL 0)
            set(${out} ${root} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "${dir} lies below none of the source roots")
endfunction()

# A library exposes its source root; INCLUDE_DIRS adds more (the library's
# public include/ folder).
function(orvane_add_library name)
    cmake_parse_arguments(ARG "" "PCH" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDE_DIRS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    orvane_source_root_of(${CMAKE_CURRENT_SOURCE_DIR} root)
    target_include_directories(${name} PUBLIC ${root} ${ARG_INCLUDE_DIRS})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    orvane_configure_target(${name} PCH ${ARG_PCH})
endfunction()

# Environment every test runs in: no display, no real-time scheduling, no
# sound card, and a private runtime folder for Qt.
set(ORVANE_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "QT_QUICK_BACKEND=software"
    "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-runtime"
    "KIV_REALTIME=off"
    "ORVANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-runtime)
file(CHMOD ${CMAKE_BINARY_DIR}/test-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# A side program that tests start (a fake analyzer, a second unit, a child
# that freezes): built only with the tests. Tests name it under HELPERS.
function(orvane_add_test_helper name)
    if(NOT ORVANE_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "PCH" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_PCH)
        set(ARG_PCH none)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
    orvane_configure_target(${name} PCH ${ARG_PCH})
endfunction()

# HELPERS: programs the test starts (built before it); DEFINITIONS: compile
# definitions of the test code, typically helper paths as $<TARGET_FILE:...>.
function(orvane_add_test name)
    if(NOT ORVANE_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "NO_MAIN" "PCH;TIMEOUT" "SOURCES;LIBS;ENV;HELPERS;DEFINITIONS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_HELPERS)
        add_dependencies(${name} ${ARG_HELPERS})
    endif()
    if(ARG_DEFINITIONS)
        target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    endif()
    if(ARG_NO_MAIN)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    endif()
    orvane_configure_target(${name} PCH ${ARG_PCH})
    # Test code is large macro expansions that gain little from -O2 but cost a
    # third more to compile; the code under test keeps its own optimisation.
    if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
        target_compile_options(${name} PRIVATE -O1)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 600)
    endif()
    # Sanitized code runs several times slower; the limits are there to
    # catch a hang, not to time the code.
    if(ORVANE_SANITIZE)
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
    endif()
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${ORVANE_TEST_ENV};${ARG_ENV}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

function(orvane_add_benchmark name)
    if(NOT ORVANE_BUILD_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "PCH" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
    orvane_configure_target(${name} PCH ${ARG_PCH})
endfunction()

# A fuzz target: SOURCES define LLVMFuzzerTestOneInput (and optionally
# LLVMFuzzerInitialize) over one parser of outside input; CORPUS names folders
# of seed and regression inputs (kept in the tree beside the target). With
# ORVANE_FUZZ=ON (clang) it is a libFuzzer program run by scripts/fuzz.sh;
# otherwise it is a replay program that the test command runs over the corpus.
# DICT names a libFuzzer dictionary beside the target (scripts/fuzz.sh passes
# it on).
function(orvane_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "PCH;DICT" "SOURCES;LIBS;CORPUS" ${ARGN})
    if(NOT ARG_PCH)
        set(ARG_PCH none)
    endif()
    orvane_source_root_of(${CMAKE_CURRENT_SOURCE_DIR} root)
    if(ORVANE_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_include_directories(${name} PRIVATE ${root})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
        set(sanitizers fuzzer)
        if(ORVANE_SANITIZE)
            set(sanitizers fuzzer,${ORVANE_SANITIZE})
        endif()
        target_compile_options(${name} PRIVATE -fsanitize=${sanitizers})
        target_link_options(${name} PRIVATE -fsanitize=${sanitizers})
        orvane_configure_target(${name} PCH ${ARG_PCH})
        # What scripts/fuzz.sh needs to run the target: its seeds and dictionary.
        set(dirs)
        foreach(dir ${ARG_CORPUS})
            list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
        endforeach()
        set(dict)
        if(ARG_DICT)
            set(dict ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICT})
        endif()
        file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${name}.env
             CONTENT "program=$<TARGET_FILE:${name}>\ncorpus=\"${dirs}\"\ndict=${dict}\n")
        return()
    endif()
    if(NOT ORVANE_BUILD_TESTS)
        return()
    endif()
    # The replay main is compiled once for all replays (it is the same code
    # each time); a folder that sets compile options of its own (the static
    # firmware tool leaves out the sanitizers) compiles its own copy, since
    # objects of both kinds would not link together.
    get_directory_property(folder_options COMPILE_OPTIONS)
    if(folder_options STREQUAL ORVANE_TOP_COMPILE_OPTIONS)
        add_executable(${name}_replay ${ARG_SOURCES})
        target_link_libraries(${name}_replay PRIVATE orvane_fuzz_replay_main)
    else()
        add_executable(${name}_replay ${ARG_SOURCES} ${ORVANE_FUZZ_REPLAY_MAIN})
    endif()
    target_include_directories(${name}_replay PRIVATE ${root})
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS} Threads::Threads)
    orvane_configure_target(${name}_replay PCH ${ARG_PCH})
    # The replay main declares the entry points weak: in one unity file with
    # the target's definitions the compiler would see through that.
    set_target_properties(${name}_replay PROPERTIES UNITY_BUILD OFF)
    set(dirs)
    foreach(dir ${ARG_CORPUS})
        list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endforeach()
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${dirs})
    set_tests_properties(${name}_replay PROPERTIES
        TIMEOUT 300
        ENVIRONMENT "${ORVANE_TEST_ENV}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        LABELS fuzz-replay)
endfunction()
set(ORVANE_FUZZ_REPLAY_MAIN ${CMAKE_CURRENT_LIST_DIR}/fuzz/ReplayMain.cpp)
if(ORVANE_BUILD_TESTS AND NOT ORVANE_FUZZ)
    add_library(orvane_fuzz_replay_main OBJECT ${ORVANE_FUZZ_REPLAY_MAIN})
    set_target_properties(orvane_fuzz_replay_main PROPERTIES UNITY_BUILD OFF AUTOMOC OFF AUTORCC OFF)
endif()
get_directory_property(ORVANE_TOP_COMPILE_OPTIONS COMPILE_OPTIONS)

# Every folder below the given roots that holds a CMakeLists.txt is added as a
# folder of its own; folders never add their sub-folders themselves, so a
# subsystem can nest inside another's directory without knowing it.
# Every named folder must exist, and every top-level folder that holds CMake
# folders must be named, so a folder added or removed later is never skipped
# or assumed without a word.
function(orvane_add_source_folders)
    set(found)
    foreach(root ${ARGN})
        if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${root})
            message(FATAL_ERROR "orvane_add_source_folders: ${root} does not exist")
        endif()
        file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR}
            ${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt
            ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
        list(APPEND found ${lists})
    endforeach()
    file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR} LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/*)
    foreach(child ${children})
        if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${child} OR child IN_LIST ARGN
           OR child MATCHES "^(\\.|build|cmake$)" OR EXISTS ${CMAKE_SOURCE_DIR}/${child}/CMakeCache.txt)
            continue()
        endif()
        file(GLOB_RECURSE stray RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${child}/*/CMakeLists.txt)
        if(stray)
            list(GET stray 0 first)
            message(FATAL_ERROR "orvane_add_source_folders: ${child} holds ${first} but is not named in the top-level CMakeLists.txt")
        endif()
    endforeach()
    list(SORT found)
    foreach(lst ${found})
        get_filename_component(dir ${lst} DIRECTORY)
        # tests/ folders belong to their parent's CMakeLists.txt.
        if(dir MATCHES "(^|/)tests(/|$)" OR dir MATCHES "(^|/)fixtures(/|$)")
            continue()
        endif()
        # ORVANE_FOLDERS (a list of path prefixes) limits a build tree to some
        # folders, so one subsystem can be worked on while another is broken.
        if(ORVANE_FOLDERS)
            set(wanted FALSE)
            foreach(prefix ${ORVANE_FOLDERS})
                string(FIND "${dir}" "${prefix}" pos)
                if(pos EQUAL 0)
                    set(wanted TRUE)
                endif()
            endforeach()
            if(NOT wanted)
                continue()
            endif()
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# Writes the link graph of every target below the source folders (name, source
# folder, direct links) and adds the test that keeps the layers pointing one
# way (scripts/check-layers.py). Called once, after every folder is added.
function(orvane_collect_targets dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        orvane_collect_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(orvane_add_layer_check)
    orvane_collect_targets(${CMAKE_SOURCE_DIR} targets)
    set(lines)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "UTILITY" OR type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(dir ${target} SOURCE_DIR)
        get_target_property(libs ${target} LINK_LIBRARIES)
        if(NOT libs)
            set(libs "")
        endif()
        # Test code: tests, their helpers, fuzz replays and benchmarks (their
        # sources lie below tests/, fuzz/ or bench/); test support: the
        # libraries of testing/ folders; everything else is product code.
        get_target_property(sources ${target} SOURCES)
        set(kind product)
        if(dir MATCHES "/testing(/|$)")
            set(kind support)
        elseif(dir MATCHES "^${CMAKE_SOURCE_DIR}/bench(/|$)" OR "${sources}" MATCHES "(^|;|/)(tests|fuzz)/")
            set(kind test)
        endif()
        string(APPEND lines "${target}\t${dir}\t${libs}\t${kind}\n")
    endforeach()
    set(graph ${CMAKE_BINARY_DIR}/orvane-link-graph.tsv)
    file(WRITE ${graph} "${lines}")
    if(ORVANE_BUILD_TESTS)
        find_package(Python3 REQUIRED COMPONENTS Interpreter)
        add_test(NAME layer_check
            COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/check-layers.py
                    --source-dir ${CMAKE_SOURCE_DIR} --graph ${graph})
        set_tests_properties(layer_check PROPERTIES TIMEOUT 120)
    endif()
endfunction()
