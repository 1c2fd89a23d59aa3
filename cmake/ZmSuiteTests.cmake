# Read by CTest, not by the configure: the tests of one GoogleTest program,
# from the list of its suites that each build of it writes (ZmListSuites.cmake).
#
# A full run groups the suites of a program into batches, one process each:
# the start of a sanitizer program, its private display, the driver's shaders
# and the assets a window suite loads cost more than many suites' own tests,
# and a batch pays them once (a sixth of the test phase's processor time). A
# batch holds suites in their order in the program up to ZM_BATCH_TENTHS tenths
# of a processor second (tests/suite_costs.txt); a longer suite, and one of the
# program's ALONE suites (those that read something once per process), runs
# alone under its own name. With ZM_TEST_SUITES=1 in the environment
# (scripts/test.sh sets it when given ctest arguments) every suite is a test
# of its own, so -R can pick one.
include_guard(GLOBAL)
cmake_policy(VERSION 3.25)

set(ZM_BATCH_TENTHS 400)

# The processor seconds of "<seconds>" as tenths ("3.2" is 32).
function(zm_tenths seconds out)
  if(seconds MATCHES "^([0-9]+)\\.([0-9])")
    math(EXPR value "${CMAKE_MATCH_1} * 10 + ${CMAKE_MATCH_2}")
  elseif(seconds MATCHES "^([0-9]+)$")
    math(EXPR value "${CMAKE_MATCH_1} * 10")
  else()
    set(value 10)
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

# "12.3" from tenths (123).
function(zm_cost_text tenths out)
  math(EXPR whole "${tenths} / 10")
  math(EXPR part "${tenths} % 10")
  set(${out} "${whole}.${part}" PARENT_SCOPE)
endfunction()

# Ends the batch being gathered in zm_suite_tests (a macro: it works on the
# function's own variables).
macro(zm_close_batch)
  math(EXPR batches "${batches} + 1")
  set(batch_filter_${batches} "${batch}")
  set(batch_tenths_${batches} ${batch_tenths})
  # A batch has 600 s and twenty times its processor seconds, plus the
  # limits its suites were given.
  math(EXPR batch_timeout_${batches} "600 + 2 * ${batch_tenths} + ${batch_long}")
  set(batch "")
  set(batch_tenths 0)
  set(batch_long 0)
endmacro()

# One test of zm_suite_tests: <program> with a GoogleTest filter, and the
# properties of that call (read from its variables).
function(zm_filter_test name filter timeout tenths)
  add_test("${name}" "${program}" "--gtest_filter=${filter}")
  zm_cost_text(${tenths} cost)
  set_tests_properties("${name}" PROPERTIES TIMEOUT ${timeout} COST ${cost} WORKING_DIRECTORY "${workdir}")
  if(labels)
    set_tests_properties("${name}" PROPERTIES LABELS "${labels}")
  endif()
  if(environment)
    set_tests_properties("${name}" PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()

# zm_suite_tests(<program> <area> <suites list> <costs file> <working folder>
#                <labels> <environment> <"Suite=seconds" timeouts> <alone suites>)
function(zm_suite_tests program area list_file costs_file workdir labels environment timeouts alone)
  if(NOT EXISTS "${list_file}")
    add_test(${area}_NOT_BUILT ${area}_NOT_BUILT)
    return()
  endif()
  if(NOT ZM_SUITE_COSTS_READ AND EXISTS "${costs_file}")
    file(STRINGS "${costs_file}" cost_lines)
    foreach(line IN LISTS cost_lines)
      if(line MATCHES "^([^ ]+) [0-9]+ ([0-9.]+)$")
        set(cost_name "${CMAKE_MATCH_1}")
        zm_tenths("${CMAKE_MATCH_2}" tenths)
        set("ZM_COST_${cost_name}" ${tenths})
        set("ZM_COST_${cost_name}" ${tenths} PARENT_SCOPE)
      endif()
    endforeach()
    set(ZM_SUITE_COSTS_READ 1 PARENT_SCOPE)
  endif()
  set(one_each OFF)
  if("$ENV{ZM_TEST_SUITES}" STREQUAL "1")
    set(one_each ON)
  endif()

  set(seen ${ZM_SUITES_SEEN})
  set(batch "")
  set(batch_tenths 0)
  set(batch_long 0)
  set(batches 0)
  file(STRINGS "${list_file}" lines)
  foreach(line IN LISTS lines)
    string(REPLACE " " ";" parts "${line}")
    list(GET parts 0 suite)
    list(GET parts 1 count)
    set(name "${suite}")
    if("${suite}" IN_LIST seen)
      set(name "${area}/${suite}")
    endif()
    list(APPEND seen "${suite}")
    # A time limit catches a hang: a suite alone has 240 s and a minute per
    # test, or the seconds `timeouts` gives it.
    math(EXPR timeout "240 + 60 * ${count}")
    set(long 0)
    foreach(pair IN LISTS timeouts)
      if(pair MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
        set(timeout ${CMAKE_MATCH_2})
        set(long ${CMAKE_MATCH_2})
      endif()
    endforeach()
    set(tenths 10)
    if(DEFINED "ZM_COST_${name}")
      set(tenths ${ZM_COST_${name}})
    endif()
    if(one_each OR "${suite}" IN_LIST alone OR tenths GREATER ZM_BATCH_TENTHS)
      zm_filter_test("${name}" "${suite}.*" ${timeout} ${tenths})
      continue()
    endif()
    math(EXPR joined "${batch_tenths} + ${tenths}")
    if(batch AND joined GREATER ZM_BATCH_TENTHS)
      zm_close_batch()
    endif()
    list(APPEND batch "${suite}.*")
    math(EXPR batch_tenths "${batch_tenths} + ${tenths}")
    math(EXPR batch_long "${batch_long} + ${long}")
  endforeach()
  if(batch)
    zm_close_batch()
  endif()
  # The batches of a program are named after its area, numbered when it has several.
  set(k 0)
  while(k LESS batches)
    math(EXPR k "${k} + 1")
    set(name "${area}")
    if(batches GREATER 1)
      set(name "${area}.${k}")
    endif()
    string(REPLACE ";" ":" filter "${batch_filter_${k}}")
    zm_filter_test("${name}" "${filter}" ${batch_timeout_${k}} ${batch_tenths_${k}})
  endwhile()
  set(ZM_SUITES_SEEN ${seen} PARENT_SCOPE)
endfunction()
