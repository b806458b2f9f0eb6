# Shared compile settings and helpers for every target of the tree.

add_library(engine_flags INTERFACE)
target_compile_options(engine_flags INTERFACE
  -ffp-contract=off -fno-fast-math
  -Wall -Wextra -Wno-unused-parameter)
target_include_directories(engine_flags INTERFACE ${PROJECT_SOURCE_DIR})
if(ENGINE_SANITIZE)
  target_compile_options(engine_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(engine_flags INTERFACE -fsanitize=address,undefined)
endif()

# engine_library(name SOURCES ... DEPS ...): one static library per component.
function(engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()  # a component with no code yet
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC engine_flags ${ARG_DEPS})
endfunction()

# engine_test(name SOURCES ... DEPS ... [LABELS ...] [RESOURCE_LOCK ...]):
# a GoogleTest executable whose cases CTest discovers when it runs them.
function(engine_test name)
  if(NOT ENGINE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE engine_flags ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  set(props "")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props})
endfunction()

# engine_benchmark(name SOURCES ... DEPS ...): a Google Benchmark executable.
function(engine_benchmark name)
  if(NOT ENGINE_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE engine_flags ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
