# riapri_library(NAME DIR <dir> DEPS <targets...>)
# One static library per source folder; sources are every .cpp in the folder.
function(riapri_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    # A folder that holds only headers so far.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE riapri_warnings)
endfunction()

# riapri_test(NAME DIR <dir> DEPS <targets...>)
# One GoogleTest executable per test folder; every *_test.cpp in it.
function(riapri_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main riapri_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# riapri_read_layers(<table>)
# Reads src/layers.table: for each library line sets RIAPRI_LAYER_TARGET_<folder>
# (its target) and RIAPRI_LAYER_DEPS_<target> (the targets of the folders it
# may use), in the caller's scope. The libraries then link exactly what the
# table allows, and scripts/check-layers checks the includes against the same
# table.
function(riapri_read_layers table)
  file(STRINGS ${table} lines)
  set(targets "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^allow ")
      continue()
    endif()
    string(REGEX REPLACE "\\|.*$" "" line "${line}")
    string(STRIP "${line}" line)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields folder target)
    set(RIAPRI_LAYER_TARGET_${folder} ${target})
    set(RIAPRI_LAYER_TARGET_${folder} ${target} PARENT_SCOPE)
    set(deps "")
    foreach(used IN LISTS fields)
      if(NOT used STREQUAL "-")
        if(NOT DEFINED RIAPRI_LAYER_TARGET_${used})
          message(FATAL_ERROR "${table}: ${folder} uses ${used}, which is not above it")
        endif()
        list(APPEND deps ${RIAPRI_LAYER_TARGET_${used}})
      endif()
    endforeach()
    set(RIAPRI_LAYER_DEPS_${target} ${deps} PARENT_SCOPE)
  endforeach()
endfunction()

# riapri_layer(<folder> [EXTERNAL <libs...>])
# The library of a folder of src/, linking the libraries the table allows it
# and the external libraries named.
function(riapri_layer folder)
  cmake_parse_arguments(ARG "" "" "EXTERNAL" ${ARGN})
  set(target ${RIAPRI_LAYER_TARGET_${folder}})
  if(NOT target)
    message(FATAL_ERROR "src/layers.table names no library for ${folder}")
  endif()
  riapri_library(${target} DIR ${CMAKE_CURRENT_SOURCE_DIR}/${folder}
    DEPS ${RIAPRI_LAYER_DEPS_${target}} ${ARG_EXTERNAL})
endfunction()
