# engine_embed_shaders(target NAMESPACE ns SHADERS a.vert b.frag ...):
# compiles each GLSL file to SPIR-V with glslc at build time and adds a generated
# .cpp to `target` that holds every module as a uint32_t array
# (`ns::<file name with '.' as '_'>`, e.g. sprite_vert). Nothing is compiled at run time.
include_guard(GLOBAL)
find_program(ENGINE_GLSLC glslc REQUIRED)

function(engine_embed_shaders target)
  cmake_parse_arguments(ARG "" "NAMESPACE" "SHADERS" ${ARGN})
  # Found from the function's own file: the include guard leaves variables set
  # at include time only in the directory that included this file first.
  set(ENGINE_EMBED_SPIRV_SCRIPT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_spirv.cmake)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/shaders)
  file(MAKE_DIRECTORY ${out_dir})
  set(spv_files "")
  set(names "")
  foreach(src IN LISTS ARG_SHADERS)
    get_filename_component(file_name ${src} NAME)
    string(REPLACE "." "_" symbol ${file_name})
    set(spv ${out_dir}/${file_name}.spv)
    add_custom_command(
      OUTPUT ${spv}
      COMMAND ${ENGINE_GLSLC} --target-env=vulkan1.3 -O -Werror -o ${spv} ${src}
      DEPENDS ${src}
      COMMENT "glslc ${file_name}"
      VERBATIM)
    list(APPEND spv_files ${spv})
    list(APPEND names ${symbol})
  endforeach()
  set(generated ${out_dir}/${target}_shaders.cpp)
  string(REPLACE ";" "," spv_arg "${spv_files}")
  string(REPLACE ";" "," names_arg "${names}")
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DOUT=${generated} -DNAMESPACE=${ARG_NAMESPACE}
            -DSPV=${spv_arg} -DNAMES=${names_arg} -P ${ENGINE_EMBED_SPIRV_SCRIPT}
    DEPENDS ${spv_files} ${ENGINE_EMBED_SPIRV_SCRIPT}
    COMMENT "embedding SPIR-V of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${generated})
endfunction()
