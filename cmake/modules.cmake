# One place that gives every target the project's warnings and sanitizer flags.
function(vrw_target_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -ffp-contract=off)
  if(VRW_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(VRW_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(VRW_FUZZ)
    # Coverage for the fuzzer in every library; only the harnesses link its main().
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined
                                             -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# vrw_module(name [DEPS targets...]): the static library vrw_<name> from every .cpp in the
# calling folder (recursively). Headers are included as "name/file.hpp" from src/.
function(vrw_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # A module that is still only headers links like any other.
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/empty_module.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(vrw_${name} STATIC ${srcs})
  target_include_directories(vrw_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vrw_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  vrw_target_flags(vrw_${name})
endfunction()

# vrw_tool(name sources... [DEPS targets...]): a build-time program under tools/.
function(vrw_tool name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools)
  target_link_libraries(${name} PRIVATE ${T_DEPS})
  vrw_target_flags(${name})
endfunction()

# vrw_test(module [DEPS targets...] [ENV vars...]): test_<module> from every *_test.cpp in the
# calling folder; VRW_TEST_DIR points at that folder so tests find their fixtures.
function(vrw_test module)
  cmake_parse_arguments(T "" "" "DEPS;ENV;SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(test_${module} ${srcs} ${T_SOURCES})
  target_link_libraries(test_${module} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${module} PRIVATE VRW_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
                                                    VRW_BUILD_DIR="${PROJECT_BINARY_DIR}"
                                                    VRW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  vrw_target_flags(test_${module})
  set(props LABELS ${module})
  if(T_ENV)
    string(REPLACE ";" "\\;" env "${T_ENV}")
    list(APPEND props ENVIRONMENT "${env}")
  endif()
  gtest_discover_tests(test_${module} DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
endfunction()

# vrw_bench(name sources... [DEPS targets...])
function(vrw_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(bench_${name} PRIVATE VRW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  vrw_target_flags(bench_${name})
endfunction()
