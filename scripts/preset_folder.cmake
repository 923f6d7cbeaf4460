# Prints the build folder of the configure preset PRESET, as CMakePresets.json names it, so that
# the Makefile learns it from the one place that says it.
# Usage: cmake -DPRESET=NAME -P scripts/preset_folder.cmake
get_filename_component(source_dir "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
file(READ "${source_dir}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${presets}" configurePresets ${i} name)
  if(name STREQUAL PRESET)
    string(JSON folder GET "${presets}" configurePresets ${i} binaryDir)
    string(REPLACE "\${sourceDir}" "${source_dir}" folder "${folder}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${folder}")
    return()
  endif()
endforeach()
message(FATAL_ERROR "no configure preset named '${PRESET}' (cmake --list-presets)")
