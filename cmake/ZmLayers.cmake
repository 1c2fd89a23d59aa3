# zm_layer(<target> DIR <folder> [RECURSE] [EXCLUDE <subfolder or file>...] [DEPS <targets>...])
# A library made of every .cpp in the folder. An empty folder gives an interface
# library, so later layers can link it before it has code.
function(zm_layer target)
  cmake_parse_arguments(ARG "RECURSE" "DIR" "EXCLUDE;DEPS" ${ARGN})
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.c")
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp" "${ARG_DIR}/*.c")
  endif()
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${excluded}(/|$)")
  endforeach()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# zm_test_dir(<area> DEPS <targets>... [UNITY] [LABELS <labels>...] [ENVIRONMENT <VAR=value>...]):
# one GoogleTest executable per test folder. An area whose components run a
# worker thread carries the label "threads": the ThreadSanitizer build
# (ZM_TSAN) declares only those as tests, and zm_threaded_tests builds them. A UNITY
# area compiles its files in batches (see zm_unity_sources).
function(zm_test_dir area)
  cmake_parse_arguments(ARG "UNITY" "" "DEPS;LABELS;ENVIRONMENT;SUITE_TIMEOUTS" ${ARGN})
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
  if(ARG_UNITY)
    zm_unity_sources(sources ${area} ${sources})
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
  zm_register_suites(${target} ${area} "${ARG_LABELS}" "${ARG_ENVIRONMENT}" "${ARG_SUITE_TIMEOUTS}")
endfunction()

# One CTest test per GoogleTest suite, named after the suite (prefixed by the
# area when another area has a suite of that name), running the suite's tests
# in one process with a time limit that grows with their number. The suites
# are listed after each build of the program; CTest reads the list.
# `timeouts` holds "Suite=seconds" pairs for suites whose one test runs long.
function(zm_register_suites target area labels environment timeouts)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.txt")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "EXE=$<TARGET_FILE:${target}>" -D "OUT=${list_file}"
            -P "${PROJECT_SOURCE_DIR}/cmake/ZmListSuites.cmake"
    BYPRODUCTS "${list_file}" VERBATIM)
  set(props "WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]")
  if(labels)
    string(APPEND props " LABELS [==[${labels}]==]")
  endif()
  if(environment)
    string(APPEND props " ENVIRONMENT [==[${environment}]==]")
  endif()
  file(GENERATE OUTPUT "${include_file}" CONTENT "\
if(EXISTS [==[${list_file}]==])
  file(STRINGS [==[${list_file}]==] zm_lines)
  foreach(zm_line IN LISTS zm_lines)
    string(REPLACE \" \" \";\" zm_parts \"\${zm_line}\")
    list(GET zm_parts 0 zm_suite)
    list(GET zm_parts 1 zm_count)
    set(zm_name \"\${zm_suite}\")
    list(FIND ZM_SUITES_SEEN \"\${zm_suite}\" zm_seen)
    if(NOT zm_seen EQUAL -1)
      set(zm_name \"${area}/\${zm_suite}\")
    endif()
    list(APPEND ZM_SUITES_SEEN \"\${zm_suite}\")
    math(EXPR zm_timeout \"240 + 60 * \${zm_count}\")
    foreach(zm_pair IN ITEMS ${timeouts})
      if(zm_pair MATCHES \"^\${zm_suite}=([0-9]+)$\")
        set(zm_timeout \"\${CMAKE_MATCH_1}\")
      endif()
    endforeach()
    add_test(\"\${zm_name}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${zm_suite}.*\")
    set_tests_properties(\"\${zm_name}\" PROPERTIES TIMEOUT \${zm_timeout} ${props})
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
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
]=] @ONLY)
endfunction()

# zm_unity_sources(<out var> <name> <sources>...): the sources as batches of
# ZM_UNITY_BATCH files, each one translation unit that includes them, so the
# test framework's headers and templates are compiled once per batch rather
# than once per file. The batches name their files relative to the source
# tree, so that every clone compiles the same text and hits the compiler
# cache. Files of one batch share a scope: their helpers at namespace scope
# need distinct names.
set(ZM_UNITY_BATCH 6 CACHE STRING "Test files per translation unit in UNITY test areas (1: one per file)")
function(zm_unity_sources out name)
  set(sources ${ARGN})
  if(ZM_UNITY_BATCH LESS 2)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  list(SORT sources)
  set(batches "")
  set(text "")
  set(count 0)
  set(index 0)
  list(LENGTH sources total)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${source}")
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR count "${count} + 1")
    math(EXPR total "${total} - 1")
    if(count EQUAL ZM_UNITY_BATCH OR total EQUAL 0)
      set(batch "${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp")
      file(CONFIGURE OUTPUT "${batch}" CONTENT "${text}" @ONLY)
      list(APPEND batches "${batch}")
      set(text "")
      set(count 0)
      math(EXPR index "${index} + 1")
    endif()
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()
