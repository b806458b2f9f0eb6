# engine_gpu_validation_run(target): registers the GPU test executable `target`
# a second time with ENGINE_GPU_VALIDATION=1, which switches the Khronos
# validation layer on (see engine/gpu/tests/gpu_test_env.cpp, linked into every
# GPU test executable); the debug messenger counts the layer's errors and
# warnings and the GPU test fixture fails any test during which the count grew.
# Test names end in ".validation".
include_guard(GLOBAL)
function(engine_gpu_validation_run target)
  if(NOT ENGINE_BUILD_TESTS OR NOT TARGET ${target})
    return()
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_SUFFIX ".validation"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES
      LABELS gpu
      RESOURCE_LOCK gpu
      ENVIRONMENT "ENGINE_GPU_VALIDATION=1")
endfunction()
