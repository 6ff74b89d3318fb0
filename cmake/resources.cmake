# Resources are declared by any folder with vrw_resource() and packed into one table that is
# embedded in the executable: a Brotli-compressed blob plus a generated index.

# vrw_resource(PATH /assets/name FILE file [DEPENDS targets...])
function(vrw_resource)
  cmake_parse_arguments(R "" "PATH;FILE" "DEPENDS" ${ARGN})
  if(NOT R_PATH MATCHES "^/" OR NOT R_FILE)
    message(FATAL_ERROR "vrw_resource needs an absolute PATH and a FILE")
  endif()
  if(NOT IS_ABSOLUTE "${R_FILE}")
    set(R_FILE "${CMAKE_CURRENT_SOURCE_DIR}/${R_FILE}")
  endif()
  set_property(GLOBAL APPEND PROPERTY VRW_RESOURCE_PATHS "${R_PATH}")
  set_property(GLOBAL APPEND PROPERTY VRW_RESOURCE_FILES "${R_FILE}")
  set_property(GLOBAL APPEND PROPERTY VRW_RESOURCE_TARGETS ${R_DEPENDS})
endfunction()

# Defines vrw_resource_data: the embedded table (links after vrw_host, which reads it).
function(vrw_pack_resources)
  get_property(paths GLOBAL PROPERTY VRW_RESOURCE_PATHS)
  get_property(files GLOBAL PROPERTY VRW_RESOURCE_FILES)
  get_property(targets GLOBAL PROPERTY VRW_RESOURCE_TARGETS)
  set(out ${PROJECT_BINARY_DIR}/resources)
  set(manifest ${out}/manifest.txt)
  set(lines "")
  foreach(p f IN ZIP_LISTS paths files)
    string(APPEND lines "${p}\t${f}\n")
  endforeach()
  file(MAKE_DIRECTORY ${out})
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${lines}")
  add_custom_command(
    OUTPUT ${out}/resource_table.bin ${out}/resource_table.cpp
    COMMAND pack_resources ${manifest} ${out}/resource_table.bin ${out}/resource_table.cpp
    DEPENDS pack_resources ${manifest} ${files} ${targets}
    COMMENT "Packing ${CMAKE_MATCH_COUNT}resources into the resource table"
    VERBATIM)
  add_library(vrw_resource_data STATIC ${out}/resource_table.cpp)
  set_source_files_properties(${out}/resource_table.cpp PROPERTIES
                              OBJECT_DEPENDS ${out}/resource_table.bin)
  target_link_libraries(vrw_resource_data PUBLIC vrw_host)
  vrw_target_flags(vrw_resource_data)
endfunction()
