# Common compile settings for every target of the project.

set(ORU_COMMON_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(ORU_WARNINGS_AS_ERRORS)
  list(APPEND ORU_COMMON_WARNINGS -Werror)
endif()

if(ORU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ORU_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(ORU_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORU_FUZZ needs clang (configure with CXX=clang++-14 CC=clang-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# oru_library(NAME SOURCES... [DEPS ...]) defines library oru_NAME with alias oru::NAME.
# Include paths are relative to the repository root.
function(oru_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(oru_${name} STATIC ${ARG_SOURCES})
  add_library(oru::${name} ALIAS oru_${name})
  target_include_directories(oru_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(oru_${name} PRIVATE ${ORU_COMMON_WARNINGS})
  target_link_libraries(oru_${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# oru_executable(NAME SOURCES... [DEPS ...])
function(oru_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORU_COMMON_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# oru_client_module(NAME SOURCES... [DEPS ...] LOADER TARGET SOURCE) builds the client's module NAME (a
# shared object beside build/ui/wimblo, exporting only its entry point) and the object library TARGET,
# built from SOURCE, that loads it in the program in place of the linked form.
function(oru_client_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LOADER" ${ARGN})
  list(GET ARG_LOADER 0 loader)
  list(GET ARG_LOADER 1 loaderSource)
  add_library(${name} MODULE ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORU_COMMON_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ui)
  add_library(${loader} OBJECT ${loaderSource})
  target_include_directories(${loader} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${loader} PRIVATE ${ORU_COMMON_WARNINGS})
  target_link_libraries(${loader} PUBLIC oru::base)
endfunction()

# oru_test(NAME SOURCES... [DEPS ...] [LABELS ...]) builds a GoogleTest executable and registers its
# cases with ctest. Label "ui" marks tests that need Qt Widgets; "slow" ones that need external servers.
find_package(GTest QUIET)
function(oru_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORU_COMMON_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# oru_fuzz(NAME SOURCES... [DEPS ...]) builds a libFuzzer target when ORU_FUZZ is on. Name it fuzz_<what>;
# scripts/test --fuzz runs every one, seeded from tests/fuzz/corpus/<what>/.
function(oru_fuzz name)
  if(NOT ORU_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(oru_fuzz_all ${name})
  set_property(GLOBAL APPEND PROPERTY ORU_FUZZ_TARGETS ${name})
endfunction()

# oru_bench(NAME SOURCES... [DEPS ...]) builds a Google Benchmark executable.
function(oru_bench name)
  if(NOT ORU_BUILD_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORU_COMMON_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
