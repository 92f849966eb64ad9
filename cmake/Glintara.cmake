# Shared build settings and helpers for every module.

set(GLINTARA_WARNINGS -Wall -Wextra)

option(GLINTARA_LIBFUZZER "Link fuzz targets with libFuzzer (clang only)" OFF)
if(GLINTARA_LIBFUZZER)
  # Coverage feedback needs every decoder instrumented, not only the entry points.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(GLINTARA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer, for the headless suites (Debian's Qt is not built for it).
option(GLINTARA_TSAN "Build with ThreadSanitizer" OFF)
if(GLINTARA_TSAN)
  if(GLINTARA_SANITIZE)
    message(FATAL_ERROR "GLINTARA_TSAN and GLINTARA_SANITIZE exclude each other")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
find_package(Threads REQUIRED)

# glintara_library(<name> SOURCES ... [DEPS ...])
# A module library: headers are included as "platform/core/Stream.h" etc.
function(glintara_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${GLINTARA_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# glintara_test(<name> SOURCES ... [DEPS ...])
# A GoogleTest executable registered with CTest (only under tests/, which
# finds GoogleTest), its tests labelled with its name (so that `ctest -L` can
# pick suites). Fixtures are read through
# tests/support/TestFiles.h, which finds them inside the source tree.
function(glintara_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${GLINTARA_WARNINGS})
  target_compile_definitions(${name} PRIVATE GLINTARA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} glintara_testsupport GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${name})
endfunction()

# Where an installed Glintara keeps its files. Helper processes and modules
# that only the programs load (the metafile renderer, later the media
# modules) go to the private folder; the programs find it relative to their
# own folder through GLINTARA_PRIVATE_DIR.
include(GNUInstallDirs)
set(GLINTARA_INSTALL_PRIVATE_DIR "lib/glintara")
file(RELATIVE_PATH GLINTARA_PRIVATE_DIR_FROM_BIN
  "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${GLINTARA_INSTALL_PRIVATE_DIR}")

# glintara_install_manual(<page.N>)
# Installs a manual page of the current folder, compressed as Debian wants.
function(glintara_install_manual page)
  string(REGEX MATCH "[0-9]$" section ${page})
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/${page} > ${compressed}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${page} VERBATIM)
  add_custom_target(manual_${page} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# Adds the listed folders, then fails the configuration when a folder below
# the current one has a CMakeLists.txt that no listed folder brought in: a
# new test, benchmark or fuzz folder left out of its list would otherwise be
# skipped without a word. Folders after ELSEWHERE are added by another list.
function(glintara_add_folders)
  cmake_parse_arguments(ARG "" "" "ELSEWHERE" ${ARGN})
  foreach(dir IN LISTS ARG_UNPARSED_ARGUMENTS)
    add_subdirectory(${dir})
  endforeach()
  set(added "")
  set(pending ${CMAKE_CURRENT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND added ${children})
    list(APPEND pending ${children})
  endwhile()
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(file IN LISTS lists)
    get_filename_component(dir ${file} DIRECTORY)
    file(RELATIVE_PATH local ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
    if(NOT dir IN_LIST added AND NOT local IN_LIST ARG_ELSEWHERE)
      file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${dir})
      message(FATAL_ERROR "${shown} has a CMakeLists.txt but is not in its parent's folder list")
    endif()
  endforeach()
endfunction()
