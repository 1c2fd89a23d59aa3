# The race build's generated files taken from another build folder of the
# same checkout (ZM_GENERATED_FROM, which scripts/tsan.sh sets to the
# sanitizer build beside it): the generators' outputs are the same bytes in
# every build, and compiling them with ThreadSanitizer and running them again
# only repeated the other build's work.
set(ZM_GENERATED_FROM "" CACHE PATH
  "Another build folder of this checkout whose generated files and generator programs the race build copies")
if(ZM_GENERATED_FROM)
  if(NOT ZM_TSAN)
    message(FATAL_ERROR "ZM_GENERATED_FROM is for the race build (ZM_TSAN) only")
  endif()
  if(NOT CMAKE_GENERATOR MATCHES "Ninja" OR NOT Python3_Interpreter_FOUND)
    message(FATAL_ERROR "ZM_GENERATED_FROM needs the Ninja generator and python3")
  endif()
  get_filename_component(ZM_GENERATED_FROM "${ZM_GENERATED_FROM}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${ZM_GENERATED_FROM}/build.ninja")
    message(FATAL_ERROR "ZM_GENERATED_FROM: ${ZM_GENERATED_FROM} is no configured Ninja build folder")
  endif()
  file(RELATIVE_PATH ZM_DATA_SUBDIR "${PROJECT_BINARY_DIR}" "${ZM_DATA_DIR}")
  # One at a time: two builds at once in the other folder would share its logs.
  set_property(GLOBAL APPEND PROPERTY JOB_POOLS zm_generated_from=1)
endif()

# zm_generated_from(<target> FROM <targets or files>... [FILES <files>...] [FOLDERS <folders>...]):
# the custom target <target> has the other build make <targets or files>,
# then copies the files and folders (relative to the build folder) from it. It
# runs at every build, so a copy is never older than the other build's
# sources; an unchanged file keeps its time (cmake/zm_take_generated.py).
function(zm_generated_from target)
  cmake_parse_arguments(ARG "" "" "FROM;FILES;FOLDERS" ${ARGN})
  set(command Python3::Interpreter "${PROJECT_SOURCE_DIR}/cmake/zm_take_generated.py"
      --ninja "${CMAKE_MAKE_PROGRAM}" --from "${ZM_GENERATED_FROM}" --to "${PROJECT_BINARY_DIR}")
  foreach(name IN LISTS ARG_FROM)
    list(APPEND command --target "${name}")
  endforeach()
  set(byproducts "")
  set(copied ${ARG_FILES} ${ARG_FOLDERS})
  foreach(path IN LISTS ARG_FILES)
    list(APPEND command --copy "${path}")
    list(APPEND byproducts "${PROJECT_BINARY_DIR}/${path}")
  endforeach()
  foreach(path IN LISTS ARG_FOLDERS)
    list(APPEND command --copy "${path}")
  endforeach()
  list(JOIN copied ", " taken)
  add_custom_target(${target} COMMAND ${command} BYPRODUCTS ${byproducts} JOB_POOL zm_generated_from
    COMMENT "Taking ${taken} from ${ZM_GENERATED_FROM}" VERBATIM)
endfunction()

# zm_generated_program(<name>): the target <name> copies the other build's
# program <name> of the current folder, as zm_generated_from copies files.
function(zm_generated_program name)
  file(RELATIVE_PATH folder "${PROJECT_BINARY_DIR}" "${CMAKE_CURRENT_BINARY_DIR}")
  # Made at the end of the top folder: a target of a subfolder is also a path
  # of the build ("tools/<name>"), the very path of the copy. A deferred call
  # reads its arguments when it runs, so they are written out as they are now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [==[${PROJECT_SOURCE_DIR}]==]
    CALL zm_generated_from [==[${name}]==] FROM [==[${name}]==] FILES [==[${folder}/${name}]==])")
endfunction()
