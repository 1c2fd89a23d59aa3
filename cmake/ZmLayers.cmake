# The standard headers compiled once per large library and once for the test
# programs (ZM_PCH): parsing them took about half of a typical file's compile
# time in the sanitizer builds, and a cold build on two cores takes about half
# as long with them. clang names the folder a header is compiled in inside its
# bytes, and the compiler cache keys every file that includes the header on
# those bytes, so the headers are compiled into one folder outside the build
# tree (ZM_PCH_CACHE) under a name made of their options: every clone then
# compiles the same bytes and its files hit the cache (cmake/zm_pch.py).
set(ZM_PCH_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <deque> <filesystem> <fstream> <functional> <iterator> <limits> <map> <memory> <mutex> <optional>
  <set> <sstream> <stdexcept> <string> <string_view> <system_error> <thread> <tuple> <unordered_map> <utility>
  <variant> <vector>)
# The g++ check precompiles the same headers for the files that start with an
# include (cmake/zm_syntax_check.py), with every compiler.
set(zm_standard_text "")
foreach(header IN LISTS ZM_PCH_STANDARD_HEADERS)
  string(APPEND zm_standard_text "#include ${header}\n")
endforeach()
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/pch/standard_headers.hxx" CONTENT "${zm_standard_text}" @ONLY)
option(ZM_PCH "Precompiled standard headers for the larger libraries and the test programs (clang only)" ON)
find_package(Python3 COMPONENTS Interpreter)
# Only with clang: gcc 12 reports the standard string's own inlined copies
# (char_traits.h) as out of bounds once the standard headers come from a
# precompiled header, as if they were not system headers.
if(ZM_PCH AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(ZM_PCH OFF)
endif()
if(ZM_PCH AND NOT Python3_Interpreter_FOUND)
  message(STATUS "ZM_PCH needs python3; compiling without precompiled headers")
  set(ZM_PCH OFF)
endif()
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(zm_pch_cache_default "$ENV{XDG_CACHE_HOME}/zelmoran/pch")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(zm_pch_cache_default "$ENV{HOME}/.cache/zelmoran/pch")
else()
  set(zm_pch_cache_default "${PROJECT_BINARY_DIR}/pch/cache")
endif()
set(ZM_PCH_CACHE "${zm_pch_cache_default}" CACHE PATH "Folder of the precompiled headers every build folder shares")
# A library of at least this many C++ files compiles them with a precompiled
# header of its own options; below it the header would cost more than it saves.
set(ZM_PCH_MIN_SOURCES 6)

# zm_program_data(<target>): <target> writes files into the build's data
# folder (ZM_DATA_DIR) that the programs read; the client depends on every
# such target (client/CMakeLists.txt), so building it alone makes them all.
function(zm_program_data target)
  set_property(GLOBAL APPEND PROPERTY ZM_PROGRAM_DATA ${target})
endfunction()

# zm_shared_pch(<name> <source> <headers>...): the headers precompiled with the
# options <source> is compiled with, as "pch/<name>.pch" in the build folder
# (a link into ZM_PCH_CACHE), made by the target <name>_pch. It is looked at
# again when the options of any file or a header it holds change; the files
# that include it are compiled again only when its bytes change.
function(zm_shared_pch name source)
  set(text "")
  foreach(header IN LISTS ARGN)
    string(APPEND text "#include ${header}\n")
  endforeach()
  set(dir "${PROJECT_BINARY_DIR}/pch")
  file(CONFIGURE OUTPUT "${dir}/${name}.hxx" CONTENT "${text}" @ONLY)
  add_custom_command(OUTPUT "${dir}/${name}.stamp"
    BYPRODUCTS "${dir}/${name}.pch"
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/zm_pch.py"
            --database "${PROJECT_BINARY_DIR}/compile_commands.json" --source "${source}"
            --header "${dir}/${name}.hxx" --cache "${ZM_PCH_CACHE}" --link "${dir}/${name}.pch"
            --stamp "${dir}/${name}.stamp" --depfile "${dir}/${name}.d"
    COMMAND "${CMAKE_COMMAND}" -E touch "${dir}/${name}.stamp"
    DEPENDS "${PROJECT_SOURCE_DIR}/cmake/zm_pch.py" "${dir}/${name}.hxx" "${PROJECT_BINARY_DIR}/compile_commands.json"
    DEPFILE "${dir}/${name}.d"
    COMMENT "Precompiling the headers of ${name}"
    VERBATIM)
  add_custom_target(${name}_pch DEPENDS "${dir}/${name}.stamp")
endfunction()

# The C++ files of <target> include the precompiled header <name> (see
# zm_shared_pch); with SOURCES, only those files.
function(zm_include_pch target name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  set(pch "${PROJECT_BINARY_DIR}/pch/${name}.pch")
  add_dependencies(${target} ${name}_pch)
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
    set_property(SOURCE ${sources} APPEND PROPERTY COMPILE_OPTIONS -include-pch "${pch}")
  else()
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -include-pch -Xclang ${pch}>")
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
  endif()
  set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS "${pch}")
endfunction()

# The standard headers as the precompiled header of <target>, with the
# options of its first C++ file. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON compiles
# every file on its own, to check that each one includes what it uses. The
# files the fuzz targets link in the sanitizer build are optimised, which a
# header precompiled unoptimised does not admit: they get one of their own.
function(zm_precompile_headers target)
  if(NOT ZM_PCH OR CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  set(fuzzed "")
  foreach(source IN LISTS sources)
    get_source_file_property(instrumented "${source}" ZM_FUZZ_INSTRUMENTED)
    if(instrumented)
      list(APPEND fuzzed "${source}")
    endif()
  endforeach()
  if(NOT fuzzed)
    list(GET sources 0 first)
    zm_shared_pch(${target} "${first}" ${ARGN})
    zm_include_pch(${target} ${target})
    return()
  endif()
  list(REMOVE_ITEM sources ${fuzzed})
  foreach(group IN ITEMS sources fuzzed)
    if(${group})
      set(name ${target})
      if(group STREQUAL "fuzzed")
        set(name ${target}_fuzz)
      endif()
      list(GET ${group} 0 first)
      zm_shared_pch(${name} "${first}" ${ARGN})
      zm_include_pch(${target} ${name} SOURCES ${${group}})
    endif()
  endforeach()
endfunction()

# The fuzz build of its own (ZM_FUZZ, scripts/fuzz.sh --apart) compiles only
# the library files its targets link (tests/fuzz/linked_sources.txt, written
# by cmake/zm_fuzz_sources.py): no fuzz target links about half of what the
# libraries hold, and compiling it took half of the fuzz build. A file missing
# from the list fails the link, and scripts/fuzz.sh --apart then builds every
# file and says how to rewrite the list.
option(ZM_FUZZ_LINKED_ONLY "In the fuzz build, compile only the library files the fuzz targets link" ON)
set(zm_fuzz_linked "")
if(ZM_FUZZ AND ZM_FUZZ_LINKED_ONLY)
  file(STRINGS "${PROJECT_SOURCE_DIR}/tests/fuzz/linked_sources.txt" zm_fuzz_linked REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/fuzz/linked_sources.txt")
endif()

# zm_split_listed(<entries variable> <target> <sources> <listed out> <rest out>):
# the sources that the entries ("<target> <file>", a file in the tree relative
# to it, a generated one relative to the build folder) name for <target>, and
# the others.
function(zm_split_listed entries target sources listed_out rest_out)
  set(listed "")
  set(rest "")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH from_root "${PROJECT_SOURCE_DIR}" "${source}")
    file(RELATIVE_PATH from_build "${PROJECT_BINARY_DIR}" "${source}")
    if("${target} ${from_root}" IN_LIST ${entries} OR "${target} ${from_build}" IN_LIST ${entries})
      list(APPEND listed "${source}")
    else()
      list(APPEND rest "${source}")
    endif()
  endforeach()
  set(${listed_out} "${listed}" PARENT_SCOPE)
  set(${rest_out} "${rest}" PARENT_SCOPE)
endfunction()

# The sanitizer build (clang) makes the fuzz targets too (tests/fuzz), from
# the libraries its tests link: the listed files compile at -O1 with coverage
# instrumentation (ZM_FUZZ_OPTIONS), the listed files of each batch as a batch
# of their own, as the fuzz build batches them; the others stay unoptimised.
# Unoptimised, the targets ran a twentieth to a fifth as many inputs a second
# and reached up to a sixth less new code in their seconds; the whole
# libraries at -O1 took 482 processor seconds instead of 358. The tests run
# those files optimised too. A file missing from the list compiles here
# without instrumentation; the fuzz build of its own fails its link on it.
set(ZM_FUZZ_OPTIONS -O1 -fsanitize=fuzzer-no-link)
set(zm_fuzz_instrumented "")
if(ZM_SANITIZE AND NOT ZM_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  file(STRINGS "${PROJECT_SOURCE_DIR}/tests/fuzz/linked_sources.txt" zm_fuzz_instrumented REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/fuzz/linked_sources.txt")
endif()

# zm_fuzz_instrument(<target> <list variable> <listed out var>): in the
# sanitizer build, the files of the list that a fuzz target links from
# <target> are taken out of it into <listed out var>, each compiled with
# ZM_FUZZ_OPTIONS and marked ZM_FUZZ_INSTRUMENTED.
function(zm_fuzz_instrument target var out)
  list(FILTER zm_fuzz_instrumented INCLUDE REGEX "^${target} ")
  zm_split_listed(zm_fuzz_instrumented ${target} "${${var}}" listed rest)
  set(${var} "${rest}" PARENT_SCOPE)
  set(${out} "${listed}" PARENT_SCOPE)
endfunction()

# The files marked as compiled for the fuzz targets (see zm_fuzz_instrument).
function(zm_fuzz_mark)
  if(ARGN)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${ZM_FUZZ_OPTIONS}" ZM_FUZZ_INSTRUMENTED ON)
  endif()
endfunction()

# zm_fuzz_linked_only(<target> <list variable>): in the fuzz build, the files
# of the list that a fuzz target links from <target>. The list names files in
# the tree relative to it and generated ones relative to the build folder. A
# library the list does not name is left whole: no fuzz target links it, so
# the fuzz build does not build it.
function(zm_fuzz_linked_only target var)
  if(NOT zm_fuzz_linked)
    return()
  endif()
  list(FILTER zm_fuzz_linked INCLUDE REGEX "^${target} ")
  if(NOT zm_fuzz_linked)
    return()
  endif()
  zm_split_listed(zm_fuzz_linked ${target} "${${var}}" kept unused)
  set(${var} "${kept}" PARENT_SCOPE)
endfunction()

# zm_layer(<target> DIR <folder> [RECURSE] [EXCLUDE <subfolder or file>...] [APART <file>...] [DEPS <targets>...])
# A library made of every .cpp in the folder, compiled in batches (see
# zm_library_batches); the APART files, relative to the folder, stay
# translation units of their own. An empty folder gives an interface library,
# so later layers can link it before it has code.
function(zm_layer target)
  cmake_parse_arguments(ARG "RECURSE" "DIR" "EXCLUDE;APART;DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.c")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.c")
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${excluded}(/|$)")
  endforeach()
  set(linked ${sources})
  zm_fuzz_linked_only(${target} linked)
  if(linked)
    list(FILTER linked INCLUDE REGEX "\\.cpp$")
    list(LENGTH linked count)
    list(TRANSFORM ARG_APART PREPEND "${ARG_DIR}/")
    zm_library_batches(${target} sources APART ${ARG_APART})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(count GREATER_EQUAL ZM_PCH_MIN_SOURCES)
      zm_precompile_headers(${target} ${ZM_PCH_STANDARD_HEADERS})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zm_library_batches(<target> <list variable> [APART <files>...]): the C++
# files of the list, but the APART ones, as batches of ZM_LIBRARY_UNITY_BATCH
# (see zm_unity_sources), and in the fuzz build only the files it links (see
# zm_fuzz_linked_only). Each library file took about a second to compile, most
# of it spent again on the same headers and the inline code they instantiate:
# the sanitizer build's libraries took 804 s of processor time one file at a
# time, 446 s in batches of 8 and 362 s in batches of 16; grown since, they
# take 545 s in batches of 16 and 478 s in batches of 32, whose largest takes
# 22 s and 0.9 GB; whole libraries would save a fifth more but make an edit
# to a file of the largest ones compile a hundred files again.
# C files and files generated in the build folder stay apart. The fuzz build
# keeps of each batch the files it links, so that none of its batches puts
# together files that the other builds compile apart; the sanitizer build
# compiles those files of the batch apart from the others (see
# zm_fuzz_instrument).
set(ZM_LIBRARY_UNITY_BATCH 32 CACHE STRING "C++ files per translation unit in the libraries (1: one per file)")
function(zm_library_batches target var)
  cmake_parse_arguments(ARG "" "" "APART" ${ARGN})
  set(batched "")
  set(apart "")
  foreach(source IN LISTS ${var})
    if(source MATCHES "\\.cpp$" AND NOT source IN_LIST ARG_APART AND NOT source MATCHES "^${PROJECT_BINARY_DIR}/")
      list(APPEND batched "${source}")
    else()
      list(APPEND apart "${source}")
    endif()
  endforeach()
  zm_fuzz_linked_only(${target} apart)
  zm_fuzz_instrument(${target} apart apart_listed)
  zm_fuzz_mark(${apart_listed})
  list(APPEND apart ${apart_listed})
  set(size ${ZM_LIBRARY_UNITY_BATCH})
  # The fuzz build that lists the files its targets link (ZM_FUZZ_LINKED_ONLY
  # off, cmake/zm_fuzz_sources.py) reads which objects each link pulled in, so
  # it needs an object per file.
  if(ZM_FUZZ AND NOT ZM_FUZZ_LINKED_ONLY)
    set(size 1)
  endif()
  zm_unity_sources(batched ${target} ${size} LINKED_BY ${target} ${batched})
  set(${var} ${batched} ${apart} PARENT_SCOPE)
endfunction()

# zm_test_dir(<area> DEPS <targets>... [UNITY [APART <files>...]] [LABELS <labels>...] [ENVIRONMENT <VAR=value>...]
#             [SUITE_TIMEOUTS <Suite=seconds>...] [ALONE <suites>...]):
# one GoogleTest executable per test folder. Its suites run in batches, a
# process each; an ALONE suite (one that reads a setting, a file or the
# display's state once per process) runs in a process of its own. An area
# whose components run a worker thread carries the label "threads": the ThreadSanitizer build
# (ZM_TSAN) declares only those as tests, and zm_threaded_tests builds them. A UNITY
# area compiles its files in batches (see zm_unity_sources); the APART files
# of the folder stay translation units of their own, for a file whose headers
# cannot meet the others' (Xlib and the drawing library both declare a Font).
function(zm_test_dir area)
  cmake_parse_arguments(ARG "UNITY" "" "DEPS;LABELS;ENVIRONMENT;SUITE_TIMEOUTS;APART;ALONE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target zm_tests_${area})
  if(ZM_TSAN AND NOT "threads" IN_LIST ARG_LABELS)
    # Left out of the race build but still a target, so the sources, links
    # and dependencies added to it after this call stay valid.
    add_executable(${target} EXCLUDE_FROM_ALL ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    zm_use_test_pch(${target})
    return()
  endif()
  # Window suites end with the driver's threads still winding down, and
  # LeakSanitizer's stop-the-world tracer crashes now and then on them at exit
  # after every test passed; they run without leak checking unless they set
  # their own sanitizer options. The logic under them is leak-checked in the
  # suites without a window.
  if("display" IN_LIST ARG_LABELS AND NOT ARG_ENVIRONMENT MATCHES "ASAN_OPTIONS=")
    list(APPEND ARG_ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0")
  endif()
  # Tests keep the users' keys in files of their own folders and never in a
  # desktop secret store of the machine's session; the one test of the store
  # starts a private session of its own.
  list(APPEND ARG_ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=")
  if(ARG_UNITY)
    if(ARG_APART)
      list(TRANSFORM ARG_APART PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/${area}/")
      list(REMOVE_ITEM sources ${ARG_APART})
    endif()
    zm_unity_sources(sources ${area} ${ZM_UNITY_BATCH} ${sources})
    list(APPEND sources ${ARG_APART})
  endif()
  add_executable(${target} ${sources})
  if("threads" IN_LIST ARG_LABELS)
    if(NOT TARGET zm_threaded_tests)
      # Some of them start the server program of the same build.
      add_custom_target(zm_threaded_tests)
      add_dependencies(zm_threaded_tests zelmoran_server)
    endif()
    add_dependencies(zm_threaded_tests ${target})
  endif()
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  zm_use_test_pch(${target})
  zm_build_paths_header()
  # The build's own folders come from one generated header, "tests/build_paths.h",
  # included by the tests that need them: on every command line they would
  # make each fresh clone miss the compiler cache for every test.
  target_include_directories(${target} PRIVATE "${PROJECT_BINARY_DIR}/generated")
  if(ZM_TSAN)
    list(APPEND ARG_ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp:second_deadlock_stack=1")
  endif()
  set(props "")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(props)
    set(props PROPERTIES ${props})
  endif()
  zm_register_suites(${target} ${area} "${ARG_LABELS}" "${ARG_ENVIRONMENT}" "${ARG_SUITE_TIMEOUTS}" "${ARG_ALONE}")
endfunction()

# The test programs share one precompiled header, made with the options of
# zm_test_pch's one file: the test framework and the JSON library took about a
# second of parsing in each test file. Only headers whose meaning no macro of a
# test program changes belong in it (the HTTP library, for one, is shaped by
# its feature macros). The header must be compiled with the options of the
# files that include it: every test program compiles with -pthread (some get it
# from their libraries, and thread support must match the header's), and the
# header itself defines no macro of any library. Extra macros of a program,
# such as the HTTP library's features, are allowed on top of it.
function(zm_use_test_pch target)
  if(NOT ZM_PCH OR CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  if(NOT TARGET zm_test_pch)
    add_library(zm_test_pch OBJECT "${PROJECT_SOURCE_DIR}/tests/precompiled.cpp")
    target_link_libraries(zm_test_pch PRIVATE GTest::gtest nlohmann_json::nlohmann_json Threads::Threads)
    target_compile_options(zm_test_pch PRIVATE -pthread)
    zm_shared_pch(zm_tests "${PROJECT_SOURCE_DIR}/tests/precompiled.cpp"
                  <gtest/gtest.h> <nlohmann/json.hpp> ${ZM_PCH_STANDARD_HEADERS})
  endif()
  target_compile_options(${target} PRIVATE -pthread)
  target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json)
  zm_include_pch(${target} zm_tests)
endfunction()

# The program's suites as CTest tests (cmake/ZmSuiteTests.cmake: grouped in
# batches of a process each, or one test per suite). The suites are listed
# after each build of the program; CTest reads the list. `timeouts` holds
# "Suite=seconds" pairs for suites whose one test runs long; `alone` the suites
# that run in a process of their own.
function(zm_register_suites target area labels environment timeouts alone)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "EXE=$<TARGET_FILE:${target}>" -D "OUT=${list_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/ZmListSuites.cmake"
    BYPRODUCTS "${list_file}" VERBATIM)
  set(costs "${PROJECT_SOURCE_DIR}/tests/suite_costs.txt")
  if(ZM_TSAN)
    set(costs "${PROJECT_SOURCE_DIR}/tests/tsan_suite_costs.txt")
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT "\
include([==[${PROJECT_SOURCE_DIR}/cmake/ZmSuiteTests.cmake]==])
zm_suite_tests([==[$<TARGET_FILE:${target}>]==] [==[${area}]==] [==[${list_file}]==] [==[${costs}]==]
  [==[${CMAKE_CURRENT_BINARY_DIR}]==] [==[${labels}]==] [==[${environment}]==] [==[${timeouts}]==] [==[${alone}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# The generated header of the build's own folders, written once.
function(zm_build_paths_header)
  set(header "${PROJECT_BINARY_DIR}/generated/tests/build_paths.h")
  get_property(done GLOBAL PROPERTY ZM_BUILD_PATHS_HEADER)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY ZM_BUILD_PATHS_HEADER "${header}")
  file(CONFIGURE OUTPUT "${header}" CONTENT [=[
#pragma once
// Generated by the build: the source tree and this build tree.
#define ZM_SOURCE_DIR "@PROJECT_SOURCE_DIR@"
#define ZM_BINARY_DIR "@PROJECT_BINARY_DIR@"
// The build's generated "assets/" and "maps/", laid out as an installed copy's.
#define ZM_BUILD_DATA_DIR "@ZM_DATA_DIR@"
]=] @ONLY)
endfunction()

# zm_unity_sources(<out var> <name> <size> [LINKED_BY <library>] <sources>...):
# the sources as batches of <size> files, each one translation unit that
# includes them, so
# the headers and the templates they share are compiled once per batch rather
# than once per file. The batches name their files relative to the source
# tree, so that every clone compiles the same text and hits the compiler
# cache. Files of one batch share a scope: their helpers at namespace scope
# need distinct names. Batches of 24 hold all but the largest test areas whole:
# a 22-file area compiled in 47 s of processor time as four batches of six,
# 32 s as two of twelve and 21 s as one, at under a gigabyte of memory.
set(ZM_UNITY_BATCH 24 CACHE STRING "Test files per translation unit in UNITY test areas (1: one per file)")
function(zm_unity_sources out name size)
  cmake_parse_arguments(ARG "" "LINKED_BY" "" ${ARGN})
  set(sources ${ARG_UNPARSED_ARGUMENTS})
  if(size LESS 2)
    if(ARG_LINKED_BY)
      zm_fuzz_linked_only(${ARG_LINKED_BY} sources)
      zm_fuzz_instrument(${ARG_LINKED_BY} sources listed)
      zm_fuzz_mark(${listed})
      list(APPEND sources ${listed})
    endif()
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT sources)
  set(batches "")
  set(index 0)
  list(LENGTH sources left)
  while(left GREATER 0)
    list(SUBLIST sources 0 ${size} group)
    if(left GREATER size)
      list(SUBLIST sources ${size} -1 sources)
    else()
      set(sources "")
    endif()
    list(LENGTH sources left)
    set(listed "")
    if(ARG_LINKED_BY)
      zm_fuzz_linked_only(${ARG_LINKED_BY} group)
      zm_fuzz_instrument(${ARG_LINKED_BY} group listed)
    endif()
    if(group)
      zm_unity_batch(batch ${name}_${index} ${group})
      list(APPEND batches "${batch}")
    endif()
    # The fuzz targets' files of the batch, as the fuzz build batches them.
    if(listed)
      zm_unity_batch(batch ${name}_${index}_fuzz ${listed})
      zm_fuzz_mark("${batch}")
      list(APPEND batches "${batch}")
    endif()
    math(EXPR index "${index} + 1")
  endwhile()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# zm_unity_batch(<out var> <name> <sources>...): the translation unit
# "unity/<name>.cpp" of the build folder, which includes the sources.
function(zm_unity_batch out name)
  set(text "")
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    string(APPEND text "#include \"${relative}\"\n")
  endforeach()
  set(batch "${CMAKE_CURRENT_BINARY_DIR}/unity/${name}.cpp")
  file(CONFIGURE OUTPUT "${batch}" CONTENT "${text}" @ONLY)
  set(${out} "${batch}" PARENT_SCOPE)
endfunction()
