# Shared build settings and helpers for every target of the project.

add_library(vandrelico_flags INTERFACE)
target_compile_options(vandrelico_flags INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor
  # Audio conversion must give the same bits everywhere: no fused multiply-adds.
  -ffp-contract=off)
if(VANDRELICO_WERROR)
  target_compile_options(vandrelico_flags INTERFACE -Werror)
endif()
# A fuzz build is a sanitizer build too: one clang build serves the tests under the sanitizers and
# the fuzz targets. Every library is instrumented for coverage; only the fuzz targets get the
# libFuzzer main, the test programs keep GoogleTest's.
if(VANDRELICO_SANITIZE OR VANDRELICO_FUZZ)
  target_compile_options(vandrelico_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vandrelico_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(VANDRELICO_FUZZ)
  target_compile_options(vandrelico_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()

# vandrelico_library(NAME [LINK deps...]): a static library from src/*.cpp with include/ public.
function(vandrelico_library name)
  cmake_parse_arguments(ARG "" "" "LINK;SOURCES" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC vandrelico_flags ${ARG_LINK})
endfunction()

# vandrelico_tests(NAME SOURCES... [LINK deps...]): a GoogleTest program registered with CTest.
function(vandrelico_tests name)
  if(NOT VANDRELICO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINK;SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vandrelico_flags vandrelico_test_support ${ARG_LINK}
    GTest::gtest GTest::gtest_main GTest::gmock)
  # Most of a test file's compile time goes to instantiating the same GoogleTest, JSON and
  # library templates as its neighbours; compiled together, they are instantiated once.
  if(VANDRELICO_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "VANDRELICO_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# vandrelico_fuzzer(NAME SOURCE [LINK deps...]): a libFuzzer target, only in fuzz builds.
function(vandrelico_fuzzer name source)
  if(NOT VANDRELICO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE vandrelico_flags ${ARG_LINK})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # scripts/test.sh runs every program in this folder for a bounded time.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
