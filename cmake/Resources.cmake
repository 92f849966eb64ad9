# Embedding files into a target as resources.
#
#   glintara_embed_resources(<target> RESOURCES "<TYPE> <NAME> <file>" ...)
#
# Each file's bytes are compiled into a generated source that registers them
# (platform/core/Resources.h) when the program starts; code finds them with
# FindResource(type, name) or TResourceStream(type, name), case ignored.
# Relative files are taken from the calling folder. The target must link
# glintara_core. Works for executables and static libraries: for a library
# the link of every user is told to keep the generated object, which nothing
# references by name.
#
# Run as a script (cmake -P) it writes the generated source; the build does
# that whenever a resource file changes.

function(glintara_embed_resources target)
  cmake_parse_arguments(ARG "" "" "RESOURCES" ${ARGN})
  if(NOT ARG_RESOURCES)
    message(FATAL_ERROR "glintara_embed_resources(${target}): no RESOURCES given")
  endif()
  string(MAKE_C_IDENTIFIER "${target}" id)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${id}_resources)
  set(manifest "")
  set(files "")
  foreach(entry IN LISTS ARG_RESOURCES)
    separate_arguments(parts UNIX_COMMAND "${entry}")
    list(LENGTH parts count)
    if(NOT count EQUAL 3)
      message(FATAL_ERROR "glintara_embed_resources(${target}): \"${entry}\" is not \"<TYPE> <NAME> <file>\"")
    endif()
    list(GET parts 0 type)
    list(GET parts 1 name)
    list(GET parts 2 file)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND manifest "${type}\t${name}\t${file}\n")
    list(APPEND files ${file})
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/manifest.txt CONTENT "${manifest}")
  set(output ${dir}/resources.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DGLINTARA_RESOURCE_MANIFEST=${dir}/manifest.txt
            -DGLINTARA_RESOURCE_OUTPUT=${output} -DGLINTARA_RESOURCE_ID=${id}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${files} ${dir}/manifest.txt ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Embedding resources of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    target_link_options(${target} INTERFACE "LINKER:--undefined=glintara_resources_${id}")
  endif()
endfunction()

function(_glintara_write_resource_source manifest output id)
  file(STRINGS ${manifest} lines)
  set(arrays "")
  set(entries "")
  set(index 0)
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" parts "${line}")
    list(GET parts 0 type)
    list(GET parts 1 name)
    list(GET parts 2 file)
    file(SIZE ${file} size)
    if(size EQUAL 0)
      set(bytes "0")
    else()
      file(READ ${file} hex HEX)
      string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
      # Line breaks every 32 bytes keep the generated file readable.
      string(REGEX REPLACE "((0x..,){32})" "\\1\n    " bytes "${bytes}")
    endif()
    string(APPEND arrays "// ${file}\nconst std::uint8_t bytes${index}[] = {\n    ${bytes}};\n\n")
    string(APPEND entries "    {\"${type}\", \"${name}\", bytes${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(WRITE ${output}.tmp
"// Generated from ${manifest}; do not edit.
#include \"platform/core/Resources.h\"

namespace {

${arrays}const ResourceEntry entries[] = {
${entries}};

[[maybe_unused]] const bool registered = RegisterResources(entries);

}

// Named in the link of every user of a static library, so that the linker
// keeps this object and its registration.
extern \"C\" void glintara_resources_${id}() {}
")
  file(RENAME ${output}.tmp ${output})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED GLINTARA_RESOURCE_MANIFEST)
  _glintara_write_resource_source(${GLINTARA_RESOURCE_MANIFEST} ${GLINTARA_RESOURCE_OUTPUT} ${GLINTARA_RESOURCE_ID})
endif()
