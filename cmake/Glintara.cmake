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
